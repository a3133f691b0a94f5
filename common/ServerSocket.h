// A listening TCP socket on all interfaces, polled without waiting.
#pragma once

#include "Socket.h"

#include <netinet/in.h>

class ServerSocket {
public:
  static constexpr int backlog = 100;

  explicit ServerSocket(int port);
  ServerSocket(ServerSocket const&) = delete;
  ServerSocket& operator=(ServerSocket const&) = delete;
  ~ServerSocket();

  bool hasAConnectionRequest();
  // Raises NetworkErrorException when a waiting connection cannot be taken
  // (reset before it was accepted, no descriptor left).
  Socket blockingAccept();
  Socket nonBlockingAccept();

  // Closes this process's descriptor of the listening socket (a process
  // forked from its owner that must not hold it); the destructor then does
  // nothing.
  void closeInThisProcess();

protected:
  // Takes over a descriptor that already listens on `port`.
  ServerSocket(int port, int listeningDescriptor);
  // A new descriptor listening on `port`; raises CouldNotCreateSocketException.
  static int openListeningDescriptor(int port);
  // The descriptor of a waiting connection, or -1 when none waits.
  int acceptIfPending();
  int descriptor() const { return channel; }

private:
  int channel;
};
