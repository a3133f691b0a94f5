#include "FileServerSocket.h"

#include "CommonCompileTimeParameters.h"
#include "ExitCleanUp.h"
#include "ProcessFork.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// No listed name is longer; a longer request is refused without being kept.
constexpr std::size_t longestRequestKept = 4096;

// Only interrupts the wait for a connection, so that an ended connection
// process is collected at once.
void interruptWaiting(int) {}

}  // namespace

// SIGCHLD arrives only inside the file server's wait, never between the
// collection of ended processes and the wait.
struct ChildSignalHandling {
  struct sigaction previousAction {};
  sigset_t previousMask;
  sigset_t whileWaiting;

  ChildSignalHandling() {
    struct sigaction action {};
    action.sa_handler = interruptWaiting;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, &previousAction);
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, &previousMask);
    whileWaiting = previousMask;
    sigdelset(&whileWaiting, SIGCHLD);
  }

  // In a connection process: as it was before the file server started.
  void restore() const {
    sigaction(SIGCHLD, &previousAction, nullptr);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  }
};

FileServerSocket::FileServerSocket(int port) : ServerSocket(port) { serve(); }

FileServerSocket::FileServerSocket(int port, int listeningDescriptor) : ServerSocket(port, listeningDescriptor) {
  serve();
}

void FileServerSocket::serve() {
  ChildSignalHandling const signals;
  FileConnectionBook book(maximumConnectionProcesses, maximumWaitingConnections, fileConnectionsPerAddress);
  bool announced = false;
  while (true) {
    int status;
    pid_t ended;
    while ((ended = waitpid(-1, &status, WNOHANG)) > 0) book.ended(ended);
    while (std::optional<FileConnectionBook::Connection> next = book.nextToServe())
      startConnectionProcess(book, *next, signals);
    if (!announced) {
      fputs("FileServerSocket: waiting for a connection...\n", stderr);
      announced = true;
    }
    // Accepting goes on while processes are busy, so that a connection from
    // an address that holds too many is closed at once.
    pollfd listening{descriptor(), POLLIN, 0};
    nfds_t watched = book.hasRoomToWait() ? 1 : 0;
    if (ppoll(&listening, watched, nullptr, &signals.whileWaiting) <= 0) continue;
    if (admitPendingConnection(book)) announced = false;
  }
}

bool FileServerSocket::admitPendingConnection(FileConnectionBook& book) {
  int accepted;
  try {
    accepted = acceptIfPending();
  } catch (NetworkErrorException const&) {
    return false;
  }
  if (accepted < 0) return false;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  bool known = getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
  if (!known || !book.admit({accepted, peer.sin_addr.s_addr})) {
    close(accepted);
    return false;
  }
  fputs("FileServerSocket: accepted a connection.\n", stderr);
  return true;
}

void FileServerSocket::startConnectionProcess(FileConnectionBook& book, FileConnectionBook::Connection connection,
                                              ChildSignalHandling const& signals) {
  Socket accepted(connection.descriptor);
  // Taken afresh for each connection, so that a file the world made since
  // the last one is served as well as listed.
  std::string listingText;
  std::vector<std::string> names;
  try {
    std::vector<FileListingItem> items = listServedFiles(".");
    for (FileListingItem const& item : items) names.push_back(item.name);
    listingText = fileListingAsSExpression(items).print();
  } catch (std::exception const&) {
    fputs("WARNING: FileServerSocket: couldn't make the file listing. Closing connection.\n", stderr);
    book.dropped(connection);
    return;
  }
  pid_t child = forkProcessEndingWithParent();
  if (child == 0) {
    signals.restore();
    closeInThisProcess();
    for (FileConnectionBook::Connection const& other : book.waiting()) close(other.descriptor);
    serveConnection(accepted, listingText, names);
  }
  if (child > 0) {
    book.served(connection, child);
  } else {
    book.dropped(connection);
  }
}

void FileServerSocket::serveConnection(Socket const& connection, std::string const& listingText,
                                       std::vector<std::string> const& names) {
  try {
    FileSocket client(connection);
    client.limitWaiting(fileReplyStallDeadline, fileRequestDeadline);
    client.send(listingText);
    while (true) {
      std::string name;
      client.receiveInPieces([&](char const* bytes, std::size_t length) {
        // Refused as soon as it is longer than any listed name, without
        // waiting for (or reading) the rest of it.
        if (name.size() + length > longestRequestKept) {
          name.append(bytes, longestRequestKept - name.size());
          endWithUnknownFile(name);
        }
        name.append(bytes, length);
      });
      if (std::find(names.begin(), names.end(), name) == names.end()) endWithUnknownFile(name);
      client.sendFileContent(name);
    }
  } catch (NetworkErrorException const&) {
    fputs("FileServerSocket::FileServerSocket(): a connection fell.\n", stderr);
    endWithoutCleanUp(0);
  } catch (...) {
    endWithoutCleanUp(1);
  }
}

namespace {

// The file server last started and not yet collected; 0 when none runs.
pid_t runningFileServer = 0;

// The owner's end ends its file server before anything else of its
// clean-up, so that the file port is free when the owner's process is gone.
// Registered once: it ends whichever file server runs then.
void endFileServerWithThisProcess() {
  static bool const registered = [] {
    registerExitCleanUp([] {
      if (runningFileServer <= 0) return;
      kill(runningFileServer, SIGKILL);
      while (waitpid(runningFileServer, nullptr, 0) < 0 && errno == EINTR) {
      }
      runningFileServer = 0;
    });
    return true;
  }();
  (void)registered;
}

std::string withReason(std::string const& what, int error) { return what + " (" + std::strerror(error) + ")"; }

// Forks with the stop signals blocked, so that the file server never runs
// the world host's handlers: the child takes the default action again
// before they arrive. The fork's errno in `error`.
pid_t forkWithStopSignalsBlocked(int& error) {
  sigset_t stopSignals;
  sigset_t previousMask;
  sigemptyset(&stopSignals);
  for (int stopSignal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, stopSignal);
  sigprocmask(SIG_BLOCK, &stopSignals, &previousMask);
  pid_t child = forkProcessEndingWithParent();
  error = errno;
  // The file server has nothing to write back: a stop signal ends it at
  // once, also when it comes from a Ctrl-C to the whole process group.
  if (child == 0)
    for (int stopSignal : {SIGINT, SIGTERM, SIGHUP}) std::signal(stopSignal, SIG_DFL);
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  return child;
}

FileServerStartException forkFailure(int error) {
  if (error == EDEADLK)
    return FileServerStartException("this process runs a thread besides its own, and a process forked now "
                                    "could wait for ever on a lock that thread holds");
  return FileServerStartException(withReason("fork() failed", error));
}

// Waits for the byte that lets a held-back file server serve; at the end of
// file the world host has given up, and so does the file server.
void waitUntilReleased(int release) {
  char go;
  ssize_t got;
  while ((got = read(release, &go, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1) endWithoutCleanUp(0);
  close(release);
}

// Closes every descriptor above standard error but the `kept` ones.
void keepOnlyDescriptors(std::initializer_list<int> kept) {
  std::vector<int> sorted(kept);
  std::sort(sorted.begin(), sorted.end());
  unsigned from = 3;
  for (int descriptor : sorted) {
    if (descriptor < int(from)) continue;
    if (descriptor > int(from)) close_range(from, unsigned(descriptor) - 1, 0);
    from = unsigned(descriptor) + 1;
  }
  close_range(from, ~0u, 0);
}

// The forked child's part before it serves, in the world directory:
// `release` is the read end of the release pipe, or -1.
void readyTheFileServer(std::string const& directory, int fileListener, ServerSocket* worldListener, int release) {
  if (worldListener != nullptr) worldListener->closeInThisProcess();
  // Nothing else of the world host's stays open here: a viewer's connection
  // that the world host closes must end for the viewer too.
  keepOnlyDescriptors({fileListener, release});
  if (release >= 0) waitUntilReleased(release);
  if (chdir(directory.c_str()) != 0) {
    fputs("FATAL: chdir() failed.\n", stderr);
    endWithoutCleanUp(1);
  }
}

}  // namespace

pid_t createFileServerInASeparateProcess(std::string const& directory, int port, ServerSocket* worldListener,
                                         int* release) {
  int fileListener;
  try {
    fileListener = FileServerSocket::openListeningDescriptor(port);
  } catch (CouldNotCreateSocketException const&) {
    throw FileServerStartException(withReason("cannot listen on the file port " + std::to_string(port), errno));
  }
  int releasePipe[2] = {-1, -1};
  if (release != nullptr && pipe2(releasePipe, O_CLOEXEC) != 0) {
    int const error = errno;
    close(fileListener);
    throw FileServerStartException(withReason("pipe() failed", error));
  }
  int forkError = 0;
  pid_t const child = forkWithStopSignalsBlocked(forkError);
  if (child == 0) {
    readyTheFileServer(directory, fileListener, worldListener, releasePipe[0]);
    try {
      FileServerSocket fileServer(port, fileListener);
    } catch (std::exception const&) {
      fputs("FATAL: the file server failed.\n", stderr);
    }
    endWithoutCleanUp(1);
  }
  close(fileListener);
  if (releasePipe[0] >= 0) close(releasePipe[0]);
  if (child < 0) {
    if (releasePipe[1] >= 0) close(releasePipe[1]);
    throw forkFailure(forkError);
  }
  if (release != nullptr) *release = releasePipe[1];
  runningFileServer = child;
  endFileServerWithThisProcess();
  return child;
}

std::optional<int> collectEndedFileServer() {
  if (runningFileServer <= 0) return std::nullopt;
  int status;
  pid_t ended;
  while ((ended = waitpid(runningFileServer, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended == 0) return std::nullopt;
  runningFileServer = 0;
  return ended < 0 ? -1 : status;
}
