/*
 * Forks with the output buffers emptied first, through Guile's own fork once the interpreter is
 * running.
 */
#include "ProcessFork.h"

#include <libguile.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

SCM forkInScheme(void*) { return scm_fork(); }

// Turns a Scheme error from scm_fork into fork's own failure value.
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

void endWithoutCleanUp(int status) {
  std::fflush(stderr);
  _exit(status);
}
