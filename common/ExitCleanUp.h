// Clean-up work that runs when its owning process ends through exit() or by
// returning from main, and in no other process. Processes forked from the
// owner never run it, even when they call exit(); a forked child that
// continues the owner's life can be given it.
#pragma once

#include <sys/types.h>

#include <functional>

// Registers `work` for the calling process; works run in reverse order.
void registerExitCleanUp(std::function<void()> work);

// Hands the registered work to the child of a fork: call it in both
// processes right after the fork, with fork's result.
void passExitCleanUpToChild(pid_t forkResult);
