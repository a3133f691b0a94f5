#include "GlyphStrips.h"

#include <array>
#include <cstring>

namespace {

using ExpandedByte = std::array<GLubyte, 8>;

// Each bitmap byte as eight alpha texels, bit 7 first.
std::array<ExpandedByte, 256> const expandedBytes = [] {
  std::array<ExpandedByte, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    for (int bit = 0; bit < 8; ++bit)
      table[std::size_t(byte)][std::size_t(bit)] = (byte >> (7 - bit)) & 1 ? 255 : 0;
  return table;
}();

// Identity model-view and texture matrices and a projection onto window
// pixels over the largest viewport, so that no viewport edge cuts a glyph
// (bitmaps are cut only by the window); the caller's matrices come back after.
class WindowPixelMatrices {
public:
  explicit WindowPixelMatrices(const GLint viewport[2]) {
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    glViewport(0, 0, viewport[0], viewport[1]);
    glDepthRange(0, 1);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Window depth = z for z in [0, 1].
    glOrtho(0, viewport[0], 0, viewport[1], 0, -1);
  }
  WindowPixelMatrices(const WindowPixelMatrices&) = delete;
  WindowPixelMatrices& operator=(const WindowPixelMatrices&) = delete;
  ~WindowPixelMatrices() {
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(texture);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
  }

private:
  GLfloat modelView[16];
  GLfloat projection[16];
  GLfloat texture[16];
};

// A fresh texture for each run: refilling one that a queued draw still reads
// would make the renderer finish that draw first.
GLuint newAlphaTexture(int width, int height, const GLubyte* texels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels);
  return name;
}

// What vertex processing and rasterisation do to quads but not to bitmaps.
void disableWhatBitmapsIgnore(GLint clipPlanesNo) {
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    glDisable(coordinate);
  for (int plane = 0; plane < clipPlanesNo; ++plane)
    glDisable(GLenum(GL_CLIP_PLANE0 + plane));
}

}  // namespace

GlyphStrips::GlyphStrips(int glyphWidth_, int glyphHeight_, const unsigned char* const* bitmaps)
    : glyphWidth(glyphWidth_), glyphHeight(glyphHeight_), glyphBitmaps(bitmaps), maximumTextureSize(0),
      maximumViewport(), clipPlanesNo(0) {
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximumTextureSize);
  glGetIntegerv(GL_MAX_CLIP_PLANES, &clipPlanesNo);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maximumViewport);
}

bool GlyphStrips::drawsLikeBitmaps(const std::vector<PlacedGlyph>& glyphs, const GLfloat rasterColour[4]) const {
  if (glyphWidth > maximumTextureSize || glyphHeight > maximumTextureSize || rasterColour[3] <= 0)
    return false;
  GLint renderMode = 0;
  GLint compiledList = 0;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  glGetIntegerv(GL_LIST_INDEX, &compiledList);
  if (renderMode != GL_RENDER || compiledList != 0)
    return false;
  for (GLenum capability : {GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
    if (glIsEnabled(capability))
      return false;
  for (std::size_t i = 1; i < glyphs.size(); ++i)
    if (!followsWhollyRight(glyphs[i], glyphs[i - 1]))
      return !glIsEnabled(GL_BLEND) && !glIsEnabled(GL_COLOR_LOGIC_OP) && !glIsEnabled(GL_STENCIL_TEST);
  return true;
}

// Glyphs that each lie wholly right of the one before overlap nowhere.
bool GlyphStrips::followsWhollyRight(const PlacedGlyph& glyph, const PlacedGlyph& before) const {
  return glyph.y == before.y && glyph.x >= before.x + glyphWidth;
}

// The run from `first` goes on while each glyph lies wholly right of the one
// before, so that drawing the run at once equals drawing its glyphs in turn.
std::size_t GlyphStrips::runEnd(const std::vector<PlacedGlyph>& glyphs, std::size_t first) const {
  std::size_t end = first + 1;
  while (end < glyphs.size() && followsWhollyRight(glyphs[end], glyphs[end - 1]) &&
         glyphs[end].x + glyphWidth - glyphs[first].x <= maximumTextureSize)
    ++end;
  return end;
}

void GlyphStrips::compose(const PlacedGlyph* run, std::size_t glyphsNo, int runWidth) {
  runTexels.assign(std::size_t(runWidth) * std::size_t(glyphHeight), 0);
  int const rowBytes = (glyphWidth + 7) / 8;
  for (std::size_t i = 0; i < glyphsNo; ++i) {
    const unsigned char* const bitmap = glyphBitmaps[run[i].code];
    std::size_t const offset = std::size_t(run[i].x - run[0].x);
    for (int row = 0; row < glyphHeight; ++row) {
      GLubyte* const texels = &runTexels[std::size_t(row) * std::size_t(runWidth) + offset];
      for (int byte = 0; byte < rowBytes; ++byte) {
        std::size_t const pixels = std::size_t(glyphWidth - 8 * byte < 8 ? glyphWidth - 8 * byte : 8);
        std::memcpy(texels + 8 * byte, expandedBytes[bitmap[row * rowBytes + byte]].data(), pixels);
      }
    }
  }
}

void GlyphStrips::drawRun(const PlacedGlyph* run, std::size_t glyphsNo, GLfloat depth) {
  int const left = run[0].x;
  int const bottom = run[0].y;
  int const runWidth = run[glyphsNo - 1].x + glyphWidth - left;
  compose(run, glyphsNo, runWidth);
  GLuint const name = newAlphaTexture(runWidth, glyphHeight, runTexels.data());
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(GLfloat(left), GLfloat(bottom), depth);
  glTexCoord2f(1, 0);
  glVertex3f(GLfloat(left + runWidth), GLfloat(bottom), depth);
  glTexCoord2f(1, 1);
  glVertex3f(GLfloat(left + runWidth), GLfloat(bottom + glyphHeight), depth);
  glTexCoord2f(0, 1);
  glVertex3f(GLfloat(left), GLfloat(bottom + glyphHeight), depth);
  glEnd();
  glDeleteTextures(1, &name);
}

void GlyphStrips::draw(const std::vector<PlacedGlyph>& glyphs, const GLfloat colour[4], GLfloat depth) {
  if (glyphs.empty())
    return;
  GLint boundTexture = 0;
  GLint textureEnvironmentMode = 0;
  GLint shadeModel = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &textureEnvironmentMode);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT |
               GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  {
    WindowPixelMatrices const matrices(maximumViewport);
    disableWhatBitmapsIgnore(clipPlanesNo);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Alpha = the colour's alpha on a set texel, 0 on a clear one.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    // The colour as given at every pixel, not interpolated.
    glShadeModel(GL_FLAT);
    glColor4fv(colour);
    for (std::size_t first = 0; first < glyphs.size();) {
      std::size_t const end = runEnd(glyphs, first);
      drawRun(&glyphs[first], end - first, depth);
      first = end;
    }
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, textureEnvironmentMode);
  glShadeModel(GLenum(shadeModel));
  glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
  glPopClientAttrib();
  glPopAttrib();
}
