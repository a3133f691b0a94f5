// The 3D view of every frame: perspective, viewport, fog, background and
// the global OpenGL switches. World scripts change the state through viewer
// messages; the angle crosses the interface in radians.
#pragma once

#include "TemplatePoint.h"

using Point = TemplatePoint<float>;

void setFieldOfViewAngle(float radians);
float getFieldOfViewAngle();
void setNearPlaneDistance(float distance);
float getNearPlaneDistance();
void setFarPlaneDistance(float distance);
float getFarPlaneDistance();

void enableFog();
void disableFog();
bool isFogOn();
void setLinearFogDensity(float density);
void setLinearFogStartDistance(float distance);
void setLinearFogEndDistance(float distance);

// x, y and z are red, green and blue.
void setBackgroundColor(Point const& color);
Point getBackgroundColor();

// Multiplies the current matrix by the perspective of the window size and
// the state above.
void multiplyByPerspective();
// Projection and viewport from the window size and the state above, then fog.
void setAspectViewAndFogAttributes();
// First call of every frame: switches, clear colour, view, cleared buffers,
// identity model-view matrix.
void setGlobalOpenGLAttributesAndClearBuffers();

// Squared distance from the eye to the farthest point the view can show
// (a corner of the far plane); infinite when the angle allows no bound.
float getSquaredFrustumEdgeLength();
