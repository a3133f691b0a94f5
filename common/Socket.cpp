#include "Socket.h"

#include "endianess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writing to a peer that has gone away must fail with EPIPE, not end the
// process; forked processes inherit the mask.
class SignalMasker {
public:
  SignalMasker() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
      perror("sigprocmask");
      fputs("Could not mask SIGPIPE\n", stderr);
      exit(1);
    }
  }
};

SignalMasker signalMasker;

constexpr int headerSize = 4;
// The room the buffer keeps beyond its capacity, so that a payload of the
// buffer's capacity fits together with its header.
constexpr std::size_t headerRoom = headerSize;
constexpr std::size_t pieceSize = 256 * 1024;

void encodeLength(std::uint32_t length, unsigned char* header) {
  std::uint32_t little = host_endian_to_little_endian(length);
  std::memcpy(header, &little, headerSize);
}

std::uint32_t decodeLength(char const* header) {
  std::uint32_t little;
  std::memcpy(&little, header, headerSize);
  return little_endian_to_host_endian(little);
}

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point never = Clock::time_point::max();

// The moment `limit` from now; never for a limit of zero or less.
Clock::time_point deadlineAfter(std::chrono::milliseconds limit) {
  return limit.count() > 0 ? Clock::now() + limit : never;
}

// From now to `deadline`, within 0 and INT_MAX milliseconds.
int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// What runs while a socket waits (checkWhileWaiting); empty: nothing.
std::function<void()> waitCheck;
std::chrono::milliseconds waitCheckInterval{0};

// Waits until the stream is ready for `events`; false when `deadline` came
// first. A failing poll counts as ready, so that the next call meets the
// failure.
bool waitFor(int descriptor, short events, Clock::time_point deadline = never) {
  pollfd entry{descriptor, events, 0};
  while (true) {
    Clock::time_point const until = waitCheck ? std::min(deadline, Clock::now() + waitCheckInterval) : deadline;
    int ready = poll(&entry, 1, until == never ? -1 : millisecondsUntil(until));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;
    if (waitCheck) waitCheck();
    if (ready == 0 && Clock::now() >= deadline) return false;
  }
}

void prepareStream(int descriptor) {
  // Frames are small and answered one by one: without this a request that
  // the kernel splits waits for the delayed acknowledgement of the last one.
  int one = 1;
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

}  // namespace

// What the copies of one Socket share: the descriptor and the bytes read
// from it that no receive has handed out yet ([start, end) of readBuffer,
// at most one partial frame behind any whole ones).
struct Socket::Channel {
  int descriptor;
  int referenceCounter = 1;
  int currentReadBufferSize = initialReadBufferSize;
  char* readBuffer;
  std::size_t start = 0;
  std::size_t end = 0;
  bool streamEnded = false;  // the peer closed or a read failed
  bool sendsNeverWait = false;
  std::string outputQueue;  // framed output not yet written, from outputStart
  std::size_t outputStart = 0;
  // Limits of limitWaiting; zero or less: none.
  std::chrono::milliseconds sendStallLimit{0};
  std::chrono::milliseconds receiveLimit{0};
  std::chrono::milliseconds receiveStallLimit{0};
  Clock::time_point receiveDeadline = never;
  // The floor of limitReceiveRate; a rate of 0: none.
  std::size_t receiveRate = 0;
  std::chrono::milliseconds rateGrace{0};
  Clock::time_point rateStart;
  std::size_t rateCounted = 0;  // bytes received and granted since rateStart
  // Frames longer than this are dropped; 0: none is (see limitFrameLength).
  std::uint32_t largestFrame = 0;
  // The oversized frame being dropped: its length, how much of it is still
  // to come, and its first bytes.
  bool dropping = false;
  std::uint64_t droppedLength = 0;
  std::uint64_t dropLeft = 0;
  std::string droppedStart;

  explicit Channel(int descriptor_)
      : descriptor(descriptor_),
        readBuffer(static_cast<char*>(std::malloc(initialReadBufferSize + headerRoom))) {
    if (readBuffer == nullptr) throw std::bad_alloc();
  }
  ~Channel() { std::free(readBuffer); }

  std::size_t held() const { return end - start; }

  void compact() {
    if (start == 0) return;
    std::memmove(readBuffer, readBuffer + start, held());
    end -= start;
    start = 0;
  }

  // When the bytes counted so far stop keeping up with the floor.
  Clock::time_point rateFloorDeadline() const {
    if (receiveRate == 0) return never;
    return rateStart + rateGrace + std::chrono::milliseconds(rateCounted * 1000 / receiveRate);
  }

  bool resize(std::size_t capacity) {
    char* larger = static_cast<char*>(std::realloc(readBuffer, capacity + headerRoom));
    if (larger == nullptr) return false;
    readBuffer = larger;
    currentReadBufferSize = static_cast<int>(capacity);
    return true;
  }
};

Socket::Socket(std::string host_, int port_) : shared(nullptr) {
  channel = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (channel < 0) throw CouldNotCreateSocketException(errno, port_);
  try {
    hostent const* hostinfo = gethostbyname(host_.c_str());
    if (hostinfo == nullptr) throw UnknonwHostException(h_errno);
    if (hostinfo->h_addrtype != AF_INET || hostinfo->h_addr_list[0] == nullptr)
      throw UnknonwHostException(HOST_NOT_FOUND);
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = htons(static_cast<std::uint16_t>(port_));
    std::memcpy(&name.sin_addr, hostinfo->h_addr_list[0], sizeof name.sin_addr);
    if (connect(channel, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0) {
      // An interrupted connect goes on in the background; wait for its end.
      if (errno != EINTR && errno != EINPROGRESS) throw CouldNotCreateSocketException(errno, port_);
      waitFor(channel, POLLOUT);
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(channel, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error != 0) throw CouldNotCreateSocketException(error, port_);
    }
    prepareStream(channel);
    shared = new Channel(channel);
  } catch (...) {
    close(channel);
    throw;
  }
}

Socket::Socket(int descriptor) : channel(descriptor), shared(new Channel(descriptor)) {
  prepareStream(channel);
}

Socket::Socket(Socket const& s) : channel(s.channel), shared(s.shared) {
  ++shared->referenceCounter;
}

Socket::~Socket() {
  if (--shared->referenceCounter == 0) {
    close(shared->descriptor);
    delete shared;
  }
}

void Socket::send(std::string const& message) {
  send(message.data(), static_cast<int>(message.size()));
}

void Socket::send(char const* message) { send(message, static_cast<int>(std::strlen(message))); }

void Socket::send(char const* message, int messageLength) {
  if (shared->sendsNeverWait) {
    flushQueuedOutput();
    if (queuedOutputBytes() > largestQueuedOutput) throw NetworkErrorException();
    shared->outputQueue += frame(std::string(message, static_cast<std::size_t>(messageLength)));
    flushQueuedOutput();
    return;
  }
  sendFrameStart(static_cast<std::uint32_t>(messageLength), message, static_cast<std::size_t>(messageLength));
}

void Socket::sendFrameStart(std::uint32_t length, char const* first, std::size_t firstLength) {
  unsigned char header[headerSize];
  encodeLength(length, header);
  // One write for header and payload, so that a small frame is one segment.
  iovec pieces[2] = {{header, headerSize}, {const_cast<char*>(first), firstLength}};
  writeAll(pieces, firstLength > 0 ? 2 : 1);
}

void Socket::sendPayload(char const* bytes, std::size_t length) {
  iovec piece{const_cast<char*>(bytes), length};
  writeAll(&piece, 1);
}

void Socket::writeAll(iovec* pieces, int count) {
  while (count > 0) {
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t written = sendmsg(channel, &message, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitToWrite();
        continue;
      }
      throw NetworkErrorException();
    }
    auto remaining = static_cast<std::size_t>(written);
    while (count > 0 && remaining >= pieces->iov_len) {
      remaining -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + remaining;
      pieces->iov_len -= remaining;
    }
  }
}

std::size_t Socket::sendPayloadFromFile(int fileDescriptor, std::size_t length) {
  std::size_t sent = 0;
  while (sent < length) {
    ssize_t result = sendfile(channel, fileDescriptor, nullptr, length - sent);
    if (result > 0) {
      sent += static_cast<std::size_t>(result);
      continue;
    }
    if (result == 0) return sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      waitToWrite();
      continue;
    }
    if (errno == EIO) return sent;
    if (errno != EINVAL && errno != ENOSYS) throw NetworkErrorException();
    // Streams that sendfile cannot serve take the plain road.
    std::vector<char> piece(std::min(pieceSize, length - sent));
    while (sent < length) {
      ssize_t got = read(fileDescriptor, piece.data(), std::min(piece.size(), length - sent));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return sent;
      sendPayload(piece.data(), static_cast<std::size_t>(got));
      sent += static_cast<std::size_t>(got);
    }
  }
  return sent;
}

std::size_t Socket::sendWithoutWaiting(char const* bytes, std::size_t length) {
  while (true) {
    ssize_t written = ::send(channel, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    throw NetworkErrorException();
  }
}

std::string Socket::frame(std::string const& payload) {
  unsigned char header[headerSize];
  encodeLength(static_cast<std::uint32_t>(payload.size()), header);
  std::string framed(reinterpret_cast<char*>(header), headerSize);
  framed += payload;
  return framed;
}

void Socket::makeSendsNeverWait() { shared->sendsNeverWait = true; }

void Socket::flushQueuedOutput() {
  Channel& out = *shared;
  if (out.outputStart == out.outputQueue.size()) return;
  out.outputStart += sendWithoutWaiting(out.outputQueue.data() + out.outputStart,
                                        out.outputQueue.size() - out.outputStart);
  if (out.outputStart == out.outputQueue.size()) {
    out.outputQueue.clear();
    out.outputStart = 0;
  } else if (out.outputStart > out.outputQueue.size() / 2) {
    out.outputQueue.erase(0, out.outputStart);
    out.outputStart = 0;
  }
}

std::size_t Socket::queuedOutputBytes() const { return shared->outputQueue.size() - shared->outputStart; }

void Socket::limitWaiting(int sendStallSeconds, int receiveSeconds) {
  fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
  shared->sendStallLimit = std::chrono::seconds(sendStallSeconds);
  shared->receiveLimit = std::chrono::seconds(receiveSeconds);
}

void Socket::limitStalls(int seconds) {
  fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
  shared->sendStallLimit = std::chrono::seconds(seconds);
  shared->receiveStallLimit = std::chrono::seconds(seconds);
}

void Socket::limitReceiveRate(std::size_t bytesPerSecond, int graceSeconds) {
  fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
  shared->receiveRate = bytesPerSecond;
  shared->rateGrace = std::chrono::seconds(graceSeconds);
  restartRateFloor();
}

void Socket::restartRateFloor() {
  shared->rateStart = Clock::now();
  shared->rateCounted = 0;
}

void Socket::grantRateFloorBytes(std::size_t bytes) { shared->rateCounted += bytes; }

void Socket::checkWhileWaiting(std::function<void()> check, std::chrono::milliseconds interval) {
  waitCheck = std::move(check);
  waitCheckInterval = interval;
}

void Socket::waitToWrite() {
  if (!waitFor(channel, POLLOUT, deadlineAfter(shared->sendStallLimit))) throw NetworkErrorException();
}

void Socket::waitToRead() {
  Clock::time_point const deadline = std::min(
      {shared->receiveDeadline, deadlineAfter(shared->receiveStallLimit), shared->rateFloorDeadline()});
  if (!waitFor(channel, POLLIN, deadline)) throw NetworkErrorException();
}

void Socket::startReceiving() { shared->receiveDeadline = deadlineAfter(shared->receiveLimit); }

int Socket::readBufferCapacity() const { return shared->currentReadBufferSize; }

std::uint32_t Socket::announcedLength() const { return decodeLength(shared->readBuffer + shared->start); }

void Socket::limitFrameLength(std::uint32_t largest) { shared->largestFrame = largest; }

// An oversized frame at the front of the buffer starts being dropped here.
bool Socket::hasCompleteFrame() {
  Channel& in = *shared;
  if (in.dropping) return in.dropLeft == 0;
  if (in.held() < headerSize) return false;
  std::uint32_t length = announcedLength();
  if (in.largestFrame != 0 && length > in.largestFrame) {
    in.start += headerSize;
    in.dropping = true;
    in.droppedLength = length;
    in.dropLeft = length;
    in.droppedStart.clear();
    dropHeldBytesOfOversizedFrame();
    return in.dropLeft == 0;
  }
  // A length past the limit counts as complete so that the receive raises.
  return length > largestAcceptedLength || in.held() >= headerSize + std::size_t(length);
}

namespace {

void keepStartOfDroppedFrame(std::string& start, char const* bytes, std::size_t count) {
  start.append(bytes, std::min(count, Socket::keptBytesOfOversizedFrames - start.size()));
}

}  // namespace

void Socket::dropHeldBytesOfOversizedFrame() {
  Channel& in = *shared;
  auto const count = static_cast<std::size_t>(std::min<std::uint64_t>(in.held(), in.dropLeft));
  keepStartOfDroppedFrame(in.droppedStart, in.readBuffer + in.start, count);
  in.start += count;
  in.dropLeft -= count;
  if (in.start == in.end) in.start = in.end = 0;
}

// Receives at most `room` bytes into `into`, waiting up to `milliseconds`
// for them (forever when negative): the count, 0 when none came in time or
// the stream ended (streamEnded says which).
std::size_t Socket::receiveAvailable(char* into, std::size_t room, int milliseconds) {
  if (milliseconds > 0) {
    pollfd entry{channel, POLLIN, 0};
    if (poll(&entry, 1, milliseconds) <= 0) return 0;
  }
  int flags = milliseconds < 0 ? 0 : MSG_DONTWAIT;
  while (true) {
    ssize_t got = recv(channel, into, room, flags);
    if (got > 0) {
      shared->rateCounted += static_cast<std::size_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got == 0) {
      shared->streamEnded = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (milliseconds >= 0) return 0;
      waitToRead();
      continue;
    }
    shared->streamEnded = true;
    return 0;
  }
}

// Reads what the stream offers, at most `most` bytes: waits up to
// `milliseconds` for it (forever when negative). The bytes taken: into the
// buffer, or dropped when they belong to an oversized frame.
std::size_t Socket::readAvailable(int milliseconds, std::size_t most) {
  Channel& in = *shared;
  if (in.streamEnded) return 0;
  if (in.dropping) {
    if (in.dropLeft == 0) return 0;
    // Past the buffer, and never beyond the dropped frame.
    char piece[16 * 1024];
    auto const room = static_cast<std::size_t>(std::min<std::uint64_t>({sizeof piece, in.dropLeft, most}));
    std::size_t const got = receiveAvailable(piece, room, milliseconds);
    keepStartOfDroppedFrame(in.droppedStart, piece, got);
    in.dropLeft -= got;
    return got;
  }
  in.compact();
  std::size_t capacity = std::size_t(in.currentReadBufferSize) + headerRoom;
  if (in.end == capacity) {
    // Grow only by what has arrived (doubling), never to an announced length
    // ahead of its bytes; and not past the frame being read.
    std::size_t frameEnd = headerSize + std::size_t(announcedLength());
    std::size_t wanted = std::min(2 * std::size_t(in.currentReadBufferSize), frameEnd - headerRoom);
    if (!in.resize(wanted)) throw NetworkErrorException();
    capacity = wanted + headerRoom;
  }
  std::size_t const got = receiveAvailable(in.readBuffer + in.end, std::min(capacity - in.end, most), milliseconds);
  in.end += got;
  return got;
}

bool Socket::hasAMessage(int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(std::max(seconds, 0));
  std::size_t readSoFar = 0;
  while (true) {
    if (hasCompleteFrame() || shared->streamEnded) return true;
    if (seconds <= 0 && readSoFar >= largestReadPerPoll) return false;
    int const left = millisecondsUntil(deadline);
    std::size_t const allowance = seconds <= 0 ? largestReadPerPoll - readSoFar : SIZE_MAX;
    std::size_t const taken = readAvailable(left, allowance);
    readSoFar += taken;
    if (taken == 0 && left == 0) return hasCompleteFrame() || shared->streamEnded;
  }
}

void Socket::shrinkReadBufferIfNeeded() {
  Channel& in = *shared;
  if (in.currentReadBufferSize <= readBufferThreshold) return;
  in.compact();
  std::size_t keep = std::max<std::size_t>(initialReadBufferSize, in.held());
  in.resize(keep);
}

void Socket::readUntilFrameComplete() {
  while (!hasCompleteFrame()) {
    if (shared->streamEnded) throw NetworkErrorException();
    readAvailable(-1);
  }
  if (!shared->dropping && announcedLength() > largestAcceptedLength) throw NetworkErrorException();
}

std::string Socket::receiveMessage() {
  startReceiving();
  shrinkReadBufferIfNeeded();
  readUntilFrameComplete();
  Channel& in = *shared;
  if (in.dropping) {
    in.dropping = false;
    throw OversizedFrameException(in.droppedLength, std::move(in.droppedStart));
  }
  std::uint32_t length = announcedLength();
  std::string message(in.readBuffer + in.start + headerSize, length);
  in.start += headerSize + std::size_t(length);
  if (in.start == in.end) in.start = in.end = 0;
  return message;
}

std::string Socket::blockingReceive() { return receiveMessage(); }

std::string Socket::nonBlockingReceive() {
  if (!hasAMessage(0)) throw NoMessagesException();
  return blockingReceive();
}

void Socket::readUntilHeaderHeld() {
  Channel& in = *shared;
  while (in.held() < headerSize) {
    if (in.streamEnded) throw NetworkErrorException();
    readAvailable(-1);
  }
}

std::uint32_t Socket::nextFrameLength() {
  startReceiving();
  readUntilHeaderHeld();
  return announcedLength();
}

void Socket::receiveInPieces(std::function<void(char const*, std::size_t)> const& consume) {
  startReceiving();
  shrinkReadBufferIfNeeded();
  Channel& in = *shared;
  readUntilHeaderHeld();
  std::uint32_t length = announcedLength();
  if (length > largestAcceptedLength) throw NetworkErrorException();
  in.start += headerSize;
  std::size_t remaining = length;
  std::size_t buffered = std::min(remaining, in.held());
  if (buffered > 0) {
    consume(in.readBuffer + in.start, buffered);
    in.start += buffered;
    remaining -= buffered;
  }
  if (in.start == in.end) in.start = in.end = 0;
  if (remaining == 0) return;
  // The rest goes past the buffer, straight from the stream.
  std::vector<char> piece(std::min(pieceSize, remaining));
  while (remaining > 0) {
    if (in.streamEnded) throw NetworkErrorException();
    ssize_t got = recv(channel, piece.data(), std::min(piece.size(), remaining), 0);
    if (got > 0) {
      in.rateCounted += static_cast<std::size_t>(got);
      consume(piece.data(), static_cast<std::size_t>(got));
      remaining -= static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitToRead();
      continue;
    }
    in.streamEnded = true;
  }
}
