// The S-expression text form, read and written natively for the common
// shapes of messages and data (lists, fixnums, reals, booleans, plain
// symbols, strings). Guile's reader and writer stay the reference: the
// reader gives up (and the caller asks Guile) on anything it does not know,
// and the writer hands every other value to a fallback, so both always give
// exactly what Guile would.
#pragma once

#include <libguile.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace scheme::text {

// Deepest nesting of lists and quotations that a text may have; Guile's
// reader recurses once per level and crashes on far deeper text.
constexpr std::size_t maximumReadNesting = 1000;

// Longest number a text may hold (and token that begins as one: a digit, a
// sign or point before a digit, a # prefix); Guile's reader takes time
// quadratic in a number's digits. A real as Guile writes it takes at most 24.
constexpr std::size_t maximumNumberLength = 100;

// Deepest nesting of lists that the writer prints; deeper (or cyclic
// through cars) values would crash Guile's recursive printer.
constexpr std::size_t maximumWriteNesting = 10000;

// What keeps a text from Guile's reader: reading it could cost far more
// than its size. Arrays with a rank (#2(...), #30000000a()) are refused,
// since their rank alone may allocate without end; no message uses one.
enum class ReadRefusal { none, nestingTooDeep, arrayWithRank, numberTooLong };

// The refusal of reading the first datum of the text (with everyDatum,
// every datum). Errs on the side of refusing: quoted or commented text it
// cannot follow counts every opening parenthesis and measures every token.
ReadRefusal readRefusal(char const* text, std::size_t length, bool everyDatum = false);
// The words of a refusal's read error.
std::string describe(ReadRefusal refusal);

// The first datum of the text (bytes are Latin-1 characters), or nothing
// when the text holds a form that only Guile's reader handles, an error, or
// no datum at all.
std::optional<SCM> readFirstDatum(char const* text, std::size_t length);

// Append the text of an integer and of a real as Guile writes them.
void appendInteger(long value, std::string& out);
void appendReal(double value, std::string& out);

// Appends the write representation of `value` to `out`. Values of other
// kinds go to `fallback`, which appends their text as Guile writes it.
// Nesting beyond maximumWriteNesting throws SchemeException. Once more than
// `most` characters are written the rest of the value is left out (a value
// that goes to the fallback comes whole), so the text is a start of the
// representation, longer than `most` exactly when it is cut.
using Fallback = void (*)(SCM value, std::string& out);
void write(SCM value, std::string& out, Fallback fallback, std::size_t most = SIZE_MAX);

}  // namespace scheme::text
