/*
 * Saves the OpenGL attributes and both matrices, sets up a projection of one unit per pixel, and
 * puts everything back afterwards. The attributes are pushed first and popped last, which also
 * restores the matrix mode.
 */
#include "TwoDGraphics.h"

#include <GL/gl.h>
#include <GL/glu.h>

int viewportWidth = 0;
int viewportHeight = 0;
int mouseX = 0;
int mouseY = 0;

void enter2DMode() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, viewportWidth, 0, viewportHeight);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glLoadIdentity();
}

void exit2DMode() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void drawSelectionRectangleIn2DMode(int x1, int y1, int x2, int y2) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Corners in any order may wind clockwise, and culling could then drop the quad.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.25f, 0.25f, 0.5f, 0.3f);
  glBegin(GL_QUADS);
  glVertex2i(x1, y1);
  glVertex2i(x1, y2);
  glVertex2i(x2, y2);
  glVertex2i(x2, y1);
  glEnd();
  glPopAttrib();
}
