// Models loaded and drawn as the viewer does, in an SDL window on the test's
// X server with Mesa's software OpenGL; pixels are read back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "../models/ModelFixtures.h"
#include "Model.h"
#include "ModelRecord.h"
#include "WindowPixels.h"

namespace {

using fixtures::filledSlots;
using fixtures::slotsOfMask;
using fixtures::TemporaryDirectory;

// Side of the square window in pixels, taken from the helper that also sets up the plane view and
// reads pixels back, so the three agree.
const int windowSize = windowpixels::planeWindowSize;

// Pictures of records as textures, counting the textures made of each.
std::map<std::string, int> textureLoads;

// Owns one GL texture name. The destructor deletes it, so an object has to die while the window's
// GL context still exists; a model local to a test does so before SDL_Quit runs at the end of the
// suite.
class GLTexture : public ModelTexture {
public:
  explicit GLTexture(GLuint name) : name(name) {}
  ~GLTexture() override { glDeleteTextures(1, &name); }
  unsigned int getTextureName() const override { return name; }

private:
  GLuint name;
};

// Installed by SetUpTestSuite as the maker of model textures. It uploads the picture as tightly
// packed RGBA bytes, counts the load under the picture's name and leaves the new texture bound.
std::unique_ptr<ModelTexture> makeTexture(RecordedTexture const& picture) {
  GLuint name;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Only level 0 is uploaded. GL's default minifying filter wants mipmaps, and without them the
  // texture would be incomplete and drawn as if texturing were off.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.rgba.data());
  ++textureLoads[picture.name];
  return std::make_unique<GLTexture>(name);
}

using windowpixels::Pixel;
Pixel pixelAt(float x, float y) { return windowpixels::planePixelAt(x, y); }

// The depth counts the current matrix too, so it is 1 when nothing has been pushed. Tests compare
// it before and after a call to find unbalanced pushes and pops.
int modelviewDepth() {
  GLint depth;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

class ModelDrawing : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Setting the video mode with SDL_OPENGL creates the GL context that each later GL call of the
    // suite needs. One window serves all the tests here, so state one test leaves behind can reach
    // the next unless SetUp resets it.
    ASSERT_NE(SDL_SetVideoMode(windowSize, windowSize, 24, SDL_OPENGL), nullptr) << SDL_GetError();
    setModelTextureMaker(makeTexture);
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // An 8 x 8 view of the x-y plane centred on the origin, nothing lit.
  void SetUp() override {
    windowpixels::setUpPlaneView();
    textureLoads.clear();
    // glGetError hands out one recorded error per call, so it is called until none is left. An
    // older error would otherwise be blamed on this test by TearDown.
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

  std::string file(const std::string& name, const std::string& text) {
    fixtures::writeFile(directory.path(name), text);
    return directory.path(name);
  }

  // A Scheme model loaded as the viewer loads it; returns standard error.
  std::string viewerLoad(Model& model, const std::string& text) {
    // Each call writes the same model.scm, so a test that loads in a loop replaces the text each
    // time. Standard error is captured around the load alone; a load without complaints prints
    // just a dot.
    std::string name = file("model.scm", text);
    testing::internal::CaptureStderr();
    model.loadScheme(name, allStatesWeUse, false, false);
    return testing::internal::GetCapturedStderr();
  }

  TemporaryDirectory directory;
};

// A unit square drawn in green from (-1, 0) to (1, 2) at z = 0.
const char greenSquare[] =
    "(gl-disable gl_texture_2d) (gl-color 0 1 0 1) (gl-begin gl_quads)"
    " (gl-vertex -1 0 0) (gl-vertex 1 0 0) (gl-vertex 1 2 0) (gl-vertex -1 2 0) (gl-end)";

// Two loads of one MD2 file, with different state masks and flags, must agree in size, while the
// viewer's load fills exactly the slots its mask asks for.
TEST_F(ModelDrawing, AnMD2ModelGetsItsAnimatedFramesAndDrawsItsSkin) {
  std::string md2 = fixtures::makeMD2(directory.path("box.md2"), {"--frames", "198"});
  std::string skin = fixtures::makePNG(directory.path("box.png"), 255, 0, 0);
  Model viewer, host;
  viewer.loadMD2(md2, skin, allStatesWeUse, false, false);
  host.loadMD2(md2, skin, standState, true, true);
  EXPECT_EQ(filledSlots(viewer), slotsOfMask(allStatesWeUse));
  EXPECT_EQ(viewer.getTexturesNo(), 1u);
  Vector viewerSize = viewer.getSize(), hostSize = host.getSize();
  EXPECT_FLOAT_EQ(viewerSize.dx, hostSize.dx);
  EXPECT_FLOAT_EQ(viewerSize.dy, hostSize.dy);
  EXPECT_FLOAT_EQ(viewerSize.dz, hostSize.dz);

  int depth = modelviewDepth();
  viewer.draw(runState, 3, false);
  // Drawing has to pop each matrix it pushes, or repeated frames would overflow the modelview
  // stack.
  EXPECT_EQ(modelviewDepth(), depth);
  // The point (0, 1) lies on the model and (3, 1) beside it. The skin is pure red, but the checks
  // on the inside pixel leave some room instead of asking for exactly 255.
  Pixel inside = pixelAt(0, 1), outside = pixelAt(3, 1);
  EXPECT_GT(inside.r, 200);
  EXPECT_LT(inside.g, 50);
  EXPECT_EQ(outside.r, 0);
}

TEST_F(ModelDrawing, ASchemeModelRecordsOneListPerFrameTheViewerAnimates) {
  Model model;
  std::string errors = viewerLoad(model, std::string("(define size '(1 2 3))"
                                                     "(define (draw state ratio) ") +
                                             greenSquare + " #t)");
  EXPECT_EQ(errors, ".");
  std::vector<int> slots = filledSlots(model);
  // The count pins the number of frames as such. The next check compares the slot numbers with
  // those derived from the mask, which alone would not notice if mask and helper changed together.
  EXPECT_EQ(slots.size(), 137u);
  EXPECT_EQ(slots, slotsOfMask(allStatesWeUse));
  for (int slot : slots) {
    // The cast is null for another kind of frame as well as for an empty slot, so it proves that
    // the Scheme drawing was recorded as a display list.
    DisplayListFrame* frame = dynamic_cast<DisplayListFrame*>(model.getFrame(slot));
    ASSERT_NE(frame, nullptr) << slot;
    Vector size = frame->getSize();
    // The three numbers of size go to dx, dy and dz in that order; three different values would
    // show a swap.
    EXPECT_EQ(size.dx, 1);
    EXPECT_EQ(size.dy, 2);
    EXPECT_EQ(size.dz, 3);
  }
  model.draw(tauntState, 5, false);
  // The square spans x from -1 to 1 and y from 0 to 2, so (0, 1) is its centre, well away from
  // edges where rounding could matter.
  Pixel drawn = pixelAt(0, 1);
  EXPECT_EQ(drawn.g, 255);
  EXPECT_EQ(drawn.r, 0);
}

// The run state has six frames in slots 40 to 45. Here draw answers #f for all six, so no first
// frame is left to fall back on and drawing can only warn.
TEST_F(ModelDrawing, FramesThatDrawAnswersFalseForStayEmpty) {
  Model model;
  viewerLoad(model, "(define size '(1 1 1)) (define (draw state ratio) (not (= state run-state)))");
  for (int i = 40; i < 46; ++i) EXPECT_EQ(model.getFrame(i), nullptr) << i;
  testing::internal::CaptureStderr();
  model.draw(runState, 3, false);
  char expected[200];
  // The address is formatted with %p here too, because its printed form depends on the C library.
  std::snprintf(expected, sizeof expected,
                "Model::draw(): WARNING %p: drawing in non-existant state \"run\".\n",
                static_cast<void*>(&model));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

// Draw answers true only at ratio 0, so of the run frames slot 40 is filled and the others stay
// empty. Asking for run frame 3 means slot 40 + 3 = 43, which is empty, and frame 40 must be drawn
// without a warning.
TEST_F(ModelDrawing, AMissingFrameOfAStateFallsBackOnItsFirstFrame) {
  Model model;
  viewerLoad(model, std::string("(define size '(1 1 1)) (define (draw state ratio) ") + greenSquare +
                        " (= ratio 0))");
  EXPECT_NE(model.getFrame(40), nullptr);
  EXPECT_EQ(model.getFrame(43), nullptr);
  testing::internal::CaptureStderr();
  model.draw(runState, 3, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(pixelAt(0, 1).g, 255);
}

TEST_F(ModelDrawing, AStateFromOutsideThatIsNoStateDrawsNothing) {
  Model model;
  viewerLoad(model, std::string("(define size '(1 1 1)) (define (draw s r) ") + greenSquare + ")");
  // Zero, a value with two bits set, a large number and a negative one: none names a single state.
  // The warning then shows the number where a known state would show its name.
  for (int state : {0, 3, 12345, -1}) {
    testing::internal::CaptureStderr();
    model.draw(state, 0, false);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("drawing in non-existant state \"" +
                                                          std::to_string(state) + "\""),
              std::string::npos);
  }
  // The model does hold green squares, so a dark pixel shows that neither the load nor the four
  // refused calls drew one.
  EXPECT_EQ(pixelAt(0, 1).g, 0);
}

TEST_F(ModelDrawing, AFailingDrawIsReportedWithItsStateAndRatioAndTheFrameKept) {
  Model model;
  // The bounds 0.3 and 0.5 pick out the run frame with ratio 0.4, which is frame 2. Using a range
  // avoids comparing a floating-point ratio for equality.
  std::string name = file("model.scm", "(define size '(1 1 1))"
                                       "(define (draw state ratio)"
                                       "  (if (and (= state run-state) (> ratio 0.3) (< ratio 0.5))"
                                       "      (error \"broken frame\") #t))");
  testing::internal::CaptureStderr();
  model.loadScheme(name, allStatesWeUse, false, false);
  // One warning for one faulty frame, naming state 2 and ratio 0.4, followed by the dot that a
  // load prints anyway.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Model::loadScheme(): WARNING: error in (draw 2 0.4) in " + name + "\n.");
  // Slot 42 is run frame 2 (40 + 2), the one whose draw failed. It stays filled in spite of the
  // error.
  EXPECT_NE(model.getFrame(42), nullptr);
}

// Run frame 2 (ratio 0.4) is faulty; every other frame draws the green square.
TEST_F(ModelDrawing, AFrameThatLeavesItsDrawingOpenSpoilsNoOtherFrame) {
  // The faults leave a glBegin open, fail or nest inside one, end what was never begun, or
  // unbalance the matrix and attribute stacks. The last two loop without an exit, so the load can
  // return only if something stops the endless pushing.
  const char* faults[] = {
      "(gl-begin gl_quads) (gl-vertex 0 0 0)",
      "(gl-begin gl_quads) (error \"midway\")",
      "(gl-begin gl_quads) (gl-begin gl_quads)",
      "(gl-begin gl_triangles) (gl-push-matrix)",
      "(gl-end)",
      "(gl-push-matrix) (gl-translate 100 0 0)",
      "(gl-pop-matrix) (gl-pop-matrix)",
      "(gl-push-attrib gl_all_attrib_bits) (gl-enable gl_lighting) (gl-color 1 0 0 1)",
      "(gl-pop-attrib)",
      "(let loop ((n 0)) (gl-push-matrix) (loop (+ n 1)))",
      "(let loop ((n 0)) (gl-push-attrib gl_all_attrib_bits) (loop (+ n 1)))",
  };
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    // The green square of the previous pass would otherwise still be in the window and satisfy the
    // pixel check below.
    glClear(GL_COLOR_BUFFER_BIT);
    Model model;
    viewerLoad(model, std::string("(define size '(2 2 2))"
                                  "(define (draw state ratio)"
                                  "  (if (and (= state run-state) (> ratio 0.3) (< ratio 0.5))"
                                  "      (begin ") +
                          fault + ") (begin " + greenSquare + ")) #t)");
    ASSERT_NE(model.getFrame(42), nullptr);
    // The state is taken after the load and before the faulty frame is drawn, so the comparisons
    // below judge the replay of that frame only.
    int depth = modelviewDepth();
    GLint attributeDepth, attributeDepthAfter;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributeDepth);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    model.draw(runState, 2, false);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributeDepthAfter);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(modelviewDepth(), depth);
    EXPECT_EQ(attributeDepthAfter, attributeDepth);
    // Equal depth is not enough: a translation by 100 made without a push would keep the depth and
    // still move what is drawn next.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
    // Lighting is not among the values compared above. It is switched off so that it cannot change
    // the colour of the square in the next draw.
    glDisable(GL_LIGHTING);
    // Run frame 3 has ratio 0.6, outside the faulty range, so it must show the plain green square.
    model.draw(runState, 3, false);
    Pixel drawn = pixelAt(0, 1);
    EXPECT_EQ(drawn.g, 255);
    EXPECT_EQ(drawn.r, 0);
  }
}

// Code outside the frames draws nothing: the viewer's own state stays as
// it was.
TEST_F(ModelDrawing, InitializeFinalizeAndTopLevelFormsLeaveTheViewersStateAlone) {
  const char* faults[] = {
      "(gl-pop-matrix)",
      "(gl-push-matrix) (gl-translate 5 0 0)",
      "(gl-translate 5 0 0)",
      "(gl-enable gl_lighting) (gl-disable gl_blend)",
      "(gl-begin gl_quads) (gl-vertex 0 0 0)",
      "(gl-push-attrib gl_all_attrib_bits) (gl-enable gl_lighting)",
  };
  for (const char* fault : faults) {
    // Each fault runs in three places, inside initialize, inside finalize and at the top level of
    // the file, which makes 6 x 3 = 18 loads.
    for (const char* where : {"(define (initialize) %s)", "(define (finalize) %s)", "%s"}) {
      char code[300];
      // The place is the format and the fault its argument, so a place needs exactly one %s. The
      // longest combination fits the 300 characters; a longer one would be cut and leave the
      // Scheme text unbalanced.
      std::snprintf(code, sizeof code, where, fault);
      SCOPED_TRACE(code);
      // Blending is turned on first because one of the faults turns it off. Starting from off,
      // that change could not be seen.
      glEnable(GL_BLEND);
      int depth = modelviewDepth();
      GLfloat before[16], after[16];
      glGetFloatv(GL_MODELVIEW_MATRIX, before);
      Model model;
      viewerLoad(model, std::string("(define size '(1 1 1)) (define (draw s r) #t) ") + code);
      glGetFloatv(GL_MODELVIEW_MATRIX, after);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      EXPECT_EQ(modelviewDepth(), depth);
      for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
      EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
      EXPECT_TRUE(glIsEnabled(GL_BLEND));
      // Blending goes back to off, so it does not leak into later drawing.
      glDisable(GL_BLEND);
    }
  }
}

TEST_F(ModelDrawing, RotationsAreGivenInRadians) {
  Model model;
  viewerLoad(model, "(define size '(1 1 1)) (define (draw s r) (gl-rotate 3.14159265 0 1 0))");
  // The frame is drawn directly and not through Model::draw, so that its rotation stays on the
  // modelview matrix and can be read.
  model.getFrame(0)->draw();
  GLfloat matrix[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
  // Half a turn about y gives cos(pi) = -1 on the x and z diagonal entries, 0 and 10, and leaves 1
  // for y at entry 5. Taken as degrees, 3.14 would give about 0.998 instead.
  EXPECT_NEAR(matrix[0], -1, 1e-5);
  EXPECT_NEAR(matrix[10], -1, 1e-5);
  EXPECT_NEAR(matrix[5], 1, 1e-5);
  glLoadIdentity();
}

TEST_F(ModelDrawing, TexturesOfASchemeModelInAnArchiveLoadOnceAndStayInside) {
  std::string scm = file("tex.scm", fixtures::texturedSquareModel);
  std::string skin = fixtures::makePNG(directory.path("skin.png"), 0, 0, 255);
  // Each entry is a name inside the archive, an equals sign and the file that supplies its
  // contents.
  std::string archive = fixtures::makeArchive(
      directory.path("tex.ar"), {"archive.xml=" + file("archive.xml", "<model><scheme model=\"tex.scm\"/></model>"),
                                 "tex.scm=" + scm, "skin.png=" + skin});
  Model model;
  testing::internal::CaptureStderr();
  model.loadArchive(archive, "", allStatesWeUse, false, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ".");
  EXPECT_EQ(model.getTexturesNo(), 1u);
  ASSERT_EQ(textureLoads.size(), 1u);
  // The texture is used by frames of many states, yet its picture may be turned into a texture
  // only once.
  EXPECT_EQ(textureLoads.begin()->second, 1);
  model.draw(standState, 0, false);
  EXPECT_GT(pixelAt(0, 1).b, 200);

  // A texture name that leaves the archive is refused.
  Model outside;
  std::string errors = viewerLoad(outside, "(define size '(1 1 1))"
                                           "(define (draw s r) (gl-bind-texture \"../skin.png\") #t)");
  // The refusal surfaces as an error of the first draw call, state 1 at ratio 0. The count below
  // still being 1 shows that the refused name loaded nothing more under the first texture's name.
  EXPECT_NE(errors.find("error in (draw 1 0)"), std::string::npos) << errors;
  EXPECT_EQ(textureLoads.begin()->second, 1);
}

TEST_F(ModelDrawing, ExtremePointsCarryEightNamesPerObject) {
  std::string md2 = fixtures::makeMD2(directory.path("box.md2"));
  Model model;
  model.loadMD2(md2, fixtures::makePNG(directory.path("box.png")), standState, true, false);
  // Eight records of four values need 32 entries. Were the buffer too small, glRenderMode would
  // return -1, the loop would not run and the names would not match.
  GLuint hits[256];
  glSelectBuffer(256, hits);
  glRenderMode(GL_SELECT);
  glInitNames();
  // glLoadName is an error while the name stack is empty, so one name is pushed first.
  glPushName(0);
  model.drawExtremePoints(5);
  GLint hitsNo = glRenderMode(GL_RENDER);
  std::vector<GLuint> names;
  for (GLint i = 0, at = 0; i < hitsNo; ++i) {
    GLuint namesNo = hits[at];
    // A hit record holds the number of names, the least and greatest depth, then the names from
    // the bottom of the stack up. With one name it is four values long: the name sits at at + 3
    // and the next record starts at at + 4.
    names.push_back(hits[at + 3 + namesNo - 1]);
    at += 3 + int(namesNo);
  }
  // Hits arrive in drawing order, which does not matter here. Object 5 with eight names per object
  // gives 5 * 8 = 40 up to 47.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<GLuint>{40, 41, 42, 43, 44, 45, 46, 47}));
}

TEST_F(ModelDrawing, AHighlightedModelIsCoveredByItsTranslucentBox) {
  Model model;
  // Draw answers true but draws nothing, so any colour in the window comes from the highlighting
  // box.
  viewerLoad(model, "(define size '(2 2 2)) (define (draw s r) #t)");
  model.draw(standState, 0, true);
  Pixel box = pixelAt(0, 1), beside = pixelAt(3, 1);
  EXPECT_GT(box.b, 0);
  EXPECT_GT(box.b, box.r);
  EXPECT_EQ(beside.b, 0);
}

}  // namespace
