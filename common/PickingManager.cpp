/*
 * Finds the objects under the mouse with OpenGL's selection mode: a pass draws the scene through a
 * pick matrix, and the hit records it leaves are turned into lists of names. A click or drag runs
 * from startPicking to stopPicking, while place is a single call that ignores that state. All
 * passes share hitRecordsBuffer, so records must be read before the next pass. Finding nothing
 * raises EmptySelectionException.
 */
#include "PickingManager.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "ThreeDGraphics.h"

namespace {

// A record: the number of names, the minimum and maximum depths, the names.
GLuint const* nextRecord(GLuint const* record) { return record + 3 + record[0]; }

}  // namespace

float PickingManager::placingResolution = 1.0f;

PickingManager::PickingManager(Renderer& renderer_)
    : state(noPickingState), mouseDownX(0), mouseDownY(0), renderer(renderer_),
      hitRecordsBuffer(hitRecordsBufferSize) {}

void PickingManager::startPicking(int x, int y) {
  if (state == pickingState)
    cancelPicking();
  mouseDownX = x;
  mouseDownY = y;
  state = pickingState;
}

std::list<std::list<int>> PickingManager::stopPicking(int x, int y, PickingWay& way) {
  if (state == noPickingState)
    throw EmptySelectionException();
  // Reset before the pass, so that an exception from an empty pick still leaves the manager ready
  // for the next start.
  state = noPickingState;
  if (std::abs(x - mouseDownX) <= singleClickPickingTolerance &&
      std::abs(y - mouseDownY) <= singleClickPickingTolerance) {
    // A small movement still counts as a click, taken at the midpoint of press and release.
    std::list<int> names = singleClickPick((x + mouseDownX) / 2, (y + mouseDownY) / 2);
    way = singleClickWay;
    return {names};
  }
  way = selectWay;
  return selectionPick(mouseDownX, mouseDownY, x, y);
}

void PickingManager::cancelPicking() {
  std::fputc(7, stdout);
  std::fflush(stdout);
  state = noPickingState;
}

std::list<int> PickingManager::place(int x, int y) {
  int hits = runSelectionPass(x, y, 1, 1, &Renderer::draw3DSceneForPlacing, false);
  if (hits == 0)
    throw EmptySelectionException();
  return hitRecordToListOfNames(findNearestHitRecord(hits));
}

float PickingManager::getPlacingResolution() { return placingResolution; }

void PickingManager::setPlacingResolution(float resolution) {
  // An infinite side tiles nothing, and squares would have no grid index.
  if (resolution > 0 && std::isfinite(resolution))
    placingResolution = resolution;
}

std::list<int> PickingManager::singleClickPick(int x, int y) {
  int hits = runSelectionPass(x, y, singleClickPickingBoxSide, singleClickPickingBoxSide,
                              &Renderer::draw3DSceneForSingleClickPicking, true);
  if (hits == 0)
    throw EmptySelectionException();
  return hitRecordToListOfNames(findNearestHitRecord(hits));
}

std::list<std::list<int>> PickingManager::selectionPick(int x1, int y1, int x2, int y2) {
  std::fputs("SELECTION picking\n", stderr);
  // Makes the sides positive whichever way the mouse was dragged: from (300, 50) to (100, 90)
  // gives a box of 200 x 40 centred on (200, 70).
  if (x1 > x2)
    std::swap(x1, x2);
  if (y1 > y2)
    std::swap(y1, y2);
  // A band of no height or width still picks within one pixel: a pick box
  // of side 0 would leave the whole view open.
  int hits = runSelectionPass((x1 + x2) / 2, (y1 + y2) / 2, std::max(x2 - x1, 1),
                              std::max(y2 - y1, 1), &Renderer::draw3DSceneForSelectionPicking, true);
  return hitRecordToListOfFullyEnclosedNames(hits);
}

int PickingManager::runSelectionPass(int x, int y, int width, int height, Pass pass,
                                     bool withNameZero) {
  for (;;) {
    enterSelectionRenderMode(x, y, width, height);
    // glLoadName is an error on an empty name stack; this entry gives it something to replace.
    if (withNameZero)
      glPushName(0);
    (renderer.*pass)();
    // Negative when the records overflowed the buffer. The buffer is doubled and the scene drawn
    // again, and entering the mode anew hands OpenGL the resized storage.
    int hits = exitSelectionRenderMode();
    if (hits >= 0)
      return hits;
    hitRecordsBuffer.resize(hitRecordsBuffer.size() * 2);
  }
}

void PickingManager::enterSelectionRenderMode(int x, int y, int width, int height) {
  // OpenGL requires the buffer to be set before selection mode is entered.
  glSelectBuffer(static_cast<GLsizei>(hitRecordsBuffer.size()), hitRecordsBuffer.data());
  glRenderMode(GL_SELECT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The pick matrix goes in ahead of the perspective, so that it enlarges the picked region of the
  // projected view to fill it.
  gluPickMatrix(x, y, width, height, viewport);
  multiplyByPerspective();
  glMatrixMode(GL_MODELVIEW);
  glInitNames();
}

int PickingManager::exitSelectionRenderMode() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glFlush();
  return glRenderMode(GL_RENDER);
}

// Needs at least one hit, which the callers check. Compares minimum depths; on a tie the earlier
// record wins.
GLuint const* PickingManager::findNearestHitRecord(int hits) const {
  GLuint const* nearest = hitRecordsBuffer.data();
  GLuint const* record = nearest;
  for (int i = 0; i < hits; ++i, record = nextRecord(record))
    if (record[1] < nearest[1])
      nearest = record;
  return nearest;
}

std::list<int> PickingManager::hitRecordToListOfNames(GLuint const* record) {
  std::list<int> names;
  for (GLuint i = 0; i < record[0]; ++i) names.push_back(static_cast<int>(record[3 + i]));
  return names;
}

// Takes the first name of a record as an object's id times 8 plus a corner number. Names 40 to 47
// all shift down to 5, so object 5 is enclosed when eight such records were hit and left out when
// only seven were. Records without names are passed over.
std::list<std::list<int>> PickingManager::hitRecordToListOfFullyEnclosedNames(int hits) const {
  std::map<GLuint, int> cornersInside;
  GLuint const* record = hitRecordsBuffer.data();
  for (int i = 0; i < hits; ++i, record = nextRecord(record))
    if (record[0] > 0)
      ++cornersInside[record[3] >> 3];
  std::list<std::list<int>> enclosed;
  for (auto const& [id, corners] : cornersInside)
    if (corners == 8)
      enclosed.push_front({static_cast<int>(id)});
  if (enclosed.empty())
    throw EmptySelectionException();
  return enclosed;
}
