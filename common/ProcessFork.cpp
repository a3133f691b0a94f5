#include "ProcessFork.h"

#include <libguile.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <iostream>

namespace {

SCM forkInScheme(void*) { return scm_fork(); }

SCM failedFork(void*, SCM, SCM) { return scm_from_int(-1); }

}  // namespace

pid_t forkProcess() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (!scm_initialized_p) return fork();
  // Guile's own fork stops its finalizer thread around the fork.
  SCM result = scm_internal_catch(SCM_BOOL_T, forkInScheme, nullptr, failedFork, nullptr);
  return static_cast<pid_t>(scm_to_int(result));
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
