// A small SDL window with OpenGL on the test's X server, with its size in
// the window globals.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include "TwoDGraphics.h"

namespace testwindow {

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

}  // namespace testwindow
