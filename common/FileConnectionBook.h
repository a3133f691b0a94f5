// The file server's account of its connections: those accepted and waiting
// for a connection process, and those that a process serves, each counted
// against its peer's address.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

class FileConnectionBook {
public:
  struct Connection {
    int descriptor;
    std::uint32_t peerAddress;
  };

  FileConnectionBook(int mostProcesses, int mostWaiting, int mostPerAddress);

  // Puts the connection in the waiting line; false, taking nothing, when its
  // address holds the most it may already.
  bool admit(Connection connection);
  bool hasRoomToWait() const;
  // The first waiting connection, taken out of the line, if a process may
  // start for it; give it back to `served` or `dropped`.
  std::optional<Connection> nextToServe();
  void served(Connection connection, pid_t process);
  void dropped(Connection connection);
  // Frees what an ended connection process held.
  void ended(pid_t process);

  std::deque<Connection> const& waiting() const { return line; }

private:
  void release(std::uint32_t peerAddress);

  int const mostProcesses;
  std::size_t const mostWaiting;
  int const mostPerAddress;
  std::deque<Connection> line;
  std::map<pid_t, std::uint32_t> processes;
  std::map<std::uint32_t, int> heldByAddress;
};
