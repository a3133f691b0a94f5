// The S-expression text form, read and written natively for the common
// shapes of messages and data (lists, fixnums, reals, booleans, plain
// symbols, strings). Guile's reader and writer stay the reference: the
// reader gives up (and the caller asks Guile) on anything it does not know,
// and the writer hands every other value to a fallback, so both always give
// exactly what Guile would.
#pragma once

#include <libguile.h>

#include <cstddef>
#include <optional>
#include <string>

namespace scheme::text {

// Deepest nesting of lists and quotations that a text may have; Guile's
// reader recurses once per level and crashes on far deeper text.
constexpr std::size_t maximumReadNesting = 1000;

// Deepest nesting of lists that the writer prints; deeper (or cyclic
// through cars) values would crash Guile's recursive printer.
constexpr std::size_t maximumWriteNesting = 10000;

// False if reading the first datum of the text could nest deeper than
// maximumReadNesting. Errs on the side of refusing: quoted or commented text
// it cannot follow counts every opening parenthesis.
// With everyDatum, every datum of the text is checked, not only the first.
bool nestingAcceptable(char const* text, std::size_t length, bool everyDatum = false);

// The first datum of the text (bytes are Latin-1 characters), or nothing
// when the text holds a form that only Guile's reader handles, an error, or
// no datum at all.
std::optional<SCM> readFirstDatum(char const* text, std::size_t length);

// Append the text of an integer and of a real as Guile writes them.
void appendInteger(long value, std::string& out);
void appendReal(double value, std::string& out);

// Appends the write representation of `value` to `out`. Values of other
// kinds go to `fallback`, which appends their text as Guile writes it.
// Nesting beyond maximumWriteNesting throws SchemeException.
using Fallback = void (*)(SCM value, std::string& out);
void write(SCM value, std::string& out, Fallback fallback);

}  // namespace scheme::text
