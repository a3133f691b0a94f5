/*
 * Waits out the rest of each cycle against an absolute deadline on the monotonic clock, which
 * changes to the wall clock do not shift.
 */
#include "CyclePacer.h"

#include <cerrno>

namespace {

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

timespec plus(timespec t, double seconds) {
  // Whole seconds are carried over: 0.7 s plus 0.5 s is 1200000000 ns, stored as one second and
  // 200000000 ns.
  long long nanoseconds = t.tv_nsec + static_cast<long long>(seconds * 1e9);
  t.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
  t.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
  return t;
}

bool isBefore(timespec a, timespec b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

CyclePacer::CyclePacer(double period_) : period(period_) { restart(); }

void CyclePacer::restart() { deadline = plus(now(), period); }

bool CyclePacer::endCycle() {
  if (!isBefore(now(), deadline)) {
    restart();
    return false;
  }
  // A signal can end the sleep early; as the deadline is absolute, sleeping again does not
  // lengthen the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  deadline = plus(deadline, period);
  return true;
}
