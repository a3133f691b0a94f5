#include "ModelRunnerProcess.h"

#include <fcntl.h>
#include <gc/gc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ModelLoad.h"
#include "ModelRunner.h"
#include "ProcessSandbox.h"
#include "Scheme.h"
#include "XML.h"

namespace {

constexpr int recordDescriptor = 3;
constexpr int outputDescriptor = 4;

// Whatever runs out of memory (the collector, the number library, native
// allocations) ends the runner at once with the status that says so: the
// model's code cannot catch it, and nothing more is allocated.
[[noreturn]] void endOutOfMemory() {
  static char const line[] = "The model runner ran out of memory.\n";
  ssize_t ignored = write(2, line, sizeof line - 1);
  (void)ignored;
  _exit(modelRunnerOutOfMemoryStatus);
}

void* collectorOutOfMemory(std::size_t) { endOutOfMemory(); }

}  // namespace

// The C library's allocator, wrapped: a failed allocation anywhere in the
// runner (a primitive written in C, the regular expressions, the number
// library) is the model's code running out of memory.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  if (block == nullptr && size != 0) endOutOfMemory();
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  if (block == nullptr && count != 0 && size != 0) endOutOfMemory();
  return block;
}

void* realloc(void* block, std::size_t size) {
  void* grown = __libc_realloc(block, size);
  if (grown == nullptr && size != 0) endOutOfMemory();
  return grown;
}
}

namespace {

void endOnEveryOutOfMemory() { GC_set_oom_fn(collectorOutOfMemory); }

int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Where the interpreter finds its own modules, which it may load while the
// model's code runs.
std::vector<std::string> interpreterDirectories() {
  std::vector<std::string> directories;
  scheme::SExpression paths = scheme::eval(scheme::SExpression("(append %load-path %load-compiled-path)"));
  for (; !paths.isEOL(); paths = scheme::cdr(paths))
    if (isAnExistingDirectory(scheme::car(paths).toString())) directories.push_back(scheme::car(paths).toString());
  return directories;
}

// Confines the process once the archives are unpacked; false when it
// cannot be (the load must not go on then).
bool confine(std::string const& workDirectory, OpenedModelArchive const& opened) {
  int const threads = threadsOfThisProcess();
  if (threads != 1) {
    std::fprintf(stderr, "FATAL: the model runner cannot be confined: it has %d threads\n", threads);
    return false;
  }
  FileConfinement confinement;
  confinement.workDirectories.push_back(workDirectory);
  std::vector<std::string> directories;
  opened.listDirectories(directories);
  for (std::string const& directory : directories)
    if (directory.rfind(workDirectory + "/", 0) != 0) confinement.readableDirectories.push_back(directory);
  for (std::string const& directory : interpreterDirectories()) confinement.readableDirectories.push_back(directory);
  std::string problem;
  if (!confineFiles(confinement, problem))
    std::fprintf(stderr, "WARNING: the model runner can read files outside the model: %s\n", problem.c_str());
  if (!forbidProcessesAndNetwork(problem)) {
    std::fprintf(stderr, "FATAL: the model runner cannot be confined: %s\n", problem.c_str());
    return false;
  }
  return true;
}

RecordedLoad refused(LoadOutcome outcome, std::string const& detail) {
  RecordedLoad load;
  load.outcome = outcome;
  load.detail = detail;
  return load;
}

// The load of the archive, with the process confined before anything of
// it but its descriptions is read; false (and nothing loaded) when the
// process could not be confined.
bool loadConfined(std::string const& workDirectory, std::string const& archiveFileName, RecordedLoad& result) {
  try {
    ModelLoad load(archiveFileName, false, false);
    std::unique_ptr<OpenedModelArchive> opened =
        openModelArchive(archiveFileName, "", allStatesWeUse, load.account, workDirectory);
    if (!confine(workDirectory, *opened)) return false;
    loadOpenedArchiveInto(load, *opened);
    result.record = std::move(load.record);
  } catch (ModelLoadRefusedException const& refusal) {
    result = refused(LoadOutcome::tooLarge, refusal.bound);
  } catch (FileLoadException const& failure) {
    result = refused(LoadOutcome::cannotBeLoaded, failure.what());
  } catch (scheme::XMLUnboundAttributeException const&) {
    result = refused(LoadOutcome::cannotBeLoaded, "an element of its description lacks a required attribute");
  } catch (XMLParseErrorException const&) {
    result = refused(LoadOutcome::cannotBeLoaded, "its description cannot be parsed");
  } catch (scheme::SchemeException const&) {
    result = refused(LoadOutcome::cannotBeLoaded, "a size that is no list of three numbers");
  }
  return true;
}

bool readLimit(char const* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value > 0;
}

}  // namespace

int runModelRunner(int argc, char** argv) {
  long long cpuSeconds = 0, addressSpaceMegabytes = 0;
  if (argc != 5 || !readLimit(argv[3], cpuSeconds) || !readLimit(argv[4], addressSpaceMegabytes)) {
    std::fprintf(stderr, "Syntax:\nmodelrunner WORK-DIRECTORY ARCHIVE CPU-SECONDS ADDRESS-SPACE-MB\n");
    return 2;
  }
  // What the start-up printed went to the null device; from here on the
  // viewer reads it.
  dup2(outputDescriptor, 1);
  dup2(outputDescriptor, 2);
  close(outputDescriptor);
  // The archiver's processes get no share of the record.
  fcntl(recordDescriptor, F_SETFD, FD_CLOEXEC);
  endOnEveryOutOfMemory();
  if (!limitProcessResources(addressSpaceMegabytes * 1024 * 1024, int(cpuSeconds),
                             modelbounds::mostUnpackedBytesPerLoad))
    return 1;
  RecordedLoad result;
  if (!loadConfined(argv[1], argv[2], result)) return 1;
  return writeModelRecord(recordDescriptor, result) ? 0 : 1;
}
