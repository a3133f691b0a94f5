// Pixels read back from the OpenGL window of a display test, and the 8 x 8
// view of the x-y plane in which the model tests draw.
#pragma once

#include <GL/gl.h>

#include <ostream>

namespace windowpixels {

struct Pixel {
  int r, g, b;
  bool operator==(Pixel const& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(Pixel const& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, Pixel const& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Window coordinates, origin at the bottom left.
inline Pixel pixelAt(int x, int y) {
  unsigned char rgb[3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return Pixel{rgb[0], rgb[1], rgb[2]};
}

constexpr int planeWindowSize = 64;

// The pixel at the point (x, y) of the plane view in a planeWindowSize window.
inline Pixel planePixelAt(float x, float y) {
  return pixelAt(int(planeWindowSize / 2 + x * planeWindowSize / 8),
                 int(planeWindowSize / 2 + y * planeWindowSize / 8));
}

// An 8 x 8 view of the x-y plane centred on the origin, nothing lit, the
// current colour white, the window cleared to black.
inline void setUpPlaneView() {
  glViewport(0, 0, planeWindowSize, planeWindowSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace windowpixels
