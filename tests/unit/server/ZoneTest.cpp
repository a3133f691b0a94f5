// The world box and its grid of zones.
#include "World.h"
#include "Zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A box 10 wide, 8 high and 8 deep: 3 x 2 zones, the grid reaching x = 12
// while the box ends at 10.
World& world() {
  // Built on the first call and shared by the tests after it, so the check of the printed grid
  // size runs once, inside whichever test comes first. The object is never deleted.
  static World* const theWorld = [] {
    testing::internal::CaptureStderr();
    World* made = new World(10, 8, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zones are 3 x 2\n");
    return made;
  }();
  return *theWorld;
}

struct ZoneIndex {
  int i, j;
};

// Works back from a zone's lower corner to its place in the grid, which starts at 0: a minimum x
// of 8 with sides of 4 gives i = 2.
ZoneIndex indexOf(Zone const& zone) {
  return {static_cast<int>(zone.getMinimumX() / zoneBaseSideLength),
          static_cast<int>(zone.getMinimumZ() / zoneBaseSideLength)};
}

TEST(ZoneTest, TheGridCoversTheBoxAndMayReachPastIt) {
  Zones const& zones = world().getZones();
  EXPECT_EQ(zones.getXZonesNo(), 3);
  EXPECT_EQ(zones.getZZonesNo(), 2);
  Zone const& last = zones.zoneAt(2, 1);
  EXPECT_EQ(last.getMinimumX(), 8);
  EXPECT_EQ(last.getMaximumX(), 12);
  EXPECT_EQ(last.getMinimumZ(), 4);
  EXPECT_EQ(last.getMaximumZ(), 8);
}

// Neighbours are compared by position in the list, so a changed order fails too: those along x
// come first, then along z, then the diagonals.
TEST(ZoneTest, NeighboursInTheirOrder) {
  Zones const& zones = world().getZones();
  struct Case {
    int i, j;
    std::vector<std::pair<int, int>> neighbours;
  };
  for (Case const& c : {Case{0, 0, {{1, 0}, {0, 1}, {1, 1}}},
                        Case{1, 0, {{0, 0}, {2, 0}, {1, 1}, {0, 1}, {2, 1}}},
                        Case{2, 1, {{1, 1}, {2, 0}, {1, 0}}}}) {
    Zone const& zone = zones.zoneAt(c.i, c.j);
    // Stops the test on a wrong count, which keeps c.neighbours[n] in range below.
    ASSERT_EQ(zone.getNeighbourZonesNo(), static_cast<int>(c.neighbours.size()));
    for (int n = 0; n < zone.getNeighbourZonesNo(); ++n) {
      ZoneIndex const index = indexOf(*zone.getNeighbourZone(n));
      EXPECT_EQ(std::make_pair(index.i, index.j), c.neighbours[n]) << c.i << "," << c.j << " #" << n;
    }
  }
}

TEST(ZoneTest, PositionsAndTheirZones) {
  Zones const& zones = world().getZones();
  struct Case {
    float x, y, z;
    int i, j;  // -1: outside the world
  };
  float const nan = std::numeric_limits<float>::quiet_NaN();
  float const infinity = std::numeric_limits<float>::infinity();
  // The largest floats below 10 and 8 must still be inside, while 10 and 8 themselves are outside.
  float const belowWidth = std::nextafter(10.0f, 0.0f);
  float const belowDepth = std::nextafter(8.0f, 0.0f);
  // Rounding toward zero would put -3.9 / 4 in zone 0, so negative positions need their own
  // rejection. x = 11 falls within the last zone's square but past the box. Comparisons with NaN
  // are false, and 3e9 exceeds a 32-bit int.
  for (Case const& c : {Case{1, 0, 1, 0, 0}, Case{0, 0, 0, 0, 0}, Case{-1, 0, 1, -1, -1},
                        Case{1, 0, -1, -1, -1}, Case{-3.9f, 0, -3.9f, -1, -1}, Case{-0.001f, 0, 1, -1, -1},
                        Case{-4, 0, 1, -1, -1}, Case{4, 0, 4, 1, 1}, Case{9.5f, 0, 1, 2, 0},
                        Case{belowWidth, 7.99f, belowDepth, 2, 1}, Case{10, 0, 1, -1, -1},
                        Case{11, 0, 1, -1, -1}, Case{11.99f, 7.99f, 7.99f, -1, -1}, Case{12, 0, 1, -1, -1},
                        Case{1, 0, 8, -1, -1},
                        Case{1, 8, 1, -1, -1}, Case{1, -0.001f, 1, -1, -1}, Case{nan, 0, 1, -1, -1},
                        Case{1, nan, 1, -1, -1}, Case{infinity, 0, 1, -1, -1}, Case{1, 0, -infinity, -1, -1},
                        Case{3e9f, 0, 1, -1, -1}, Case{-3e9f, 0, 1, -1, -1}}) {
    TemplatePoint<float> const p(c.x, c.y, c.z);
    if (c.i < 0) {
      EXPECT_THROW(zones.positionToZone(p), PositionOutOfWorldException) << c.x << " " << c.y << " " << c.z;
      continue;
    }
    Zone const& zone = zones.positionToZone(p);
    // Comparing addresses demands the grid's own zone, not an equal copy.
    EXPECT_EQ(&zone, &zones.zoneAt(c.i, c.j)) << c.x << " " << c.y << " " << c.z;
  }
}

// Zone (1, 1) takes x and z from 4 up to, but not including, 8. Heights 100 and -5 pass here,
// although positionToZone throws for a y outside the box.
TEST(ZoneTest, AZoneHoldsItsHalfOpenSquareWhateverTheHeight) {
  Zone const& zone = world().getZones().zoneAt(1, 1);
  EXPECT_TRUE(zone.shouldHave(TemplatePoint<float>(4, 100, 4)));
  EXPECT_TRUE(zone.shouldHave(TemplatePoint<float>(7.99f, -5, 7.99f)));
  EXPECT_FALSE(zone.shouldHave(TemplatePoint<float>(8, 0, 5)));
  EXPECT_FALSE(zone.shouldHave(TemplatePoint<float>(5, 0, 3.99f)));
}

}  // namespace
