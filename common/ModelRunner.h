// Model loads in processes of their own. A model archive comes from a world
// host and its Scheme code may loop or allocate without end, also inside a
// primitive written in C where no limit of the interpreter reaches; so the
// viewer never runs it. Each load runs in a model runner: a small program
// started fresh, which unpacks the archive, puts itself under the system's
// bounds (address space, CPU time, no files but the model's own, no network,
// no children) and writes the record of the load on a pipe. The viewer
// kills it at the deadline and checks the record before anything is built
// from it.
//
//   runner process:   fds 0, 1, 2 /dev/null, fd 3 the record, fd 4 its output
//   command line:     modelrunner WORK-DIRECTORY ARCHIVE CPU-SECONDS ADDRESS-SPACE-MB
//   exit status:      0 the record was written, 3 out of memory, other: failure
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModelRecord.h"

struct ModelRunnerLimits {
  int cpuSeconds;                   // of each runner
  std::int64_t addressSpaceBytes;   // of each runner
  double deadlineSeconds;           // of all the loads of one batch
  int sideBySide;                   // runners at once
};

// The viewer's.
extern ModelRunnerLimits const viewerModelRunnerLimits;

// The runner's exit status when it ran out of memory.
constexpr int modelRunnerOutOfMemoryStatus = 3;

// The model runner installed beside this program (the viewer's
// executable's directory, "modelrunner").
std::string modelRunnerBesideThisProgram();

struct ModelLoadResult {
  // The checked record, or nothing and why: the rest of the line "The
  // model X of the type Y is not shown: ..." ("its code ran out of time").
  std::optional<ModelRecord> record;
  std::string refusal;
  // What the runner printed (its loaders' warnings), at most
  // `longestRunnerOutput` bytes of it, as it printed them.
  std::string output;
};

constexpr std::size_t longestRunnerOutput = 16 * 1024;

// The loads of one message: every archive in a runner of its own, at most
// `sideBySide` at a time in the order given, all within one deadline from
// the batch's start. The same archive named twice is loaded once.
class ModelLoadBatch {
public:
  ModelLoadBatch(std::string runnerProgram, std::vector<std::string> const& archiveFileNames,
                 ModelRunnerLimits limits);
  ModelLoadBatch(ModelLoadBatch const&) = delete;
  ModelLoadBatch& operator=(ModelLoadBatch const&) = delete;
  // Kills what still runs and removes every runner's work directory.
  ~ModelLoadBatch();

  // Runs the loads until the one of the archive `index` (in the order
  // given) has ended, then its result, which lives as long as the batch.
  ModelLoadResult const& result(std::size_t index);
  // Whether the deadline has passed, and what a load refused then says.
  bool isPastItsDeadline() const;
  std::string deadlineRefusal() const;

private:
  struct Runner;

  void startWaitingRunners();
  void runUntilSomethingEnds();
  void endAtDeadline();

  std::string runnerProgram;
  ModelRunnerLimits limits;
  double deadline;  // on the monotonic clock
  std::vector<std::size_t> runnerOfArchive;
  std::vector<std::unique_ptr<Runner>> runners;
};
