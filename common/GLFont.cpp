#include "GLFont.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GLFontParser.h"
#include "TerminalText.h"
#include "TwoDGraphics.h"

NonCopyableObjectsTable<GLFont> fontsTable;

namespace {

constexpr int backspaceCode = 8;
constexpr int tabCode = 9;
constexpr int blankCode = 32;
// Bitmaps of size 0 that only move the raster position still name a byte:
// Mesa records a null one in a display list as out of memory.
constexpr GLubyte noPixels[1] = {0};

// The bytes of the text that name a character of the font.
std::vector<GLubyte> codesOf(const std::string& s) {
  std::vector<GLubyte> codes;
  codes.reserve(s.size() + 1);
  for (char c : s)
    if (static_cast<unsigned char>(c) < GLFont::charactersNo)
      codes.push_back(static_cast<GLubyte>(c));
  return codes;
}

bool hasGlyph(int code) { return code != backspaceCode && code != tabCode; }

// The pixel where glBitmap puts a glyph's lower left corner for a raster
// coordinate: rounded down, after Mesa's allowance for arithmetic error.
int cornerPixelOf(GLfloat rasterCoordinate) {
  GLfloat const allowance = 0.0001F;
  return int(std::floor(rasterCoordinate + allowance));
}

}  // namespace

GLFont::GLFont(const std::string& fontFileName)
    : name(fontFileName), width(0), height(0), allocatedBuffers(false), bitmaps(),
      displayListOffset(0) {
  std::fprintf(stderr, "The font file name is %s\n", textForTerminal(name).c_str());
  parseGLFontFile(name, *this);
  buildDisplayLists();
  glyphStrips = std::make_unique<GlyphStrips>(width, height, bitmaps);
}

GLFont::~GLFont() {
  if (displayListOffset != 0)
    glDeleteLists(displayListOffset, charactersNo);
  freeBitmaps();
}

void GLFont::setSizeAndAllocateBitmaps(int width_, int height_) {
  freeBitmaps();
  width = width_;
  height = height_;
  std::size_t const bytes = std::size_t((width + 7) / 8) * std::size_t(height);
  for (int code = 0; code < charactersNo; ++code) {
    bitmaps[code] = new unsigned char[bytes];
    std::memset(bitmaps[code], 0xFF, bytes);
  }
  allocatedBuffers = true;
}

void GLFont::invertPixel(int code, int row, int column) {
  if (!allocatedBuffers || code < 0 || code >= charactersNo || row < 0 || row >= height ||
      column < 0 || column >= width)
    return;
  bitmaps[code][row * ((width + 7) / 8) + column / 8] ^= static_cast<unsigned char>(0x80 >> (column % 8));
}

void GLFont::freeBitmaps() {
  if (!allocatedBuffers)
    return;
  for (int code = 0; code < charactersNo; ++code) {
    delete[] bitmaps[code];
    bitmaps[code] = nullptr;
  }
  allocatedBuffers = false;
}

void GLFont::buildDisplayLists() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  displayListOffset = glGenLists(charactersNo);
  if (displayListOffset == 0) {
    std::fprintf(stderr, "FATAL: Could not create display lists for the font %s\n", textForTerminal(name).c_str());
    std::exit(1);
  }
  std::fprintf(stderr, "The display lists for the font %s start at %u\n", textForTerminal(name).c_str(),
               displayListOffset);
  for (int code = 0; code < charactersNo; ++code) {
    GLuint const list = displayListOffset + GLuint(code);
    glNewList(list, GL_COMPILE);
    if (hasGlyph(code))
      glBitmap(width, height, 0, 0, advanceOf(code), 0, bitmaps[code]);
    else
      glBitmap(0, 0, 0, 0, advanceOf(code), 0, noPixels);
    glEndList();
    assert(glIsList(list));
  }
  glPopAttrib();
}

void GLFont::showText(int x, int y, const std::string& s) {
  enter2DMode();
  showTextIn2DMode(x, y, s);
  exit2DMode();
}

void GLFont::showTextIn2DMode(int x, int y, const std::string& s) {
  glRasterPos2i(x, y);
  glDisable(GL_BLEND);
  showTextInCurrentPosition(s);
}

GLfloat GLFont::advanceOf(int code) const {
  if (code == backspaceCode)
    return GLfloat(-width);
  if (code == tabCode)
    return GLfloat(8 * width);
  return GLfloat(width);
}

// The glyphs go as strips when those draw what the lists' bitmaps would,
// and the raster position then moves by the same steps the bitmaps take, so
// that it ends where theirs would, to the last bit.
void GLFont::showTextInCurrentPosition(const std::string& s) {
  std::vector<GLubyte> codes = codesOf(s);
  codes.push_back(blankCode);
  GLint rasterPositionValid = GL_FALSE;
  GLfloat rasterPosition[4];
  GLfloat rasterColour[4];
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &rasterPositionValid);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, rasterPosition);
  glGetFloatv(GL_CURRENT_RASTER_COLOR, rasterColour);
  std::vector<PlacedGlyph> const glyphs = placeGlyphs(codes, rasterPosition);
  if (!allocatedBuffers || !rasterPositionValid || !glyphStrips->drawsLikeBitmaps(glyphs, rasterColour)) {
    callDisplayLists(codes);
    return;
  }
  glyphStrips->draw(glyphs, rasterColour, rasterPosition[2]);
  for (GLubyte code : codes)
    glBitmap(0, 0, 0, 0, advanceOf(code), 0, noPixels);
}

// Where the lists' bitmaps put each glyph from this raster position.
std::vector<PlacedGlyph> GLFont::placeGlyphs(const std::vector<GLubyte>& codes,
                                             const GLfloat rasterPosition[4]) const {
  std::vector<PlacedGlyph> glyphs;
  glyphs.reserve(codes.size());
  int const y = cornerPixelOf(rasterPosition[1]);
  GLfloat x = rasterPosition[0];
  for (GLubyte code : codes) {
    if (hasGlyph(code))
      glyphs.push_back(PlacedGlyph{code, cornerPixelOf(x), y});
    x += advanceOf(code);
  }
  return glyphs;
}

void GLFont::callDisplayLists(const std::vector<GLubyte>& codes) {
  glPushAttrib(GL_LIST_BIT);
  glListBase(displayListOffset);
  glCallLists(GLsizei(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
}
