// A small SDL window with OpenGL on the test's X server, its size in the
// window globals, and pixels read back from it.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <string>

#include "TwoDGraphics.h"

namespace media {

struct Pixel {
  int r, g, b;
  bool operator==(Pixel const& other) const { return r == other.r && g == other.g && b == other.b; }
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

inline void openWindow(int width, int height) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_NE(SDL_SetVideoMode(width, height, 0, SDL_OPENGL), nullptr) << SDL_GetError();
  viewportWidth = width;
  viewportHeight = height;
  glViewport(0, 0, width, height);
}

inline void clearToBlack() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

inline void drainGLErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace media
