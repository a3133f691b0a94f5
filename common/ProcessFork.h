// Forking a process that runs the Scheme interpreter.
#pragma once

#include <sys/types.h>

// fork() for a process in which Guile runs. The child keeps only the
// calling thread, so a lock that another thread held at the fork would stay
// locked in the child for good: this forks only a process that it knows to
// run no other thread, and otherwise fails with EDEADLK. The programs start
// Guile without helper threads (no finalizer thread, marking on the calling
// thread), so they fork freely until something starts one; the one to
// expect is Guile's signal-delivery thread, which the first Scheme
// `sigaction` starts (the time limits of (ice-9 sandbox) use one) and which
// runs from then on to the end of the process. Every output stream is
// flushed first, so that no buffered line is written twice. Returns what
// fork returns: the child's pid, 0 in the child, -1 on failure.
pid_t forkProcess();

// forkProcess() for a child that must not outlive this process: the kernel
// kills the child when its parent ends, however it ends. The signal follows
// the thread that forked, not the process: a child forked by a thread that
// ends before the process is killed then. The programs fork from their main
// thread only.
pid_t forkProcessEndingWithParent();

// Ends the process at once: no exit-time clean-up, no static destructors,
// no output that a forked process shares with its parent written twice.
[[noreturn]] void endWithoutCleanUp(int status);
