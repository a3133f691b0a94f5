// The placing squares of the world box, read back through OpenGL's
// selection mode: how many, and the names each square carries.
#include "ClientTestSupport.h"
#include "InteractiveClientRenderer.h"
#include "Object.h"
#include "PickingManager.h"

#include <GL/glu.h>

#include <limits>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Names = std::tuple<GLuint, GLuint, GLuint, GLuint, GLuint>;

// Every square drawn by `draw` inside a box that holds the whole world.
std::set<Names> squaresDrawnBy(void (*draw)()) {
  // Each hit record takes 3 values plus 5 names, 8 in all, so the 1048576 values hold 131072
  // squares.
  std::vector<GLuint> buffer(1 << 20);
  // OpenGL needs the buffer before selection mode is entered, and glInitNames is ignored outside
  // that mode, so this order has to stay.
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  glRenderMode(GL_SELECT);
  // Selection gives no hit for a culled polygon, so with culling on, the squares facing away from
  // the view would be missing from the result.
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A square wholly outside this volume gives no hit either; 200 units along each axis leave ample
  // room for the 20 by 10 by 30 world.
  glOrtho(-100, 100, -100, 100, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glInitNames();
  draw();
  // Leaving selection mode returns the number of records, or a negative number when they did not
  // fit. In that case the loop below does not run and the set stays empty.
  int const hits = glRenderMode(GL_RENDER);
  EXPECT_GE(hits, 0) << "the selection buffer overflowed";
  std::set<Names> squares;
  GLuint const* record = buffer.data();
  for (int i = 0; i < hits; ++i) {
    // A record is the name count, the nearest and farthest depth, then the names from the bottom
    // of the stack. With 5 names they sit at 3 to 7, and the next record starts 8 values on.
    EXPECT_EQ(record[0], 5u);
    squares.insert({record[3], record[4], record[5], record[6], record[7]});
    record += 3 + record[0];
  }
  return squares;
}

// The world box's faces as a placing pass draws them.
void drawWorldBoxSquares() {
  std::vector<PlacingFace> faces;
  addPlacingFacesOfTheWorldBox(faces);
  for (PlacingFace const& face : faces) drawPlacingSquaresForFace(face.p, face.q, face.id, face.o);
}

class PlacingSquaresTest : public ::testing::Test {
protected:
  // The world size, the six texture names and the resolution are globals that outlive a test, so
  // each is set again here. All walls start untextured, and a test names the ones it wants
  // offered.
  void SetUp() override {
    clienttest::openWindow();
    worldSize = TemplateVector<float>(20, 10, 30);
    for (std::string* name : {&backWorldBoxTextureFileName, &forwardWorldBoxTextureFileName, &leftWorldBoxTextureFileName,
                              &rightWorldBoxTextureFileName, &topWorldBoxTextureFileName, &bottomWorldBoxTextureFileName})
      name->clear();
    PickingManager::setPlacingResolution(1.0f);
  }
};

TEST_F(PlacingSquaresTest, TheFloorOfA20By30WorldOffers600SquaresNamedByTheirGrid) {
  bottomWorldBoxTextureFileName = "floor.png";
  std::set<Names> const squares = squaresDrawnBy(drawWorldBoxSquares);
  // 20 steps in x times 30 steps in z at a resolution of 1.
  EXPECT_EQ(squares.size(), 600u);
  EXPECT_EQ(squares.count(Names{0, plusY, 3, 0, 7}), 1u);
  for (Names const& n : squares) EXPECT_EQ(std::get<1>(n), static_cast<GLuint>(plusY));
}

TEST_F(PlacingSquaresTest, OnlyTexturedWallsAreOfferedEachFacingIntoTheBox) {
  leftWorldBoxTextureFileName = "wall.png";
  topWorldBoxTextureFileName = "sky.png";
  std::set<Names> const squares = squaresDrawnBy(drawWorldBoxSquares);
  std::set<GLuint> faces;
  for (Names const& n : squares) faces.insert(std::get<1>(n));
  // The left wall looks towards plus x and the ceiling down towards minus y; the other four walls
  // have no texture and add nothing.
  EXPECT_EQ(faces, (std::set<GLuint>{plusX, minusY}));
  // The left wall gives 10 * 30 = 300 squares and the ceiling 20 * 30 = 600, so 900 in all.
  EXPECT_EQ(squares.size(), 10u * 30u + 20u * 30u);
  EXPECT_EQ(squares.count(Names{0, minusY, 3, 10, 7}), 1u) << "the ceiling at y = 10";
}

TEST_F(PlacingSquaresTest, AtHalfAUnitTheGridIndexCountsHalfUnits) {
  bottomWorldBoxTextureFileName = "floor.png";
  PickingManager::setPlacingResolution(0.5f);
  std::set<Names> const squares = squaresDrawnBy(drawWorldBoxSquares);
  // Half the step doubles both directions, 40 by 60. The names hold step counts and not
  // coordinates: 3.5 / 0.5 = 7 and 7 / 0.5 = 14.
  EXPECT_EQ(squares.size(), 40u * 60u);
  EXPECT_EQ(squares.count(Names{0, plusY, 7, 0, 14}), 1u) << "the square at x = 3.5, z = 7";
}

TEST_F(PlacingSquaresTest, StepsBelowACoordinatesPrecisionAreCountedNotAdded) {
  // At z = 64 a float cannot grow by 2e-6: adding the step would stay put.
  PickingManager::setPlacingResolution(2e-6f);
  // Five steps of 2e-6 in y and 5000 in z make about 25000 squares. Rounding 64.01 to a float can
  // shift the z extent by up to two steps, which over 5 rows gives the tolerance of 10.
  PlacingFace const face{{0, 0, 64}, {0, 1e-5f, 64.01f}, 0, plusX};
  EXPECT_NEAR(placingSquaresOf(face, 2e-6f), 5.0 * 5000, 5 * 2);
  std::vector<GLuint> buffer(1 << 20);
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  glRenderMode(GL_SELECT);
  glInitNames();
  drawPlacingSquaresForFace(face.p, face.q, face.id, face.o);
  // Getting here at all shows that the drawing loops end; the 25000 records need at most 200000
  // values, so the buffer holds them.
  EXPECT_GE(glRenderMode(GL_RENDER), 0);
}

TEST_F(PlacingSquaresTest, AResolutionTooFineForThePassIsRaisedJustEnough) {
  struct Case {
    char const* what;
    TemplateVector<float> size;
    float resolution;
    bool everyWall;
  };
  Case const cases[] = {{"1e-7 on the floor", {20, 10, 30}, 1e-7f, false},
                        {"0.001 on the floor", {20, 10, 30}, 0.001f, false},
                        {"1 in a world of 100000 by 10 by 100000", {100000, 10, 100000}, 1, true}};
  // The bound is on the sum over all faces of the pass. At 0.001 the floor alone would give 20000
  // * 30000 = 600 million squares.
  double const most = 1000000;
  for (Case const& c : cases) {
    worldSize = c.size;
    bottomWorldBoxTextureFileName = "floor.png";
    if (c.everyWall)
      for (std::string* name : {&backWorldBoxTextureFileName, &forwardWorldBoxTextureFileName,
                                &leftWorldBoxTextureFileName, &rightWorldBoxTextureFileName, &topWorldBoxTextureFileName})
        *name = "wall.png";
    std::vector<PlacingFace> faces;
    addPlacingFacesOfTheWorldBox(faces);
    float const raised = placingResolutionWithin(faces, c.resolution, most);
    double squares = 0;
    for (PlacingFace const& face : faces) squares += placingSquaresOf(face, raised);
    EXPECT_LE(squares, most) << c.what;
    // The lower limit catches a resolution raised too far: doubling the step, for example, would
    // leave only about a quarter of the squares.
    EXPECT_GT(squares, most * 0.75) << c.what << ": raised more than needed";
  }
}

TEST_F(PlacingSquaresTest, AResolutionWithinTheBoundStays) {
  bottomWorldBoxTextureFileName = "floor.png";
  std::vector<PlacingFace> faces;
  addPlacingFacesOfTheWorldBox(faces);
  // The floor gives 40 * 60 = 2400 squares at 0.5, so a bound of 2400 is still met and one of 2399
  // already forces a coarser step.
  EXPECT_EQ(placingResolutionWithin(faces, 0.5f, 2400), 0.5f);
  EXPECT_GT(placingResolutionWithin(faces, 0.5f, 2399), 0.5f);
}

TEST_F(PlacingSquaresTest, AResolutionThatIsNotFiniteIsRefused) {
  PickingManager::setPlacingResolution(0.25f);
  // A refused value leaves the earlier 0.25 in force. NaN needs a thought of its own in the
  // setter, since each ordered comparison with it is false.
  for (float refused : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    PickingManager::setPlacingResolution(refused);
    EXPECT_EQ(PickingManager::getPlacingResolution(), 0.25f) << refused;
  }
}

}  // namespace
