/*
 * Keeps one file server process at work beside the world host. The constructor splits off the
 * first one, held back until release writes a byte to its descriptor. After that, keepServing
 * either notices that the process ended or, while none runs, retries at intervals; `running`
 * chooses between the two.
 */
#include "FileServerKeeper.h"

#include "FileServerSocket.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace {

constexpr double secondsBetweenAttempts = 1.0;

// How a process ended, from its wait status (-1: unknown).
std::string howItEnded(int status) {
  if (status == -1) return "its status was collected elsewhere";
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
  return "with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

FileServerKeeper::FileServerKeeper(std::string directory_, int port_, ServerSocket& worldListener_)
    : directory(std::move(directory_)), port(port_), worldListener(worldListener_), releaseDescriptor(-1),
      running(true) {
  createFileServerInASeparateProcess(directory, port, &worldListener, &releaseDescriptor);
}

FileServerKeeper::~FileServerKeeper() {
  if (releaseDescriptor >= 0) close(releaseDescriptor);
}

void FileServerKeeper::release() {
  // The descriptor is -1 after the first call, so a repeated release and the destructor both leave
  // it alone.
  if (releaseDescriptor < 0) return;
  // A file server that ended meanwhile is met by keepServing.
  if (write(releaseDescriptor, "", 1) < 0) {
  }
  close(releaseDescriptor);
  releaseDescriptor = -1;
}

void FileServerKeeper::keepServing() {
  if (running) {
    std::optional<int> ended = collectEndedFileServer();
    if (!ended) return;
    // Cleared before the new start is tried: if that fails, later cycles go to the timed retry
    // below instead of asking for an ended process.
    running = false;
    std::cerr << "WARNING: the file server ended (" << howItEnded(*ended) << "); starting a new one\n";
    startAgain();
    return;
  }
  if (sinceLastAttempt.elapsedSeconds() >= secondsBetweenAttempts) startAgain();
}

void FileServerKeeper::startAgain() {
  // Reset before the attempt, so that a failed one is also followed by a full wait.
  sinceLastAttempt.reset();
  try {
    pid_t fileServer = createFileServerInASeparateProcess(directory, port, &worldListener);
    running = true;
    lastFailure.clear();
    std::cerr << "A new file server serves the world's files (process " << fileServer << ")\n";
  } catch (FileServerStartException const& e) {
    if (e.what() == lastFailure) return;
    lastFailure = e.what();
    std::cerr << "WARNING: no file server can be started: " << lastFailure << "; trying again each second\n";
  }
}
