#include "XMLScanner.h"

#include "XML.h"

#include <algorithm>
#include <cstring>

int xml_lineno = 1;
std::string xml_text;

namespace {

std::string input;
std::size_t position = 0;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isMark(char c) { return c != '\0' && std::strchr("!#$%&()*,.:;?[\\]^_`{|}~@", c) != nullptr; }
bool isSign(char c) { return c == '+' || c == '-'; }
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool startsWord(char c) { return isLetter(c) || isMark(c) || isSign(c); }
bool continuesWord(char c) { return startsWord(c) || isDigit(c); }

bool inputHas(std::size_t at, char const* text) {
  return input.compare(at, std::strlen(text), text) == 0;
}

// Length of the word at `at`, 0 if none starts there.
std::size_t wordLength(std::size_t at) {
  if (at >= input.size() || !startsWord(input[at])) return 0;
  std::size_t end = at + 1;
  while (end < input.size() && continuesWord(input[end])) ++end;
  return end - at;
}

// Length of the comment at `at` (which holds "<!--"), 0 if it never ends.
// The body is made of pieces: a character other than "-", "-" and a
// character other than "-", or "--" and a character other than ">"; so it
// ends at the first "-->" that starts a piece ("--->" does not end it).
std::size_t commentLength(std::size_t at) {
  int dashes = 0;  // dashes that open the current piece
  for (std::size_t i = at + 4; i < input.size(); ++i) {
    char c = input[i];
    if (dashes == 2 && c == '>') return i + 1 - at;
    if (dashes == 2) {
      dashes = 0;
    } else if (c == '-') {
      ++dashes;
    } else {
      dashes = 0;
    }
  }
  return 0;
}

// Length of the processing instruction at `at` (which holds "<?"), 0 if it
// never ends. Its body's pieces: a character other than "?", or "?" and a
// character other than ">".
std::size_t processingInstructionLength(std::size_t at) {
  bool question = false;  // a "?" opens the current piece
  for (std::size_t i = at + 2; i < input.size(); ++i) {
    char c = input[i];
    if (question && c == '>') return i + 1 - at;
    question = !question && c == '?';
  }
  return 0;
}

// Length of the quoted string at `at`, 0 if its quote is never closed.
std::size_t quotedStringLength(std::size_t at) {
  std::size_t end = input.find(input[at], at + 1);
  return end == std::string::npos ? 0 : end + 1 - at;
}

void skip(std::size_t length) {
  xml_lineno += static_cast<int>(
      std::count(input.begin() + position, input.begin() + position + length, '\n'));
  position += length;
}

// Consumes `length` bytes as the current token, of which the token's text
// begins `skipped` bytes in.
int take(int token, std::size_t length, std::size_t skipped = 0) {
  xml_text = input.substr(position + skipped, length - skipped);
  skip(length);
  if (token == OPENTAG || token == CLOSEDTAG || token == SYMBOL || token == STRING) unescape();
  return token;
}

[[noreturn]] void refuseCharacter() { throw XMLParseErrorException(xml_lineno); }

}  // namespace

void startXMLScanner(std::string const& text) {
  input = text;
  position = 0;
  xml_lineno = 1;
  xml_text.clear();
}

int xml_lex() {
  while (position < input.size()) {
    char c = input[position];
    if (isWhiteSpace(c)) {
      skip(1);
      continue;
    }
    if (c == '<') {
      if (inputHas(position, "<!--")) {
        if (std::size_t length = commentLength(position)) {
          skip(length);
          continue;
        }
      } else if (inputHas(position, "<?")) {
        if (std::size_t length = processingInstructionLength(position)) {
          skip(length);
          continue;
        }
      }
      if (inputHas(position, "</")) {
        if (std::size_t length = wordLength(position + 2)) return take(CLOSEDTAG, length + 2, 2);
        refuseCharacter();
      }
      if (std::size_t length = wordLength(position + 1)) return take(OPENTAG, length + 1, 1);
      refuseCharacter();
    }
    if (c == '/') {
      if (inputHas(position, "/>")) return take(CLOSEDENDOFTAG, 2);
      refuseCharacter();
    }
    if (c == '>') return take(ENDOFTAG, 1);
    if (c == '=') return take(EQUALS, 1);
    if (c == '"' || c == '\'') {
      if (std::size_t length = quotedStringLength(position)) return take(STRING, length);
      refuseCharacter();
    }
    if (startsWord(c)) return take(SYMBOL, wordLength(position));
    if (isDigit(c)) {
      std::size_t end = position;
      while (end < input.size() && isDigit(input[end])) ++end;
      return take(NUMBER, end - position);
    }
    refuseCharacter();
  }
  xml_text.clear();
  return 0;
}

void unescape() { xml_text = unescapeEntities(xml_text); }

std::string unescapeEntities(std::string const& text) {
  struct Entity {
    char const* reference;  // after the "&"
    char replacement;
  };
  static Entity const entities[] = {{"apos;", '\''}, {"quot;", '"'}, {"lt;", '<'}, {"gt;", '>'}};
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      result += text[i++];
      continue;
    }
    // "&" and any number of "amp;" after it are one "&" once &amp; is done,
    // and that "&" may then begin one of the other references.
    std::size_t next = i + 1;
    while (text.compare(next, 4, "amp;") == 0) next += 4;
    char replacement = '&';
    for (Entity const& entity : entities) {
      std::size_t length = std::strlen(entity.reference);
      if (text.compare(next, length, entity.reference) == 0) {
        replacement = entity.replacement;
        next += length;
        break;
      }
    }
    result += replacement;
    i = next;
  }
  return result;
}
