// Clean-up work that runs when its owning process ends through exit() or by
// returning from main, and in no other process. Processes forked from the
// owner never run it, even when they call exit().
#pragma once

#include <functional>

// Registers `work` for the calling process; works run in reverse order.
void registerExitCleanUp(std::function<void()> work);
