// The viewer's window, 3D view, 2D overlay, images and lights, on the test's
// 1024x768 X server; pixels and OpenGL state are read back. The mode choice
// on other screen sizes runs the window probe under X servers of its own.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "../models/ModelFixtures.h"
#include "Image.h"
#include "Lights.h"
#include "TestWindow.h"
#include "WindowPixels.h"
#include "SDLGraphics.h"
#include "ThreeDGraphics.h"
#include "TwoDGraphics.h"

namespace {

using fixtures::TemporaryDirectory;
using windowpixels::Pixel;
using windowpixels::pixelAt;

// No pi comes from the headers with certainty, so the angle sums below share this one.
constexpr double pi = 3.141592653589793;

// Written by SetUpTestSuite while the window opens, because those lines are printed before any
// test body runs and could not be captured from within one.
std::string openingLines;

// Turns channels from 0..1 into the bytes that are read back: 0.2, 0.4 and 0.6 become 51, 102 and
// 153. Nothing is clamped, so keep the arguments within 0..1.
Pixel scaled(double r, double g, double b) {
  return Pixel{int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255))};
}

// The tolerance holds for each channel by itself, not for their sum. It absorbs the rounding of
// blending, fog and the colour buffer; exact colours are compared with == instead.
testing::AssertionResult isNear(Pixel const& actual, Pixel const& expected, int tolerance = 2) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual << " instead of " << expected;
}

// Only for state that is a single integer. GL_VIEWPORT, for one, writes four values and would run
// past this variable, which is why the resize test reads it into an array.
GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

class Window : public testing::Test {
protected:
  // One window serves the whole suite, so state that a test changes is still there for the next
  // one. Images inherits this pair of methods, and so its suite opens and closes a window of its
  // own and fills openingLines again.
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    initializeSDLGraphics(true, "ORVANE interactive client");
    openingLines = testing::internal::GetCapturedStderr();
  }
  static void TearDownTestSuite() { finalizeSDL(); }

  // Puts back the settings that the tests change, since the window outlives them. The projection,
  // frustum and clipping tests calculate with just these values: 45 degrees, near plane 3, far
  // plane 23. Size and fog distances are not reset here; a test that changes them has to put them
  // right itself.
  void SetUp() override {
    setBackgroundColor(Point(0, 0, 0));
    disableFog();
    setFieldOfViewAngle(float(pi / 4));
    setNearPlaneDistance(3);
    setFarPlaneDistance(23);
    // Comes last, so that an error left by earlier calls is not charged to this test by the check
    // in TearDown.
    testwindow::drainGLErrors();
  }
  // Each test also fails if its OpenGL calls left an error behind, even when all its pixels were
  // right.
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

  // A frame as the viewer starts it, lighting off, the current colour white.
  void startFrame() {
    // Background, fog and field of view are seen in the picture only from the next frame on, so
    // tests call their setters first and then startFrame().
    setGlobalOpenGLAttributesAndClearBuffers();
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
  }

  // A white square facing the eye at distance d, covering the window's centre.
  void drawSquareAt(float d) {
    // The corners run counter-clockwise as the eye sees them. Face culling is on during a frame,
    // and with OpenGL's default front face the opposite order would draw nothing.
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -d);
    glVertex3f(1, -1, -d);
    glVertex3f(1, 1, -d);
    glVertex3f(-1, 1, -d);
    glEnd();
  }

  // Pixel (512, 384) in the usual window. It follows the current viewport, so it stays the centre
  // after a resize.
  Pixel centre() { return pixelAt(viewportWidth / 2, viewportHeight / 2); }
};

TEST_F(Window, OpeningPrintsItsLinesAndTakesTheScreen) {
  // The number of lights is asked from the running OpenGL, as it differs between implementations;
  // the other lines are fixed by the 1024x768 screen.
  EXPECT_EQ(openingLines,
            "Initializing SDL with OpenGL... Ok, SDL was initialized.\n"
            "Available video modes:\n"
            "- 1024x768\n"
            "Let's see if 1024x768 satisfies requirements...\n"
            "  yes, we choose 1024x768\n"
            "Setting video mode...\n"
            "This OpenGL implementation supports " +
                std::to_string(integer(GL_MAX_LIGHTS)) + " lights.\n");
  EXPECT_EQ(viewportWidth, 1024);
  EXPECT_EQ(viewportHeight, 768);
  EXPECT_EQ(Lights::getOpenGLLightsNo(), integer(GL_MAX_LIGHTS));
  // SDL_QUERY and -1 only ask for the current setting, so these two checks change nothing for
  // later tests.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
  // SDL hands out pointers to its own strings here; they must not be freed.
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  EXPECT_STREQ(title, "ORVANE interactive client");
  EXPECT_STREQ(icon, "ORVANE interactive client");
}

TEST_F(Window, ResizingKeepsTheMinimum) {
  // Width and height are raised to 800 and 600 independently: 640x480 becomes 800x600, while
  // 799x601 becomes 800x601 and keeps its height.
  resizeSDLViewport(640, 480);
  EXPECT_EQ(viewportWidth, 800);
  EXPECT_EQ(viewportHeight, 600);
  EXPECT_EQ(SDL_GetVideoSurface()->w, 800);
  EXPECT_EQ(SDL_GetVideoSurface()->h, 600);
  resizeSDLViewport(799, 601);
  EXPECT_EQ(viewportWidth, 800);
  EXPECT_EQ(viewportHeight, 601);
  // Besides being a case of its own, this restores the size on which the aspect ratio and the
  // pixel positions of the other tests depend.
  resizeSDLViewport(1024, 768);
  EXPECT_EQ(viewportWidth, 1024);
  EXPECT_EQ(viewportHeight, 768);
  // The viewport is read after a frame has started, so that it is the one the viewer would draw
  // with.
  startFrame();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 1024);
  EXPECT_EQ(viewport[3], 768);
}

TEST_F(Window, BackgroundAndPerFrameSwitches) {
  setBackgroundColor(Point(0.2f, 0.4f, 0.6f));
  startFrame();
  EXPECT_TRUE(isNear(centre(), scaled(0.2, 0.4, 0.6)));
  EXPECT_EQ(getBackgroundColor().y, 0.4f);
  // Later tests lean on these switches: drawSquareAt() on culling, the overlay test on depth
  // testing being there to be restored.
  for (GLenum capability : {GL_DEPTH_TEST, GL_NORMALIZE, GL_TEXTURE_2D, GL_CULL_FACE, GL_BLEND})
    EXPECT_TRUE(glIsEnabled(capability)) << capability;
  EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
  EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(Window, FieldOfViewInRadiansProjectsInDegrees) {
  EXPECT_NEAR(getFieldOfViewAngle(), pi / 4, 1e-6);
  startFrame();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // A perspective matrix scales y by the cotangent of half the vertical angle, here 1 / tan(22.5
  // degrees) = 2.4142. The matrix is stored by columns, so element 5 is the y scale and element 0
  // the x scale, 2.4142 * 768 / 1024 = 1.8107.
  double const cotangent = 1 / std::tan(pi / 8);
  EXPECT_NEAR(projection[5], cotangent, 1e-4);
  EXPECT_NEAR(projection[0], cotangent * 768 / 1024, 1e-4);
  // The planes are at 3 and 23, so squares at 2.5 and 23.5 are clipped away and leave the black
  // background. The square at 10 then shows that the same drawing does appear between the planes.
  drawSquareAt(2.5f);
  EXPECT_TRUE(isNear(centre(), Pixel{0, 0, 0})) << "nearer than the near plane";
  drawSquareAt(23.5f);
  EXPECT_TRUE(isNear(centre(), Pixel{0, 0, 0})) << "beyond the far plane";
  drawSquareAt(10);
  EXPECT_TRUE(isNear(centre(), Pixel{255, 255, 255}));
}

TEST_F(Window, LinearFogWhileEnabled) {
  setBackgroundColor(Point(0, 0, 1));
  setLinearFogStartDistance(5);
  setLinearFogEndDistance(10);
  enableFog();
  startFrame();
  drawSquareAt(7.5f);
  // Linear fog keeps (end - d) / (end - start) of the object's colour: (10 - 7.5) / (10 - 5) =
  // 0.5. Half white and half blue gives (0.5, 0.5, 1).
  EXPECT_TRUE(isNear(centre(), scaled(0.5, 0.5, 1), 4));
  EXPECT_EQ(integer(GL_FOG_MODE), GL_LINEAR);
  // enableFog() is not called again: a new background and a new frame must be enough, or distant
  // things would fade into the old colour.
  setBackgroundColor(Point(1, 0, 0));
  startFrame();
  drawSquareAt(7.5f);
  EXPECT_TRUE(isNear(centre(), scaled(1, 0.5, 0.5), 4)) << "the fog colour follows the background";
  disableFog();
  startFrame();
  drawSquareAt(7.5f);
  EXPECT_TRUE(isNear(centre(), Pixel{255, 255, 255}));
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  // SetUp leaves the fog distances alone, so the short range of 5 to 10 is not left behind for
  // later tests.
  setLinearFogStartDistance(20);
  setLinearFogEndDistance(23);
}

// The squared corner distance of the far plane is a bound for every angle.
TEST_F(Window, FrustumBoundHoldsForEveryAngle) {
  double const aspect = 1024.0 / 768.0;
  double const far = 23;
  // The bound at 45 degrees is built with the sine of the whole angle, not the tangent of the
  // half: 470.2 + 264.5 + 529 = 1263.7. The true squared corner distance is about 781.1, so the
  // bound is generous there.
  double const sine = std::sin(pi / 4) * far;
  EXPECT_FLOAT_EQ(getSquaredFrustumEdgeLength(),
                  float(sine * sine * aspect * aspect + sine * sine + far * far));
  for (double degrees : {10.0, 45.0, 60.0, 89.0, 90.0, 100.0, 120.0, 150.0, 170.0, 179.0}) {
    SCOPED_TRACE(degrees);
    setFieldOfViewAngle(float(degrees / 180 * pi));
    // The exact corner: half the height of the far plane is tan(angle / 2) * far, and half the
    // width is that times the aspect ratio. The tangent grows without limit towards 180 degrees
    // while a sine does not, so the wide angles show whether the bound still holds. The factor
    // 0.9999 leaves room for float rounding.
    double const halfHeight = std::tan(degrees / 360 * pi) * far;
    double const corner = far * far + halfHeight * halfHeight * (1 + aspect * aspect);
    EXPECT_GE(getSquaredFrustumEdgeLength(), float(corner) * 0.9999f);
  }
  // From 180 degrees on half the angle is at least 90 degrees and no finite far corner exists, so
  // infinity is the only bound that holds.
  for (double degrees : {180.0, 200.0, 360.0, 1000.0}) {
    setFieldOfViewAngle(float(degrees / 180 * pi));
    EXPECT_EQ(getSquaredFrustumEdgeLength(), std::numeric_limits<float>::infinity()) << degrees;
  }
}

TEST_F(Window, OverlayHasItsOriginAtTheBottomLeft) {
  startFrame();
  // startFrame() switched lighting off. It is switched on here so that the test can see it go off
  // for the overlay and come back afterwards.
  glEnable(GL_LIGHTING);
  // The depths must be the same after exit2DMode(). A matrix left on a stack with every frame
  // would soon overflow it, as the projection stack may be as shallow as two.
  GLint const projectionDepth = integer(GL_PROJECTION_STACK_DEPTH);
  GLint const modelviewDepth = integer(GL_MODELVIEW_STACK_DEPTH);
  enter2DMode();
  for (GLenum capability : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_BLEND, GL_LIGHTING, GL_FOG})
    EXPECT_FALSE(glIsEnabled(capability)) << capability;
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  // One unit is one pixel in this mode. The square from 10 to 20 covers pixels 10 to 19, so 9 and
  // 20 stay black.
  glVertex2i(10, 10);
  glVertex2i(20, 10);
  glVertex2i(20, 20);
  glVertex2i(10, 20);
  glEnd();
  exit2DMode();
  EXPECT_EQ(pixelAt(15, 15), (Pixel{255, 0, 0}));
  // The mirrored place, which would be red if y were counted from the top.
  EXPECT_EQ(pixelAt(15, viewportHeight - 15), (Pixel{0, 0, 0}));
  EXPECT_EQ(pixelAt(9, 15), (Pixel{0, 0, 0}));
  EXPECT_EQ(pixelAt(20, 15), (Pixel{0, 0, 0}));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), projectionDepth);
  EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(Window, SelectionRectangleInAnyCornerOrder) {
  startFrame();
  enter2DMode();
  // The first rectangle starts at its top right corner and the second at its bottom left. Reversed
  // corners also reverse the winding, so a careless version would lose one of the two to face
  // culling.
  drawSelectionRectangleIn2DMode(300, 200, 100, 100);
  drawSelectionRectangleIn2DMode(400, 100, 500, 200);
  exit2DMode();
  // The colour (0.25, 0.25, 0.5) at a weight of 0.3 over black, which adds nothing itself: about
  // (19, 19, 38).
  Pixel const band = scaled(0.25 * 0.3, 0.25 * 0.3, 0.5 * 0.3);
  EXPECT_TRUE(isNear(pixelAt(200, 150), band, 1));
  EXPECT_TRUE(isNear(pixelAt(450, 150), band, 1));
  // This pixel lies in the gap between the two rectangles, and the next one above the first.
  EXPECT_EQ(pixelAt(350, 150), (Pixel{0, 0, 0}));
  EXPECT_EQ(pixelAt(200, 250), (Pixel{0, 0, 0}));
}

class Images : public Window {
protected:
  // Makes a picture four pixels wide with one row for each colour given, red first and blue
  // second. The check is an EXPECT because ASSERT can only be used in functions that return void.
  std::string rowsPicture(std::string const& name) {
    std::string const path = directory.path(name);
    EXPECT_EQ(fixtures::run({"python3", fixtures::script("png.py"), "--rows", path, "4",
                             "255,0,0,255", "0,0,255,255"}),
              0);
    return path;
  }

  // A member of the fixture, so each test gets a fresh one, and the pictures exist for as long as
  // the test runs.
  TemporaryDirectory directory;
};

TEST_F(Images, DrawnCentredWithTheFilesFirstRowOnTop) {
  Image image(rowsPicture("rows.png"), true);
  EXPECT_EQ(image.getWidth(), 4);
  EXPECT_EQ(image.getHeight(), 2);
  EXPECT_TRUE(image.getClamp());
  // Width over height, 4 / 2 = 2. Hence a width of 40 goes with a height of 20, and the other way
  // round.
  EXPECT_FLOAT_EQ(image.aspectRatio(), 2);
  EXPECT_FLOAT_EQ(image.widthToHeight(40), 20);
  EXPECT_FLOAT_EQ(image.heightToWidth(20), 40);
  startFrame();
  // The position is the centre: 40 by 20 around (100, 50) covers x 80 to 119 and y 40 to 59. The
  // file's first row is red and fills the upper half, y 50 to 59. The colours are compared
  // exactly, so the rows may not blend where they meet at 49 and 50.
  image.draw(100, 50, 40, 20);
  EXPECT_EQ(pixelAt(80, 59), (Pixel{255, 0, 0}));
  EXPECT_EQ(pixelAt(119, 50), (Pixel{255, 0, 0}));
  EXPECT_EQ(pixelAt(80, 40), (Pixel{0, 0, 255}));
  EXPECT_EQ(pixelAt(119, 49), (Pixel{0, 0, 255}));
  // The first pixel outside on each of the four sides.
  for (auto [x, y] : {std::pair{79, 50}, {120, 50}, {100, 39}, {100, 60}})
    EXPECT_EQ(pixelAt(x, y), (Pixel{0, 0, 0})) << x << ", " << y;
  startFrame();
  // Height 10 at aspect ratio 2 gives width 20, hence x 290 to 309 and y 295 to 304.
  image.drawGivenHeight(300, 300, 10);
  EXPECT_EQ(pixelAt(290, 304), (Pixel{255, 0, 0}));
  EXPECT_EQ(pixelAt(309, 295), (Pixel{0, 0, 255}));
  EXPECT_EQ(pixelAt(289, 304), (Pixel{0, 0, 0}));
  EXPECT_EQ(pixelAt(310, 304), (Pixel{0, 0, 0}));
}

TEST_F(Images, TheTableLoadsEachNameOnce) {
  std::string const name = rowsPicture("table.png");
  // The first use of a name loads the picture; load() must then return the same pointer and not a
  // second texture. The pointer comes from the table and is not deleted here.
  Image* first = imagesTable[name];
  EXPECT_EQ(imagesTable.load(name), first);
  EXPECT_TRUE(first->getClamp());
  GLuint const texture = first->getTextureName();
  EXPECT_TRUE(glIsTexture(texture));
}

TEST_F(Images, AFileThatCannotBeLoadedIsAnException) {
  std::string const name = directory.path("missing.png");
  try {
    Image image(name, false);
    // Reached only if the constructor did not throw. FAIL() leaves the test at once.
    FAIL() << "loaded a missing file";
  } catch (ImageLoadException const& failure) {
    EXPECT_EQ(failure.fileName, name);
  }
  // The table passes the exception on instead of returning a null pointer.
  EXPECT_THROW(imagesTable[name], ImageLoadException);
}

TEST_F(Images, APictureBeyondThePixelBoundIsAnExceptionThatSaysWhy) {
  std::string const name = directory.path("row-past.png");
  // 4096 x 1025 is 4198400 pixels, exactly one row more than the 4194304 (4096 x 1024) allowed.
  ASSERT_EQ(fixtures::run({"python3", fixtures::script("png.py"), "--flat", name, "4096", "1025", "255"}), 0);
  // A constructor that throws has no destructor to tidy up after it, so any attributes it pushed
  // must be popped before the exception leaves. Otherwise each refused picture would use up a
  // place on OpenGL's small stack.
  GLint depthBefore = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);
  try {
    Image image(name, true);
    FAIL() << "loaded a picture beyond the bound";
  } catch (ImageLoadException const& failure) {
    std::string const reason = "it is 4096 x 1025 pixels, more than the 4194304 that a picture may have";
    EXPECT_EQ(failure.reason, reason);
    EXPECT_EQ(std::string(failure.what()), "Image::Image(): could not load " + name + ": " + reason);
  }
  GLint depthAfter = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
}

TEST_F(Images, DeletingAnImageDeletesItsTexture) {
  GLuint texture = 0;
  {
    Image image(rowsPicture("deleted.png"), false);
    texture = image.getTextureName();
    EXPECT_TRUE(glIsTexture(texture));
  }
  EXPECT_FALSE(glIsTexture(texture));
}

struct LightState {
  bool enabled;
  GLfloat position[4];
  GLfloat diffuse[4];
  GLfloat ambient[4];
};

// OpenGL returns a light's position in eye coordinates. It equals the position that was set only
// if the modelview matrix was the identity when the light was activated, so the light tests start
// a frame first and move nothing.
LightState lightState(int i) {
  LightState state{};
  GLenum const light = GLenum(GL_LIGHT0 + i);
  state.enabled = glIsEnabled(light);
  glGetLightfv(light, GL_POSITION, state.position);
  glGetLightfv(light, GL_DIFFUSE, state.diffuse);
  glGetLightfv(light, GL_AMBIENT, state.ambient);
  return state;
}

// Light `id` sits at (id, 2 id, 3 id) with the colour (id / 100, 0.5, 1).
void setLight(Lights& lights, int id) {
  // Light 7, for example, is at (7, 14, 21) with red 0.07. Differing values for each id let
  // expectLightOf() tell which light ended up in which OpenGL slot.
  lights.set(id, Point(float(id), float(2 * id), float(3 * id)), Point(id / 100.0f, 0.5f, 1));
}

void expectLightOf(int i, int id) {
  SCOPED_TRACE("GL light " + std::to_string(i) + " with light " + std::to_string(id));
  LightState const state = lightState(i);
  EXPECT_TRUE(state.enabled);
  // The fourth component 1 makes it a light at a place; 0 would make it a direction. The one
  // colour serves as both diffuse and ambient.
  GLfloat const position[4] = {float(id), float(2 * id), float(3 * id), 1};
  GLfloat const colour[4] = {id / 100.0f, 0.5f, 1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(state.position[k], position[k]);
    EXPECT_FLOAT_EQ(state.diffuse[k], colour[k]);
    EXPECT_FLOAT_EQ(state.ambient[k], colour[k]);
  }
}

TEST_F(Window, LightsInAscendingIdOrderAndSwitchedOffWhenGone) {
  startFrame();
  Lights lights;
  // Given out of order on purpose: the slots must follow the ids, 3, 7, 12, and not the order of
  // the calls.
  for (int id : {7, 3, 12})
    setLight(lights, id);
  lights.activate();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  expectLightOf(0, 3);
  expectLightOf(1, 7);
  expectLightOf(2, 12);
  EXPECT_FALSE(lightState(3).enabled);
  EXPECT_EQ(lights.getLastUsedLightIndex(), 2);
  // Without light 3 the others move down a slot, so slot 2, which held light 12, has to be
  // switched off or it would go on shining. Removing the unknown id 99 changes nothing.
  lights.remove(3);
  lights.remove(99);
  lights.activate();
  expectLightOf(0, 7);
  expectLightOf(1, 12);
  EXPECT_FALSE(lightState(2).enabled);
  // Setting an id that exists replaces its light, which keeps slot 0.
  lights.set(7, Light{Point(4, 5, 6), Point(0.5f, 0.5f, 0.5f)});
  lights.activate();
  GLfloat position[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, position);
  EXPECT_FLOAT_EQ(position[0], 4);
  // With no lights left, activate() still turns lighting on, and the last used index is -1. Only
  // deactivate() turns lighting off.
  lights.clear();
  lights.activate();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(lightState(0).enabled);
  EXPECT_FALSE(lightState(1).enabled);
  EXPECT_EQ(lights.getLastUsedLightIndex(), -1);
  lights.deactivate();
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(Window, LightsBeyondTheImplementationsAreNotShown) {
  startFrame();
  int const available = Lights::getOpenGLLightsNo();
  Lights lights;
  // Three lights too many. With 8 slots the ids are 10 to 20, and slots 0 to 7 show 10 to 17; the
  // highest ids are the ones left out.
  for (int id = 0; id < available + 3; ++id)
    setLight(lights, 10 + id);
  lights.activate();
  for (int i = 0; i < available; ++i)
    expectLightOf(i, 10 + i);
  EXPECT_EQ(lights.getLastUsedLightIndex(), available - 1);
  // Only ids 10 and 11 remain, so all slots from 2 up must go dark although they were full before.
  for (int id = 2; id < available + 3; ++id)
    lights.remove(10 + id);
  lights.activate();
  expectLightOf(1, 11);
  for (int i = 2; i < available; ++i)
    EXPECT_FALSE(lightState(i).enabled) << i;
}

// The window probe on an X server of the given screen size: its exit status
// and its standard error from the window's first line on.
struct ProbeRun {
  // The probe's exit code, or -1 if the command did not end by itself, for instance through a
  // signal.
  int status;
  std::string error;
};

// A word for the shell, whatever the text holds (a build tree's path with a
// space, say).
std::string quoted(std::string const& text) {
  std::string word = "'";
  // Nothing is special to the shell within single quotes but the quote itself. It is written by
  // closing the word, adding an escaped quote and opening the word again: it's becomes 'it'\''s'.
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

ProbeRun runProbe(std::string const& screen, std::string const& mode) {
  TemporaryDirectory directory;
  std::string const errors = directory.path("stderr");
  std::string const probe = std::string(ORVANE_BINARY_DIR) + "/tests/unit/window-probe/window_probe";
  // The screen "800x600" becomes "800x600x24", with 24 bits of colour, and -a picks a free display
  // number. Screen and mode are not quoted, so they have to be plain words.
  std::string const command = "xvfb-run -a -s '-screen 0 " + screen + "x24 -noreset' " + quoted(probe) + " " +
                              mode + " 2>" + quoted(errors);
  int const status = std::system(command.c_str());
  std::string error = fixtures::readFile(errors);
  // Whatever was printed before the window's first line is cut off, so that tests can compare the
  // rest exactly. If that line never came, the whole text is kept and the failed comparison shows
  // what went wrong.
  std::size_t const opening = error.find("Initializing SDL");
  return ProbeRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  opening == std::string::npos ? error : error.substr(opening)};
}

std::string const probeOpening =
    "Initializing SDL with OpenGL... Ok, SDL was initialized.\n"
    "Available video modes:\n";

// These tests do not use the Window fixture: the probe is a process of its own, with its own X
// server, and the test's window plays no part.
TEST(WindowModes, AnEightHundredScreenIsTooSmallForFullScreen) {
  ProbeRun const run = runProbe("800x600", "full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, probeOpening +
                           "- 800x600\n"
                           "Let's see if 800x600 satisfies requirements...\n"
                           "  no.\n"
                           "FATAL: no mode satisfies our requirements.\n");
}

// The same screen as above, so the mode word alone decides whether 800x600 is accepted.
TEST(WindowModes, AnEightHundredScreenTakesAWindow) {
  ProbeRun const run = runProbe("800x600", "window");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.error, probeOpening +
                           "- 800x600\n"
                           "Let's see if 800x600 satisfies requirements...\n"
                           "  yes, we choose 800x600\n"
                           "Setting video mode...\n"
                           "This OpenGL implementation supports 8 lights.\n"
                           "opened 800x600\n"
                           "Done with SDL.\n");
}

}  // namespace
