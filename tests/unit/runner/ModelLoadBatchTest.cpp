// Model loads in runners of their own, through the real model runner (and,
// for what only a broken runner would do, through small programs that
// stand for one): what the viewer gets from each way a runner can end.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include "../models/ModelFixtures.h"
#include "ModelRunner.h"

namespace {

using fixtures::TemporaryDirectory;

std::string const realRunner = std::string(ORVANE_BINARY_DIR) + "/client/modelrunner";

// Small bounds, so that the loads that reach them end soon.
ModelRunnerLimits const testLimits = {1, std::int64_t(512) << 20, 4.0, 2};

double now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

int temporaryDirectoriesNo() {
  int count = 0;
  DIR* directory = opendir("/tmp");
  while (dirent* entry = readdir(directory))
    if (std::string(entry->d_name).rfind("orvane-temporary-", 0) == 0) ++count;
  closedir(directory);
  return count;
}

class ModelLoadBatchTest : public testing::Test {
protected:
  // A model archive of one Scheme model file whose top level is `body`;
  // its frames draw one vertex.
  std::string modelArchive(std::string const& name, std::string const& body) {
    std::string const scm = directory.path(name + ".scm");
    fixtures::writeFile(scm, "(define size '(1 2 3))\n" + body +
                                 "\n(define (draw s r) (gl-begin gl_points) (gl-vertex 0 0 0) (gl-end) #t)\n");
    std::string const xml = directory.path(name + ".xml");
    fixtures::writeFile(xml, "<model><scheme model=\"model.scm\"/></model>");
    return fixtures::makeArchive(directory.path(name + ".ar"), {"archive.xml=" + xml, "model.scm=" + scm});
  }

  // A program that stands for a runner gone wrong: `script` in sh.
  std::string brokenRunner(std::string const& name, std::string const& script) {
    std::string const program = directory.path(name);
    fixtures::writeFile(program, "#!/bin/sh\n" + script + "\n");
    chmod(program.c_str(), 0700);
    return program;
  }

  ModelLoadResult loadOne(std::string const& runner, std::string const& archive, double* seconds = nullptr) {
    double const started = now();
    ModelLoadBatch batch(runner, {archive}, testLimits);
    ModelLoadResult result = batch.result(0);
    if (seconds != nullptr) *seconds = now() - started;
    return result;
  }

  TemporaryDirectory directory;
};

TEST_F(ModelLoadBatchTest, AModelLoadsInARunnerAndNothingIsLeftBehind) {
  int const before = temporaryDirectoriesNo();
  ModelLoadResult const result = loadOne(realRunner, modelArchive("good", ""));
  ASSERT_TRUE(result.record) << result.refusal;
  EXPECT_EQ(result.record->frames.size(), 137u);
  EXPECT_EQ(result.record->frames[0].size.dz, 3);
  EXPECT_EQ(result.record->frames[0].calls.size(), 3u);
  EXPECT_EQ(result.output, ".");
  EXPECT_EQ(temporaryDirectoriesNo(), before);
}

// The system's bounds end the runner whatever its code does, each reported
// as its cause; and what reaches no bound is the model's own failure.
TEST_F(ModelLoadBatchTest, EachEndOfTheRealRunnerHasItsCause) {
  const struct {
    char const* what;
    std::string body;
    std::string refusal;
  } ends[] = {
      {"an endless loop", "(let loop () (loop))", "its code ran out of time"},
      {"memory kept", "(define v (make-vector 100000000 0))", "its code ran out of memory"},
      {"memory made inside a primitive written in C",
       "(define l (bitvector->list (make-bitvector 3000000000 #f)))", "its code ran out of memory"},
      {"the C stack overflowed",
       "(make-regexp (string-append (make-string 100000 #\\() \"a\" (make-string 100000 #\\))))",
       "its model runner ended by signal 11 (Segmentation fault)"},
      {"a description that cannot be read", "", "it cannot be loaded (could not read the archive.xml of "},
  };
  for (auto const& end : ends) {
    SCOPED_TRACE(end.what);
    std::string archive = modelArchive("end", end.body);
    if (end.body.empty())
      archive = fixtures::makeArchive(directory.path("nodescription.ar"),
                                      {"model.scm=" + directory.path("end.scm")});
    double seconds = 0;
    ModelLoadResult const result = loadOne(realRunner, archive, &seconds);
    EXPECT_FALSE(result.record);
    EXPECT_EQ(result.refusal.rfind(end.refusal, 0), 0u) << result.refusal;
    EXPECT_LT(seconds, testLimits.deadlineSeconds);
  }
}

TEST_F(ModelLoadBatchTest, ARunnerGoneWrongIsRefusedByHowItEnded) {
  const struct {
    char const* what;
    std::string script;
    std::string refusal;
  } ends[] = {
      {"killed by a signal", "kill -TERM $$", "its model runner ended by signal 15 (Terminated)"},
      {"a damaged record", "printf 'no record' >&3", "its model runner sent a damaged record (the record ends inside its first line)"},
      {"a record without end", "cat /dev/zero >&3", "its model runner sent a record larger than a load may make"},
      {"a failure", "exit 7", "its model runner failed (status 7)"},
      {"no end before the deadline", "exec sleep 60", "its load did not end within 4 seconds"},
  };
  for (auto const& end : ends) {
    SCOPED_TRACE(end.what);
    double seconds = 0;
    ModelLoadResult const result = loadOne(brokenRunner("runner", end.script), "any.ar", &seconds);
    EXPECT_FALSE(result.record);
    EXPECT_EQ(result.refusal, end.refusal);
    EXPECT_LT(seconds, testLimits.deadlineSeconds + 1);
  }
  ModelLoadResult const missing = loadOne(directory.path("nothere"), "any.ar");
  EXPECT_EQ(missing.refusal.rfind("the model runner " + directory.path("nothere") + " cannot be started: ", 0), 0u)
      << missing.refusal;
}

// However many loads one message asks for, they share one deadline; those
// that could not start in it are refused too.
TEST_F(ModelLoadBatchTest, TheLoadsOfABatchRunSideBySideWithinOneDeadline) {
  std::string const looping = modelArchive("loop", "(let loop () (loop))");
  std::string const good = modelArchive("good", "");
  std::vector<std::string> archives{good, good};
  for (int k = 0; k < 6; ++k) {
    archives.push_back(directory.path("loop" + std::to_string(k) + ".ar"));
    fixtures::writeFile(archives.back(), fixtures::readFile(looping));
  }
  double const started = now();
  ModelLoadBatch batch(realRunner, archives, ModelRunnerLimits{2, std::int64_t(512) << 20, 5.0, 2});
  EXPECT_TRUE(batch.result(0).record) << batch.result(0).refusal;
  // The same archive named twice is loaded once.
  EXPECT_EQ(&batch.result(0), &batch.result(1));
  int outOfTime = 0, outOfDeadline = 0;
  for (std::size_t k = 2; k < archives.size(); ++k) {
    std::string const& refusal = batch.result(k).refusal;
    outOfTime += refusal == "its code ran out of time";
    outOfDeadline += refusal == "its load did not end within 5 seconds";
  }
  double const seconds = now() - started;
  EXPECT_EQ(outOfTime, 4) << "two at a time, two seconds each";
  EXPECT_EQ(outOfDeadline, 2);
  EXPECT_LT(seconds, 5.0 + 1);
}

}  // namespace
