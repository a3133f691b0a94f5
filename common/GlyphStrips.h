// Lines of bitmap-font glyphs drawn as a few textured quads that light
// exactly the pixels glBitmap lights for the same glyphs: each run of glyphs
// that do not overlap becomes one alpha image, drawn as one quad.
#pragma once

#include <GL/gl.h>

#include <vector>

// A glyph to draw: its code and the window pixel of its lower left corner.
struct PlacedGlyph {
  int code;
  int x;
  int y;
};

class GlyphStrips {
public:
  // `bitmaps` holds a glyph for each code: rows of ceil(width / 8) bytes,
  // bottom row first, bit 7 the leftmost pixel; they must outlive the
  // strips. Needs a current OpenGL context.
  GlyphStrips(int glyphWidth_, int glyphHeight_, const unsigned char* const* bitmaps);
  GlyphStrips(const GlyphStrips&) = delete;
  GlyphStrips& operator=(const GlyphStrips&) = delete;

  // Whether quads now give what glBitmap gives for the glyphs at a raster
  // position of `rasterColour`: rendering (not selecting, feeding back or
  // compiling a list); no texturing, fog or alpha test that would treat the
  // two apart; a colour not wholly transparent (the quads' own alpha test
  // would drop it); and no overlapping glyphs under blending, a logic
  // operation or the stencil test, where a renderer may draw the overlap
  // once or twice.
  bool drawsLikeBitmaps(const std::vector<PlacedGlyph>& glyphs, const GLfloat rasterColour[4]) const;

  // The set pixels of the glyphs, in order, in `colour` at window depth
  // `depth`, whatever the transformations, viewport and lighting; the
  // per-fragment operations (blending, depth and stencil tests, scissor)
  // apply as they do to bitmaps. Leaves every state as it found it.
  void draw(const std::vector<PlacedGlyph>& glyphs, const GLfloat colour[4], GLfloat depth);

private:
  bool followsWhollyRight(const PlacedGlyph& glyph, const PlacedGlyph& before) const;
  std::size_t runEnd(const std::vector<PlacedGlyph>& glyphs, std::size_t first) const;
  void drawRun(const PlacedGlyph* run, std::size_t glyphsNo, GLfloat depth);
  void compose(const PlacedGlyph* run, std::size_t glyphsNo, int runWidth);

  int glyphWidth;
  int glyphHeight;
  const unsigned char* const* glyphBitmaps;
  GLint maximumTextureSize;
  GLint maximumViewport[2];
  GLint clipPlanesNo;
  std::vector<GLubyte> runTexels;  // the run's image, bottom row first
};
