/*
 * Keeps a list of works in one shared object and runs them from a single atexit handler, in the
 * owner process only.
 */
#include "ExitCleanUp.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

struct ExitCleanUp {
  std::vector<std::function<void()>> works;
  pid_t owner = 0;
};

ExitCleanUp& theExitCleanUp() {
  // Never destroyed, so that it is still there when the exit handler runs.
  static ExitCleanUp* cleanUp = new ExitCleanUp;
  return *cleanUp;
}

void runExitCleanUp() {
  ExitCleanUp& cleanUp = theExitCleanUp();
  if (getpid() != cleanUp.owner) return;
  while (!cleanUp.works.empty()) {
    std::function<void()> work = std::move(cleanUp.works.back());
    // Taken off the list before it runs, so a work may register another, which this loop then runs
    // too.
    cleanUp.works.pop_back();
    work();
  }
}

}  // namespace

void registerExitCleanUp(std::function<void()> work) {
  ExitCleanUp& cleanUp = theExitCleanUp();
  if (cleanUp.owner == 0) std::atexit(runExitCleanUp);
  cleanUp.owner = getpid();
  cleanUp.works.push_back(std::move(work));
}
