#include "GLFont.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GLFontParser.h"
#include "TwoDGraphics.h"

NonCopyableObjectsTable<GLFont> fontsTable;

namespace {

constexpr int backspaceCode = 8;
constexpr int tabCode = 9;
constexpr int blankCode = 32;
// Bitmaps of size 0 that only move the raster position still name a byte:
// Mesa records a null one in a display list as out of memory.
constexpr GLubyte noPixels[1] = {0};

}  // namespace

GLFont::GLFont(const std::string& fontFileName)
    : name(fontFileName), width(0), height(0), allocatedBuffers(false), bitmaps(),
      displayListOffset(0) {
  std::fprintf(stderr, "The font file name is %s\n", name.c_str());
  parseGLFontFile(name, *this);
  buildDisplayLists();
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
    std::fprintf(stderr, "FATAL: Could not create display lists for the font %s\n", name.c_str());
    std::exit(1);
  }
  std::fprintf(stderr, "The display lists for the font %s start at %u\n", name.c_str(),
               displayListOffset);
  for (int code = 0; code < charactersNo; ++code) {
    GLuint const list = displayListOffset + GLuint(code);
    glNewList(list, GL_COMPILE);
    if (code == backspaceCode)
      glBitmap(0, 0, 0, 0, GLfloat(-width), 0, noPixels);
    else if (code == tabCode)
      glBitmap(0, 0, 0, 0, GLfloat(8 * width), 0, noPixels);
    else
      glBitmap(width, height, 0, 0, GLfloat(width), 0, bitmaps[code]);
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

void GLFont::showTextInCurrentPosition(const std::string& s) {
  std::vector<GLubyte> codes;
  codes.reserve(s.size());
  for (char c : s)
    if (static_cast<unsigned char>(c) < charactersNo)
      codes.push_back(static_cast<GLubyte>(c));
  glPushAttrib(GL_LIST_BIT);
  glListBase(displayListOffset);
  glCallLists(GLsizei(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
  glCallList(displayListOffset + blankCode);
}
