// What the network benchmarks share: a free port, peer processes, raw
// loopback streams for the plain-TCP baselines, and peak memory of a process.
#pragma once

#include "ServerSocket.h"
#include "Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace benchnet {

// A port that nothing listens on now (the benchmarks may run beside a world host).
inline int freePort() {
  for (int port = 42345; port < 42999; ++port) {
    try {
      ServerSocket probe(port);
      return port;
    } catch (CouldNotCreateSocketException const&) {
    }
  }
  throw std::runtime_error("no free port");
}

inline int connectRaw(int port) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      int one = 1;
      setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return descriptor;
    }
    close(descriptor);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("connect failed");
}

// A plain listening stream on the loopback port, and one accepted from it.
inline int acceptRaw(int port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0)
    throw std::runtime_error("listen failed");
  int descriptor = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return descriptor;
}

inline void writeAll(int descriptor, char const* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t done = ::send(descriptor, bytes, length, MSG_NOSIGNAL);
    if (done <= 0) throw std::runtime_error("write failed");
    bytes += done;
    length -= std::size_t(done);
  }
}

inline bool readAll(int descriptor, char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t done = recv(descriptor, bytes, length, 0);
    if (done <= 0) return false;
    bytes += done;
    length -= std::size_t(done);
  }
  return true;
}

// A peer process, killed with the benchmark.
class Peer {
public:
  explicit Peer(std::function<void()> const& body) {
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      try {
        body();
      } catch (...) {
      }
      _exit(0);
    }
  }
  Peer(Peer const&) = delete;
  ~Peer() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid_t id() const { return pid; }

private:
  pid_t pid;
};

// Peak resident memory of a process in MiB since the last reset.
inline double peakMemoryMiB(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

inline void resetPeakMemory(pid_t process) { std::ofstream("/proc/" + std::to_string(process) + "/clear_refs") << "5"; }

}  // namespace benchnet
