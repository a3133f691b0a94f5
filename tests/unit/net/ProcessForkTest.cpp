// Forking a process that runs Guile, and the exit-time clean-up that only
// its owner runs.
#include "ExitCleanUp.h"
#include "ProcessFork.h"
#include "Scheme.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The child's status, or -1 if it has not ended within `seconds`.
int statusWithin(pid_t child, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

TEST(ProcessFork, ChildrenOfAGuileProcessRunSchemeAndEnd) {
  // Garbage made before each fork keeps the collector busy around it.
  for (int round = 0; round < 150; ++round) {
    scheme::eval(scheme::SExpression("(length (map (lambda (i) (make-string 100 #\\x)) (iota 2000)))"));
    pid_t child = forkProcess();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int length = scheme::eval(scheme::SExpression("(begin (gc) (string-length (object->string (iota 500))))")).toInt();
      endWithoutCleanUp(length > 0 ? 0 : 3);
    }
    ASSERT_EQ(statusWithin(child, 20), 0) << "round " << round;
  }
}

TEST(ProcessFork, NoForkWhileAnotherThreadRuns) {
  // A lock held by the other thread would stay locked in the child.
  int blocker[2];
  ASSERT_EQ(pipe(blocker), 0);
  std::thread waiting([&] {
    char byte;
    if (read(blocker[0], &byte, 1) < 0) {
    }
  });
  errno = 0;
  pid_t refused = forkProcess();
  int const error = errno;
  if (refused == 0) endWithoutCleanUp(0);
  close(blocker[1]);
  waiting.join();
  close(blocker[0]);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(error, EDEADLK);
  // Alone again, the process forks.
  pid_t child = forkProcess();
  ASSERT_GE(child, 0);
  if (child == 0) endWithoutCleanUp(0);
  EXPECT_EQ(statusWithin(child, 20), 0);
}

TEST(ProcessFork, OutputBufferedBeforeTheForkIsWrittenOnce) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  pid_t writer = fork();
  if (writer == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    printf("before the fork\n");  // buffered: standard output is a pipe
    pid_t child = forkProcess();
    if (child == 0) exit(0);  // a plain exit flushes what the child holds
    waitpid(child, nullptr, 0);
    exit(0);
  }
  close(output[1]);
  std::string written;
  char piece[256];
  ssize_t got;
  while ((got = read(output[0], piece, sizeof piece)) > 0) written.append(piece, std::size_t(got));
  close(output[0]);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(written, "before the fork\n");
}

struct CleanUpRuns {
  pid_t owner;
  std::vector<pid_t> ranBy;
};

// Runs `body` in a child whose exit-time clean-up writes its pid into a
// pipe, and tells who registered it and who ran it.
CleanUpRuns cleanUpsRunBy(void (*body)()) {
  int report[2];
  if (pipe(report) != 0) return {};
  pid_t owner = fork();
  if (owner == 0) {
    close(report[0]);
    int descriptor = report[1];
    registerExitCleanUp([descriptor] {
      pid_t self = getpid();
      if (write(descriptor, &self, sizeof self) != sizeof self) _exit(5);
    });
    body();
    exit(0);
  }
  close(report[1]);
  std::vector<pid_t> pids;
  pid_t pid;
  while (read(report[0], &pid, sizeof pid) == ssize_t(sizeof pid)) pids.push_back(pid);
  close(report[0]);
  waitpid(owner, nullptr, 0);
  return {owner, pids};
}

TEST(ExitCleanUp, RunsOnlyInTheProcessThatOwnsIt) {
  // A forked process that ends with exit() runs nothing; its owner does.
  CleanUpRuns runs = cleanUpsRunBy([] {
    pid_t child = forkProcess();
    if (child == 0) exit(0);
    waitpid(child, nullptr, 0);
  });
  EXPECT_EQ(runs.ranBy, std::vector<pid_t>{runs.owner});
}

// True once every process holding the pipe's write end has ended.
bool endedWithin(int readEnd, int seconds) {
  pollfd watched{readEnd, POLLIN, 0};
  char byte;
  return poll(&watched, 1, seconds * 1000) == 1 && read(readEnd, &byte, 1) == 0;
}

TEST(ProcessFork, AChildEndsWithItsParent) {
  // Each child holds the write end of `alive`; its end closes it.
  for (int killed : {SIGKILL, SIGTERM}) {
    int alive[2];
    ASSERT_EQ(pipe(alive), 0);
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      setpgid(0, 0);  // so that a child left behind can be ended below
      pid_t child = forkProcessEndingWithParent();
      if (child == 0) {
        if (write(alive[1], "c", 1) != 1) _exit(2);
        pause();
      }
      close(alive[1]);
      pause();
    }
    close(alive[1]);
    char running;
    ASSERT_EQ(read(alive[0], &running, 1), 1);
    kill(parent, killed);
    waitpid(parent, nullptr, 0);
    EXPECT_TRUE(endedWithin(alive[0], 10)) << strsignal(killed);
    kill(-parent, SIGKILL);
    close(alive[0]);
  }
}

}  // namespace
