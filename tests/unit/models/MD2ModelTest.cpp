// The MD2 reader on the server side: no display, no OpenGL context.
#include <gtest/gtest.h>

#include "Model.h"
#include "ModelLoadBounds.h"
#include "ModelFixtures.h"

namespace {

using fixtures::filledSlots;
using fixtures::slotsOfMask;
using fixtures::TemporaryDirectory;

// GoogleTest builds a new fixture object for each test, so each test has its own directory and can
// reuse names such as box.md2 without meeting another test's file.
class MD2Model : public testing::Test {
protected:
  // Runs the md2.py script and hands back the path it wrote, so the call can stand directly as an
  // argument of loadMD2. A failing script throws std::runtime_error, which GoogleTest reports as a
  // failure of the test.
  std::string md2(const std::string& name, std::vector<std::string> options = {}) {
    return fixtures::makeMD2(directory.path(name), options);
  }
  // Writes a 4 by 4 opaque red picture to the same path on each call and returns that path. The
  // loader checks the texture file before the model file, so a test about the model file needs a
  // readable one.
  std::string skin() { return fixtures::makePNG(directory.path("skin.png")); }

  // Removed with its contents when the fixture is destroyed after the test body, so paths made
  // from it must not outlive the test.
  TemporaryDirectory directory;
};

TEST_F(MD2Model, ServerSideLoadTakesTheFirstStandFrameAndItsSize) {
  Model model;
  // The file has 198 frames, but the fourth argument asks for the first frame of the state alone
  // and the fifth for the server side, so one slot is filled.
  model.loadMD2(md2("box.md2", {"--frames", "198", "--width", "2", "--depth", "2", "--height", "4",
                               "--height-step", "0.5"}),
                skin(), standState, true, true);
  EXPECT_EQ(filledSlots(model), std::vector<int>{0});
  // The file's up axis z is the model's y.
  Vector size = model.getSize();
  EXPECT_NEAR(size.dx, 2, 1e-4);
  // The height step makes each frame taller than the one before, so a height of exactly 4 also
  // shows that the size comes from frame 0.
  EXPECT_NEAR(size.dy, 4, 1e-4);
  EXPECT_NEAR(size.dz, 2, 1e-4);
  Vector translation = model.getTranslationVector();
  EXPECT_NEAR(translation.dx, 0, 1e-4);
  EXPECT_NEAR(translation.dy, 0, 1e-4);
  EXPECT_NEAR(translation.dz, 0, 1e-4);
  EXPECT_EQ(model.getTexturesNo(), 0u) << "the world host loads no texture";
}

TEST_F(MD2Model, TheViewersMaskLoadsTheStatesItAnimates) {
  Model model;
  // With the fourth argument false, each slot belonging to a state in the mask is filled, not just
  // the first.
  model.loadMD2(md2("box.md2", {"--frames", "198"}), skin(), allStatesWeUse, false, true);
  std::vector<int> expected;
  // The three ranges hold 66, 63 and 8 slots. The gaps, 66 to 71 and 135 to 189, belong to states
  // outside the mask and must stay null.
  for (int i = 0; i <= 65; ++i) expected.push_back(i);
  for (int i = 72; i <= 134; ++i) expected.push_back(i);
  for (int i = 190; i <= 197; ++i) expected.push_back(i);
  EXPECT_EQ(filledSlots(model), expected);
  // The literal list above pins the slot numbers, while this check ties them to the mask through
  // absoluteFrameIndexToState. A change to the state table or the mask alone therefore shows up
  // here or in the line before.
  EXPECT_EQ(filledSlots(model), slotsOfMask(allStatesWeUse));
}

TEST_F(MD2Model, FrameIOfTheFileIsSlotI) {
  Model model;
  // Frame i is made 1 + i high, so a frame's height tells which frame of the file it came from.
  model.loadMD2(md2("box.md2", {"--frames", "60", "--height", "1", "--height-step", "1"}), skin(),
                allStates, false, true);
  EXPECT_EQ(filledSlots(model).size(), 60u) << "a short file fills only its own slots";
  // Slot 40 must be 41 high, for example. The samples take both ends of the file and two slots
  // between them, so a shift by one frame would fail at each.
  for (int slot : {0, 7, 40, 59}) EXPECT_NEAR(model.getFrame(slot)->getSize().dy, 1 + slot, 1e-3);
}

TEST_F(MD2Model, ScaleAppliesToSizeAndBaseRadius) {
  Model model;
  model.loadMD2(md2("box.md2", {"--width", "3", "--depth", "1"}), skin(), standState, true, true);
  // The base is square: the larger of width and depth.
  EXPECT_NEAR(model.getSize().dz, 3, 1e-4);
  // The base is 3 wide, so the radius is 1.5 and its square 2.25.
  EXPECT_NEAR(model.getSquaredBaseRadius(), 2.25, 1e-4);
  model.setScale(2);
  EXPECT_NEAR(model.getSize().dx, 6, 1e-4);
  EXPECT_NEAR(model.getSize().dy, 8, 1e-4);
  // Scaling by 2 doubles the radius to 3, so the squared radius grows fourfold, from 2.25 to 9.
  EXPECT_NEAR(model.getSquaredBaseRadius(), 9, 1e-3);
}

TEST_F(MD2Model, ASecondFileInTheSameSlotsMakesComposedFrames) {
  Model model;
  std::string texture = skin();
  model.loadMD2(md2("low.md2", {"--height", "1"}), texture, standState, true, true);
  model.loadMD2(md2("high.md2", {"--height", "3", "--width", "1"}), texture, standState, true, true);
  // Loads the low.md2 made two lines earlier again, so the path is enough. The third load meets a
  // slot that already holds two frames.
  model.loadMD2(directory.path("low.md2"), texture, standState, true, true);
  // The cast gives null for a plain frame, so the assertion below proves that the loads were
  // combined rather than the last one replacing the others.
  ComposedFrame* composed = dynamic_cast<ComposedFrame*>(model.getFrame(0));
  ASSERT_NE(composed, nullptr);
  // A composed frame is as large as its largest part on each axis: the height 3 comes from
  // high.md2, the width 2 from low.md2.
  EXPECT_NEAR(model.getSize().dy, 3, 1e-4);
  EXPECT_NEAR(model.getSize().dx, 2, 1e-4);
}

// The kind is passed to md2.py after --broken and also names the file. The warning is text that
// standard error must contain.
struct Damage {
  const char* kind;
  const char* warning;
};

TEST_F(MD2Model, DamagedFilesAreRefusedWithAWarningAndLeaveTheModelEmpty) {
  // The first two warnings are complete lines. The others end in a space because more text follows
  // them, which is why they are searched for and not compared whole.
  const Damage damages[] = {
      {"magic", "WARNING: Wrong MD2 magic number\n"},
      {"version", "WARNING: Wrong MD2 version\n"},
      {"truncated", "WARNING: damaged MD2 file "},
      {"vertex-index", "WARNING: damaged MD2 file "},
      {"texcoord-index", "WARNING: damaged MD2 file "},
      {"negative-count", "WARNING: damaged MD2 file "},
      {"offset", "WARNING: damaged MD2 file "},
      {"not-finite", "WARNING: damaged MD2 file "},
  };
  std::string texture = skin();
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.kind);
    std::string file = md2(std::string(damage.kind) + ".md2", {"--broken", damage.kind});
    Model model;
    // GoogleTest allows one capture of standard error at a time, so each pass has to collect its
    // text below before the next pass starts a new capture.
    testing::internal::CaptureStderr();
    try {
      model.loadMD2(file, texture, allStates, false, true);
      // Reached when loadMD2 returns normally. The try block is used instead of EXPECT_THROW so
      // that the file name in the exception can be checked.
      ADD_FAILURE() << "loaded";
    } catch (FileLoadException const& exception) {
      EXPECT_EQ(exception.fileName, file);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(damage.warning), std::string::npos);
    // getFirstFrameIndex gives framesNo when no slot is filled, so a load that fails halfway must
    // leave no frames behind.
    EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  }
}

// A few bytes may declare any count: what the format cannot hold is
// refused from the header, before anything is made of it.
TEST_F(MD2Model, CountsBeyondTheFormatsLimitsAreRefused) {
  const struct {
    const char* kind;
    const char* bound;
  } counts[] = {
      {"huge-count", "an MD2 file of more than 2048 vertices"},
      {"many-triangles", "an MD2 file of more than 4096 triangles"},
  };
  for (const auto& count : counts) {
    SCOPED_TRACE(count.kind);
    Model model;
    try {
      // The refusal arrives as a ModelLoadRefusedException carrying the bound that was broken, not
      // as the FileLoadException expected of the damaged files above.
      model.loadMD2(md2(std::string(count.kind) + ".md2", {"--broken", count.kind}), skin(), allStates, false, true);
      ADD_FAILURE() << "loaded";
    } catch (ModelLoadRefusedException const& refusal) {
      EXPECT_EQ(refusal.bound, count.bound);
    }
    EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  }
}

TEST_F(MD2Model, AnEmptyOrTinyFileIsRefused) {
  std::string texture = skin();
  // The contents end before, inside and right after the four letters of the magic number, so the
  // reader must not count on a whole header being there.
  for (const char* content : {"", "ID", "IDP2", "IDP2\x08\0\0\0"}) {
    std::string file = directory.path("tiny.md2");
    fixtures::writeFile(file, content);
    Model model;
    testing::internal::CaptureStderr();
    EXPECT_THROW(model.loadMD2(file, texture, allStates, false, true), FileLoadException);
    // The text is dropped, but the capture still has to be ended before the next pass begins
    // another.
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(MD2Model, AMissingTextureIsReportedBeforeTheModelFileIsOpened) {
  Model model;
  std::string texture = directory.path("missing.png");
  testing::internal::CaptureStderr();
  try {
    // Neither file exists, so the name in the exception tells which one the loader looked at
    // first. The texture must be readable even on the server side, where it is not loaded.
    model.loadMD2(directory.path("missing.md2"), texture, standState, true, true);
    ADD_FAILURE() << "loaded";
  } catch (FileLoadException const& exception) {
    EXPECT_EQ(exception.fileName, texture);
  }
  // The whole text is compared, so a second warning about the model file would fail the test.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: could not read the texture file " + texture + " for MD2\n");
}

TEST_F(MD2Model, AMissingModelFileIsReported) {
  Model model;
  std::string file = directory.path("missing.md2");
  testing::internal::CaptureStderr();
  try {
    // The skin exists here, so the load gets past the texture check and fails on the model file.
    model.loadMD2(file, skin(), standState, true, true);
    ADD_FAILURE() << "loaded";
  } catch (FileLoadException const& exception) {
    EXPECT_EQ(exception.fileName, file);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: could not open texture file for MD2\n");
}

// Real models made elsewhere, read where they lie.
TEST_F(MD2Model, RealModelsLoadOnTheServerSide) {
  const std::string data = "/work/shared/data/md2-models/";
  for (const char* name : {"faerie.md2", "sydney.md2"}) {
    SCOPED_TRACE(name);
    // GTEST_SKIP returns from the whole test, so one missing model also skips the damaged file at
    // the end.
    if (!fixtures::exists(data + name)) GTEST_SKIP() << "no real models here";
    Model model;
    model.loadMD2(data + name, skin(), standState, true, true);
    EXPECT_EQ(model.getFirstFrameIndex(), 0);
    Vector size = model.getSize();
    EXPECT_GT(size.dx, 0);
    // The true dimensions are not known here, so this loose ratio merely rejects a model that
    // comes out flat.
    EXPECT_GT(size.dy, size.dx / 10);
  }
  // It declares a triangle but no vertices for it.
  Model damaged;
  testing::internal::CaptureStderr();
  EXPECT_THROW(damaged.loadMD2(data + "malformed_zero_numvertices.md2", skin(), allStates, false, true),
               FileLoadException);
  // A missing file would throw the same exception type, so the warning is what shows that the file
  // was read and found damaged.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: damaged MD2 file"), std::string::npos);
}

}  // namespace
