/*
 * Draws the world box and the visible objects near enough to the eye, for the screen or for
 * picking, and tiles faces with named squares for placing. The screen and the two object picking
 * passes share one routine, which steps the animations, sets camera and lights, then draws each
 * object under its own matrix. The placing pass works in stages: it collects the faces in a list,
 * coarsens the resolution if they need too many squares, and then tiles them. That resolution is
 * held by PickingManager and read again for each face, so it has to be settled before the first
 * square is drawn.
 */
#include "InteractiveClientRenderer.h"

#include "Client.h"
#include "ClientCompileTimeParameters.h"
#include "Image.h"
#include "Object.h"
#include "PickingManager.h"
#include "ThreeDGraphics.h"
#include "WorldMedia.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double animationPeriod = 1.0 / 15.0;
// Objects keep their orientation in radians while glRotatef takes degrees.
constexpr float radiansToDegrees = 180.0f / 3.141592653589793f;
// The state that drawing a model can change and that the next drawing relies
// on: what its frames and the gl- drawing primitives set (colours, normals,
// switches, lights and materials). The bound texture is not kept: whoever
// draws textured binds first. Saving every attribute group (texture units
// included) instead costs a large copy per object and per frame in Mesa.
constexpr GLbitfield modelDrawingAttributes = GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT;

using Corner = TemplatePoint<float>;

// Holds a pointer to the texture's file name, not a copy, so that faceTexture can empty the
// renderer's own string when the image cannot be loaded.
struct WorldBoxFace {
  std::string* textureFileName;
  // Corners with the texture coordinates (1, 0), (0, 0), (0, 1), (1, 1).
  Corner corners[4];
};

// A first frame index equal to framesNo marks a model without frames, which the scene pass must
// not try to draw.
bool hasAModel(ObjectInstance const& object) {
  return object.getModel().getFirstFrameIndex() != Model::framesNo;
}

// Distance culling: one squared length, no square root.
bool isWithinView(ObjectInstance const& object, Point const& eye, float bound) {
  Point const p = object.getPosition();
  float const dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
  float const squaredDistance = dx * dx + dy * dy + dz * dz;
  // Only distance counts, not direction, so an object behind the eye passes too and is left to
  // OpenGL's clipping. At distance 10 with a squared base radius of 36, 100 - 36 = 64 is compared
  // with the bound; equality keeps the object.
  return squaredDistance - object.getModel().getSquaredBaseRadius() <= bound;
}

// The face's texture, or null; a texture that cannot be loaded leaves the
// face out from then on (the failure is reported once).
Image* faceTexture(std::string& fileName) {
  if (fileName.empty()) return nullptr;
  Image* image = findWorldImage(fileName);
  // The emptied name makes the next call return at the first test, without another search. It also
  // takes the wall out of the placing pass, which skips walls with an empty name.
  if (image == nullptr) fileName.clear();
  return image;
}

// Adding half a step rounds to the nearest grid line, so a coordinate that float rounding left
// just under a multiple of r keeps its index. With r = 0.5, 2.5 gives 2.75 / 0.5 = 5.5, hence 5,
// and 2.4999 gives 5 as well.
unsigned gridIndex(float coordinate, float r) { return static_cast<unsigned>(std::trunc((coordinate + r / 2) / r)); }

// Draws one square of side r from its lowest corner, under three names for its grid position.
// Names may not change between glBegin and glEnd, so they are pushed before and popped after. Seen
// from the side that o names, the corners run counter-clockwise; opposite orientations list them
// in reverse, and with OpenGL's default winding, face culling then drops the squares seen from
// behind.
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

// Nothing is copied from the client: it must outlive the renderer, and a camera move shows in the
// next pass.
InteractiveClientRenderer::InteractiveClientRenderer(Client& client_)
    : client(client_), camera(&client_.theOneAndOnlyCamera), frameIndicesUpdating(true) {}

InteractiveClientRenderer::~InteractiveClientRenderer() = default;

// Throws without a camera, whereas the drawing passes just draw nothing.
InteractiveCamera& InteractiveClientRenderer::getCamera() {
  if (camera == nullptr) throw NoCameraException();
  return *camera;
}

void InteractiveClientRenderer::draw3DScene() { actuallyDraw3DScene(false); }

// The same pass as for the screen, so a click is tested against the shapes the user sees; the
// names loaded on the way matter only in OpenGL's selection mode.
void InteractiveClientRenderer::draw3DSceneForSingleClickPicking() { actuallyDraw3DScene(false); }

void InteractiveClientRenderer::draw3DSceneForSelectionPicking() { actuallyDraw3DScene(true); }

// One step per call at most, with no catching up: after 0.2 seconds the frames advance once, not
// three times. Picking passes come through here too and share the stopwatch, so they do not speed
// the animations up. Hidden and distant objects advance as well.
void InteractiveClientRenderer::advanceAnimationsWhenDue() {
  if (!frameIndicesUpdating || animationStopWatch.elapsedSeconds() <= animationPeriod) return;
  for (int id : aliveObjectInstances) idToObjectInstanceStarMap[id]->incrementFrameIndex();
  animationStopWatch.reset();
}

void InteractiveClientRenderer::actuallyDraw3DScene(bool areWeSelecting) {
  if (camera == nullptr) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  advanceAnimationsWhenDue();
  camera->look();
  // Follows look() because OpenGL transforms a light's position by the modelview matrix in force
  // when it is set; earlier, world positions would be taken relative to the eye.
  lights.activate();
  if (!areWeSelecting) drawWorldBox();
  float const bound = getSquaredFrustumEdgeLength();
  Point const eye = camera->getEyePosition();
  for (int id : aliveObjectInstances) {
    ObjectInstance& o = *idToObjectInstanceStarMap[id];
    if (!o.getVisibility() || !hasAModel(o) || !isWithinView(o, eye, bound)) continue;
    Point const p = o.getPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    if (areWeSelecting) {
      // Selection needs only points to test, so the rotation and the saved attributes are left
      // out. The id goes in as an argument because this branch loads no name.
      o.getModel().drawExtremePoints(id);
    } else {
      glPushAttrib(modelDrawingAttributes);
      // The sign is turned because glRotatef with a positive angle goes counter-clockwise about
      // +y: an orientation of pi / 2 becomes -90 degrees.
      glRotatef(-o.getOrientation() * radiansToDegrees, 0, 1, 0);
      // Replaces the top of the name stack, so in selection mode the caller must have pushed a
      // name beforehand.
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
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Id 0 stands for the world box here and in the placing faces, so a hit on it can be told from a
  // hit on an object with another id.
  glLoadName(0);
  for (WorldBoxFace const& face : faces) {
    Image* texture = faceTexture(*face.textureFileName);
    if (texture == nullptr) continue;
    // A texture cannot be bound between glBegin and glEnd, hence one quad block per face.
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
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (camera != nullptr) {
    camera->look();
    glDisable(GL_LIGHTING);
    // Faces are gathered before any is drawn because the limit applies to the squares of the whole
    // pass, not of one face.
    std::vector<PlacingFace> faces;
    addPlacingFacesOfTheWorldBox(faces);
    float const bound = getSquaredFrustumEdgeLength();
    Point const eye = camera->getEyePosition();
    for (int id : aliveObjectInstances) {
      ObjectInstance& o = *idToObjectInstanceStarMap[id];
      // Unlike the scene pass, this does not ask for a model with frames: only the model's size is
      // used.
      if (o.getVisibility() && isWithinView(o, eye, bound)) addPlacingFacesOfObject(id, faces);
    }
    keepThePlacingPassBounded(faces);
    for (PlacingFace const& face : faces) drawPlacingSquaresForFace(face.p, face.q, face.id, face.o);
  }
  glPopAttrib();
}

void InteractiveClientRenderer::keepThePlacingPassBounded(std::vector<PlacingFace> const& faces) {
  float const r = PickingManager::getPlacingResolution();
  float const bounded = placingResolutionWithin(faces, r, largestPlacingSquaresPerPass);
  // An exact comparison is enough, since placingResolutionWithin hands back r itself when it fits.
  // The raised value is stored for later passes too, so the message does not come back each time.
  if (bounded == r) return;
  PickingManager::setPlacingResolution(bounded);
  char line[200];
  std::snprintf(line, sizeof line, "The placing resolution %g needs more than %.0f placing squares: raised to %g", r,
                largestPlacingSquaresPerPass, bounded);
  client.showErrorMessage(line);
}

namespace {

// The squares along one side: the first at `from`, one every r, the last
// overhanging `to` when the length is not a multiple of r.
double squaresAlong(float from, float to, float r) { return std::max(0.0, std::ceil((double(to) - from) / r)); }

// The two sides of the face that o names: (from, to) of a, then of b.
struct FaceSides {
  float a0, a1, b0, b1;
};

// The two axes in which the face extends; the third coordinate is constant and callers take it
// from p.
FaceSides sidesOf(TemplatePoint<float> const& p, TemplatePoint<float> const& q, FaceOrientation o) {
  switch (o) {
    case plusX:
    case minusX:
      return {p.y, q.y, p.z, q.z};
    case plusY:
    case minusY:
      return {p.x, q.x, p.z, q.z};
    case plusZ:
    case minusZ:
      break;
  }
  return {p.x, q.x, p.y, q.y};
}

}  // namespace

// A face of 10 by 4 at r = 3 takes 4 * 2 = 8 squares. The product stays a double, as a tiny r
// could overflow an integer.
double placingSquaresOf(PlacingFace const& face, float r) {
  FaceSides const s = sidesOf(face.p, face.q, face.o);
  return squaresAlong(s.a0, s.a1, r) * squaresAlong(s.b0, s.b1, r);
}

float placingResolutionWithin(std::vector<PlacingFace> const& faces, float r, double most) {
  auto squaresAt = [&](float resolution) {
    double total = 0;
    for (PlacingFace const& face : faces) total += placingSquaresOf(face, resolution);
    return total;
  };
  double const needed = squaresAt(r);
  if (needed <= most) return r;
  // The squares fall with the square of the resolution; the steps after the
  // first estimate make up for the overhanging last squares.
  float coarser = static_cast<float>(r * std::sqrt(needed / most));
  // One 10 by 10 face at r = 1 with most = 30 needs 100 squares; the estimate 1.826 still needs 6
  // * 6 = 36, and two steps lead to 2.061 with 5 * 5 = 25. The cap ends the loop when there are
  // more faces than `most`, because a face with two positive sides takes at least one square at
  // any resolution.
  while (squaresAt(coarser) > most && coarser < std::numeric_limits<float>::max())
    coarser = std::min(coarser * 1.0625f, std::numeric_limits<float>::max());
  return coarser;
}

void drawPlacingSquaresForFace(TemplatePoint<float> const& p, TemplatePoint<float> const& q, int id,
                               FaceOrientation o) {
  float const r = PickingManager::getPlacingResolution();
  FaceSides const s = sidesOf(p, q, o);
  // Counted steps: adding r to a coordinate stops advancing once r is below
  // the coordinate's precision.
  auto const aSteps = static_cast<long long>(squaresAlong(s.a0, s.a1, r));
  auto const bSteps = static_cast<long long>(squaresAlong(s.b0, s.b1, r));
  // Pushed outside the loops, id first, so that every square's hit record reads id, orientation,
  // then the three grid indices.
  glPushName(static_cast<GLuint>(id));
  glPushName(static_cast<GLuint>(o));
  for (long long i = 0; i < aSteps; ++i) {
    float const a = s.a0 + static_cast<float>(i) * r;
    for (long long j = 0; j < bSteps; ++j) {
      float const b = s.b0 + static_cast<float>(j) * r;
      switch (o) {
        case plusX:
        case minusX:
          placingSquare(p.x, a, b, r, o);
          break;
        case plusY:
        case minusY:
          placingSquare(a, p.y, b, r, o);
          break;
        case plusZ:
        case minusZ:
          placingSquare(a, b, p.z, r, o);
          break;
      }
    }
  }
  glPopName();
  glPopName();
}

void addPlacingFacesOfTheWorldBox(std::vector<PlacingFace>& faces) {
  float const X = worldSize.dx, Y = worldSize.dy, Z = worldSize.dz;
  struct Wall {
    std::string const* textureFileName;
    Corner p, q;
    FaceOrientation o;
  };
  // Each wall is named by the direction into the world: the left one, at x = 0, looks along plusX.
  // With back faces culled, the walls are thus met from inside. p holds the lower coordinates,
  // since a side running downwards would count zero squares.
  Wall const walls[] = {
      {&leftWorldBoxTextureFileName, {0, 0, 0}, {0, Y, Z}, plusX},
      {&bottomWorldBoxTextureFileName, {0, 0, 0}, {X, 0, Z}, plusY},
      {&backWorldBoxTextureFileName, {0, 0, 0}, {X, Y, 0}, plusZ},
      {&rightWorldBoxTextureFileName, {X, 0, 0}, {X, Y, Z}, minusX},
      {&topWorldBoxTextureFileName, {0, Y, 0}, {X, Y, Z}, minusY},
      {&forwardWorldBoxTextureFileName, {0, 0, Z}, {X, Y, Z}, minusZ},
  };
  for (Wall const& wall : walls)
    if (!wall.textureFileName->empty()) faces.push_back({wall.p, wall.q, 0, wall.o});
}

// Offers the six sides of the upright box around the object, facing outwards and ignoring its
// orientation. The position is the middle of the base: at (5, 0, 5) with size (2, 3, 2) the box
// spans 4 to 6 in x and z, and 0 to 3 in y.
void addPlacingFacesOfObject(int id, std::vector<PlacingFace>& faces) {
  ObjectInstance& o = *idToObjectInstance(id);
  Point const p = o.getPosition();
  Vector const s = o.getModel().getSize();
  float const x0 = p.x - s.dx / 2, x1 = p.x + s.dx / 2;
  float const y0 = p.y, y1 = p.y + s.dy;
  float const z0 = p.z - s.dz / 2, z1 = p.z + s.dz / 2;
  faces.push_back({{x0, y0, z0}, {x0, y1, z1}, id, minusX});
  faces.push_back({{x0, y0, z0}, {x1, y0, z1}, id, minusY});
  faces.push_back({{x0, y0, z0}, {x1, y1, z0}, id, minusZ});
  faces.push_back({{x1, y0, z0}, {x1, y1, z1}, id, plusX});
  faces.push_back({{x0, y1, z0}, {x1, y1, z1}, id, plusY});
  faces.push_back({{x0, y0, z1}, {x1, y1, z1}, id, plusZ});
}
