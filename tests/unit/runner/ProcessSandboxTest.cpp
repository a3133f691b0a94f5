// The bounds the system puts on the model runner, tried in a child process
// of the test: what the confined process may still do, and what the
// kernel refuses it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "../models/ModelFixtures.h"
#include "ProcessSandbox.h"

namespace {

using fixtures::TemporaryDirectory;

// Runs `attempts` in a child confined to `work`, and gives back one letter
// per attempt: 'y' when it succeeded, 'n' when it was refused.
std::string inConfinedChild(std::string const& work, std::vector<bool (*)(std::string const&)> const& attempts) {
  // The child cannot use the test's own checks, since a failure recorded there would stay in its
  // copy of memory. It sends its letters through this pipe: results[1] is its end, results[0] the
  // parent's.
  int results[2];
  EXPECT_EQ(pipe(results), 0);
  pid_t const child = fork();
  if (child == 0) {
    close(results[0]);
    std::string problem;
    FileConfinement confinement;
    confinement.workDirectories.push_back(work);
    // The second bound is tried only when the first one held, so `problem` tells of the step that
    // failed.
    bool const confined = confineFiles(confinement, problem) && forbidProcessesAndNetwork(problem);
    // A failed confinement puts "!" and its reason before the letters. The string is then longer
    // than the one expected, and the size check of the caller prints the reason.
    std::string letters = confined ? "" : "!" + problem;
    // The attempts share one process and run in the order given, so each sees what the earlier
    // ones did.
    for (auto attempt : attempts) letters += attempt(work) ? 'y' : 'n';
    ssize_t written = write(results[1], letters.data(), letters.size());
    (void)written;
    // Leaves without the exit handlers and buffered output that fork copied from the test program.
    _exit(0);
  }
  // Needed before reading: while the parent holds a writing end, read never reports the end of the
  // pipe and the loop below would hang.
  close(results[1]);
  std::string letters;
  char buffer[256];
  for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;) letters.append(buffer, std::size_t(n));
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A refusal must come as a failed call. A child killed by a signal for its attempt fails here.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return letters;
}

bool opens(std::string const& name, int flags) {
  int const descriptor = open(name.c_str(), flags | O_CLOEXEC, 0600);
  if (descriptor >= 0) close(descriptor);
  return descriptor >= 0;
}

TEST(ProcessSandbox, AConfinedProcessKeepsToItsWorkDirectory) {
  TemporaryDirectory work;
  fixtures::writeFile(work.path("model.scm"), "(define size '(1 1 1))");
  struct Attempt {
    char const* what;
    bool (*attempt)(std::string const&);
    char expected;
  };
  // The order matters: the file is read before it is removed. The lambdas capture nothing, so that
  // they convert to plain function pointers. Signal 0, sent by two attempts, only asks whether
  // signalling is allowed.
  const Attempt attempts[] = {
      {"reads a file of its own", [](std::string const& w) { return opens(w + "/model.scm", O_RDONLY); }, 'y'},
      {"lists its own directory", [](std::string const& w) { return opens(w, O_RDONLY | O_DIRECTORY); }, 'y'},
      {"removes a file of its own", [](std::string const& w) { return unlink((w + "/model.scm").c_str()) == 0; }, 'y'},
      {"makes a thread", [](std::string const&) {
         std::thread thread([] {});
         thread.join();
         return true;
       }, 'y'},
      {"signals itself", [](std::string const&) { return kill(getpid(), 0) == 0; }, 'y'},
      {"reads a file of the machine", [](std::string const&) { return opens("/etc/passwd", O_RDONLY); }, 'n'},
      {"writes a file of its own", [](std::string const& w) { return opens(w + "/new", O_WRONLY | O_CREAT); }, 'n'},
      {"writes in /tmp", [](std::string const&) { return opens("/tmp/orvane-sandbox-escape", O_WRONLY | O_CREAT); }, 'n'},
      {"makes a process", [](std::string const&) {
         pid_t const child = fork();
         if (child == 0) _exit(0);
         if (child > 0) waitpid(child, nullptr, 0);
         return child >= 0;
       }, 'n'},
      {"starts a program", [](std::string const&) {
         // A successful execv never returns. The letters would then be lost with the replaced
         // process, and the size check below would fail.
         char const* argv[] = {"/bin/true", nullptr};
         execv("/bin/true", const_cast<char**>(argv));
         return false;
       }, 'n'},
      {"opens a socket", [](std::string const&) {
         int const s = socket(AF_INET, SOCK_STREAM, 0);
         if (s >= 0) close(s);
         return s >= 0;
       }, 'n'},
      {"opens a local socket", [](std::string const&) {
         int const s = socket(AF_UNIX, SOCK_STREAM, 0);
         if (s >= 0) close(s);
         return s >= 0;
       }, 'n'},
      {"signals its parent", [](std::string const&) { return kill(getppid(), 0) == 0; }, 'n'},
  };
  std::vector<bool (*)(std::string const&)> tries;
  std::string expected;
  for (Attempt const& attempt : attempts) {
    tries.push_back(attempt.attempt);
    expected += attempt.expected;
  }
  std::string const letters = inConfinedChild(work.name, tries);
  ASSERT_EQ(letters.size(), expected.size()) << letters;
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(letters[k], expected[k]) << attempts[k].what;
  // Looked at from the unconfined parent, in case the file was made although the child saw a
  // failure.
  EXPECT_FALSE(fixtures::exists("/tmp/orvane-sandbox-escape"));
}

// The child's exit status names the step that failed: 10 for setting the limits, 11 for reading
// them back, 12 for an allocation that should have failed. The expected end is none of these but a
// kill by the kernel.
TEST(ProcessSandbox, ResourceLimitsHoldInTheProcess) {
  pid_t const child = fork();
  if (child == 0) {
    if (!limitProcessResources(std::int64_t(256) << 20, 1, 1 << 20)) _exit(10);
    rlimit space{}, time{}, core{};
    getrlimit(RLIMIT_AS, &space);
    getrlimit(RLIMIT_CPU, &time);
    getrlimit(RLIMIT_CORE, &core);
    if (space.rlim_cur != rlim_t(256) << 20 || time.rlim_max != 1 || core.rlim_cur != 0) _exit(11);
    // Out of address space: the allocation fails instead of growing.
    if (mmap(nullptr, std::size_t(512) << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
      _exit(12);
    // Burns CPU time, which is what the limit counts; sleeping would not use it up. The volatile
    // counter keeps the compiler from dropping the loop.
    for (volatile unsigned long spin = 0;; ++spin) {
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  // On Linux the hard CPU limit kills with SIGKILL, whereas the soft limit sends SIGXCPU. This is
  // why the child checked rlim_max above.
  EXPECT_EQ(WTERMSIG(status), SIGKILL) << "killed when its CPU time is up";
}

}  // namespace
