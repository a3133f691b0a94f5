// Reading the text of a viewer's message. Guile's reader recurses on every
// bracket and quote mark, so a text nested deeper than the world host allows
// is refused before it is read.
#pragma once

#include "Scheme.h"

#include <string>

// True when the text's brackets (outside strings, character names and
// comments) nest deeper than maximumTextNesting, or it holds more than
// maximumQuoteMarks quote marks.
bool isNestedTooDeeply(std::string const& text);

// The first datum of the text. A text nested too deeply, or one that cannot
// be read, throws scheme::SchemeException.
scheme::SExpression readClientMessage(std::string const& text);
