/*
 * Makes foreign text harmless to print by rewriting it byte by byte: each position is copied,
 * doubled or spelled out in hex, and multi-byte characters are decoded first to decide which. The
 * line-break variant runs that pass on each line separately, and the report variant cuts before it
 * escapes. No state survives a call.
 */
#include "TerminalText.h"

#include <cstdio>

namespace {

void appendEscapedByte(std::string& out, unsigned char byte) {
  // Room for four characters and the terminating zero, as in \x1b.
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", byte);
  out += hex;
}

// The length of the valid UTF-8 sequence of a printable character that
// starts at `at` (at least 2 bytes), or 0.
std::size_t printableUTF8Length(std::string const& text, std::size_t at) {
  unsigned char const lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  unsigned long codePoint;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char const next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Indexed by length, this rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800, so it
  // yields 0.
  unsigned long const smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool const valid = codePoint >= smallest[length] && codePoint <= 0x10FFFF &&
                     !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
  // U+0080 to U+009F are the C1 controls.
  return valid && codePoint >= 0xA0 ? length : 0;
}

}  // namespace

std::string escapedForTerminal(std::string const& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    unsigned char const byte = static_cast<unsigned char>(text[at]);
    // Doubled so that a literal \x1b in the text stays distinct from an escaped byte 27.
    if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += char(byte);
      ++at;
    } else if (std::size_t const length = byte >= 0x80 ? printableUTF8Length(text, at) : 0) {
      out.append(text, at, length);
      at += length;
    } else {
      // Only one byte is consumed, so the next is judged afresh: C3 41 gives \xc3A.
      appendEscapedByte(out, byte);
      ++at;
    }
  }
  return out;
}

std::string escapedForTerminalButLineBreaks(std::string const& text) {
  std::string out;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out += escapedForTerminal(text.substr(start, end - start)) + "\n";
  return out + escapedForTerminal(text.substr(start));
}

std::string cutToLength(std::string const& text, std::size_t most) {
  if (text.size() <= most) return text;
  return text.substr(0, most) + "...";
}

std::string textForTerminal(std::string const& name) {
  // Cutting first keeps escapes whole, and a character split by the cut gets escaped. The result
  // may exceed the limit: 300 control bytes become 1203 characters.
  return escapedForTerminal(cutToLength(name, largestReportedTextLength));
}
