#include "SchemeText.h"

#include "Scheme.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace scheme::text {

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Symbols that Guile reads and writes as their bare name: the identifiers
// of R5RS without the peculiar ones (+, -, ...), in ASCII.
bool isPlainInitial(char c) {
  return isLetter(c) || (c != '\0' && std::strchr("!$%&*/:<=>?^_~", c) != nullptr);
}

bool isPlainSubsequent(char c) {
  return isPlainInitial(c) || isDigit(c) || c == '+' || c == '-' || c == '.' || c == '@';
}

template <class Character> bool isPlainSymbol(Character const* name, std::size_t length) {
  if (length == 0 || name[0] > 127 || !isPlainInitial(static_cast<char>(name[0]))) return false;
  for (std::size_t i = 1; i < length; ++i)
    if (name[i] > 127 || !isPlainSubsequent(static_cast<char>(name[i]))) return false;
  return true;
}

// --- Bounds of a text for Guile's reader ------------------------------------

class BoundsScanner {
public:
  BoundsScanner(char const* text, std::size_t length, bool everyDatum)
      : text(text), length(length), everyDatum(everyDatum) {}

  ReadRefusal refusal() {
    for (position = 0; position < length; ++position) {
      if (careful) {
        if (!checkCarefully()) return found;
        continue;
      }
      switch (char const c = text[position]) {
        case ';':
          skipLineComment();
          break;
        case '"':
          skipString();
          if (datumEnded()) return ReadRefusal::none;
          break;
        case '(': case '[': case '{':
          if (!open('(')) return found;
          break;
        case ')': case ']': case '}':
          // A stray closing parenthesis ends the read with an error.
          if (!close()) {
            if (!everyDatum) return ReadRefusal::none;
            break;
          }
          if (datumEnded()) return ReadRefusal::none;
          break;
        case '\'': case '`': case ',':
          if (!open('\'')) return found;
          if (c == ',' && position + 1 < length && text[position + 1] == '@') ++position;
          break;
        case '#':
          if (!hash()) return found;
          if (!careful && token()) return ReadRefusal::none;
          break;
        case '|':
          careful = true;
          break;
        default:
          if (isWhitespace(c)) break;
          if (!numberWithinBound()) return found;
          if (token()) return ReadRefusal::none;
      }
    }
    return ReadRefusal::none;
  }

private:
  // In careful mode (after block comments, datum comments, extended symbols
  // and the like) every opening counts and nothing closes, every '#' before
  // a digit is an array's rank and every token is measured, in strings too.
  bool checkCarefully() {
    char const c = text[position];
    if (c == '(' || c == '[' || c == '{' || c == '\'' || c == '`' || c == ',') return open('(');
    if (c == '#' && position + 1 < length && isDigit(text[position + 1])) return refuse(ReadRefusal::arrayWithRank);
    bool const startsAToken = position == 0 || isDelimiter(text[position - 1]) ||
                              std::strchr("'`,", text[position - 1]) != nullptr;
    return !startsAToken || numberWithinBound();
  }

  bool refuse(ReadRefusal why) {
    found = why;
    return false;
  }

  bool open(char kind) {
    pending.push_back(kind);
    return pending.size() <= maximumReadNesting || refuse(ReadRefusal::nestingTooDeep);
  }

  bool close() {
    while (!pending.empty() && pending.back() == '\'') pending.pop_back();
    if (pending.empty()) return false;
    pending.pop_back();
    return true;
  }

  // A datum ended: the quotations waiting for it are complete. True when it
  // was the first datum of the text, where the reader stops.
  bool datumEnded() {
    while (!pending.empty() && pending.back() == '\'') pending.pop_back();
    return pending.empty() && !everyDatum;
  }

  void skipLineComment() {
    while (position < length && text[position] != '\n') ++position;
  }

  void skipString() {
    for (++position; position < length && text[position] != '"'; ++position)
      if (text[position] == '\\') ++position;
  }

  // At '#': vectors open, syntax quotations wait for a datum, characters and
  // other # tokens are read as tokens (numbers measured); a digit gives an
  // array's rank; the rest turns careful.
  bool hash() {
    char const next = position + 1 < length ? text[position + 1] : '\0';
    switch (next) {
      case '(':
        ++position;
        return open('(');
      case '\'': case '`': case ',':
        ++position;
        if (next == ',' && position + 1 < length && text[position + 1] == '@') ++position;
        return open('\'');
      case '\\':
        position += 2;
        return true;
      case '|': case ';': case '{': case '!':
        careful = true;
        return true;
      default:
        if (isDigit(next)) return refuse(ReadRefusal::arrayWithRank);
        return numberWithinBound();
    }
  }

  // Guile's reader takes time quadratic in the digits of a number (and of
  // a token that only begins as one), so such tokens are measured.
  bool numberWithinBound() {
    if (!beginsANumber(position)) return true;
    std::size_t end = position;
    while (end < length && !isDelimiter(text[end])) ++end;
    return end - position <= maximumNumberLength || refuse(ReadRefusal::numberTooLong);
  }

  // A digit, a sign or a point before a digit or a point, or a radix or
  // exactness prefix.
  bool beginsANumber(std::size_t at) const {
    char const c = text[at];
    char const next = at + 1 < length ? text[at + 1] : '\0';
    if (isDigit(c)) return true;
    if (c == '+' || c == '-' || c == '.') return isDigit(next) || next == '.';
    return c == '#' && next != '\0' && std::strchr("eEiIxXoObBdD", next) != nullptr;
  }

  // Skips the rest of an atom; true when it completed the first datum.
  bool token() {
    while (position + 1 < length && !isDelimiter(text[position + 1])) ++position;
    return datumEnded();
  }

  static bool isDelimiter(char c) {
    return isWhitespace(c) || (c != '\0' && std::strchr("()[]{}\";|", c) != nullptr);
  }

  char const* text;
  std::size_t length;
  bool everyDatum;
  std::size_t position = 0;
  bool careful = false;
  ReadRefusal found = ReadRefusal::none;
  std::vector<char> pending;
};

// --- Reader ---------------------------------------------------------------------

class Reader {
public:
  Reader(char const* text, std::size_t length) : end(text + length), at(text) {}

  // Partial lists live in Scheme values on this frame (the collector scans
  // the stack), never only in native heap memory.
  std::optional<SCM> firstDatum() {
    SCM stack = SCM_EOL;    // the enclosing partial lists, innermost first
    SCM current = SCM_EOL;  // the innermost partial list, reversed
    std::size_t depth = 0;
    for (;;) {
      if (!skipAtmosphere()) return std::nullopt;
      char const c = *at;
      SCM datum;
      if (c == '(') {
        ++at;
        if (++depth > maximumReadNesting) return std::nullopt;
        stack = scm_cons(current, stack);
        current = SCM_EOL;
        continue;
      }
      if (c == ')' || (c == '.' && depth > 0 && at + 1 < end && isAtomEnd(at[1]))) {
        if (depth == 0 || (c == '.' && scm_is_null(current))) return std::nullopt;
        SCM tail = SCM_EOL;
        if (c == '.') {
          // (a b . tail): one atom, then the closing parenthesis.
          ++at;
          if (!skipAtmosphere() || !atom(tail)) return std::nullopt;
          if (!skipAtmosphere() || *at != ')') return std::nullopt;
        }
        ++at;
        --depth;
        datum = scm_reverse_x(current, tail);
        current = SCM_CAR(stack);
        stack = SCM_CDR(stack);
      } else if (c == '"') {
        if (!string(datum)) return std::nullopt;
      } else if (!atom(datum)) {
        return std::nullopt;
      }
      if (depth == 0) return datum;
      current = scm_cons(datum, current);
    }
  }

private:
  static bool isAtomEnd(char c) { return isWhitespace(c) || c == '(' || c == ')'; }

  // Skips whitespace and line comments; false at the end of the text.
  bool skipAtmosphere() {
    while (at < end) {
      if (isWhitespace(*at)) {
        ++at;
      } else if (*at == ';') {
        while (at < end && *at != '\n') ++at;
      } else {
        return true;
      }
    }
    return false;
  }

  bool string(SCM& datum) {
    buffer.clear();
    for (++at; at < end; ++at) {
      char c = *at;
      if (c == '"') {
        ++at;
        datum = scm_from_latin1_stringn(buffer.data(), buffer.size());
        return true;
      }
      if (c == '\\') {
        if (++at == end) return false;
        switch (*at) {
          case '"': c = '"'; break;
          case '\\': c = '\\'; break;
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          default: return false;
        }
      }
      buffer.push_back(c);
    }
    return false;
  }

  // A token ends at whitespace, a parenthesis or the end of the text; one
  // that ends otherwise, or that is neither a number, a boolean nor a plain
  // symbol, is left to Guile.
  bool atom(SCM& datum) {
    char const* const start = at;
    while (at < end && !isAtomEnd(*at)) ++at;
    std::size_t const size = static_cast<std::size_t>(at - start);
    if (size == 0) return false;
    if (size == 2 && start[0] == '#' && (start[1] == 't' || start[1] == 'f')) {
      datum = scm_from_bool(start[1] == 't');
      return true;
    }
    if (number(start, size, datum)) return true;
    if (!isPlainSymbol(start, size)) return false;
    datum = scm_from_latin1_symboln(start, size);
    return true;
  }

  // Decimal integers of up to 18 digits and decimal reals; a longer token
  // than a number may be goes to Guile's reader, whose caller refuses it.
  static bool number(char const* start, std::size_t size, SCM& datum) {
    if (size > maximumNumberLength) return false;
    char const* p = start;
    char const* const last = start + size;
    bool const negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    char const* const unsignedStart = p;
    std::size_t integerDigits = 0, fractionDigits = 0;
    while (p < last && isDigit(*p)) ++p, ++integerDigits;
    bool const point = p < last && *p == '.';
    if (point)
      for (++p; p < last && isDigit(*p); ++p) ++fractionDigits;
    if (integerDigits + fractionDigits == 0) return false;
    bool exponent = false;
    if (p < last && (*p == 'e' || *p == 'E')) {
      exponent = true;
      ++p;
      if (p < last && (*p == '+' || *p == '-')) ++p;
      std::size_t exponentDigits = 0;
      while (p < last && isDigit(*p)) ++p, ++exponentDigits;
      if (exponentDigits == 0) return false;
    }
    if (p != last) return false;
    if (!point && !exponent) {
      if (integerDigits > 18) return false;
      long long value = 0;
      std::from_chars(unsignedStart, last, value);
      datum = scm_from_int64(negative ? -value : value);
      return true;
    }
    double value = 0;
    auto const result = std::from_chars(unsignedStart, last, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) return false;
    datum = scm_from_double(negative ? -value : value);
    return true;
  }

  char const* const end;
  char const* at;
  std::string buffer;
};

}  // namespace

// --- Writer -------------------------------------------------------------------

void appendInteger(long value, std::string& out) {
  char buffer[24];
  auto const written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

void appendReal(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "+nan.0";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf.0" : "+inf.0";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest digits that read back as the same double, placed the way
  // Guile places them: positional from 1e-3 up to 1e7, and beyond that
  // while at most three zeros pad the digits; otherwise d.ddde±x.
  // Below 2^53 the plain form of to_chars (much faster than its scientific
  // form) holds the same digits, positional or with an exponent; above, its
  // positional form gives every digit of the integer instead.
  char buffer[64];
  auto const result = std::fabs(value) < 0x1p53
                          ? std::to_chars(buffer, buffer + sizeof buffer, value)
                          : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  char const* p = buffer;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[32];
  int count = 0;
  int exponent = 0;
  int pointAt = -1;  // digits (leading zeros included) before the point
  int seen = 0;
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (*p == '.') {
      pointAt = seen;
      continue;
    }
    ++seen;
    if (count == 0 && *p == '0') {
      --exponent;  // a leading zero shifts the first digit right
      continue;
    }
    digits[count++] = *p;
  }
  if (pointAt < 0) pointAt = seen;
  while (count > 1 && digits[count - 1] == '0') --count;
  if (p != result.ptr) {
    int written = 0;
    std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, result.ptr, written);
    exponent = written;
  } else {
    // d.ddd with its first significant digit at position -exponent
    exponent = pointAt - 1 + exponent;
  }
  bool const positional = (exponent >= -3 && exponent <= 6) || (exponent >= 7 && exponent <= count + 2);
  if (!positional) {
    out += digits[0];
    out += '.';
    if (count > 1)
      out.append(digits + 1, count - 1);
    else
      out += '0';
    out += 'e';
    appendInteger(exponent, out);
  } else if (exponent >= 0) {
    int const integerDigits = exponent + 1;
    if (count <= integerDigits) {
      out.append(digits, count);
      out.append(integerDigits - count, '0');
      out += ".0";
    } else {
      out.append(digits, integerDigits);
      out += '.';
      out.append(digits + integerDigits, count - integerDigits);
    }
  } else {
    out += "0.";
    out.append(-exponent - 1, '0');
    out.append(digits, count);
  }
}

namespace {

class Writer {
public:
  Writer(std::string& out, Fallback fallback, std::size_t most)
      : out(out), fallback(fallback), limit(most > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + most) {}

  // Lists print iteratively; the frames hold parts of the value, which its
  // caller keeps reachable. A list whose cdrs loop is left to Guile, which
  // prints it with its cycle notation.
  void write(SCM value) {
    std::size_t const start = out.size();
    if (!writeNatively(value)) {
      out.resize(start);
      fallback(value, out);
    }
  }

private:
  struct Frame {
    SCM rest;
    SCM slow;
    bool advanceSlow;
  };

  bool writeNatively(SCM x) {
    frames.clear();
    for (;;) {
      while (scm_is_pair(x)) {
        if (out.size() > limit) return true;
        if (frames.size() >= maximumWriteNesting)
          throw SchemeException(list(list(makeSymbol("misc-error"), SExpression(false),
                                          makeString("nesting too deep to print"), eol,
                                          SExpression(false))));
        out += '(';
        frames.push_back({SCM_CDR(x), x, false});
        x = SCM_CAR(x);
      }
      atom(x);
      for (;;) {
        if (frames.empty() || out.size() > limit) return true;
        Frame& frame = frames.back();
        if (scm_is_null(frame.rest)) {
          out += ')';
          frames.pop_back();
          continue;
        }
        if (scm_is_pair(frame.rest)) {
          if (frame.advanceSlow) frame.slow = SCM_CDR(frame.slow);
          frame.advanceSlow = !frame.advanceSlow;
          if (scm_is_eq(frame.rest, frame.slow)) return false;
          out += ' ';
          x = SCM_CAR(frame.rest);
          frame.rest = SCM_CDR(frame.rest);
        } else {
          out += " . ";
          x = frame.rest;
          frame.rest = SCM_EOL;
        }
        break;
      }
    }
  }

  void atom(SCM x) {
    if (SCM_I_INUMP(x)) {
      appendInteger(SCM_I_INUM(x), out);
    } else if (SCM_REALP(x)) {
      appendReal(SCM_REAL_VALUE(x), out);
    } else if (scm_is_eq(x, SCM_BOOL_T)) {
      out += "#t";
    } else if (scm_is_eq(x, SCM_BOOL_F)) {
      out += "#f";
    } else if (scm_is_null(x)) {
      out += "()";
    } else if (scm_is_symbol(x)) {
      symbol(x);
    } else if (scm_is_string(x)) {
      string(x);
    } else {
      fallback(x, out);
    }
  }

  void symbol(SCM x) {
    std::size_t length = 0;
    scm_t_wchar* name = scm_to_utf32_stringn(scm_symbol_to_string(x), &length);
    bool const plain = isPlainSymbol(name, length);
    if (plain)
      for (std::size_t i = 0; i < length; ++i) out += static_cast<char>(name[i]);
    std::free(name);
    if (!plain) fallback(x, out);
  }

  void string(SCM x) {
    std::size_t length = 0;
    scm_t_wchar* characters = scm_to_utf32_stringn(x, &length);
    bool latin1 = true;
    for (std::size_t i = 0; i < length && latin1; ++i) latin1 = characters[i] <= 0xFF;
    if (latin1) {
      auto const& escapes = characterEscapes();
      out += '"';
      for (std::size_t i = 0; i < length; ++i) out += escapes[characters[i]];
      out += '"';
    }
    std::free(characters);
    if (!latin1) fallback(x, out);
  }

  // How Guile writes each Latin-1 character inside a string, asked of Guile
  // itself once.
  std::array<std::string, 256> const& characterEscapes() {
    static std::array<std::string, 256> escapes;
    static bool made = false;
    if (!made) {
      for (int c = 0; c < 256; ++c) {
        char const character = static_cast<char>(c);
        std::string quoted;
        fallback(scm_from_latin1_stringn(&character, 1), quoted);
        escapes[c] = quoted.substr(1, quoted.size() - 2);
      }
      made = true;
    }
    return escapes;
  }

  std::string& out;
  Fallback fallback;
  std::size_t const limit;  // past this size of `out`, writing stops
  std::vector<Frame> frames;
};

}  // namespace

ReadRefusal readRefusal(char const* text, std::size_t length, bool everyDatum) {
  return BoundsScanner(text, length, everyDatum).refusal();
}

std::string describe(ReadRefusal refusal) {
  switch (refusal) {
    case ReadRefusal::nestingTooDeep:
      return "nesting too deep";
    case ReadRefusal::arrayWithRank:
      return "an array with a rank";
    case ReadRefusal::numberTooLong:
      return "a number of more than " + std::to_string(maximumNumberLength) + " characters";
    case ReadRefusal::none:
      break;
  }
  return "";
}

std::optional<SCM> readFirstDatum(char const* text, std::size_t length) {
  return Reader(text, length).firstDatum();
}

void write(SCM value, std::string& out, Fallback fallback, std::size_t most) {
  Writer(out, fallback, most).write(value);
}

}  // namespace scheme::text
