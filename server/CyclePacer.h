// Paces the world host's cycles on a steady clock. A cycle that ends early
// sleeps until its deadline, and the next deadline follows one period later,
// so the time the sleep overshoots is not added to every cycle. A cycle that
// ends late is not made up for: the next one is measured from its end.
#pragma once

#include <time.h>

class CyclePacer {
public:
  explicit CyclePacer(double period_);

  // Ends the current cycle: true when it ended early and was waited out.
  bool endCycle();
  // The next cycle starts now and lasts one period.
  void restart();

private:
  double period;
  timespec deadline;
};
