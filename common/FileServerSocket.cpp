#include "FileServerSocket.h"

#include "ExitCleanUp.h"
#include "ProcessFork.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// No listed name is longer; a longer request is refused without being kept.
constexpr std::size_t longestRequestKept = 4096;

// Only interrupts the wait for a connection, so that an ended connection
// process is collected at once.
void interruptWaiting(int) {}

}  // namespace

FileServerSocket::FileServerSocket(int port) : ServerSocket(port) { serve(); }

FileServerSocket::FileServerSocket(int port, int listeningDescriptor) : ServerSocket(port, listeningDescriptor) {
  serve();
}

void FileServerSocket::serve() {
  struct sigaction action {};
  action.sa_handler = interruptWaiting;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NOCLDSTOP;
  struct sigaction previousAction {};
  sigaction(SIGCHLD, &action, &previousAction);
  // SIGCHLD arrives only inside the wait below, never between the collection
  // of ended processes and the wait.
  sigset_t childEnded;
  sigemptyset(&childEnded);
  sigaddset(&childEnded, SIGCHLD);
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &childEnded, &previousMask);
  sigset_t whileWaiting = previousMask;
  sigdelset(&whileWaiting, SIGCHLD);

  std::set<pid_t> connectionProcesses;
  bool announced = false;
  while (true) {
    int status;
    pid_t ended;
    while ((ended = waitpid(-1, &status, WNOHANG)) > 0) connectionProcesses.erase(ended);
    if (!announced) {
      fputs("FileServerSocket: waiting for a connection...\n", stderr);
      announced = true;
    }
    // At the limit only an ending connection process can wake the server.
    pollfd listening{descriptor(), POLLIN, 0};
    nfds_t watched = connectionProcesses.size() < std::size_t(maximumConnectionProcesses) ? 1 : 0;
    if (ppoll(&listening, watched, nullptr, &whileWaiting) <= 0) continue;
    int accepted;
    try {
      accepted = acceptIfPending();
    } catch (NetworkErrorException const&) {
      continue;
    }
    if (accepted < 0) continue;
    announced = false;
    Socket connection(accepted);
    fputs("FileServerSocket: accepted a connection.\n", stderr);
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
      continue;
    }
    pid_t child = forkProcess();
    if (child == 0) {
      sigaction(SIGCHLD, &previousAction, nullptr);
      sigprocmask(SIG_SETMASK, &previousMask, nullptr);
      closeInThisProcess();
      serveConnection(connection, listingText, names);
    }
    if (child > 0) connectionProcesses.insert(child);
  }
}

void FileServerSocket::serveConnection(Socket const& connection, std::string const& listingText,
                                       std::vector<std::string> const& names) {
  try {
    FileSocket client(connection);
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

void createFileServerInASeparateProcess(std::string const& directory, int port, ServerSocket* worldListener) {
  int fileListener;
  try {
    fileListener = FileServerSocket::openListeningDescriptor(port);
  } catch (CouldNotCreateSocketException const&) {
    fprintf(stderr, "FATAL: couldn't listen on the file port %d\n", port);
    exit(1);
  }
  pid_t child = forkProcess();
  if (child < 0) {
    fputs("FATAL: fork() failed.\n", stderr);
    exit(1);
  }
  passExitCleanUpToChild(child);
  if (child == 0) {
    close(fileListener);
    return;
  }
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
