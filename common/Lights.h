// The world's lights on OpenGL's lights: the light with the i-th smallest
// id on OpenGL light i, as many as the implementation has.
#pragma once

#include <GL/gl.h>

#include <map>
#include <vector>

#include "TemplatePoint.h"

using Point = TemplatePoint<float>;

struct Light {
  Point position;  // world coordinates
  Point color;     // x, y, z: red, green, blue from 0 to 1
};

class Lights {
public:
  Lights();

  void set(int id, Point const& position, Point const& color);
  void set(int id, Light const& light);
  // An unknown id is ignored.
  void remove(int id);
  void clear();

  // Lighting on, the lights into OpenGL, lights no longer used switched off.
  // Called once a frame with the camera transform in place.
  void activate();
  void deactivate();

  // Reads the implementation's number of lights; once the context exists.
  static void readOpenGLLightsNo();
  static int getOpenGLLightsNo() { return openGLLightsNo; }

  int getLastUsedLightIndex() const { return lastUsedLightIndex; }

private:
  std::map<int, Light> lights;
  int lastUsedLightIndex;

  static int openGLLightsNo;
  static std::vector<GLenum> openGLLightNames;
};
