/*
 * Turns three termination signals into one flag that the cycle loop polls, since little else may
 * be done inside a signal handler.
 */
#include "StopSignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  // Restartable system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool stopWasRequested() { return stopRequested != 0; }
