#include "OverlayDrawing.h"

#include <GL/gl.h>

#include "GLFont.h"

void drawBlendedRectangle(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
}

// Drawing calls the font's display lists and changes nothing of the font.
void showTextWith(GLFont const& font, int x, int y, std::string const& text) {
  const_cast<GLFont&>(font).showTextIn2DMode(x, y, text);
}
