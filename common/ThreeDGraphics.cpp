/*
 * Keeps the view settings in file-level variables and turns them into OpenGL state when a frame
 * begins. The setters only store, so a change shows once the view is applied again. The per-frame
 * call sets the switches, applies projection, viewport and fog, then clears the buffers. The
 * frustum edge length comes from the same variables, so it follows changes at once.
 */
#include "ThreeDGraphics.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "TemplateVector.h"
#include "TwoDGraphics.h"

namespace {

constexpr double pi = 3.141592653589793;

// Kept in degrees because gluPerspective takes degrees; the setter and getter convert from and to
// radians.
float fieldOfViewAngle = 45.0f;  // degrees
float nearPlaneDistance = 3.0f;
float farPlaneDistance = 23.0f;
bool isFogEnabled = false;
float linearFogDensity = 0.2f;
float linearFogStartDistance = 20.0f;
float linearFogEndDistance = 23.0f;
Point backgroundColor(0, 0, 0);

// Half the far plane's height over its distance. The view's true ratio is
// the tangent of half the angle; below 90 degrees the sine of the whole
// angle is larger and kept, so culling there stays as it was. From 180
// degrees on nothing bounds the view.
float farPlaneHalfHeightRatio() {
  double const radians = std::fabs(double(fieldOfViewAngle)) / 180 * pi;
  // Written as a negation so that a NaN angle takes this branch too.
  if (!(radians < pi))
    return std::numeric_limits<float>::infinity();
  // At 45 degrees the sine, 0.707, beats the tangent of 22.5 degrees, 0.414; at 120 degrees the
  // tangent of 60 degrees, 1.732, beats the sine, 0.866.
  return float(std::max(std::fabs(std::sin(radians)), std::tan(radians / 2)));
}

}  // namespace

void setFieldOfViewAngle(float radians) { fieldOfViewAngle = float(radians / pi * 180); }
float getFieldOfViewAngle() { return float(fieldOfViewAngle / 180 * pi); }
void setNearPlaneDistance(float distance) { nearPlaneDistance = distance; }
float getNearPlaneDistance() { return nearPlaneDistance; }
void setFarPlaneDistance(float distance) { farPlaneDistance = distance; }
float getFarPlaneDistance() { return farPlaneDistance; }

void enableFog() { isFogEnabled = true; }
void disableFog() { isFogEnabled = false; }
bool isFogOn() { return isFogEnabled; }
void setLinearFogDensity(float density) { linearFogDensity = density; }
void setLinearFogStartDistance(float distance) { linearFogStartDistance = distance; }
void setLinearFogEndDistance(float distance) { linearFogEndDistance = distance; }

void setBackgroundColor(Point const& color) { backgroundColor = color; }
Point getBackgroundColor() { return backgroundColor; }

void multiplyByPerspective() {
  gluPerspective(fieldOfViewAngle, double(viewportWidth) / double(viewportHeight),
                 nearPlaneDistance, farPlaneDistance);
}

void setAspectViewAndFogAttributes() {
  glMatrixMode(GL_PROJECTION);
  // gluPerspective multiplies the current matrix, so without this reset the perspectives would
  // pile up from frame to frame.
  glLoadIdentity();
  multiplyByPerspective();
  glViewport(0, 0, viewportWidth, viewportHeight);
  // Stays selected on return; the glLoadIdentity that ends the per-frame setup relies on it.
  glMatrixMode(GL_MODELVIEW);
  if (!isFogEnabled) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  // Fog takes the background colour, so distant objects fade into the background.
  GLfloat const fogColor[4] = {backgroundColor.x, backgroundColor.y, backgroundColor.z, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColor);
  glFogf(GL_FOG_DENSITY, linearFogDensity);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
  glFogf(GL_FOG_START, linearFogStartDistance);
  glFogf(GL_FOG_END, linearFogEndDistance);
}

void setGlobalOpenGLAttributesAndClearBuffers() {
  glEnable(GL_DEPTH_TEST);
  // Rescales normals to unit length after the model-view transform, so scaled models keep correct
  // lighting.
  glEnable(GL_NORMALIZE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Must come before glClear, which fills the colour buffer with this value.
  glClearColor(backgroundColor.x, backgroundColor.y, backgroundColor.z, 1.0f);
  setAspectViewAndFogAttributes();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
}

float getSquaredFrustumEdgeLength() {
  float const halfFarPlaneDy = farPlaneHalfHeightRatio() * farPlaneDistance;
  float const halfFarPlaneDx = float(viewportWidth) * halfFarPlaneDy / float(viewportHeight);
  // With the initial settings and an 800 x 600 window the sides are about 21.7, 16.3 and 23, which
  // gives about 1264.
  return TemplateVector<float>(halfFarPlaneDx, halfFarPlaneDy, farPlaneDistance).squaredLength();
}
