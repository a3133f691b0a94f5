#include "ProcessFork.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The threads of this process as the kernel counts them; 0 when it cannot
// be told.
int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field != "Threads:") continue;
    int threads = 0;
    status >> threads;
    return threads;
  }
  return 0;
}

}  // namespace

pid_t forkProcess() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (threadsOfThisProcess() != 1) {
    errno = EDEADLK;
    return -1;
  }
  return fork();
}

pid_t forkProcessEndingWithParent() {
  pid_t const parent = getpid();
  pid_t child = forkProcess();
  if (child != 0) return child;
  // A parent that ended before the request leaves the child with another
  // parent: it ends at once, as it would have.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) endWithoutCleanUp(1);
  return 0;
}

void endWithoutCleanUp(int status) {
  std::fflush(stderr);
  _exit(status);
}
