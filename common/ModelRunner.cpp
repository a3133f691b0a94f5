/*
 * Loads a batch of model archives, each distinct one in a child process, and turns the way that
 * process ended and the bytes it wrote into a record or a refusal. The batch starts its first
 * runners when it is made; after that, work goes on only inside result(), which polls, reads the
 * pipes, finishes ended runners and starts waiting ones until the runner asked for has ended. A
 * runner gets its record pipe as descriptor 3 and its output pipe as 4. One deadline, counted from
 * the making of the batch, covers all its runners, those still waiting included.
 */
#include "ModelRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "Filesystem.h"

extern char** environ;

namespace {

// As many at once as the machine has processors, from 2 to 8.
int runnersSideBySide() {
  // Where the count is unknown sysconf gives -1, which the clamp turns into 2.
  long const processors = sysconf(_SC_NPROCESSORS_ONLN);
  return int(std::clamp(processors, 2L, 8L));
}

// The monotonic clock does not jump when the system time is set, so a deadline neither passes
// early nor moves away.
double now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Setting -1 makes a second call harmless and tells readPipes and the poll to leave the descriptor
// out.
void closeIfOpen(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// With %g a whole number loses its decimals, so 10.0 reads "10" in a refusal.
std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string withReason(std::string const& what, int error) { return what + std::strerror(error); }

std::string notWithinTheDeadline(ModelRunnerLimits const& limits) {
  return "its load did not end within " + seconds(limits.deadlineSeconds) + " seconds";
}

}  // namespace

// The address space is given in bytes and handed to the runner in units of 1024 x 1024, so 1 << 30
// arrives as "1024".
ModelRunnerLimits const viewerModelRunnerLimits = {5, std::int64_t(1) << 30, 10.0, runnersSideBySide()};

std::string modelRunnerBesideThisProgram() {
  char path[4096];
  ssize_t const length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "modelrunner";
  // readlink adds no closing zero, so the length it returns marks the end of the path.
  std::string const program(path, std::size_t(length));
  // Keeps the directory with its slash: /usr/bin/viewer gives /usr/bin/modelrunner.
  return program.substr(0, program.rfind('/') + 1) + "modelrunner";
}

// One child process and what belongs to it. It goes from waiting to running to ended, and from
// waiting straight to ended when the deadline comes first. While it is running the process has not
// been reaped, so its pid still names this process and its group can be killed by it.
struct ModelLoadBatch::Runner {
  enum State { waiting, running, ended };

  std::string archiveFileName;
  State state = waiting;
  pid_t pid = -1;
  int processDescriptor = -1;
  int recordDescriptor = -1;
  int outputDescriptor = -1;
  std::string workDirectory;
  std::string recordBytes;
  bool recordTooLarge = false;
  bool killedAtDeadline = false;
  ModelLoadResult result;

  // The kill comes before reap, which would otherwise block until the runner ended by itself. The
  // directory goes last, and only if finish has not removed it already.
  ~Runner() {
    if (state == running) kill(-pid, SIGKILL);
    reap();
    closeDescriptors();
    if (!workDirectory.empty()) removeTemporaryDirectory(workDirectory);
  }

  void start(std::string const& runnerProgram, ModelRunnerLimits const& limits);
  // Reads what is waiting on the pipes; false when both are closed.
  bool readPipes();
  void reap();
  void finish(ModelRunnerLimits const& limits);
  // Ends a runner that could not start, or be watched, with why.
  void endUnstarted(std::string const& why) {
    result.refusal = why;
    reap();
    closeDescriptors();
    state = ended;
  }

private:
  void closeDescriptors() {
    closeIfOpen(processDescriptor);
    closeIfOpen(recordDescriptor);
    closeIfOpen(outputDescriptor);
  }

  bool reaped = false;
  int status = 0;
  double cpuSeconds = 0;
};

void ModelLoadBatch::Runner::start(std::string const& runnerProgram, ModelRunnerLimits const& limits) {
  state = running;
  workDirectory = makeTemporaryDirectory();
  int record[2], output[2];
  // Close-on-exec keeps the pipe ends out of other runners started meanwhile; a copy of the write
  // end held there would keep this pipe from reaching its end.
  if (pipe2(record, O_CLOEXEC) != 0) return endUnstarted(withReason("the model runner cannot be started: ", errno));
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(record[0]);
    close(record[1]);
    return endUnstarted(withReason("the model runner cannot be started: ", errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Copies made by dup2 do not close on exec, so the runner finds its two pipes at 3 and 4
  // whatever their numbers are here.
  posix_spawn_file_actions_adddup2(&actions, record[1], 3);
  posix_spawn_file_actions_adddup2(&actions, output[1], 4);
  // Its own process group, so that the deadline ends it with whatever it
  // started; signals as a fresh program has them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> arguments{runnerProgram, workDirectory, archiveFileName,
                                     std::to_string(limits.cpuSeconds),
                                     std::to_string(limits.addressSpaceBytes / (1024 * 1024))};
  std::vector<char*> argv;
  // The pointers lead into the strings, so arguments must not change until posix_spawn has
  // returned.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int const error = posix_spawn(&pid, runnerProgram.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent has to give up its write ends, or the reads would never see the end of the pipes.
  close(record[1]);
  close(output[1]);
  recordDescriptor = record[0];
  outputDescriptor = output[0];
  if (error != 0) {
    // After a failed spawn the pid is set to -1, so that reap has nothing to wait for.
    pid = -1;
    return endUnstarted(withReason("the model runner " + runnerProgram + " cannot be started: ", error));
  }
  // readPipes reads until nothing is waiting, and on a blocking pipe its last read would hold up
  // all the other runners.
  fcntl(recordDescriptor, F_SETFL, O_NONBLOCK);
  fcntl(outputDescriptor, F_SETFL, O_NONBLOCK);
  // Its end wakes the poll.
  processDescriptor = int(syscall(SYS_pidfd_open, pid, 0));
  if (processDescriptor < 0) {
    // The reason is built before the kill, which could change errno.
    std::string const why = withReason("the model runner cannot be watched: ", errno);
    kill(-pid, SIGKILL);
    endUnstarted(why);
  }
}

bool ModelLoadBatch::Runner::readPipes() {
  char buffer[1 << 16];
  std::size_t const largestRecord = largestModelRecordBytes();
  for (int* descriptor : {&recordDescriptor, &outputDescriptor}) {
    while (*descriptor >= 0) {
      ssize_t const n = read(*descriptor, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) {
        closeIfOpen(*descriptor);
        break;
      }
      if (descriptor == &outputDescriptor) {
        // Output past the limit is read and dropped rather than left in the pipe, where it would
        // fill up and block the runner. The stored size never exceeds the limit, so the
        // subtraction cannot wrap.
        result.output.append(buffer, std::min(std::size_t(n), longestRunnerOutput - result.output.size()));
      } else if (recordBytes.size() + std::size_t(n) <= largestRecord) {
        recordBytes.append(buffer, std::size_t(n));
      } else {
        // A record of exactly the largest size is kept; one byte more ends the runner, and finish
        // explains it by this flag.
        recordTooLarge = true;
        closeIfOpen(*descriptor);
        kill(-pid, SIGKILL);
      }
    }
  }
  return recordDescriptor >= 0 || outputDescriptor >= 0;
}

// Waits until the process is gone, so it is called once its end has been seen or a kill has been
// sent. wait4 also gives the processor time, which finish needs. Later calls do nothing.
void ModelLoadBatch::Runner::reap() {
  if (reaped || pid < 0) return;
  rusage usage{};
  int waitStatus = 0;
  while (wait4(pid, &waitStatus, 0, &usage) < 0 && errno == EINTR) {
  }
  reaped = true;
  status = waitStatus;
  cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The load's result, from how the runner ended and what it wrote.
void ModelLoadBatch::Runner::finish(ModelRunnerLimits const& limits) {
  reap();
  state = ended;
  if (killedAtDeadline) {
    result.refusal = notWithinTheDeadline(limits);
  } else if (recordTooLarge) {
    result.refusal = "its model runner sent a record larger than a load may make";
  } else if (WIFSIGNALED(status)) {
    // With a limit of 5 seconds, a SIGKILL after 4.93 seconds of processor time counts as out of
    // time, and one after 2 seconds is reported as a plain signal.
    int const signal = WTERMSIG(status);
    // The limit kills it when its time is up; the clock of its time
    // ticks a little coarser than the limit.
    if (signal == SIGXCPU || (signal == SIGKILL && cpuSeconds >= limits.cpuSeconds - 0.1))
      result.refusal = "its code ran out of time";
    else
      result.refusal = "its model runner ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == modelRunnerOutOfMemoryStatus) {
    result.refusal = "its code ran out of memory";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.refusal = "its model runner failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
  } else {
    try {
      RecordedLoad load = decodeModelRecord(recordBytes);
      switch (load.outcome) {
        case LoadOutcome::loaded:
          result.record = std::move(load.record);
          break;
        case LoadOutcome::cannotBeLoaded:
          result.refusal = "it cannot be loaded (" + load.detail + ")";
          break;
        case LoadOutcome::tooLarge:
          result.refusal = "it is larger than a model may be: " + load.detail;
          break;
      }
    } catch (DamagedModelRecordException const& damage) {
      result.refusal = std::string("its model runner sent a damaged record (") + damage.what() + ")";
    }
  }
  recordBytes = std::string();
  closeDescriptors();
  removeTemporaryDirectory(workDirectory);
  // Tells the destructor that the directory is already gone.
  workDirectory.clear();
}

ModelLoadBatch::ModelLoadBatch(std::string runnerProgram_, std::vector<std::string> const& archiveFileNames,
                               ModelRunnerLimits limits_)
    : runnerProgram(std::move(runnerProgram_)), limits(limits_), deadline(now() + limits_.deadlineSeconds) {
  // An archive named twice is loaded once: the names a, b, a give two runners and the indices 0,
  // 1, 0.
  std::map<std::string, std::size_t> known;
  for (std::string const& name : archiveFileNames) {
    auto const found = known.find(name);
    if (found != known.end()) {
      runnerOfArchive.push_back(found->second);
      continue;
    }
    known.emplace(name, runners.size());
    runnerOfArchive.push_back(runners.size());
    runners.push_back(std::make_unique<Runner>());
    runners.back()->archiveFileName = name;
  }
  startWaitingRunners();
}

// Defined here, where Runner is complete, as destroying the runners needs. Those still running are
// killed.
ModelLoadBatch::~ModelLoadBatch() = default;

void ModelLoadBatch::startWaitingRunners() {
  int running = 0;
  for (auto const& runner : runners) running += runner->state == Runner::running;
  for (auto const& runner : runners) {
    if (running >= limits.sideBySide) break;
    if (runner->state != Runner::waiting) continue;
    runner->start(runnerProgram, limits);
    // Counted by state after the start, so a runner that failed to start takes no place from the
    // next one.
    running += runner->state == Runner::running;
  }
}

// Waits until a running runner has ended (its process gone, its pipes read
// to the end), or the deadline.
void ModelLoadBatch::runUntilSomethingEnds() {
  for (;;) {
    std::vector<pollfd> watched;
    for (auto const& runner : runners) {
      if (runner->state != Runner::running) continue;
      for (int descriptor : {runner->processDescriptor, runner->recordDescriptor, runner->outputDescriptor})
        if (descriptor >= 0) watched.push_back(pollfd{descriptor, POLLIN, 0});
    }
    // Nothing is running; result() then starts the waiting runners and asks again.
    if (watched.empty()) return;
    double const left = deadline - now();
    if (left <= 0) {
      endAtDeadline();
      return;
    }
    // Rounded up, so that the last fraction of a millisecond waits 1 ms instead of spinning with a
    // timeout of 0.
    int const ready = poll(watched.data(), watched.size(), int(std::ceil(left * 1000)));
    if (ready < 0 && errno != EINTR) return;
    bool someEnded = false;
    for (auto const& runner : runners) {
      if (runner->state != Runner::running) continue;
      bool const pipesOpen = runner->readPipes();
      pollfd process{runner->processDescriptor, POLLIN, 0};
      bool const exited = poll(&process, 1, 0) == 1;
      // Both are needed: an ended process may have left bytes in its pipes, and closed pipes do
      // not mean that its status is ready. After a record that was too large the rest of the
      // output is not waited for.
      if (exited && (!pipesOpen || runner->recordTooLarge)) {
        runner->finish(limits);
        someEnded = true;
      }
    }
    if (someEnded) return;
  }
}

// Leaves no runner waiting or running, which is what lets the loop in result() end.
void ModelLoadBatch::endAtDeadline() {
  for (auto const& runner : runners) {
    if (runner->state == Runner::running) {
      // Set before finish, which would otherwise report the kill as a signal of the runner's own.
      runner->killedAtDeadline = true;
      kill(-runner->pid, SIGKILL);
      runner->finish(limits);
    } else if (runner->state == Runner::waiting) {
      runner->state = Runner::ended;
      runner->result.refusal = "its load did not start within " + seconds(limits.deadlineSeconds) +
                               " seconds, the models of the same message before it took them";
    }
  }
}

bool ModelLoadBatch::isPastItsDeadline() const { return now() >= deadline; }

std::string ModelLoadBatch::deadlineRefusal() const { return notWithinTheDeadline(limits); }

// Blocks until the archive at this index has its result; the index is that of the name in the
// constructor's list and is not checked. The list of runners does not change after construction,
// so the reference holds as long as the batch.
ModelLoadResult const& ModelLoadBatch::result(std::size_t index) {
  Runner& runner = *runners[runnerOfArchive[index]];
  while (runner.state != Runner::ended) {
    runUntilSomethingEnds();
    startWaitingRunners();
  }
  return runner.result;
}
