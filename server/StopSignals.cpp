#include "StopSignals.h"

#include "TemporaryDirectoryRecord.h"

#include <unistd.h>

#include <csignal>

namespace {

enum Phase { opening, loading, running };

volatile std::sig_atomic_t phase = opening;
volatile std::sig_atomic_t stopRequested = 0;

// Async-signal-safe: it may run in the handler, in the middle of anything.
[[noreturn]] void endTheLoad() {
  static char const line[] = "The world host ends on a stop signal: the load of the world was stopped, "
                             "nothing is written back\n";
  if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
    // Nothing more to tell.
  }
  removeRecordedTemporaryDirectoriesNow();
  _exit(1);
}

void onStopSignal(int) {
  if (phase == loading) endTheLoad();
  stopRequested = 1;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  // One stop at a time: a second one waits for the first handler.
  sigemptyset(&action.sa_mask);
  for (int stopSignal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, stopSignal);
  action.sa_flags = SA_RESTART;
  for (int stopSignal : {SIGINT, SIGTERM, SIGHUP}) sigaction(stopSignal, &action, nullptr);
}

void cutTheLoadShortOnStopSignals() {
  phase = loading;
  if (stopRequested) endTheLoad();
}

void leaveStopSignalsToTheCycle() { phase = running; }

bool stopWasRequested() { return stopRequested != 0; }
