// What draws the 3D scene: for the screen, and in three ways for picking,
// with OpenGL names loaded before whatever may be picked.
#pragma once

// The direction a face offered for placing looks to.
enum FaceOrientation { plusX = 1, plusY = 2, plusZ = 3, minusX = 4, minusY = 5, minusZ = 6 };

class Renderer {
public:
  virtual ~Renderer() {}
  virtual void draw3DScene() = 0;
  // Starts with the one name 0 on the stack; replaces it before each item.
  virtual void draw3DSceneForSingleClickPicking() = 0;
  // Starts with the one name 0; the eight corners of each selectable item
  // as points named 8 * id + k.
  virtual void draw3DSceneForSelectionPicking() = 0;
  // Manages the name stack itself.
  virtual void draw3DSceneForPlacing() {}
};
