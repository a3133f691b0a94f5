/*
 * Measures time as the difference between the current wall-clock time and the moment of the last
 * reset. Both waits compare that reading with their target, so setting the system clock meanwhile
 * shifts them as well.
 */
#include "StopWatch.h"

#include <cstdint>
#include <sys/select.h>

timeval getTime() {
  timeval now;
  gettimeofday(&now, nullptr);
  return now;
}

double operator-(timeval const& a, timeval const& b) {
  std::int32_t const seconds = static_cast<std::int32_t>(a.tv_sec) - static_cast<std::int32_t>(b.tv_sec);
  // May be negative and the sum still comes out right: 5.1 s minus 3.9 s gives 2 - 0.8 = 1.2.
  std::int32_t const microseconds =
      static_cast<std::int32_t>(a.tv_usec) - static_cast<std::int32_t>(b.tv_usec);
  return seconds + microseconds / 1000000.0;
}

StopWatch::StopWatch() { reset(); }

void StopWatch::reset() { startingTime = getTime(); }

double StopWatch::elapsedSeconds() const { return getTime() - startingTime; }

void StopWatch::passivelyWaitUntil(double t) const {
  double const remaining = t - elapsedSeconds();
  if (remaining <= 0)
    return;
  timeval timeout;
  timeout.tv_sec = static_cast<time_t>(remaining);
  // Holds the fraction alone: 2.25 s left gives tv_sec 2 and tv_usec 250000.
  timeout.tv_usec = static_cast<suseconds_t>((remaining - timeout.tv_sec) * 1000000);
  select(0, nullptr, nullptr, nullptr, &timeout);
}

void StopWatch::activelyWaitUntil(double t) const {
  while (!(elapsedSeconds() > t)) {
  }
}
