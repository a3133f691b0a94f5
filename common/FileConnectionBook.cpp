/*
 * Limits connections per peer address and serving processes. An address's count rises in admit and
 * falls only in dropped or ended, so each connection taken from nextToServe must be passed to
 * served or dropped, or its address keeps the place.
 */
#include "FileConnectionBook.h"

FileConnectionBook::FileConnectionBook(int mostProcesses_, int mostWaiting_, int mostPerAddress_)
    : mostProcesses(mostProcesses_), mostWaiting(static_cast<std::size_t>(mostWaiting_)),
      mostPerAddress(mostPerAddress_) {}

bool FileConnectionBook::admit(Connection connection) {
  int& held = heldByAddress[connection.peerAddress];
  if (held >= mostPerAddress) return false;
  ++held;
  line.push_back(connection);
  return true;
}

// admit does not check this limit, so the caller has to ask first.
bool FileConnectionBook::hasRoomToWait() const { return line.size() < mostWaiting; }

std::optional<FileConnectionBook::Connection> FileConnectionBook::nextToServe() {
  if (line.empty() || processes.size() >= std::size_t(mostProcesses)) return std::nullopt;
  Connection next = line.front();
  line.pop_front();
  return next;
}

void FileConnectionBook::served(Connection connection, pid_t process) {
  processes[process] = connection.peerAddress;
}

void FileConnectionBook::dropped(Connection connection) { release(connection.peerAddress); }

void FileConnectionBook::ended(pid_t process) {
  auto found = processes.find(process);
  // A pid that was not recorded by served is ignored.
  if (found == processes.end()) return;
  release(found->second);
  processes.erase(found);
}

void FileConnectionBook::release(std::uint32_t peerAddress) {
  auto found = heldByAddress.find(peerAddress);
  // Erasing at zero keeps the map from growing with each address ever seen.
  if (found != heldByAddress.end() && --found->second <= 0) heldByAddress.erase(found);
}
