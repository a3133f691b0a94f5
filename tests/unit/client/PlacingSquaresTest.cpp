// The placing squares of the world box, read back through OpenGL's
// selection mode: how many, and the names each square carries.
#include "ClientTestSupport.h"
#include "InteractiveClientRenderer.h"
#include "Object.h"
#include "PickingManager.h"

#include <GL/glu.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

using Names = std::tuple<GLuint, GLuint, GLuint, GLuint, GLuint>;

// Every square drawn by `draw` inside a box that holds the whole world.
std::set<Names> squaresDrawnBy(void (*draw)()) {
  // A hit record takes 3 + 5 = 8 entries here, so 1 << 20 entries hold 131072 records; the finest
  // grid tested needs 2400. OpenGL requires the buffer to be set before selection mode is entered.
  std::vector<GLuint> buffer(1 << 20);
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  glRenderMode(GL_SELECT);
  // Culled polygons give no hit in selection mode, so squares that face away from this view would
  // be missing from the result.
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Geometry outside the view volume gives no hit either. A range of -100 to 100 on each axis
  // holds the 20 x 10 x 30 world whole.
  glOrtho(-100, 100, -100, 100, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glInitNames();
  draw();
  // Leaving selection mode returns the number of records, or a negative number when the buffer was
  // too small. The loop below then does not run.
  int const hits = glRenderMode(GL_RENDER);
  EXPECT_GE(hits, 0) << "the selection buffer overflowed";
  std::set<Names> squares;
  // A record is the number of names, the smallest and largest depth, then the names themselves
  // from index 3 on. The set merges equal name tuples, so its size counts distinct squares.
  GLuint const* record = buffer.data();
  for (int i = 0; i < hits; ++i) {
    EXPECT_EQ(record[0], 5u);
    squares.insert({record[3], record[4], record[5], record[6], record[7]});
    record += 3 + record[0];
  }
  return squares;
}

class PlacingSquaresTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The window comes first because the OpenGL calls in the tests need a current context.
    clienttest::openWindow();
    worldSize = TemplateVector<float>(20, 10, 30);
    // The texture names are globals that outlive the fixture. Without this reset, a wall textured
    // by one test would still offer its squares in the next.
    for (std::string* name : {&backWorldBoxTextureFileName, &forwardWorldBoxTextureFileName, &leftWorldBoxTextureFileName,
                              &rightWorldBoxTextureFileName, &topWorldBoxTextureFileName, &bottomWorldBoxTextureFileName})
      name->clear();
    PickingManager::setPlacingResolution(1.0f);
  }
};

TEST_F(PlacingSquaresTest, TheFloorOfA20By30WorldOffers600SquaresNamedByTheirGrid) {
  bottomWorldBoxTextureFileName = "floor.png";
  std::set<Names> const squares = squaresDrawnBy(drawPlacingSquaresForTheWorldBox);
  EXPECT_EQ(squares.size(), 600u);
  // The second name is the face and the last three are the grid position x, y, z. One square per
  // unit gives 20 * 30 = 600.
  EXPECT_EQ(squares.count(Names{0, plusY, 3, 0, 7}), 1u);
  for (Names const& n : squares) EXPECT_EQ(std::get<1>(n), static_cast<GLuint>(plusY));
}

TEST_F(PlacingSquaresTest, OnlyTexturedWallsAreOfferedEachFacingIntoTheBox) {
  leftWorldBoxTextureFileName = "wall.png";
  topWorldBoxTextureFileName = "sky.png";
  std::set<Names> const squares = squaresDrawnBy(drawPlacingSquaresForTheWorldBox);
  std::set<GLuint> faces;
  for (Names const& n : squares) faces.insert(std::get<1>(n));
  EXPECT_EQ(faces, (std::set<GLuint>{plusX, minusY}));
  // The left wall spans height and depth, 10 * 30 = 300 squares, and the ceiling width and depth,
  // 20 * 30 = 600.
  EXPECT_EQ(squares.size(), 10u * 30u + 20u * 30u);
  EXPECT_EQ(squares.count(Names{0, minusY, 3, 10, 7}), 1u) << "the ceiling at y = 10";
}

TEST_F(PlacingSquaresTest, AtHalfAUnitTheGridIndexCountsHalfUnits) {
  bottomWorldBoxTextureFileName = "floor.png";
  PickingManager::setPlacingResolution(0.5f);
  std::set<Names> const squares = squaresDrawnBy(drawPlacingSquaresForTheWorldBox);
  // Halving the resolution doubles the count along both sides: 20 / 0.5 = 40 by 30 / 0.5 = 60.
  // Indexes scale likewise, so x = 3.5 becomes 7 and z = 7 becomes 14.
  EXPECT_EQ(squares.size(), 40u * 60u);
  EXPECT_EQ(squares.count(Names{0, plusY, 7, 0, 14}), 1u) << "the square at x = 3.5, z = 7";
}

}  // namespace
