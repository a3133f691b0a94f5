// Linking the media library makes PNG files the models' textures: an MD2
// skin and a Scheme model's bound texture draw; a picture that cannot be
// loaded leaves the model untextured with a warning.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "../models/ModelFixtures.h"
#include "TestWindow.h"
#include "WindowPixels.h"
#include "Model.h"
#include "ModelRecord.h"

namespace {

using fixtures::TemporaryDirectory;
using windowpixels::Pixel;
using windowpixels::planeWindowSize;
// Takes the coordinates of the plane view that SetUp installs, not window pixels, so tests can
// name points on the model.
Pixel pixelAt(float x, float y) { return windowpixels::planePixelAt(x, y); }

// The window is opened once for the suite, but the view is set up again before each test, so a
// draw in one test does not change what the next reads. Files go to a directory of the test's own.
class ModelTextures : public testing::Test {
protected:
  static void SetUpTestSuite() { testwindow::openWindow(planeWindowSize, planeWindowSize); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override { windowpixels::setUpPlaneView(); }

  // Returns the full path of the file it has written, ready to be passed to a loader.
  std::string file(const std::string& name, const std::string& text) {
    fixtures::writeFile(directory.path(name), text);
    return directory.path(name);
  }

  TemporaryDirectory directory;
};

TEST_F(ModelTextures, AnMD2SkinDraws) {
  std::string const md2 = fixtures::makeMD2(directory.path("box.md2"), {"--frames", "198"});
  std::string const skin = fixtures::makePNG(directory.path("box.png"), 255, 0, 0);
  Model model;
  model.loadMD2(md2, skin, allStatesWeUse, false, false);
  EXPECT_EQ(model.getTexturesNo(), 1u);
  model.draw(runState, 3, false);
  Pixel const inside = pixelAt(0, 1);
  // Bounds are used instead of exact values, so a slightly different shade still passes while
  // another texture colour or an untextured surface does not.
  EXPECT_GT(inside.r, 200);
  EXPECT_LT(inside.g, 50);
}

TEST_F(ModelTextures, ASchemeModelsBoundTextureDraws) {
  fixtures::makePNG(directory.path("skin.png"), 0, 0, 255);
  // Found beside the model file, wherever the working directory is.
  std::string const scm = file("tex.scm", fixtures::texturedSquareModel);
  Model model;
  // What the loader writes to standard error is of no interest here and is dropped; reading it is
  // still needed to end the capture.
  testing::internal::CaptureStderr();
  model.loadScheme(scm, allStatesWeUse, false, false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(model.getTexturesNo(), 1u);
  model.draw(standState, 0, false);
  Pixel const drawn = pixelAt(0, 1);
  EXPECT_GT(drawn.b, 200);
  EXPECT_LT(drawn.r, 50);
}

TEST_F(ModelTextures, APictureThatCannotBeLoadedWarnsAndLeavesTheModelUntextured) {
  // The file exists but holds no PNG data, so the failure comes from its content and not from a
  // missing path.
  file("skin.png", "no picture");
  std::string const scm = file("tex.scm", fixtures::texturedSquareModel);
  Model model;
  testing::internal::CaptureStderr();
  model.loadScheme(scm, allStatesWeUse, false, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: could not load the texture " + directory.path("skin.png") + "\n.");
  EXPECT_EQ(model.getTexturesNo(), 0u);
  model.draw(standState, 0, false);
  Pixel const drawn = pixelAt(0, 1);
  // Red and blue are both strong on the untextured surface. The blue texture of the test above
  // would have kept red under 50.
  EXPECT_GT(drawn.r, 200);
  EXPECT_GT(drawn.b, 200);
}

TEST_F(ModelTextures, APictureLargerThanOpenGLTakesWarnsAndLeavesTheModelUntextured) {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  // One row that is a single pixel wider than the limit, with four bytes per pixel. For a limit of
  // 16384 that makes 16385 x 4 = 65540 bytes.
  RecordedTexture wide{"wide.png", side + 1, 1, std::vector<std::uint8_t>(std::size_t(side + 1) * 4, 255)};
  ModelRecord record;
  record.textures.push_back(wide);
  Model model;
  testing::internal::CaptureStderr();
  // The record is built in memory, so no file is read and the warning shows the name stored with
  // the texture.
  model.build(record);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Image::Image(): could not load wide.png\n");
  EXPECT_EQ(model.getTexturesNo(), 0u);
}

}  // namespace
