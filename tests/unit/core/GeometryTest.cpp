/*
 * Checks points, vectors and axis-aligned boxes on small literal coordinates, without state shared
 * between tests. Many tests loop over a table of cases and stream the name or the coordinates of
 * the row, so that a failure can be traced to it. Comparisons are exact where the values are
 * representable or the expectation repeats the same float arithmetic, and tolerant only for
 * results that need rounding, such as normalised components.
 */
#include "Parallelepiped.h"
#include "TemplatePoint.h"
#include "TemplateVector.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using Point = TemplatePoint<float>;
using Vector = TemplateVector<float>;
using Cell = TemplatePoint<int>;

// The comparison is exact, so callers must pass corners rounded just as the box computes them. A
// failure is reported at a line in here, not at the caller's.
void expectCorners(Parallelepiped const& box, float x1, float y1, float z1, float x2, float y2,
                   float z2) {
  EXPECT_EQ(box.getX1(), x1);
  EXPECT_EQ(box.getY1(), y1);
  EXPECT_EQ(box.getZ1(), z1);
  EXPECT_EQ(box.getX2(), x2);
  EXPECT_EQ(box.getY2(), y2);
  EXPECT_EQ(box.getZ2(), z2);
}

TEST(TemplatePoint, LexicographicOrder) {
  // x decides first, y only when x is equal, and z only when both are. The row with equal points
  // expects false: the order is strict, as sorted containers require.
  struct Case {
    Cell a, b;
    bool less;
  } const cases[] = {
      {{0, 5, 5}, {1, 0, 0}, true},
      {{1, 0, 0}, {0, 5, 5}, false},
      {{1, 0, 0}, {1, 0, 0}, false},
      {{1, 2, 9}, {1, 3, 0}, true},
      {{1, 3, 0}, {1, 2, 9}, false},
      {{1, 2, 3}, {1, 2, 4}, true},
      {{-1, 0, 0}, {0, -9, -9}, true},
  };
  for (auto const& c : cases)
    EXPECT_EQ(c.a.isLessThan(c.b), c.less)
        << c.a.x << "," << c.a.y << "," << c.a.z << " < " << c.b.x << "," << c.b.y << "," << c.b.z;
}

TEST(TemplatePoint, AssignmentReturnsTheObject) {
  Point p(1, 2, 3);
  Point q;
  // A reference to non-const cannot bind to a temporary, so returning a copy would not compile;
  // the address check then shows that the reference is to q.
  Point& result = (q = p);
  EXPECT_EQ(&result, &q);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.y, 2);
  EXPECT_EQ(q.z, 3);
}

TEST(TemplateVector, DefaultIsZero) {
  Vector v;
  EXPECT_EQ(v.dx, 0);
  EXPECT_EQ(v.dy, 0);
  EXPECT_EQ(v.dz, 0);
  EXPECT_TRUE(v.isZero());
}

TEST(TemplateVector, Lengths) {
  // 9 + 0 + 16 is 25, a perfect square, so the exact comparisons hold.
  Vector const v(3, 0, 4);
  EXPECT_EQ(v.squaredLength(), 25);
  EXPECT_EQ(v.length(), 5);
  EXPECT_FLOAT_EQ(Vector(1, 1, 1).length(), std::sqrt(3.0f));
}

TEST(TemplateVector, Normalized) {
  testing::internal::CaptureStderr();
  Vector const unit = Vector(3, 0, 4).toNormalized();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // 3 / 5 has no exact binary form, hence the tolerant comparison; 0 / 5 is exactly 0.
  EXPECT_FLOAT_EQ(unit.dx, 0.6f);
  EXPECT_EQ(unit.dy, 0);
  EXPECT_FLOAT_EQ(unit.dz, 0.8f);

  testing::internal::CaptureStderr();
  // Dividing by a length of zero would give NaN components. The result is the unit vector along x
  // instead, with a warning.
  Vector const fallback = Vector(0, 0, 0).toNormalized();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: normalizing a (0, 0, 0) vector!\n");
  EXPECT_EQ(fallback.dx, 1);
  EXPECT_EQ(fallback.dy, 0);
  EXPECT_EQ(fallback.dz, 0);
}

TEST(TemplateVector, IsZero) {
  float const nan = std::numeric_limits<float>::quiet_NaN();
  // Negative zero compares equal to zero. The square of 1e-30 underflows to 0 in float, so a test
  // on the squared length would accept that row wrongly. NaN compares unequal to everything, zero
  // included.
  struct Case {
    Vector v;
    bool zero;
  } const cases[] = {
      {{0, -0.0f, 0}, true},
      {{0, 0, 1e-30f}, false},
      {{-1, 0, 0}, false},
      {{nan, 0, 0}, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(c.v.isZero(), c.zero) << c.v.dx << "," << c.v.dy << "," << c.v.dz;
}

TEST(TemplateVector, ArithmeticWithPoints) {
  Point const p(1, 2, 3);
  // These components are exact in binary, so the sums and differences below carry no rounding.
  Vector const v(0.5f, -1, 2);

  Point const moved = p + v;
  EXPECT_EQ(moved.x, 1.5f);
  EXPECT_EQ(moved.y, 1);
  EXPECT_EQ(moved.z, 5);

  Point const back = p - v;
  EXPECT_EQ(back.x, 0.5f);
  EXPECT_EQ(back.y, 3);
  EXPECT_EQ(back.z, 1);

  Vector const between = moved - p;  // from p to moved
  EXPECT_EQ(between.dx, 0.5f);
  EXPECT_EQ(between.dy, -1);
  EXPECT_EQ(between.dz, 2);

  Vector const sum = v + Vector(1, 1, 1);
  EXPECT_EQ(sum.dx, 1.5f);
  EXPECT_EQ(sum.dy, 0);
  EXPECT_EQ(sum.dz, 3);

  // Covers the scalar on either side and as int, double and float; each form must give (1, -2, 4).
  for (Vector const scaled : {2 * v, v * 2, 2.0 * v, v * 2.0f}) {
    EXPECT_EQ(scaled.dx, 1);
    EXPECT_EQ(scaled.dy, -2);
    EXPECT_EQ(scaled.dz, 4);
  }

  Vector const negated = -Vector(0, 1, -2);
  // Negative zero equals zero, so only the sign bit tells them apart: negation gives -0, whereas 0
  // - dx would give +0.
  EXPECT_TRUE(std::signbit(negated.dx));
  EXPECT_EQ(negated.dy, -1);
  EXPECT_EQ(negated.dz, 2);
}

TEST(TemplateVector, IntegerPoints) {
  Cell const c(1, 2, 3);
  TemplateVector<int> const step(1, 0, -1);
  Cell const next = c + step;
  EXPECT_EQ(next.x, 2);
  EXPECT_EQ(next.z, 2);
  TemplateVector<int> const difference = next - c;
  EXPECT_EQ(difference.dz, -1);
}

TEST(Parallelepiped, DefaultIsTheOrigin) { expectCorners(Parallelepiped(), 0, 0, 0, 0, 0, 0); }

TEST(Parallelepiped, ConstructorNormalisesEachAxis) {
  // y is passed as 5 and then 2, so the constructor must swap that pair alone: y1 becomes 2, y2
  // becomes 5 and the extent is 3 rather than -3.
  Parallelepiped const box(1, 5, 0, 3, 2, 4);
  expectCorners(box, 1, 2, 0, 3, 5, 4);
  EXPECT_EQ(box.getDx(), 2);
  EXPECT_EQ(box.getDy(), 3);
  EXPECT_EQ(box.getDz(), 4);
  expectCorners(Parallelepiped(3, 2, 1, -3, -2, -1), -3, -2, -1, 3, 2, 1);
}

TEST(Parallelepiped, SettersNormaliseTheirAxis) {
  // The member pointers let a row name its setter and the two getters of the same axis. Moving one
  // bound past the other swaps their roles: on an axis from 0 to 2, setting the lower bound to 5
  // gives 2 to 5, so the old upper bound becomes the lower one.
  struct Case {
    char const* name;
    void (Parallelepiped::*set)(float);
    float value;
    float low, high;
    float (Parallelepiped::*getLow)() const;
    float (Parallelepiped::*getHigh)() const;
  } const cases[] = {
      {"x2 below x1", &Parallelepiped::setX2, -1, -1, 0, &Parallelepiped::getX1, &Parallelepiped::getX2},
      {"x1 above x2", &Parallelepiped::setX1, 5, 2, 5, &Parallelepiped::getX1, &Parallelepiped::getX2},
      {"x1 inside", &Parallelepiped::setX1, 1, 1, 2, &Parallelepiped::getX1, &Parallelepiped::getX2},
      {"y1 above y2", &Parallelepiped::setY1, 3, 2, 3, &Parallelepiped::getY1, &Parallelepiped::getY2},
      {"y2 below y1", &Parallelepiped::setY2, -4, -4, 0, &Parallelepiped::getY1, &Parallelepiped::getY2},
      {"z1 above z2", &Parallelepiped::setZ1, 7, 2, 7, &Parallelepiped::getZ1, &Parallelepiped::getZ2},
      {"z2 below z1", &Parallelepiped::setZ2, -0.5f, -0.5f, 0, &Parallelepiped::getZ1, &Parallelepiped::getZ2},
  };
  for (auto const& c : cases) {
    // A new box for each row, since a setter may change both bounds of its axis.
    Parallelepiped box(0, 0, 0, 2, 2, 2);
    (box.*c.set)(c.value);
    EXPECT_EQ((box.*c.getLow)(), c.low) << c.name;
    EXPECT_EQ((box.*c.getHigh)(), c.high) << c.name;
  }
  Parallelepiped box(0, 0, 0, 2, 2, 2);
  box.setX2(-1);
  // Only x was reordered; the other axes keep 0 to 2.
  expectCorners(box, -1, 0, 0, 0, 2, 2);
}

TEST(Parallelepiped, Equality) {
  float const nan = std::numeric_limits<float>::quiet_NaN();
  Parallelepiped const box(0, 0, 0, 1, 2, 3);
  // The opposite corners in reverse order normalise to the same box.
  EXPECT_TRUE(box == Parallelepiped(1, 2, 3, 0, 0, 0));
  EXPECT_FALSE(box == Parallelepiped(0, 0, 0, 1, 2, 4));
  Parallelepiped const withNan(0, 0, 0, 1, 2, nan);
  // NaN differs from itself, so equality has to compare the values and may not take a shortcut for
  // the same object.
  EXPECT_FALSE(withNan == withNan);
  Parallelepiped copy;
  copy = box;
  EXPECT_TRUE(copy == box);
}

TEST(Parallelepiped, Translation) {
  Parallelepiped const box(0.1f, -2, 3, 1.3f, 4, 5.7f);
  Vector const v(1, 1, 1);
  expectCorners(box + v, 1.1f, -1, 4, 2.3f, 5, 6.7f);
  EXPECT_TRUE(v + box == box + v);
  // The expected values are written as float subtractions because 0.1f - 1 need not round to the
  // same float as the literal -0.9f.
  expectCorners(box - v, 0.1f - 1, -3, 2, 1.3f - 1, 3, 5.7f - 1);

  Parallelepiped const back = (box + v) - v;
  // Moving there and back does not restore the box exactly: adding 1 to 0.1f drops low bits that
  // subtracting 1 cannot bring back. Small whole coordinates, as in the last check, do return
  // exactly.
  expectCorners(back, (0.1f + 1) - 1, -2, 3, (1.3f + 1) - 1, 4, (5.7f + 1) - 1);
  EXPECT_TRUE(Parallelepiped(0, 0, 0, 1, 2, 3) + v - v == Parallelepiped(0, 0, 0, 1, 2, 3));
}

TEST(Parallelepiped, ContainsIncludesTheBounds) {
  Parallelepiped const box(0, 0, 0, 1, 2, 3);
  // Two opposite corners count as inside, so the bounds are closed. Three of the outside points
  // fail on a single axis, x, y or z, which shows that each axis is tested.
  struct Case {
    Point p;
    bool inside;
  } const cases[] = {
      {{0.5f, 1, 1.5f}, true},  {{0, 1, 1}, true},         {{1, 2, 3}, true},
      {{0, 0, 0}, true},        {{1.01f, 1, 1}, false},    {{0.5f, -0.01f, 1}, false},
      {{0.5f, 1, 3.01f}, false}, {{-1, -1, -1}, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(box.contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST(Parallelepiped, IntersectionIsSymmetricOverlap) {
  // Touching counts as intersecting, even along an edge, and a box without thickness can still
  // intersect. In the plus sign neither box holds a corner of the other, so testing corners would
  // miss it. A gap on one axis is enough to keep boxes apart.
  struct Case {
    char const* name;
    Parallelepiped a, b;
    bool intersect;
  } const cases[] = {
      {"same box", {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, true},
      {"touching faces", {0, 0, 0, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, true},
      {"small inside large", {0, 0, 0, 1, 1, 1}, {-1, -1, -1, 2, 2, 2}, true},
      {"plus sign", {-2, -0.5f, 0, 2, 0.5f, 1}, {-0.5f, -2, 0, 0.5f, 2, 1}, true},
      {"partial overlap", {0, 0, 0, 2, 2, 2}, {1, 1, 1, 3, 3, 3}, true},
      {"flat box inside", {0, 0, 0, 4, 4, 4}, {1, 1, 2, 3, 3, 2}, true},
      {"apart on x", {0, 0, 0, 1, 1, 1}, {1.5f, 0, 0, 2, 1, 1}, false},
      {"apart on y", {0, 0, 0, 1, 1, 1}, {0, -3, 0, 1, -1.5f, 1}, false},
      {"apart on z only", {0, 0, 0, 1, 1, 1}, {-5, -5, 1.01f, 5, 5, 2}, false},
      {"edge contact", {0, 0, 0, 1, 1, 1}, {1, 1, -1, 2, 2, 2}, true},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.a.intersectsWith(c.b), c.intersect) << c.name;
    // The reversed call turns the contained box into the containing one, so a test that looked
    // from one side only would fail.
    EXPECT_EQ(c.b.intersectsWith(c.a), c.intersect) << c.name << ", reversed";
  }
}

}  // namespace
