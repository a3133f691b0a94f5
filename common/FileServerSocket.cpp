#include "FileServerSocket.h"

#include "CommonCompileTimeParameters.h"
#include "ExitCleanUp.h"
#include "ProcessFork.h"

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
#include <optional>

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

// The owner's end ends its file server before anything else of its
// clean-up, so that the file port is free when the owner's process is gone.
void endFileServerWithThisProcess(pid_t fileServer) {
  registerExitCleanUp([fileServer] {
    kill(fileServer, SIGKILL);
    while (waitpid(fileServer, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
}

// The file server has nothing to write back: a stop signal ends it at once,
// also when it comes from a Ctrl-C to the whole process group.
void endOnStopSignals() {
  for (int stopSignal : {SIGINT, SIGTERM, SIGHUP}) std::signal(stopSignal, SIG_DFL);
}

}  // namespace

void createFileServerInASeparateProcess(std::string const& directory, int port, ServerSocket* worldListener) {
  int fileListener;
  try {
    fileListener = FileServerSocket::openListeningDescriptor(port);
  } catch (CouldNotCreateSocketException const&) {
    fprintf(stderr, "FATAL: couldn't listen on the file port %d\n", port);
    exit(1);
  }
  pid_t child = forkProcessEndingWithParent();
  if (child < 0) {
    fputs("FATAL: fork() failed.\n", stderr);
    exit(1);
  }
  if (child > 0) {
    close(fileListener);
    endFileServerWithThisProcess(child);
    return;
  }
  endOnStopSignals();
  if (worldListener != nullptr) worldListener->closeInThisProcess();
  if (chdir(directory.c_str()) != 0) {
    fputs("FATAL: chdir() failed.\n", stderr);
    endWithoutCleanUp(1);
  }
  try {
    FileServerSocket fileServer(port, fileListener);
  } catch (std::exception const&) {
    fputs("FATAL: the file server failed.\n", stderr);
  }
  endWithoutCleanUp(1);
}
