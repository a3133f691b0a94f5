// The bounds the system puts on a process that runs untrusted code (the
// model runner): limits on its resources, files it may only read (and
// remove) beneath a few directories, and no way to start programs or
// processes, open a socket or signal another process. Each step holds for
// the rest of the process's life and for nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Address space, CPU time (SIGKILL at `cpuSeconds`), no core files, files written at most `largestFile` bytes, few
// descriptors; and the process is killed when its parent ends. False when
// the parent has already gone.
bool limitProcessResources(std::int64_t addressSpaceBytes, int cpuSeconds, std::int64_t largestFile);

struct FileConfinement {
  // Read, and remove, beneath these.
  std::vector<std::string> workDirectories;
  // Only read beneath these.
  std::vector<std::string> readableDirectories;
};

// With the kernel's Landlock: no file outside these directories can be
// opened, none written anywhere, no TCP port reached and, where the kernel
// offers it, no signal sent outside the process. False, with what the
// kernel said, when it offers no Landlock.
bool confineFiles(FileConfinement const& confinement, std::string& problem);

// With a seccomp filter: no program started, no process made (threads
// are), no socket opened, no other process signalled or traced, no file
// opened for writing. False, with the reason, when the filter could not be
// installed.
bool forbidProcessesAndNetwork(std::string& problem);
