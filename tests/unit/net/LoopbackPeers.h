// Both ends of a loopback TCP connection for the network tests: message
// sockets, or a raw descriptor on one side to write any bytes at all.
#pragma once

#include "CommonCompileTimeParameters.h"
#include "ServerSocket.h"
#include "Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace loopback {

// The tests run in a network namespace of their own, so the fixed ports are free.
constexpr int testPort = serverPort;

// Connects to `port` on loopback; from the loopback address `from` when given
// (every 127.x.y.z is one).
inline int connectRaw(int port, char const* from = nullptr) {
  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(descriptor);
      throw std::runtime_error("bind failed");
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    throw std::runtime_error("connect failed");
  }
  int one = 1;
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return descriptor;
}

inline void writeRaw(int descriptor, std::string const& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::send(descriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (written <= 0) throw std::runtime_error("raw write failed");
    done += static_cast<std::size_t>(written);
  }
}

// Reads exactly `count` bytes, or fewer if the stream ends.
inline std::string readRaw(int descriptor, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = recv(descriptor, &bytes[done], count - done, 0);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

inline std::string header(std::uint32_t length) {
  unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  return std::string(reinterpret_cast<char*>(bytes), 4);
}

inline std::string frame(std::string const& payload) {
  return header(static_cast<std::uint32_t>(payload.size())) + payload;
}

// True once the raw end sees the end of the stream within `seconds`.
inline bool seesEndOfStream(int descriptor, int seconds) {
  pollfd entry{descriptor, POLLIN, 0};
  if (poll(&entry, 1, seconds * 1000) <= 0) return false;
  char byte;
  return recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0;
}

// A message socket accepted on the test port, its peer a raw descriptor.
struct RawToSocket {
  std::unique_ptr<ServerSocket> listener = std::make_unique<ServerSocket>(testPort);
  int raw = connectRaw(testPort);
  Socket socket = listener->blockingAccept();
  ~RawToSocket() {
    if (raw >= 0) close(raw);
  }
  void closeRaw() {
    close(raw);
    raw = -1;
  }
};

// Two message sockets: one connected by name, one accepted.
struct SocketToSocket {
  std::unique_ptr<ServerSocket> listener = std::make_unique<ServerSocket>(testPort);
  Socket client{"localhost", testPort};
  Socket server = listener->blockingAccept();
};

}  // namespace loopback
