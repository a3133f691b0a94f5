// Models and frames without any file: states, slots, sizes and frames.
#include <gtest/gtest.h>

#include "Model.h"
#include "ModelFixtures.h"

namespace {

using fixtures::expectVector;

// One row for each state: its bit value, the first slot of its run in the model's frame table, the
// length of that run and its name. The run state, for example, has value 2 and owns slots 40 to
// 45.
struct StateRow {
  ModelState state;
  int value;
  int firstSlot;
  int framesNo;
  const char* name;
};

// The rows must stand in slot order, because the test below adds up the run lengths as it goes.
// Each firstSlot is the sum of the lengths before it: 40 + 6 = 46 for attack, 46 + 8 = 54 for
// pain. The last run starts at 190 and ends before 198.
const StateRow stateRows[] = {
    {standState, 1, 0, 40, "stand"},          {runState, 2, 40, 6, "run"},
    {attackState, 4, 46, 8, "attack"},        {painState, 8, 54, 12, "pain"},
    {jumpState, 16, 66, 6, "jump"},           {flipState, 32, 72, 12, "flip"},
    {saluteState, 64, 84, 11, "salute"},      {tauntState, 128, 95, 17, "taunt"},
    {waveState, 256, 112, 11, "wave"},        {pointState, 512, 123, 12, "point"},
    {crstandState, 1024, 135, 19, "crstand"}, {crwalkState, 2048, 154, 6, "crwalk"},
    {crattackState, 4096, 160, 9, "crattack"}, {crpainState, 8192, 169, 4, "crpain"},
    {crdeathState, 16384, 173, 5, "crdeath"}, {death1State, 32768, 178, 6, "death1"},
    {death2State, 65536, 184, 6, "death2"},   {death3State, 131072, 190, 8, "death3"},
};

TEST(ModelStates, EveryStateHasItsValueRunAndName) {
  int nextSlot = 0;
  int mask = 0;
  for (const StateRow& row : stateRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(int(row.state), row.value);
    EXPECT_EQ(Model::stateToIndexOffset(row.state), row.firstSlot);
    EXPECT_EQ(Model::stateToFramesNo(row.state), row.framesNo);
    EXPECT_EQ(Model::stateToName(row.state), row.name);
    EXPECT_EQ(row.firstSlot, nextSlot) << "runs are contiguous";
    for (int slot = row.firstSlot; slot < row.firstSlot + row.framesNo; ++slot)
      EXPECT_EQ(Model::absoluteFrameIndexToState(slot), row.state) << slot;
    nextSlot += row.framesNo;
    mask |= row.value;
  }
  // After the last row nextSlot is 198 and mask has the lowest 18 bits set, 262143. A run missing
  // at the end of the table or a state without its bit shows up here, where the checks inside the
  // loop would not see it.
  EXPECT_EQ(nextSlot, Model::framesNo);
  EXPECT_EQ(mask, allStates);
  EXPECT_EQ(allStatesWeUse, standState | runState | attackState | painState | flipState |
                                saluteState | tauntState | waveState | pointState | death3State);
}

// A frame index is reduced modulo the length of its state's run, then added to the first slot.
// Index 7 of the 6 run frames is 1, so slot 41. Negative indices count back from the end: -7
// becomes 5, slot 45. The plain C++ remainder would be -1 and give slot 39, which belongs to the
// stand state.
TEST(ModelStates, FrameIndicesWrapWithinTheirState) {
  struct {
    ModelState state;
    int frameIndex;
    int slot;
  } cases[] = {
      {runState, 7, 41}, {standState, -1, 39}, {standState, 0, 0},   {standState, 40, 0},
      {runState, -7, 45}, {death3State, 8, 190}, {death3State, 15, 197}, {crpainState, -4, 169},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Model::computeAbsoluteFrameIndex(c.state, c.frameIndex), c.slot)
        << Model::stateToName(c.state) << " " << c.frameIndex;
}

TEST(ModelStates, OnlyTheEighteenValuesAreStates) {
  for (const StateRow& row : stateRows) EXPECT_TRUE(Model::isAState(row.value));
  // None of these is a single state bit: 0 has no bit, 3 and 5 have two, -1 has all of them,
  // 262144 is the bit just above death3State and 0x3FFFF is the mask of all the states together.
  for (int value : {0, 3, 5, -1, 262144, 0x3FFFF}) EXPECT_FALSE(Model::isAState(value)) << value;
}

// A frame is taken only if its state is in the mask of used states and, when only the first frame
// is wanted, its relative index is 0. The jump state is refused because allStatesWeUse leaves it
// out.
TEST(ModelStates, WhichFramesALoaderTakes) {
  struct {
    ModelState state;
    int relative;
    int used;
    bool onlyFirst;
    bool load;
  } cases[] = {
      {standState, 0, standState, true, true},      {standState, 1, standState, true, false},
      {standState, 5, standState, false, true},     {runState, 0, standState, false, false},
      {jumpState, 0, allStatesWeUse, false, false}, {death3State, 7, allStatesWeUse, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Model::shouldWeLoadFrame(c.state, c.relative, c.used, c.onlyFirst), c.load)
        << Model::stateToName(c.state) << " " << c.relative;
}

TrianglesFrameTriangle triangle(float x1, float y1, float z1, float x2, float y2, float z2,
                                float x3, float y3, float z3) {
  TrianglesFrameTriangle t{};
  t.point1X = x1, t.point1Y = y1, t.point1Z = z1;
  t.point2X = x2, t.point2Y = y2, t.point2Z = z2;
  t.point3X = x3, t.point3Y = y3, t.point3Z = z3;
  return t;
}

// The corners span 1 to 3 in x, 2 to 5 in y and 0 to 1 in z. The base takes the larger of the
// extents 2 and 1 for both sides, so the size is 2, 3, 2. The translation negates the centre in x
// and z, 2 and 0.5, and the lowest y, 2.
TEST(TrianglesFrame, SizeHasASquareBaseAndTranslationPutsTheBaseOnTheOrigin) {
  TrianglesFrame frame;
  frame.setTrianglesNo(2);
  frame.setTriangle(0, triangle(1, 2, 0, 3, 2, 0, 1, 5, 1));
  // One point repeated three times, inside the bounds of the first triangle, so it fills the
  // second place without widening the size.
  frame.setTriangle(1, triangle(2, 3, 0.5f, 2, 3, 0.5f, 2, 3, 0.5f));
  expectVector(frame.getSize(), 2, 3, 2);
  expectVector(frame.getTranslationVector(), -2, -2, -0.5f);

  // A change of the triangles is seen by the next query.
  frame.setTriangle(1, triangle(-1, 2, 0, -1, 2, 0, -1, 2, 0));
  expectVector(frame.getSize(), 4, 3, 4);
}

TEST(TrianglesFrame, OutOfBoundsTriangleWarnsAndChangesNothing) {
  TrianglesFrame frame;
  frame.setTrianglesNo(1);
  frame.setTriangle(0, triangle(0, 0, 0, 1, 1, 1, 0, 0, 0));
  for (int index : {-1, 1, 100}) {
    testing::internal::CaptureStderr();
    frame.setTriangle(index, triangle(9, 9, 9, 9, 9, 9, 9, 9, 9));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TrianglesFrame::setTriangle(): WARNING: out of bounds index\n");
  }
  // Had the triangle of nines replaced the only one, all its corners would coincide and the size
  // would be 0.
  expectVector(frame.getSize(), 1, 1, 1);
}

// With no corner to measure, the size and translation must be zero rather than whatever a search
// for the smallest and largest coordinate starts from.
TEST(TrianglesFrame, WithoutTrianglesItHasNoSize) {
  TrianglesFrame frame;
  frame.setTrianglesNo(3);
  frame.setTrianglesNo(0);
  expectVector(frame.getSize(), 0, 0, 0);
  expectVector(frame.getTranslationVector(), 0, 0, 0);
}

TEST(TrianglesFrameDeathTest, NegativeCountIsFatal) {
  TrianglesFrame frame;
  // The statement runs in a child process, so its exit does not end the test program. The text is
  // a regular expression for standard error, hence the escaped parentheses.
  EXPECT_EXIT(frame.setTrianglesNo(-1), testing::ExitedWithCode(1),
              "TrianglesFrame::setTrianglesNo\\(\\): FATAL: negative size");
}

DisplayListFrame* sizedFrame(float dx, float dy, float dz) {
  DisplayListFrame* frame = new DisplayListFrame();
  frame->setSize(Vector(dx, dy, dz));
  return frame;
}

TEST(ComposedFrame, SizeIsTheComponentwiseMaximumAndFollowsItsMembers) {
  // The test keeps this pointer so that it can change a member after the composition was made.
  TrianglesFrame* triangles = new TrianglesFrame();
  ComposedFrame composed(triangles, sizedFrame(1, 5, 1));
  composed.addFrame(sizedFrame(0.5f, 1, 3));
  expectVector(composed.getSize(), 1, 5, 3);
  // The first member's translation is the frame's, even when it changes.
  triangles->setTrianglesNo(1);
  triangles->setTriangle(0, triangle(4, 1, 4, 6, 7, 6, 4, 1, 4));
  expectVector(composed.getTranslationVector(), -5, -1, -5);
  // The new triangle measures 2, 6, 2, and the other members still give 1, 5, 1 and 0.5, 1, 3: the
  // maxima are 2, 6 and 3.
  expectVector(composed.getSize(), 2, 6, 3);
}

TEST(ComposedFrameDeathTest, AddingANullFrameIsFatal) {
  ComposedFrame composed(sizedFrame(1, 1, 1), sizedFrame(1, 1, 1));
  EXPECT_EXIT(composed.addFrame(nullptr), testing::ExitedWithCode(1),
              "FATAL: ComposedFrame::addFrame\\(\\): adding a NULL frame");
}

TEST(EmptyModel, WarnsAboutItsSizeAndHasNoFirstFrame) {
  Model model;
  // The number of slots, one past the last valid index, stands for "no frame".
  EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  testing::internal::CaptureStderr();
  Vector size = model.getSize();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Model::getUnscaledSize(): WARNING: querying an empty model about size\n");
  expectVector(size, 0, 0, 0);
  expectVector(model.getScale(), 1, 1, 1);
  EXPECT_EQ(model.getSquaredBaseRadius(), 0);
}

// Copying compiles and is only caught at run time, when the constructor ends the process with
// status 1.
TEST(ModelDeathTest, CopyingIsFatal) {
  Model model;
  EXPECT_EXIT({ Model copy(model); }, testing::ExitedWithCode(1),
              "Model::Model\\(const Model&\\): FATAL: this copy constructor should\nnever be called.");
}

}  // namespace
