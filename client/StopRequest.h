// A stop asked for while the viewer is busy outside its cycle (downloading
// a batch of files): a stop signal, which SDL turns into its quit event, or
// the window closed.
#pragma once

#include <exception>

class StopRequestedException : public std::exception {
public:
  char const* what() const noexcept override { return "the user asked the viewer to stop"; }
};

// Raises StopRequestedException once SDL's queue holds a quit event. Reads
// the window's pending events into that queue; mouse motions are folded into
// the last one, so that a moving mouse cannot fill the queue and crowd the
// quit event out. Needs SDL's video to be initialised.
void stopIfAsked();
