// Time to load the models of a world as the viewer does, through model
// runners side by side (ModelLoadBatch, then the models built from the
// records), beside the same loads evaluated in this process one after
// another (Model::loadArchive); the two alternate in one run. Two worlds:
// the example world's models, and 100 small Scheme model types. The first
// load in this process is given apart: the interpreter has not compiled
// its evaluator yet, as in a viewer that loads its first world; every
// runner starts so.
//
// Needs a display and Mesa's software renderer, and the built example
// world and model runner:
//   tests/run-with-display build/bench/bench_model_loading
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "Filesystem.h"
#include "Model.h"
#include "ModelRunner.h"
#include "SDLGraphics.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string runner = std::string(ORVANE_BINARY_DIR) + "/client/modelrunner";
const std::string sampleWorld = std::string(ORVANE_BINARY_DIR) + "/worlds/sample-world.ar";
const int runsNo = 7;

void writeFile(std::string const& name, std::string const& text) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// The model archives of the example world, unpacked into `directory`.
std::vector<std::string> exampleWorldModels(std::string const& directory) {
  Archive world(sampleWorld, false, Archive::readOnly, directory);
  std::string const unpacked = world.getTemporaryDirectoryName();
  std::vector<std::string> models;
  for (char const* name : {"crate.ar", "ball.ar", "beacon.ar"}) {
    std::string const kept = directory + "/" + name;
    if (!copyFile(unpacked + "/" + name, kept)) {
      std::fprintf(stderr, "FATAL: no %s in %s (build the example world first)\n", name, sampleWorld.c_str());
      std::exit(1);
    }
    models.push_back(kept);
  }
  return models;
}

// 100 small Scheme models: cubes of 12 triangles, each its own colour.
std::vector<std::string> smallModels(std::string const& directory) {
  std::vector<std::string> models;
  writeFile(directory + "/archive.xml", "<model><scheme model=\"cube.scm\"/></model>");
  for (int k = 0; k < 100; ++k) {
    std::string const scm = directory + "/cube.scm";
    writeFile(scm, "(define size '(1 1 1))\n"
                   "(define (face a b c d) (gl-vertex (car a) (cadr a) (caddr a)) (gl-vertex (car b) (cadr b) (caddr b))"
                   " (gl-vertex (car c) (cadr c) (caddr c)) (gl-vertex (car d) (cadr d) (caddr d)))\n"
                   "(define (draw state ratio) (gl-color " +
                       std::to_string(k / 100.0) +
                       " 0.5 0.5 1) (gl-begin gl_quads)"
                       " (face '(-0.5 0 0.5) '(0.5 0 0.5) '(0.5 1 0.5) '(-0.5 1 0.5))"
                       " (face '(-0.5 0 -0.5) '(0.5 0 -0.5) '(0.5 1 -0.5) '(-0.5 1 -0.5))"
                       " (face '(-0.5 0 -0.5) '(-0.5 0 0.5) '(-0.5 1 0.5) '(-0.5 1 -0.5))"
                       " (face '(0.5 0 -0.5) '(0.5 0 0.5) '(0.5 1 0.5) '(0.5 1 -0.5))"
                       " (face '(-0.5 1 -0.5) '(0.5 1 -0.5) '(0.5 1 0.5) '(-0.5 1 0.5))"
                       " (face '(-0.5 0 -0.5) '(0.5 0 -0.5) '(0.5 0 0.5) '(-0.5 0 0.5)) (gl-end) #t)\n");
    std::string const archive = directory + "/cube" + std::to_string(k) + ".ar";
    if (!runArchiver({"rc", archive, directory + "/archive.xml", scm})) {
      std::fprintf(stderr, "FATAL: ar could not make %s\n", archive.c_str());
      std::exit(1);
    }
    models.push_back(archive);
  }
  return models;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Wall-clock seconds of one load of all the models, in this process.
double loadInThisProcess(std::vector<std::string> const& archives) {
  Clock::time_point const start = Clock::now();
  std::vector<std::unique_ptr<Model>> models;
  for (std::string const& archive : archives) {
    models.push_back(std::make_unique<Model>());
    models.back()->loadArchive(archive, "", allStatesWeUse, false, false);
  }
  return seconds(start);
}

// The same through model runners, as the viewer loads the models of one
// message.
double loadThroughRunners(std::vector<std::string> const& archives) {
  Clock::time_point const start = Clock::now();
  ModelLoadBatch batch(runner, archives, viewerModelRunnerLimits);
  std::vector<std::unique_ptr<Model>> models;
  for (std::size_t k = 0; k < archives.size(); ++k) {
    ModelLoadResult const& result = batch.result(k);
    if (!result.record) {
      std::fprintf(stderr, "FATAL: %s: %s\n", archives[k].c_str(), result.refusal.c_str());
      std::exit(1);
    }
    models.push_back(std::make_unique<Model>());
    models.back()->build(*result.record);
  }
  return seconds(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void bench(char const* world, std::vector<std::string> const& archives) {
  double const first = loadInThisProcess(archives);
  std::vector<double> inProcess, throughRunners;
  for (int run = 0; run < runsNo; ++run) {
    inProcess.push_back(loadInThisProcess(archives));
    throughRunners.push_back(loadThroughRunners(archives));
  }
  double const own = median(inProcess), runners = median(throughRunners);
  std::printf("%-24s %6zu %12.3f %12.3f %12.3f %8.2f %8.2f\n", world, archives.size(), first, own, runners,
              runners / first, runners / own);
  std::fflush(stdout);
}

}  // namespace

int main() {
  setenv("LP_NUM_THREADS", "2", 0);
  std::string const directory = makeTemporaryDirectory();
  std::vector<std::string> const example = exampleWorldModels(directory);
  std::string const cubes = makeTemporaryDirectory(directory);
  std::vector<std::string> const small = smallModels(cubes);
  initializeSDLGraphics(false, "model loading benchmark");
  std::printf("Model loading, the median of %d runs; %d runners side by side, times in seconds\n", runsNo,
              viewerModelRunnerLimits.sideBySide);
  std::printf("%-24s %6s %12s %12s %12s %8s %8s\n", "world", "models", "in-first", "in-process", "runners",
              "r/first", "r/in");
  bench("example world", example);
  bench("100 small model types", small);
  finalizeSDL();
  removeTemporaryDirectory(directory);
  return 0;
}
