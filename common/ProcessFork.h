// Forking a process that runs the Scheme interpreter.
#pragma once

#include <sys/types.h>

// fork() made safe for a process in which Guile runs: the interpreter's
// helper threads are stopped first (a thread that held a lock at the fork
// would leave the child waiting on it for ever) and every output stream is
// flushed, so that no buffered line is written twice. Returns what fork
// returns: the child's pid, 0 in the child, -1 on failure.
pid_t forkProcess();

// forkProcess() for a child that must not outlive this process: the kernel
// kills the child when its parent ends, however the parent ends.
pid_t forkProcessEndingWithParent();

// Ends the process at once: no exit-time clean-up, no static destructors,
// no output that a forked process shares with its parent written twice.
[[noreturn]] void endWithoutCleanUp(int status);
