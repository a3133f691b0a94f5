// Picking in OpenGL selection mode on the test's X server: a scene drawer
// with real geometry, seen through a camera, picked by clicks, bands and
// placing squares.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <list>
#include <vector>

#include "Camera.h"
#include "PickingManager.h"
#include "SDLGraphics.h"
#include "ThreeDGraphics.h"
#include "TwoDGraphics.h"

namespace {

using Names = std::list<int>;
using Picked = std::list<std::list<int>>;

// The id becomes the OpenGL name in the click pass, and the band pass derives eight names from it,
// one for each corner.
struct Box {
  int id;
  Point centre;
  float side;
};

// Window pixels with y counted upwards from the bottom edge, as gluProject delivers them.
struct WindowPoint {
  int x, y;
};

// Objects are cubes standing in the plane z = 0 in front of a back wall;
// the eye is at (0, 0, 10) looking along -z. The floor y = -3 is tiled with
// placing squares of the placing resolution.
class TestRenderer : public Renderer {
public:
  TestRenderer() { camera.setFixedMode(Point(0, 0, 10), Vector(0, 0, -1)); }

  void draw3DScene() override {
    lookThroughTheCamera();
    drawBackWall();
    for (Box const& box : boxes) drawFront(box);
  }

  // glLoadName replaces the top of the name stack and is an error on an empty one, so the caller
  // must have pushed a name already. The wall is drawn before the first glLoadName and so keeps
  // that initial name, which the tests expect to be 0.
  void draw3DSceneForSingleClickPicking() override {
    lookThroughTheCamera();
    drawBackWall();  // name 0
    for (Box const& box : boxes) {
      glLoadName(GLuint(box.id));
      drawFront(box);
    }
    for (auto const& [name, point] : probes) {
      glLoadName(GLuint(name));
      // Names cannot change between glBegin and glEnd, so each probe gets a batch of its own.
      glBegin(GL_POINTS);
      glVertex3f(point.x, point.y, point.z);
      glEnd();
    }
  }

  void draw3DSceneForSelectionPicking() override {
    lookThroughTheCamera();
    for (Box const& box : boxes)
      for (int k = 0; k < 8; ++k) {
        float const h = box.side / 2;
        // Packs the object and the corner into one name: box 5 uses 40 to 47, so name / 8 gives
        // the id and name % 8 the corner. An object lies wholly inside a band when its eight names
        // are all hit.
        glLoadName(GLuint(8 * box.id + k));
        glBegin(GL_POINTS);
        // The bits of k choose the signs: k = 5, binary 101, is the corner at +x, -y, +z.
        glVertex3f(box.centre.x + (k & 4 ? h : -h), box.centre.y + (k & 2 ? h : -h),
                   box.centre.z + (k & 1 ? h : -h));
        glEnd();
      }
  }

  void draw3DSceneForPlacing() override {
    lookThroughTheCamera();
    float const r = PickingManager::getPlacingResolution();
    // A hit record carries the whole name stack from the bottom up, so each square reports five
    // names: 0, plusY and its x, y and z index. The expected lists hold exactly these five, so the
    // stack must be empty on entry.
    glPushName(0);
    glPushName(plusY);
    // The resolutions used here, 1 and 0.5, are exact in binary, so adding r repeatedly gathers no
    // error.
    for (float x = -8; x < 8; x += r)
      for (float z = -4; z < 4; z += r) {
        // Half a square is added and the result cut towards zero. With r = 1 the square starting
        // at x = 3 gives 3.5, so 3, and the one at x = -3 gives -2.5, so -2. The squares starting
        // at -1 and 0 therefore share the index 0.
        glPushName(GLuint(std::trunc((x + r / 2) / r)));
        glPushName(GLuint(std::trunc((-3 + r / 2) / r)));
        glPushName(GLuint(std::trunc((z + r / 2) / r)));
        glBegin(GL_QUADS);
        // The corners run counterclockwise seen from above, so the squares show their front to the
        // eye and survive back-face culling.
        glVertex3f(x, -3, z);
        glVertex3f(x, -3, z + r);
        glVertex3f(x + r, -3, z + r);
        glVertex3f(x + r, -3, z);
        glEnd();
        // Takes off the three indices but keeps 0 and plusY, which the next square needs beneath
        // its own.
        glPopName();
        glPopName();
        glPopName();
      }
    glPopName();
    glPopName();
  }

  // Where a point of the scene shows in the window.
  WindowPoint windowPointOf(Point const& p) {
    GLdouble modelview[16], projection[16], x, y, z;
    GLint viewport[4];
    // Starts a frame first, because projection, viewport and camera are what a picking pass would
    // use only after that. An OpenGL context must exist.
    matricesOfTheFrame(modelview, projection, viewport);
    gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z);
    return WindowPoint{int(std::lround(x)), int(std::lround(y))};
  }

  // A point named `name` that shows exactly at the window pixel (x, y).
  void addProbe(int name, int x, int y) {
    GLdouble modelview[16], projection[16], px, py, pz;
    GLint viewport[4];
    matricesOfTheFrame(modelview, projection, viewport);
    // A window depth of 0.5 lies between the near and the far plane, so the probe is not clipped
    // in depth.
    gluUnProject(x, y, 0.5, modelview, projection, viewport, &px, &py, &pz);
    probes.push_back({name, Point(float(px), float(py), float(pz))});
  }

  std::vector<Box> boxes;

private:
  void lookThroughTheCamera() {
    glLoadIdentity();
    camera.look();
  }

  void matricesOfTheFrame(GLdouble* modelview, GLdouble* projection, GLint* viewport) {
    // Sets up the viewport and projection and also clears the buffers, so calling this in the
    // middle of a drawing would wipe it.
    setGlobalOpenGLAttributesAndClearBuffers();
    lookThroughTheCamera();
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
  }

  // Stands 15 units from the eye and reaches 50 to each side, so a click beside the boxes still
  // hits something; the world box case depends on that.
  static void drawBackWall() {
    glBegin(GL_QUADS);
    glVertex3f(-50, -50, -5);
    glVertex3f(50, -50, -5);
    glVertex3f(50, 50, -5);
    glVertex3f(-50, 50, -5);
    glEnd();
  }

  // The face of the cube that looks at the eye.
  static void drawFront(Box const& box) {
    // The eye is on the positive z side, so the near face lies half a side in front of the centre.
    float const h = box.side / 2, z = box.centre.z + h;
    glBegin(GL_QUADS);
    glVertex3f(box.centre.x - h, box.centre.y - h, z);
    glVertex3f(box.centre.x + h, box.centre.y - h, z);
    glVertex3f(box.centre.x + h, box.centre.y + h, z);
    glVertex3f(box.centre.x - h, box.centre.y + h, z);
    glEnd();
  }

  Camera camera;
  std::vector<std::pair<int, Point>> probes;
};

class PickingTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Opening the window prints to standard error; capturing it keeps those lines out of the test
    // output.
    testing::internal::CaptureStderr();
    initializeSDLGraphics(false, "picking test");
    testing::internal::GetCapturedStderr();
  }

  // The resolution is static in PickingManager and would otherwise carry over from one test to the
  // next.
  void SetUp() override { PickingManager::setPlacingResolution(1); }

  // Runs a whole gesture with standard error captured, since a band pick prints a line there.
  // Failures of the pick reach the caller as exceptions.
  Picked drag(WindowPoint from, WindowPoint to, PickingWay& way) {
    picking.startPicking(from.x, from.y);
    testing::internal::CaptureStderr();
    try {
      Picked picked = picking.stopPicking(to.x, to.y, way);
      testing::internal::GetCapturedStderr();
      return picked;
    } catch (...) {
      // googletest allows one capture of standard error at a time, so it must end on this path too
      // before the exception goes on; otherwise the next gesture could not start its own.
      testing::internal::GetCapturedStderr();
      throw;
    }
  }

  Picked drag(WindowPoint from, WindowPoint to) {
    PickingWay way;
    Picked picked = drag(from, to, way);
    // Reached only when something was picked, since an empty band leaves through the exception.
    EXPECT_EQ(way, selectWay);
    return picked;
  }

  Names click(WindowPoint at) {
    // Starts with the opposite value, so the check below shows that stopPicking wrote it.
    PickingWay way = selectWay;
    Picked picked = drag(at, at, way);
    EXPECT_EQ(way, singleClickWay);
    EXPECT_EQ(picked.size(), 1u);
    return picked.front();
  }

  // Must stay ahead of picking: members are built in the order of declaration, and the manager is
  // given this renderer.
  TestRenderer renderer;
  PickingManager picking{renderer};
};

TEST_F(PickingTest, AClickGivesTheNearestObjectOrTheWorldBox) {
  // 9 lies behind 5 on the same line of sight and is drawn first, so both record hits and depth
  // has to decide.
  renderer.boxes = {{9, Point(0, 0, -2), 1}, {5, Point(0, 0, 0), 1}, {3, Point(2, 0, 0), 1}};
  EXPECT_EQ(click(renderer.windowPointOf(Point(0, 0, 0))), Names{5}) << "5 hides 9";
  EXPECT_EQ(click(renderer.windowPointOf(Point(2, 0.2f, 0))), Names{3});
  EXPECT_EQ(click(renderer.windowPointOf(Point(0, 3, 0))), Names{0}) << "the world box";
}

TEST_F(PickingTest, AClickUnderManyRecordsStillFindsTheNearest) {
  // More stacked objects than the first buffer holds records for.
  for (int i = 1; i <= 1500; ++i) renderer.boxes.push_back({i, Point(0, 0, -4 + i * 0.002f), 1});
  // The nearest box is drawn before the other 1500, so neither the last hit nor the tail of the
  // records can give the answer. A record with one name takes four words, and with the wall these
  // hits need about 6000.
  renderer.boxes.insert(renderer.boxes.begin(), Box{2000, Point(0, 0, 1), 1});
  EXPECT_EQ(click(renderer.windowPointOf(Point(0, 0, 0))), Names{2000});
}

TEST_F(PickingTest, AClickIsAGestureWithinThreePixels) {
  // A probe on each pixel around (100, 100), named 1000 * x + y, so the picked name tells which
  // pixel was examined.
  for (int x = 95; x <= 106; ++x)
    for (int y = 95; y <= 106; ++y) renderer.addProbe(1000 * x + y, x, y);
  EXPECT_EQ(click(WindowPoint{100, 100}), Names{100100});
  PickingWay way = selectWay;
  picking.startPicking(100, 100);
  // The midpoint is halved with the fraction dropped: (100 + 103) / 2 gives 101 and (100 + 97) / 2
  // gives 98, hence the name 101098.
  EXPECT_EQ(picking.stopPicking(103, 97, way), Picked{{101098}}) << "at the midpoint";
  EXPECT_EQ(way, singleClickWay);
  picking.startPicking(100, 100);
  EXPECT_EQ(picking.stopPicking(97, 103, way), Picked{{98101}});
  picking.startPicking(100, 100);
  testing::internal::CaptureStderr();
  // Four pixels along one axis are enough for a drag. The band pass does not draw the probes, so
  // nothing is found, and the checks below want way set and the gesture closed despite the
  // exception.
  EXPECT_THROW(picking.stopPicking(104, 100, way), EmptySelectionException) << "a drag";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SELECTION picking\n");
  EXPECT_EQ(way, selectWay);
  EXPECT_EQ(picking.getState(), noPickingState);
}

TEST_F(PickingTest, ABandGivesTheObjectsWhollyInsideInDescendingOrder) {
  // 7 reaches from 1.9 to 2.9 while the band ends at 2.5, so four of its corners are missing. The
  // ids are listed in ascending order so that drawing order cannot pass for the result.
  renderer.boxes = {{5, Point(-1, 0, 0), 1}, {7, Point(2.4f, 0, 0), 1}, {9, Point(1, 0, 0), 1}};
  WindowPoint const lowLeft = renderer.windowPointOf(Point(-2, -1, 0));
  WindowPoint const highRight = renderer.windowPointOf(Point(2.5f, 1, 0));
  EXPECT_EQ(drag(lowLeft, highRight), (Picked{{9}, {5}})) << "7 has corners outside";
  // With the two that follow, this covers the other three diagonals: the band must not depend on
  // the corner the mouse starts from.
  EXPECT_EQ(drag(highRight, lowLeft), (Picked{{9}, {5}}));
  WindowPoint const highLeft{lowLeft.x, highRight.y}, lowRight{highRight.x, lowLeft.y};
  EXPECT_EQ(drag(highLeft, lowRight), (Picked{{9}, {5}}));
}

TEST_F(PickingTest, ABandThatEnclosesNothingWhollyIsEmpty) {
  renderer.boxes = {{5, Point(-1, 0, 0), 1}, {9, Point(1, 0, 0), 1}};
  // The band's sides run through the middle of both boxes, so four of the eight corners of each
  // are hit, which must not count.
  EXPECT_THROW(drag(renderer.windowPointOf(Point(-1, -1, 0)), renderer.windowPointOf(Point(1, 1, 0))),
               EmptySelectionException)
      << "half of each";
  EXPECT_THROW(drag(renderer.windowPointOf(Point(-3, 2, 0)), renderer.windowPointOf(Point(3, 3, 0))),
               EmptySelectionException)
      << "nothing at all";
}

TEST_F(PickingTest, AFlatBandEnclosesNothing) {
  renderer.boxes = {{5, Point(-1, 0, 0), 1}, {9, Point(1, 0, 0), 1}};
  // Both ends project to the same row, so the band has no height. It crosses both boxes between
  // their corners.
  WindowPoint const left = renderer.windowPointOf(Point(-3, 0, 0));
  WindowPoint const right = renderer.windowPointOf(Point(3, 0, 0));
  EXPECT_THROW(drag(left, right), EmptySelectionException);
}

TEST_F(PickingTest, TwoHundredObjectsInOneBandAreAllFound) {
  Picked expected;
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 20; ++column) {
      // Numbers the boxes 1 to 200 in drawing order; push_front turns that into the descending
      // order a band returns. The corners make 1600 hits.
      int const id = 1 + row * 20 + column;
      renderer.boxes.push_back({id, Point(-3.8f + column * 0.4f, -1.8f + row * 0.4f, 0), 0.2f});
      expected.push_front({id});
    }
  EXPECT_EQ(drag(renderer.windowPointOf(Point(-4.2f, -2.2f, 0)), renderer.windowPointOf(Point(4.2f, 2.2f, 0))),
            expected);
  EXPECT_EQ(drag(renderer.windowPointOf(Point(-4.2f, -2.2f, 0)), renderer.windowPointOf(Point(4.2f, 2.2f, 0))),
            expected)
      << "again, with the grown buffer";
}

TEST_F(PickingTest, PlacingGivesTheNamesOfTheSquareUnderTheMouse) {
  struct Case {
    float resolution;
    Point under;
    Names names;
  };
  Case const cases[] = {
      // Grid indices of the lower corner, rounded half a square towards zero.
      {1, Point(3.5f, -3, 0.5f), {0, plusY, 3, -2, 0}},
      {1, Point(0.2f, -3, 2.7f), {0, plusY, 0, -2, 2}},
      {1, Point(-2.5f, -3, -1.5f), {0, plusY, -2, -2, -1}},
      {0.5f, Point(1.3f, -3, 1.6f), {0, plusY, 2, -5, 3}},
  };
  for (Case const& c : cases) {
    // Must come before place, because the renderer tiles the floor with whatever resolution is set
    // when it draws.
    PickingManager::setPlacingResolution(c.resolution);
    Names placed = picking.place(renderer.windowPointOf(c.under).x, renderer.windowPointOf(c.under).y);
    EXPECT_EQ(placed, c.names) << c.under.x << " " << c.under.z;
  }
  EXPECT_EQ(picking.getState(), noPickingState) << "placing opens no gesture";
}

TEST_F(PickingTest, PlacingOverNothingIsEmpty) {
  // The line of sight through this point runs level at y = 0 and does not meet the floor, and the
  // placing pass draws no wall behind it.
  EXPECT_THROW(picking.place(renderer.windowPointOf(Point(0, 0, 0)).x, renderer.windowPointOf(Point(0, 0, 0)).y),
               EmptySelectionException);
}

TEST_F(PickingTest, GesturesOpenCloseAndRestart) {
  PickingWay way = selectWay;
  // Stopping without a start has to throw and leave way untouched.
  EXPECT_THROW(picking.stopPicking(10, 10, way), EmptySelectionException) << "no gesture open";
  EXPECT_EQ(way, selectWay);
  testing::internal::CaptureStdout();
  picking.startPicking(10, 20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(picking.getState(), pickingState);
  testing::internal::CaptureStdout();
  // A second start replaces the first gesture, so the new coordinates must win over (10, 20).
  picking.startPicking(30, 40);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a") << "a restart rings the bell";
  EXPECT_EQ(picking.getMouseDownX(), 30);
  EXPECT_EQ(picking.getMouseDownY(), 40);
  testing::internal::CaptureStdout();
  picking.cancelPicking();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");
  EXPECT_EQ(picking.getState(), noPickingState);
  EXPECT_THROW(picking.stopPicking(30, 40, way), EmptySelectionException);
}

TEST_F(PickingTest, OnlyPositivePlacingResolutionsAreTaken) {
  // NaN fails every ordered comparison, so a test for values not above zero has to be written to
  // catch it. Each refused value must leave the earlier 2 in place.
  for (float refused : {0.0f, -1.0f, std::nanf("")}) {
    PickingManager::setPlacingResolution(2);
    PickingManager::setPlacingResolution(refused);
    EXPECT_EQ(PickingManager::getPlacingResolution(), 2) << refused;
  }
  PickingManager::setPlacingResolution(0.5f);
  EXPECT_EQ(PickingManager::getPlacingResolution(), 0.5f);
}

}  // namespace
