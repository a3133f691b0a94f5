/*
 * Draws the world with fixed-function OpenGL, both as a picture and as input for OpenGL's
 * selection mode, where the name stack tells what was hit. The screen, single-click and selection
 * passes share one routine, whose flag chooses between whole models with the world box and bare
 * extreme points without it. The placing pass instead covers box walls and object sides with small
 * named squares. Both routes set the camera's view first, then walk the living ids and skip
 * objects that are hidden or too far away. Names are loaded or pushed as drawing goes on, so the
 * caller needs a name on the stack before a selection pass starts.
 */
#include "InteractiveClientRenderer.h"

#include "Client.h"
#include "Image.h"
#include "Object.h"
#include "PickingManager.h"
#include "ThreeDGraphics.h"
#include "WorldMedia.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// In seconds, so animations advance at most 15 frames per second however fast the scene is
// redrawn.
constexpr double animationPeriod = 1.0 / 15.0;
constexpr float radiansToDegrees = 180.0f / 3.141592653589793f;
// The state that drawing a model can change and that the next drawing relies
// on: what its frames and the gl- drawing primitives set (colours, normals,
// switches, lights and materials). The bound texture is not kept: whoever
// draws textured binds first. Saving every attribute group (texture units
// included) instead costs a large copy per object and per frame in Mesa.
constexpr GLbitfield modelDrawingAttributes = GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT;

using Corner = TemplatePoint<float>;

struct WorldBoxFace {
  std::string* textureFileName;
  // Corners with the texture coordinates (1, 0), (0, 0), (0, 1), (1, 1).
  Corner corners[4];
};

// A first frame index equal to Model::framesNo counts as having no model. The shared drawing
// routine skips such objects, while the placing pass does not ask.
bool hasAModel(ObjectInstance const& object) {
  return object.getModel().getFirstFrameIndex() != Model::framesNo;
}

// Distance culling: one squared length, no square root.
bool isWithinView(ObjectInstance const& object, Point const& eye, float bound) {
  Point const p = object.getPosition();
  float const dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
  float const squaredDistance = dx * dx + dy * dy + dz * dz;
  // The squared radius extends the reach of large models: with a bound of 100 and a squared radius
  // of 44, an object at distance 12 is still drawn, since 144 - 44 = 100.
  return squaredDistance - object.getModel().getSquaredBaseRadius() <= bound;
}

// The face's texture, or null; a texture that cannot be loaded leaves the
// face out from then on (the failure is reported once).
Image* faceTexture(std::string& fileName) {
  if (fileName.empty()) return nullptr;
  Image* image = findWorldImage(fileName);
  // The reference leads to the global file name itself, so clearing it also stops
  // drawPlacingSquaresForTheWorldBox from tiling that wall.
  if (image == nullptr) fileName.clear();
  return image;
}

// Adding half a square before truncating rounds to the nearest index for coordinates from 0 up.
// The tiling loops add r repeatedly and drift a little: with r = 0.5, a coordinate of 1.4999 gives
// 3.4998 and so 3, where plain truncation would give 2.
unsigned gridIndex(float coordinate, float r) { return static_cast<unsigned>(std::trunc((coordinate + r / 2) / r)); }

// The point (x, y, z) is the square's lowest corner. Each case orders its vertices
// counterclockwise as seen from the side that o names, which OpenGL takes as the front by default;
// another order would make back-face culling drop the square. The names are pushed before glBegin
// because the name stack may not change inside a glBegin/glEnd pair.
void placingSquare(float x, float y, float z, float r, FaceOrientation o) {
  glPushName(gridIndex(x, r));
  glPushName(gridIndex(y, r));
  glPushName(gridIndex(z, r));
  glBegin(GL_QUADS);
  switch (o) {
    case plusX:
      glVertex3f(x, y + r, z), glVertex3f(x, y + r, z + r), glVertex3f(x, y, z + r), glVertex3f(x, y, z);
      break;
    case minusX:
      glVertex3f(x, y, z), glVertex3f(x, y, z + r), glVertex3f(x, y + r, z + r), glVertex3f(x, y + r, z);
      break;
    case plusY:
      glVertex3f(x, y, z), glVertex3f(x, y, z + r), glVertex3f(x + r, y, z + r), glVertex3f(x + r, y, z);
      break;
    case minusY:
      glVertex3f(x + r, y, z), glVertex3f(x + r, y, z + r), glVertex3f(x, y, z + r), glVertex3f(x, y, z);
      break;
    case plusZ:
      glVertex3f(x + r, y, z), glVertex3f(x + r, y + r, z), glVertex3f(x, y + r, z), glVertex3f(x, y, z);
      break;
    case minusZ:
      glVertex3f(x, y, z), glVertex3f(x, y + r, z), glVertex3f(x + r, y + r, z), glVertex3f(x + r, y, z);
      break;
  }
  glEnd();
  glPopName();
  glPopName();
  glPopName();
}

}  // namespace

// Only the camera's address is kept, so the client must outlive the renderer.
InteractiveClientRenderer::InteractiveClientRenderer(Client& client)
    : camera(&client.theOneAndOnlyCamera), frameIndicesUpdating(true) {}

InteractiveClientRenderer::~InteractiveClientRenderer() = default;

InteractiveCamera& InteractiveClientRenderer::getCamera() {
  if (camera == nullptr) throw NoCameraException();
  return *camera;
}

void InteractiveClientRenderer::draw3DScene() { actuallyDraw3DScene(false); }

// Draws the same as the screen pass, because the names loaded on the way already identify a hit: 0
// for the world box, the object's id for a model.
void InteractiveClientRenderer::draw3DSceneForSingleClickPicking() { actuallyDraw3DScene(false); }

void InteractiveClientRenderer::draw3DSceneForSelectionPicking() { actuallyDraw3DScene(true); }

// Takes at most one step per call and then restarts the watch, so lost time is not made up: after
// a pause of half a second each animation moves on by one frame, not by seven. Hidden and distant
// objects advance too, which keeps them in step with the rest.
void InteractiveClientRenderer::advanceAnimationsWhenDue() {
  if (!frameIndicesUpdating || animationStopWatch.elapsedSeconds() <= animationPeriod) return;
  // The unchecked look-up relies on ObjectInstance entering and leaving the set and the map
  // together.
  for (int id : aliveObjectInstances) idToObjectInstanceStarMap[id]->incrementFrameIndex();
  animationStopWatch.reset();
}

void InteractiveClientRenderer::actuallyDraw3DScene(bool areWeSelecting) {
  if (camera == nullptr) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  advanceAnimationsWhenDue();
  camera->look();
  // OpenGL transforms a light's position by the modelview matrix current when it is set, so the
  // lights come after the camera's view and before any object's own matrix.
  lights.activate();
  if (!areWeSelecting) drawWorldBox();
  float const bound = getSquaredFrustumEdgeLength();
  Point const eye = camera->getEyePosition();
  for (int id : aliveObjectInstances) {
    ObjectInstance& o = *idToObjectInstanceStarMap[id];
    if (!o.getVisibility() || !hasAModel(o) || !isWithinView(o, eye, bound)) continue;
    Point const p = o.getPosition();
    // Each object starts again from the camera's view; without the push and pop the translations
    // would add up from one object to the next.
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    if (areWeSelecting) {
      o.getModel().drawExtremePoints(id);
    } else {
      glPushAttrib(modelDrawingAttributes);
      // The rotation is issued after the translation, so it acts on the vertices first and the
      // model turns about its own position. An orientation of pi/2 becomes -90 degrees, which
      // turns the model's +x axis to +z.
      glRotatef(-o.getOrientation() * radiansToDegrees, 0, 1, 0);
      glLoadName(id);
      o.getModel().draw(o.getState(), o.getFrameIndex(), false);
      if (o.getLighting()) o.getModel().drawShadedBoundingBox(0.5f, 0.5f, 1.0f);
      glPopAttrib();
    }
    glPopMatrix();
  }
}

void InteractiveClientRenderer::drawWorldBox() {
  float const X = worldSize.dx, Y = worldSize.dy, Z = worldSize.dz;
  WorldBoxFace const faces[] = {
      {&bottomWorldBoxTextureFileName, {{0, 0, Z}, {X, 0, Z}, {X, 0, 0}, {0, 0, 0}}},
      {&topWorldBoxTextureFileName, {{X, Y, Z}, {0, Y, Z}, {0, Y, 0}, {X, Y, 0}}},
      {&backWorldBoxTextureFileName, {{X, Y, 0}, {0, Y, 0}, {0, 0, 0}, {X, 0, 0}}},
      {&forwardWorldBoxTextureFileName, {{0, Y, Z}, {X, Y, Z}, {X, 0, Z}, {0, 0, Z}}},
      {&leftWorldBoxTextureFileName, {{0, Y, 0}, {0, Y, Z}, {0, 0, Z}, {0, 0, 0}}},
      {&rightWorldBoxTextureFileName, {{X, Y, Z}, {X, Y, 0}, {X, 0, 0}, {X, 0, Z}}},
  };
  static float const textureCoordinates[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  // Saving everything happens once per pass here, not per object, and also restores the texture
  // binding and the blend function changed below.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The walls share the name 0, the same id that the placing pass gives them.
  glLoadName(0);
  for (WorldBoxFace const& face : faces) {
    Image* texture = faceTexture(*face.textureFileName);
    if (texture == nullptr) continue;
    // Binding has to happen before glBegin, so each face gets its own glBegin/glEnd pair.
    glBindTexture(GL_TEXTURE_2D, texture->getTextureName());
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2fv(textureCoordinates[k]);
      glVertex3f(face.corners[k].x, face.corners[k].y, face.corners[k].z);
    }
    glEnd();
  }
  glPopAttrib();
}

void InteractiveClientRenderer::draw3DSceneForPlacing() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  // Culling drops squares turned away from the eye, so a hit comes from a side that looks towards
  // it.
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (camera != nullptr) {
    camera->look();
    glDisable(GL_LIGHTING);
    drawPlacingSquaresForTheWorldBox();
    float const bound = getSquaredFrustumEdgeLength();
    Point const eye = camera->getEyePosition();
    for (int id : aliveObjectInstances) {
      ObjectInstance& o = *idToObjectInstanceStarMap[id];
      if (o.getVisibility() && isWithinView(o, eye, bound)) drawPlacingSquaresForObject(id);
    }
  }
  glPopAttrib();
}

void drawPlacingSquaresForFace(TemplatePoint<float> const& p, TemplatePoint<float> const& q, int id,
                               FaceOrientation o) {
  // Must be above zero, or the loops below would not advance.
  float const r = PickingManager::getPlacingResolution();
  // Id and orientation stay on the stack for the whole face, while placingSquare adds and removes
  // its three indices. Pushes and pops must balance, or later hits would carry leftover names.
  glPushName(static_cast<GLuint>(id));
  glPushName(static_cast<GLuint>(o));
  switch (o) {
    case plusX:
    case minusX:
      // The coordinate across the plane comes from p alone. Squares keep their full size, so the
      // last may reach past q: from 0 to 1 with r = 0.4 they start at 0, 0.4 and 0.8 and end at
      // 1.2.
      for (float a = p.y; a < q.y; a += r)
        for (float b = p.z; b < q.z; b += r) placingSquare(p.x, a, b, r, o);
      break;
    case plusY:
    case minusY:
      for (float a = p.x; a < q.x; a += r)
        for (float b = p.z; b < q.z; b += r) placingSquare(a, p.y, b, r, o);
      break;
    case plusZ:
    case minusZ:
      for (float a = p.x; a < q.x; a += r)
        for (float b = p.y; b < q.y; b += r) placingSquare(a, b, p.z, r, o);
      break;
  }
  glPopName();
  glPopName();
}

void drawPlacingSquaresForTheWorldBox() {
  float const X = worldSize.dx, Y = worldSize.dy, Z = worldSize.dz;
  struct Wall {
    std::string const* textureFileName;
    Corner p, q;
    FaceOrientation o;
  };
  // The walls are seen from inside, so each faces inwards: the left wall at x = 0 is plusX. The
  // sides of an object face the other way.
  Wall const walls[] = {
      {&leftWorldBoxTextureFileName, {0, 0, 0}, {0, Y, Z}, plusX},
      {&bottomWorldBoxTextureFileName, {0, 0, 0}, {X, 0, Z}, plusY},
      {&backWorldBoxTextureFileName, {0, 0, 0}, {X, Y, 0}, plusZ},
      {&rightWorldBoxTextureFileName, {X, 0, 0}, {X, Y, Z}, minusX},
      {&topWorldBoxTextureFileName, {0, Y, 0}, {X, Y, Z}, minusY},
      {&forwardWorldBoxTextureFileName, {0, 0, Z}, {X, Y, Z}, minusZ},
  };
  for (Wall const& wall : walls)
    if (!wall.textureFileName->empty()) drawPlacingSquaresForFace(wall.p, wall.q, 0, wall.o);
}

// The position is the centre of the object's base, and the box stays parallel to the axes whatever
// the orientation. At (5, 0, 5) with size (2, 3, 2) it spans 4 to 6 in x and z, and 0 to 3 in y.
void drawPlacingSquaresForObject(int id) {
  ObjectInstance& o = *idToObjectInstance(id);
  Point const p = o.getPosition();
  Vector const s = o.getModel().getSize();
  float const x0 = p.x - s.dx / 2, x1 = p.x + s.dx / 2;
  float const y0 = p.y, y1 = p.y + s.dy;
  float const z0 = p.z - s.dz / 2, z1 = p.z + s.dz / 2;
  drawPlacingSquaresForFace({x0, y0, z0}, {x0, y1, z1}, id, minusX);
  drawPlacingSquaresForFace({x0, y0, z0}, {x1, y0, z1}, id, minusY);
  drawPlacingSquaresForFace({x0, y0, z0}, {x1, y1, z0}, id, minusZ);
  drawPlacingSquaresForFace({x1, y0, z0}, {x1, y1, z1}, id, plusX);
  drawPlacingSquaresForFace({x0, y1, z0}, {x1, y1, z1}, id, plusY);
  drawPlacingSquaresForFace({x0, y0, z1}, {x1, y1, z1}, id, plusZ);
}
