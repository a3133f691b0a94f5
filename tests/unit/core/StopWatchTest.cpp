/*
 * Checks the subtraction of time values and a watch that measures from its start or last reset and
 * can wait for a point on its own scale. Lower limits are tight, while upper limits leave room for
 * a busy machine.
 */
#include "StopWatch.h"

#include <gtest/gtest.h>

namespace {

timeval at(long seconds, long microseconds) {
  timeval t;
  t.tv_sec = seconds;
  t.tv_usec = microseconds;
  return t;
}

TEST(TimevalDifference, SecondsAndMicrosecondsCombine) {
  struct Case {
    timeval a, b;
    double seconds;
  } const cases[] = {
      {at(5, 200000), at(3, 700000), 1.5},
      {at(3, 700000), at(5, 200000), -1.5},
      {at(10, 0), at(10, 0), 0.0},
      {at(0, 999999), at(0, 0), 0.999999},
      {at(1700000000, 250000), at(1699999999, 750000), 0.5},
  };
  for (auto const& c : cases)
    EXPECT_DOUBLE_EQ(c.a - c.b, c.seconds) << c.a.tv_sec << "." << c.a.tv_usec;
}

TEST(StopWatch, ElapsedSecondsStartsNearZeroAfterReset) {
  StopWatch watch;
  watch.activelyWaitUntil(0.05);
  EXPECT_GT(watch.elapsedSeconds(), 0.05);
  watch.reset();
  double const elapsed = watch.elapsedSeconds();
  // The watch had passed 0.05 before the reset, so a smaller reading proves that it restarted.
  EXPECT_GE(elapsed, 0.0);
  EXPECT_LT(elapsed, 0.05);
}

TEST(StopWatch, CopyMeasuresFromTheSameMoment) {
  StopWatch original;
  original.activelyWaitUntil(0.02);
  StopWatch const copy = original;
  double const before = copy.elapsedSeconds();
  double const middle = original.elapsedSeconds();
  double const after = copy.elapsedSeconds();
  EXPECT_LE(before, middle);
  EXPECT_LE(middle, after);
  EXPECT_GT(before, 0.02);
}

TEST(StopWatch, PassiveWaitForAPassedPointReturnsAtOnce) {
  StopWatch watch;
  // A second watch times the call itself.
  StopWatch measure;
  watch.passivelyWaitUntil(-5.0);
  EXPECT_LT(measure.elapsedSeconds(), 1.0);
}

TEST(StopWatch, PassiveWaitSleepsUntilThePoint) {
  // One point lies below a second and one above, so both whole seconds and fractions are waited
  // for.
  for (double const point : {0.25, 1.25}) {
    StopWatch watch;
    watch.passivelyWaitUntil(point);
    double const elapsed = watch.elapsedSeconds();
    EXPECT_GE(elapsed, point - 0.001) << point;
    EXPECT_LT(elapsed, point + 0.75) << point;
  }
}

TEST(StopWatch, ActiveWaitReturnsOnceThePointIsExceeded) {
  StopWatch watch;
  watch.activelyWaitUntil(0.03);
  EXPECT_GT(watch.elapsedSeconds(), 0.03);
}

}  // namespace
