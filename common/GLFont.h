// Fixed-size bitmap fonts read from font description files, one OpenGL
// display list per character code; text is drawn as textured strips of
// glyphs, pixel for pixel as the lists' bitmaps draw it. And the table of
// loaded fonts.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "GlyphStrips.h"
#include "NonCopyableObjectsTable.h"

class GLFont {
public:
  static constexpr int charactersNo = 128;

  // Parses the file (GLFontParseErrorException) and builds the display
  // lists; needs a current OpenGL context.
  explicit GLFont(const std::string& fontFileName);
  GLFont(const GLFont&) = delete;
  GLFont& operator=(const GLFont&) = delete;
  ~GLFont();

  int getWidth() const { return width; }
  int getHeight() const { return height; }

  // The first glyph's lower left corner at pixel (x, y), entering 2D mode.
  void showText(int x, int y, const std::string& s);
  // The same while 2D mode is on.
  void showTextIn2DMode(int x, int y, const std::string& s);
  // At the raster position, then one blank; bytes of 128 or more draw nothing.
  void showTextInCurrentPosition(const std::string& s);

  GLuint getDisplayListOffset() const { return displayListOffset; }

  // What the parser fills: the size, then rows of glyph pixels.
  void setSizeAndAllocateBitmaps(int width_, int height_);
  // Inverts pixel `column` of `row` (row 0 is the bottom) of the glyph of `code`.
  void invertPixel(int code, int row, int column);
  void freeBitmaps();
  // The glyph's bytes: rows of ceil(width / 8) bytes, bottom row first.
  const unsigned char* getBitmap(int code) const { return bitmaps[code]; }

private:
  void buildDisplayLists();
  GLfloat advanceOf(int code) const;
  std::vector<PlacedGlyph> placeGlyphs(const std::vector<GLubyte>& codes, const GLfloat rasterPosition[4]) const;
  void callDisplayLists(const std::vector<GLubyte>& codes);

  std::string name;
  int width;
  int height;
  bool allocatedBuffers;
  unsigned char* bitmaps[255];
  GLuint displayListOffset;
  std::unique_ptr<GlyphStrips> glyphStrips;
};

extern NonCopyableObjectsTable<GLFont> fontsTable;
