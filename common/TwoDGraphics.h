// The window size and mouse position that every drawing module reads, and
// the 2D overlay: pixels with the origin at the bottom left, y upwards.
#pragma once

// Drawing area in pixels; 0 until the window is open, then at least 800 x 600.
extern int viewportWidth;
extern int viewportHeight;
// Last mouse position in pixels; y counts from the bottom edge.
extern int mouseX;
extern int mouseY;

// Bracket every 2D drawing; they nest only as a matched pair.
void enter2DMode();
void exit2DMode();

// The translucent rubber band of a selection, corners in any order; in 2D mode.
void drawSelectionRectangleIn2DMode(int x1, int y1, int x2, int y2);
