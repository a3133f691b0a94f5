/*
 * Cuts the input into tokens by trying the rules at the current position and taking the longest
 * match. The length functions return how many characters their rule would take, 0 for no match;
 * longestMatch compares them, and glfont_lex consumes the winner, looping over skipped text until
 * it has a token or reaches the end. Input, position and line-start flag are shared state, so only
 * one scan can be under way.
 */
#include "GLFontScanner.h"

#include <algorithm>
#include <cstdio>

#include "TerminalText.h"

std::string glfont_text;
int glfont_lineno = 1;

namespace {

std::string input;
std::size_t position = 0;
bool atLineStart = true;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A font file comes from a world host: its stray characters reach the
// terminal escaped, but for the line breaks.
void echoToStandardOutput(std::string const& text) {
  std::string const shown = escapedForTerminalButLineBreaks(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}
bool isBitmapPixel(char c) { return c == '.' || c == 'x'; }

// Lets callers peek past the end, but a NUL byte in the input reads the same, so isEnd decides
// where the end itself matters.
char at(std::size_t i) { return i < input.size() ? input[i] : '\0'; }
bool isEnd(std::size_t i) { return i >= input.size(); }

std::size_t skipBlanks(std::size_t i) {
  while (!isEnd(i) && isBlank(input[i]))
    ++i;
  return i;
}

std::size_t skipToNewline(std::size_t i) {
  while (!isEnd(i) && input[i] != '\n')
    ++i;
  return i;
}

// The end of `[ \t]*(%[^\n]*)?\r?\n\r?` from i, or 0 when it does not match.
std::size_t matchLineEnd(std::size_t i) {
  i = skipBlanks(i);
  if (at(i) == '%')
    i = skipToNewline(i);
  if (!isEnd(i) && input[i] == '\r')
    ++i;
  if (isEnd(i) || input[i] != '\n')
    return 0;
  ++i;
  if (!isEnd(i) && input[i] == '\r')
    ++i;
  return i;
}

// An end of 0 can only mean failure: a match takes at least a newline and so ends at 1 or later.
std::size_t lengthOf(std::size_t end, std::size_t start) { return end == 0 ? 0 : end - start; }

std::size_t characterLineLength(std::size_t p) {
  if (isEnd(p) || input[p] == '\n')
    return 0;
  return lengthOf(matchLineEnd(p + 1), p);
}

// A leading 0 does not match: in "08" the 0 falls to otherRule and 8 becomes the number.
std::size_t numberLength(std::size_t p) {
  if (at(p) < '1' || at(p) > '9')
    return 0;
  std::size_t i = p + 1;
  while (at(i) >= '0' && at(i) <= '9')
    ++i;
  return i - p;
}

std::size_t bitmapLineLength(std::size_t p) {
  std::size_t i = p;
  while (!isEnd(i) && isBitmapPixel(input[i]))
    ++i;
  if (i == p)
    return 0;
  return lengthOf(matchLineEnd(i), p);
}

std::size_t commentLength(std::size_t p) {
  std::size_t i = skipBlanks(p);
  if (at(i) != '%')
    return 0;
  i = skipToNewline(i);
  if (isEnd(i))
    return 0;
  ++i;
  if (!isEnd(i) && input[i] == '\r')
    ++i;
  return i - p;
}

std::size_t emptyLineLength(std::size_t p) {
  std::size_t i = skipBlanks(p);
  std::size_t end = 0;
  // Takes one line break per pass: "\n\n\n" is a single match of 3, but "\n \n" stops after 1, as
  // blanks are skipped only before the first break.
  for (;;) {
    std::size_t j = i;
    if (!isEnd(j) && input[j] == '\r')
      ++j;
    if (isEnd(j) || input[j] != '\n')
      break;
    ++j;
    if (!isEnd(j) && input[j] == '\r')
      ++j;
    i = end = j;
  }
  return lengthOf(end, p);
}

std::size_t blanksLength(std::size_t p) { return skipBlanks(p) - p; }

enum Rule { characterRule = 1, numberRule, bitmapLineRule, commentRule, emptyLineRule, blanksRule, otherRule };

// The rule that matches longest at the position (the earlier on a tie), with its length.
std::pair<Rule, std::size_t> longestMatch() {
  // Starting with one character for otherRule keeps out results of 0 and makes every match
  // advance. For " \n" at a line start characterRule and emptyLineRule both give 2; the earlier
  // wins, so the line names the space character.
  std::pair<Rule, std::size_t> best{otherRule, 1};
  auto consider = [&best](Rule rule, std::size_t length) {
    if (length > best.second || (length == best.second && rule < best.first))
      best = {rule, length};
  };
  if (atLineStart) {
    consider(characterRule, characterLineLength(position));
    consider(bitmapLineRule, bitmapLineLength(position));
    consider(emptyLineRule, emptyLineLength(position));
  }
  consider(numberRule, numberLength(position));
  consider(commentRule, commentLength(position));
  consider(blanksRule, blanksLength(position));
  return best;
}

}  // namespace

void glfont_scan(std::string const& text) {
  input = text;
  position = 0;
  atLineStart = true;
  glfont_text.clear();
}

int glfont_lex() {
  while (!isEnd(position)) {
    auto const [rule, length] = longestMatch();
    glfont_text = input.substr(position, length);
    position += length;
    // Counted before the token is returned, so an error about a token that ends its line reports
    // the next line's number.
    glfont_lineno += int(std::count(glfont_text.begin(), glfont_text.end(), '\n'));
    atLineStart = glfont_text.back() == '\n';
    switch (rule) {
    case characterRule:
      return CHARACTER;
    case numberRule:
      return NUMBER;
    case bitmapLineRule:
      return BITMAP_LINE;
    case emptyLineRule:
      return EMPTY_LINE;
    case commentRule:
    case blanksRule:
      break;
    case otherRule:
      echoToStandardOutput(glfont_text);
      break;
    }
  }
  glfont_text.clear();
  return 0;
}
