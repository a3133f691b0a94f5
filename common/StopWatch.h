// Wall-clock stop watch: the main loops pace their cycles with it and the
// consoles, dialogs and agenda time their events with it.
#pragma once

#include <sys/time.h>

// The current wall-clock time.
timeval getTime();

// a - b in seconds.
double operator-(timeval const& a, timeval const& b);

class StopWatch {
public:
  StopWatch();

  void reset();
  double elapsedSeconds() const;

  // Gives the processor up until the watch reads `t` (one wait; an
  // interrupted wait is not resumed).
  void passivelyWaitUntil(double t) const;
  // Spins until the watch reads more than `t`.
  void activelyWaitUntil(double t) const;

private:
  timeval startingTime;
};
