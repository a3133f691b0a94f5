// Small drawing steps that the console, the choices dialog, the icons and
// the slide show share; all in 2D mode.
#pragma once

#include <string>

class GLFont;

// A flat quadrilateral blended with the source alpha, texturing and face
// culling off, corners (x1, y1) and (x2, y2).
void drawBlendedRectangle(float x1, float y1, float x2, float y2, float r, float g, float b, float a);

// The text at (x, y) in the current colour.
void showTextWith(GLFont const& font, int x, int y, std::string const& text);
