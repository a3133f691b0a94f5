/*
 * Checks a value that slides up or down with time, driving it with real sleeps and comparing its
 * readings with the formula of uniformly accelerated motion. Since exact times cannot be known,
 * one watch is started before each change of motion and one after it, and the reading must fall
 * between the formula's results for the two. Bounds clamp what is read, while the motion
 * underneath goes on. Sleeps may last longer than asked without breaking these checks, because the
 * watches measure the real time.
 */
#include "SlidingFloat.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

float const infinity = std::numeric_limits<float>::infinity();
float const tolerance = 1e-3f;

// The temporary watch starts at this moment, so waiting until its point `seconds` amounts to
// sleeping for that long.
void sleepFor(double seconds) { StopWatch().passivelyWaitUntil(seconds); }

// The reading of a segment of motion lies between the formula at the times
// measured by a watch started just after the segment began (`latest`) and
// one started just before it (`earliest`).
struct Segment {
  double velocity;
  double acceleration;
  double direction;
  double start;

  // Direction is 1 or -1 and turns both terms. With velocity 0, acceleration 4, direction -1 and
  // start 10, the value at 0.25 is 10 - 4 * 0.0625 / 2 = 9.875.
  double at(double t) const {
    return start + direction * (velocity * t + acceleration * t * t / 2);
  }
};

void expectReadingWithin(SlidingFloat const& value, Segment const& segment,
                         StopWatch const& earliest, StopWatch const& latest) {
  // The order of these three lines matters: the later watch is read before the value and the
  // earlier one after it, so the true time of the reading lies between low and high.
  double const low = latest.elapsedSeconds();
  float const reading = value.getValue();
  double const high = earliest.elapsedSeconds();
  double const a = segment.at(low), b = segment.at(high);
  // Going down, the later time gives the smaller value, hence min and max instead of a fixed
  // order.
  EXPECT_GE(reading, std::min(a, b) - tolerance);
  EXPECT_LE(reading, std::max(a, b) + tolerance);
}

// A velocity and an acceleration are set, but without up() or down() they have no effect, so the
// reading can be compared exactly.
TEST(SlidingFloat, StillValueNeverMoves) {
  SlidingFloat value(7.5f, 3, 2);
  sleepFor(0.05);
  EXPECT_EQ(value.getValue(), 7.5f);
  EXPECT_EQ(static_cast<float>(value), 7.5f);
  EXPECT_EQ(value.getMinimum(), -infinity);
  EXPECT_EQ(value.getMaximum(), infinity);
}

TEST(SlidingFloat, SlidesUpThenDownFromTheCurrentValue) {
  SlidingFloat value(1, 2, 0);
  StopWatch earliest;
  value.up();
  StopWatch latest;
  sleepFor(0.3);
  expectReadingWithin(value, {2, 0, 1, 1}, earliest, latest);

  // The turn starts from the reading at that moment, known to lie between
  // the up formula at the two bracketing times.
  double const turnLow = 1 + 2 * latest.elapsedSeconds();
  StopWatch earliestDown;
  value.down();
  StopWatch latestDown;
  // The lower estimate was taken before down() and this one after it, so the true turning value
  // lies between them.
  double const turnHigh = 1 + 2 * earliest.elapsedSeconds();
  sleepFor(0.2);
  double const low = latestDown.elapsedSeconds();
  float const reading = value.getValue();
  double const high = earliestDown.elapsedSeconds();
  // The lowest possible reading combines the lowest turning value with the longest time going
  // down; the next line combines the opposite extremes.
  EXPECT_GE(reading, turnLow - 2 * high - tolerance);
  EXPECT_LE(reading, turnHigh - 2 * low + tolerance);
}

TEST(SlidingFloat, AccelerationActsInTheDirectionOfTravel) {
  for (auto const direction : {1, -1}) {
    SlidingFloat value(10, 0, 4);
    StopWatch earliest;
    direction > 0 ? value.up() : value.down();
    StopWatch latest;
    sleepFor(0.25);
    expectReadingWithin(value, {0, 4, double(direction), 10}, earliest, latest);
  }
}

TEST(SlidingFloat, RepeatingTheCurrentDirectionKeepsTheSegment) {
  SlidingFloat value(0, 0, 4);
  StopWatch earliest;
  value.up();
  StopWatch latest;
  sleepFor(0.15);
  value.up();
  sleepFor(0.15);
  // The acceleration makes a restart visible. One segment of 0.3 s gives 2 * 0.09 = 0.18, whereas
  // two fresh ones of 0.15 s would give 0.045 each, or 0.09.
  expectReadingWithin(value, {0, 4, 1, 0}, earliest, latest);
}

TEST(SlidingFloat, StopHoldsTheValue) {
  SlidingFloat value(0, 5, 0);
  value.up();
  sleepFor(0.05);
  value.stop();
  float const held = value.getValue();
  EXPECT_GT(held, 0);
  sleepFor(0.05);
  EXPECT_EQ(value.getValue(), held);
}

TEST(SlidingFloat, ReadingStaysAtTheBoundAndTurnsFromIt) {
  SlidingFloat value(9.9f, 10, 0);
  value.setMaximum(10);
  value.up();
  sleepFor(0.1);
  EXPECT_EQ(value.getValue(), 10.0f);
  StopWatch earliest;
  value.down();
  StopWatch latest;
  EXPECT_LE(value.getValue(), 10.0f);
  sleepFor(0.05);
  // Without the bound the value would have reached about 10.9. The way down starts from 10, the
  // value that could be read, and not from there.
  expectReadingWithin(value, {10, 0, -1, 10}, earliest, latest);
}

TEST(SlidingFloat, ChangingABoundClampsTheUnchangedFormula) {
  SlidingFloat value(0, 10, 0);
  StopWatch earliest;
  value.up();
  StopWatch latest;
  sleepFor(0.05);
  value.setMaximum(0.2f);
  sleepFor(0.1);
  // The formula has passed 0.2 by now, and the reading is held there. Lifting the bound below
  // shows that the motion ran on from its first start.
  EXPECT_EQ(value.getValue(), 0.2f);
  value.setMaximum(infinity);
  expectReadingWithin(value, {10, 0, 1, 0}, earliest, latest);
}

TEST(SlidingFloat, AssignedValueIsStoredUnclampedAndReadClamped) {
  SlidingFloat value(0, 1, 0);
  value.setMaximum(10);
  SlidingFloat& result = (value = 100);
  EXPECT_EQ(&result, &value);
  EXPECT_EQ(value.getValue(), 10.0f);
  value.setMaximum(infinity);
  EXPECT_EQ(value.getValue(), 100.0f);
}

TEST(SlidingFloat, AssignmentKeepsTheDirection) {
  SlidingFloat value(0, 2, 0);
  value.up();
  sleepFor(0.05);
  StopWatch earliest;
  // The assignment begins a new segment at 50, but the value is still going up, so no second up()
  // is needed.
  value = 50;
  StopWatch latest;
  sleepFor(0.1);
  expectReadingWithin(value, {2, 0, 1, 50}, earliest, latest);
}

TEST(SlidingFloat, CopyFollowsTheSameMotion) {
  SlidingFloat original(0, 3, 0);
  original.up();
  sleepFor(0.05);
  SlidingFloat copy(original);
  SlidingFloat assigned(5, 0, 0);
  assigned = original;
  // All three follow one rising motion, so reading them one after another must give values that do
  // not fall. A copy with a restarted clock would break that order.
  float const first = copy.getValue();
  float const middle = original.getValue();
  float const last = assigned.getValue();
  EXPECT_LE(first, middle);
  EXPECT_LE(middle, last);
  EXPECT_GT(first, 0);
}

TEST(SlidingFloat, RefusedBoundLeavesBoundsAndReadingUnchanged) {
  struct Case {
    char const* name;
    void (SlidingFloat::*set)(float);
    float value;
  } const cases[] = {
      {"minimum above the maximum", &SlidingFloat::setMinimum, 6},
      {"maximum below the minimum", &SlidingFloat::setMaximum, 1},
  };
  for (auto const& c : cases) {
    SlidingFloat value(3, 0, 0);
    value.setMinimum(2);
    value.setMaximum(5);
    // The bounds are 2 and 5, so a minimum of 6 or a maximum of 1 would cross them. The refusal
    // must come before anything is stored.
    EXPECT_THROW((value.*c.set)(c.value), InvalidBoundsException) << c.name;
    EXPECT_EQ(value.getMinimum(), 2.0f) << c.name;
    EXPECT_EQ(value.getMaximum(), 5.0f) << c.name;
    EXPECT_EQ(value.getValue(), 3.0f) << c.name;
  }
}

TEST(SlidingFloat, EqualBoundsAreAllowed) {
  SlidingFloat value(3, 0, 0);
  value.setMinimum(4);
  EXPECT_NO_THROW(value.setMaximum(4));
  // With both bounds at 4 a single reading is possible, although 3 is what was stored.
  EXPECT_EQ(value.getValue(), 4.0f);
}

TEST(SlidingFloat, NegativeMagnitudesAreRefused) {
  EXPECT_THROW(SlidingFloat(0, -1, 0), InvalidVelocityException);
  EXPECT_THROW(SlidingFloat(0, 0, -1), InvalidAccelerationException);
}

// With an acceleration the motion shows whether the watch restarted: a
// refused change must not fold the current value in.
TEST(SlidingFloat, RefusedMagnitudeLeavesTheMotionUnchanged) {
  struct Case {
    char const* name;
    void (SlidingFloat::*set)(float);
  } const cases[] = {
      {"velocity", &SlidingFloat::setInitialVelocity},
      {"acceleration", &SlidingFloat::setAcceleration},
  };
  for (auto const& c : cases) {
    SlidingFloat value(0, 1, 4);
    StopWatch earliest;
    value.up();
    StopWatch latest;
    sleepFor(0.15);
    // One check serves both setters, so any exception type is accepted. Folding in the value at
    // 0.15 s would give about 0.39 after 0.3 s instead of 0.48.
    EXPECT_ANY_THROW((value.*c.set)(-1)) << c.name;
    sleepFor(0.15);
    expectReadingWithin(value, {1, 4, 1, 0}, earliest, latest);
  }
}

}  // namespace
