// The scripts of tests/fixtures, run with python3 as the tests' file makers.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fixtures {

// Runs the program with these arguments, without a shell; the exit status,
// or -1 when it could not run.
inline int run(std::vector<std::string> arguments, bool quiet = true) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t child;
  int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string script(const std::string& name) {
  return std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// A width x height PNG of one RGBA colour, by png.py.
inline void writeSolidPNG(std::string const& output, int width, int height, int r, int g, int b, int a = 255) {
  if (run({"python3", script("png.py"), output, std::to_string(width), std::to_string(height), std::to_string(r),
           std::to_string(g), std::to_string(b), std::to_string(a)}) != 0)
    throw std::runtime_error("png.py failed");
}

}  // namespace fixtures
