#include "ViewerProcess.h"

#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Status of a child whose program could not be started.
constexpr int cannotStartStatus = 127;

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void becomeViewer(char const* program, char const* directory, char const* argument) {
  // A directory that cannot be entered leaves the viewer where the launcher is.
  static_cast<void>(chdir(directory));
  char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  execv(program, arguments);
  _exit(cannotStartStatus);
}

bool waitForSuccess(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) == -1)
    if (errno != EINTR)
      return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool runViewer(std::string const& program, std::string const& directory,
               std::string const& argument) {
  pid_t const child = fork();
  if (child == -1)
    return false;
  if (child == 0)
    becomeViewer(program.c_str(), directory.c_str(), argument.c_str());
  return waitForSuccess(child);
}
