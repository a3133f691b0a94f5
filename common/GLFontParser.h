// The parser of font description files:
//   font   : header EMPTY_LINE glyphs
//   header : NUMBER NUMBER
//   glyphs : (empty) | glyph glyphs
//   glyph  : CHARACTER rows
//   rows   : EMPTY_LINE | (empty) | BITMAP_LINE rows
#pragma once

#include <exception>
#include <string>

class GLFont;

// The font file is malformed (the reason is on standard error).
class GLFontParseErrorException : public std::exception {
public:
  char const* what() const noexcept override { return "malformed font file"; }
};

// The header's numbers must not exceed this many pixels.
constexpr int maximumGlyphSide = 1024;

// Fills the font's size and bitmaps from the file; a file that cannot be
// opened is fatal. Throws GLFontParseErrorException with the bitmaps freed.
void parseGLFontFile(const std::string& fileName, GLFont& glFont);

// Parses the scanner's input into theFont; 0 on success.
int glfont_parse();
void glfont_error(const char* message);
