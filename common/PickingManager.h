// Turns mouse clicks and drags in the 3D view into the names of what lies
// under the mouse, through OpenGL's selection mode.
#pragma once

#include <GL/gl.h>

#include <exception>
#include <list>
#include <vector>

#include "Renderer.h"

// Nothing was hit, or no gesture was open.
class EmptySelectionException : public std::exception {};

enum PickingManagerState { pickingState = 0, noPickingState = 1 };
enum PickingWay { singleClickWay = 0, selectWay = 1 };

class PickingManager {
public:
  static constexpr int singleClickPickingTolerance = 3;
  static constexpr int singleClickPickingBoxSide = 1;
  static constexpr int hitRecordsBufferSize = 4096;

  explicit PickingManager(Renderer& renderer_);
  PickingManager(PickingManager const&) = delete;
  PickingManager& operator=(PickingManager const&) = delete;

  // Coordinates are window pixels from the bottom left.
  void startPicking(int x, int y);
  // One list of names per picked item.
  std::list<std::list<int>> stopPicking(int x, int y, PickingWay& way);
  void cancelPicking();
  std::list<int> place(int x, int y);

  PickingManagerState getState() const { return state; }
  int getMouseDownX() const { return mouseDownX; }
  int getMouseDownY() const { return mouseDownY; }

  static float getPlacingResolution();
  // A resolution not greater than 0 is refused.
  static void setPlacingResolution(float resolution);

private:
  using Pass = void (Renderer::*)();

  std::list<int> singleClickPick(int x, int y);
  std::list<std::list<int>> selectionPick(int x1, int y1, int x2, int y2);
  // Draws the pass into the selection buffer, growing the buffer until every
  // hit record fits; the number of records.
  int runSelectionPass(int x, int y, int width, int height, Pass pass, bool withNameZero);
  void enterSelectionRenderMode(int x, int y, int width, int height);
  int exitSelectionRenderMode();

  GLuint const* findNearestHitRecord(int hits) const;
  static std::list<int> hitRecordToListOfNames(GLuint const* record);
  // The items whose eight corners were all hit; EmptySelectionException when none.
  std::list<std::list<int>> hitRecordToListOfFullyEnclosedNames(int hits) const;

  PickingManagerState state;
  int mouseDownX;
  int mouseDownY;
  Renderer& renderer;
  std::vector<GLuint> hitRecordsBuffer;

  static float placingResolution;
};
