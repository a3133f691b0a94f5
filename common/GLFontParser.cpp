/*
 * Fills a GLFont's size and glyph pixels from a font description. parseGLFontFile hands the whole
 * file to the scanner, points theFont at the target and runs glfont_parse, which walks the grammar
 * with plain loops. Token text arrives through the global glfont_text, so it must be used before
 * the next glfont_lex call overwrites it. Errors are printed where they are found, then thrown up
 * to glfont_parse, which returns 1 for them.
 */
#include "GLFontParser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "GLFont.h"
#include "GLFontScanner.h"
#include "TerminalText.h"

GLFont* theFont = nullptr;
char currentCharacter = 0;
int currentHeight = 0;

namespace {

constexpr int parserStackSize = 13000;

// A failure already reported on standard error.
class ReportedFontErrorException : public std::exception {};

[[noreturn]] void failWith(const char* message) {
  glfont_error(message);
  throw ReportedFontErrorException();
}

// The parser's stack depth as the LALR parser of the grammar would hold it.
class ParserStack {
public:
  void push(int entries = 1) {
    depth += entries;
    if (depth >= parserStackSize)
      failWith("parser stack overflow");
  }
  void pop(int entries) { depth -= entries; }

private:
  int depth = 1;
};

// errno is cleared first because strtol sets it only on failure. The limit is checked on the long,
// before narrowing to int: 1024 passes, 1025 fails.
int headerNumber() {
  errno = 0;
  long const value = std::strtol(glfont_text.c_str(), nullptr, 10);
  if (errno == ERANGE || value > maximumGlyphSide)
    failWith("font size too large");
  return int(value);
}

void startGlyph() {
  // The cast keeps bytes of 128 or more from comparing as negative where char is signed; the code
  // later selects a bitmap.
  if (static_cast<unsigned char>(glfont_text[0]) >= GLFont::charactersNo)
    failWith("character code out of range");
  currentCharacter = glfont_text[0];
  currentHeight = 0;
}

// The glyph's character as the terminal may show it.
std::string glyphForTerminal() { return escapedForTerminal(std::string(1, currentCharacter)); }

void checkTheHeight() {
  if (currentHeight == theFont->getHeight())
    return;
  std::fprintf(stderr, "The height of the font for '%s' is %i instead of %i\n", glyphForTerminal().c_str(),
               currentHeight, theFont->getHeight());
  throw ReportedFontErrorException();
}

void checkForAnOverlongGlyph() {
  if (currentHeight < theFont->getHeight())
    return;
  std::fprintf(stderr, "The height of the font for '%s' is >= %i when it should be %i\n",
               glyphForTerminal().c_str(), currentHeight, theFont->getHeight());
  throw ReportedFontErrorException();
}

// '.' inverts its pixel; the one pixel a row may have beyond the width is
// outside the glyph and ignored.
void fillTheRow() {
  int const width = theFont->getWidth();
  // The file lists rows from the top, bitmaps from the bottom: with height 8 the first line fills
  // row 7 and the eighth row 0. checkForAnOverlongGlyph must run before this, or row could become
  // negative.
  int const row = theFont->getHeight() - currentHeight - 1;
  for (std::size_t i = 0; i < glfont_text.size(); ++i) {
    char const pixel = glfont_text[i];
    if (pixel != '.' && pixel != 'x')
      break;
    // With width 8, index 8 passes here and is skipped below, while index 9 fails.
    if (int(i) >= width + 1) {
      std::fprintf(stderr, "The width of the font for '%s' is >= %i when it should be %i\n",
                   glyphForTerminal().c_str(), int(i), width);
      throw ReportedFontErrorException();
    }
    if (pixel == '.' && int(i) < width)
      theFont->invertPixel(currentCharacter, row, int(i));
  }
}

// rows: EMPTY_LINE | (empty) | BITMAP_LINE rows. Returns the lookahead
// token that follows the glyph (0 when it must still be read).
int parseRows(ParserStack& stack) {
  int rowsNo = 0;
  for (;;) {
    int const token = glfont_lex();
    if (token == BITMAP_LINE) {
      stack.push();
      checkForAnOverlongGlyph();
      fillTheRow();
      ++currentHeight;
      stack.push();
      ++rowsNo;
      continue;
    }
    stack.push();
    checkTheHeight();
    stack.pop(2 * rowsNo);
    // End of input gives 0 as well; the caller then calls glfont_lex again, which returns 0 once
    // more.
    return token == EMPTY_LINE ? 0 : token;
  }
}

}  // namespace

void glfont_error(const char* message) {
  std::string const near = escapedForTerminalButLineBreaks(cutToLength(glfont_text, largestReportedTextLength));
  std::fprintf(stderr, "%i: %s near '%s'\n", glfont_lineno, message, near.c_str());
}

int glfont_parse() {
  try {
    ParserStack stack;
    if (glfont_lex() != NUMBER)
      failWith("syntax error");
    stack.push();
    int const width = headerNumber();
    stack.push();
    if (glfont_lex() != NUMBER)
      failWith("syntax error");
    stack.push();
    theFont->setSizeAndAllocateBitmaps(width, headerNumber());
    stack.pop(2);
    if (glfont_lex() != EMPTY_LINE)
      failWith("syntax error");
    stack.push();
    int token = glfont_lex();
    while (token == CHARACTER) {
      stack.push();
      startGlyph();
      stack.push();
      int const lookahead = parseRows(stack);
      // Of the three entries still held for the glyph one stays, so the depth grows with the
      // number of glyphs: 3 before the first, 4 after it.
      stack.pop(2);
      token = lookahead != 0 ? lookahead : glfont_lex();
    }
    if (token != 0)
      failWith("syntax error");
    stack.push();
    return 0;
  } catch (ReportedFontErrorException const&) {
    return 1;
  }
}

void parseGLFontFile(const std::string& fileName, GLFont& glFont) {
  std::fprintf(stderr, "About to parse %s \n", textForTerminal(fileName).c_str());
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "FATAL: failed opening the GLFont file %s\n", textForTerminal(fileName).c_str());
    std::exit(1);
  }
  std::ostringstream text;
  text << file.rdbuf();
  file.close();
  theFont = &glFont;
  glfont_scan(text.str());
  int const result = glfont_parse();
  glfont_scan("");
  theFont = nullptr;
  if (result != 0) {
    // Also reached when the header failed before any allocation, so freeBitmaps must cope with a
    // font that has no bitmaps.
    glFont.freeBitmaps();
    throw GLFontParseErrorException();
  }
}
