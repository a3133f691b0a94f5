/*
 * Opens a non-blocking TCP listener and hands out each accepted connection as a Socket. Both
 * accept methods go through acceptIfPending, which tells "none waiting" (-1) from a real failure
 * (an exception); they differ only in whether -1 leads to a wait or to NoConnectionsRequested. The
 * object owns its descriptor, and -1 in channel means it has been given up.
 */
#include "ServerSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

sockaddr_in allInterfaces(int port) {
  sockaddr_in name{};
  name.sin_family = AF_INET;
  name.sin_port = htons(static_cast<std::uint16_t>(port));
  name.sin_addr.s_addr = htonl(INADDR_ANY);
  return name;
}

}  // namespace

int ServerSocket::openListeningDescriptor(int port) {
  // Non-blocking, so that a connection that vanishes between the poll and
  // the accept never leaves the caller waiting in accept.
  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) throw CouldNotCreateSocketException();
  sockaddr_in name = allInterfaces(port);
  int one = 1;
  // SO_REUSEADDR has to be set before bind, or a restarted server could be refused its port while
  // old connections linger in TIME_WAIT.
  if (setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(descriptor, reinterpret_cast<sockaddr*>(&name), sizeof name) < 0 || listen(descriptor, backlog) < 0) {
    // No object owns the descriptor yet, so no destructor would close it.
    close(descriptor);
    throw CouldNotCreateSocketException();
  }
  return descriptor;
}

ServerSocket::ServerSocket(int port_) : ServerSocket(port_, openListeningDescriptor(port_)) {}

ServerSocket::ServerSocket(int /*port*/, int listeningDescriptor) : channel(listeningDescriptor) {}

ServerSocket::~ServerSocket() {
  if (channel >= 0) close(channel);
}

void ServerSocket::closeInThisProcess() {
  if (channel >= 0) close(channel);
  channel = -1;
}

bool ServerSocket::hasAConnectionRequest() {
  // After closeInThisProcess the descriptor is -1, which poll ignores, so the answer is then
  // false.
  pollfd entry{channel, POLLIN, 0};
  // A failing poll reports a request, so that the accept meets the failure.
  int ready = poll(&entry, 1, 0);
  return ready != 0;
}

int ServerSocket::acceptIfPending() {
  while (true) {
    int descriptor = accept4(channel, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor >= 0) return descriptor;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    throw NetworkErrorException();
  }
}

Socket ServerSocket::blockingAccept() {
  while (true) {
    int descriptor = acceptIfPending();
    if (descriptor >= 0) return Socket(descriptor);
    // A wake-up is only a hint: if the connection has gone by the time of the accept, the loop
    // comes back here and waits again.
    pollfd entry{channel, POLLIN, 0};
    if (poll(&entry, 1, -1) < 0 && errno != EINTR) throw NetworkErrorException();
  }
}

Socket ServerSocket::nonBlockingAccept() {
  int descriptor = acceptIfPending();
  if (descriptor < 0) throw NoConnectionsRequested();
  return Socket(descriptor);
}
