// The file server: serves the regular files of the working directory on the
// file port, one forked connection process per connection.
#pragma once

#include "FileConnectionBook.h"
#include "FileSocket.h"
#include "ServerSocket.h"

#include <sys/types.h>

#include <exception>
#include <optional>
#include <string>

struct ChildSignalHandling;

class FileServerSocket : private ServerSocket {
public:
  // Connection processes running at once; further connections are
  // accepted and wait for one to end.
  static constexpr int maximumConnectionProcesses = 128;
  // Accepted connections waiting for a process; beyond them new ones stay
  // in the listening socket's backlog.
  static constexpr int maximumWaitingConnections = 128;

  // Runs the file server on `port` for ever; raises
  // CouldNotCreateSocketException when it cannot listen.
  explicit FileServerSocket(int port);

private:
  friend pid_t createFileServerInASeparateProcess(std::string const&, int, ServerSocket*, int*);
  // Runs the file server on a descriptor that already listens on `port`.
  FileServerSocket(int port, int listeningDescriptor);
  [[noreturn]] void serve();
  // Accepts a pending connection into the book's waiting line, or closes it
  // at once when its address holds too many; true if it was admitted.
  bool admitPendingConnection(FileConnectionBook& book);
  void startConnectionProcess(FileConnectionBook& book, FileConnectionBook::Connection connection,
                              ChildSignalHandling const& signals);
  [[noreturn]] static void serveConnection(Socket const& connection, std::string const& listingText,
                                           std::vector<std::string> const& names);
};

// Why a file server could not be started, in words.
class FileServerStartException : public std::exception {
public:
  explicit FileServerStartException(std::string reason_) : reason(std::move(reason_)) {}
  char const* what() const noexcept override { return reason.c_str(); }

private:
  std::string reason;
};

// Splits the process: a forked child becomes the file server of `directory`
// and this process returns its pid, continues as the world host and alone
// keeps its exit-time clean-up. The file server and its connection
// processes end with this process, however it ends; when it ends through
// exit, the file server is gone before the rest of its clean-up runs. The
// file port listens before the fork, so a viewer can connect as soon as the
// world host runs. `worldListener`, when given, is closed in the file
// server. With `release`, the file server is held back: it serves once a
// byte is written to the descriptor that `release` receives (the write end
// of a pipe, which the caller closes), and ends without a word when that
// end is closed first. Raises FileServerStartException when the port
// cannot be opened or the fork fails; one file server runs at a time.
pid_t createFileServerInASeparateProcess(std::string const& directory, int port,
                                         ServerSocket* worldListener = nullptr, int* release = nullptr);

// The wait status of the file server last started, once it has ended,
// collected without waiting (-1 when something else collected it); empty
// while it runs. After that no file server runs until the next is started.
std::optional<int> collectEndedFileServer();
