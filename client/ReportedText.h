// What the viewer's reports (red lines, progress lines, warnings) show of
// what a world host sent: cut to a length, and on standard error escaped,
// so that no control character of the host reaches the user's terminal.
#pragma once

#include "Scheme.h"

#include <string>

// The printed value, or the text, cut to largestReportedTextLength.
std::string reportedValue(scheme::SExpression value);
std::string reportedText(std::string const& text);
// A whole report line, cut to largestReportLineLength.
std::string reportLine(std::string const& line);
// Writes the line, escaped for the terminal, and a newline on standard error.
void writeOnStandardError(std::string const& line);
// The same for a text of several lines: each line escaped, the line breaks kept.
void writeLinesOnStandardError(std::string const& text);
