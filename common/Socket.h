// A connected TCP stream that carries whole messages.
//
// Every message is one frame; frames follow each other with nothing between:
//
//   +--------+--------+--------+--------+------------------------+
//   | length N, unsigned 32-bit, little-endian | N payload bytes |
//   +--------+--------+--------+--------+------------------------+
//
// The payload is taken as it is (any bytes, zero bytes included; N may be 0).
// The receiving side accepts N up to 2^31 - 1.
//
// Copies of a Socket share the descriptor and the receive state (bytes read
// from the stream but not yet handed out), so a frame that has only partly
// arrived is never lost or split between copies; the last copy closes the
// descriptor.
#pragma once

#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

// A socket that could not be made, bound or connected: the system's error
// number and the port concerned (0 when none is known).
class CouldNotCreateSocketException : public std::exception {
public:
  explicit CouldNotCreateSocketException(int error_ = 0, int port_ = 0) : error(error_), port(port_) {}
  int error;
  int port;
};

// A host name that the resolver did not turn into an address: its error
// (h_errno, HOST_NOT_FOUND for a name without an IPv4 address).
class UnknonwHostException : public std::exception {
public:
  explicit UnknonwHostException(int lookUpError_) : lookUpError(lookUpError_) {}
  int lookUpError;
};
class NetworkErrorException : public std::exception {};

// A frame longer than the stream takes (see Socket::limitFrameLength): it
// was read and dropped, so the stream goes on. Its length and first bytes.
class OversizedFrameException : public std::exception {
public:
  OversizedFrameException(std::uint64_t length_, std::string start_) : length(length_), start(std::move(start_)) {}
  char const* what() const noexcept override { return "a frame longer than the stream takes"; }
  std::uint64_t length;
  std::string start;
};
class NoMessagesException : public std::exception {};
class NoConnectionsRequested : public std::exception {};

class Socket {
public:
  static constexpr int initialReadBufferSize = 1000;
  static constexpr int readBufferThreshold = 10000000;
  static constexpr std::uint32_t largestAcceptedLength = 2147483647u;
  // A poll that does not wait reads at most this much, so a peer that keeps
  // writing one huge frame cannot hold the caller (or fill its memory) there.
  static constexpr std::size_t largestReadPerPoll = 1u << 20;
  // Output of sends that never wait, queued for a peer that does not read:
  // a send that finds more than this still queued counts the stream as lost.
  static constexpr std::size_t largestQueuedOutput = 32u << 20;

  Socket(std::string host_, int port_);
  explicit Socket(int descriptor);
  Socket(Socket const& s);
  Socket& operator=(Socket const&) = delete;
  ~Socket();

  void send(std::string const& message);
  void send(char const* message);
  void send(char const* message, int messageLength);

  // True once a whole frame is waiting, or the stream has ended or failed
  // (the next receive then raises). Waits at most `seconds`; 0 never waits
  // and reads at most largestReadPerPoll bytes.
  bool hasAMessage(int seconds);
  std::string blockingReceive();
  std::string nonBlockingReceive();

  // Bounds the waits of this stream, in all its copies: from now on a send
  // that makes no progress for `sendStallSeconds`, and a receive whose frame
  // is not whole `receiveSeconds` after the receive began, raise
  // NetworkErrorException. The descriptor becomes non-blocking for that.
  void limitWaiting(int sendStallSeconds, int receiveSeconds);
  // Bounds the stalls of this stream, in all its copies: from now on a send
  // or a receive that makes no progress for `seconds` raises
  // NetworkErrorException, however long the whole frame takes. The
  // descriptor becomes non-blocking for that.
  void limitStalls(int seconds);

  // A floor under the rate of this stream's receives, in all its copies:
  // counted from now, or from the last restartRateFloor(), the bytes
  // received plus those granted must reach `bytesPerSecond` for every second
  // past the first `graceSeconds`; a receive that falls behind raises
  // NetworkErrorException, however steadily the bytes trickle. The
  // descriptor becomes non-blocking for that.
  void limitReceiveRate(std::size_t bytesPerSecond, int graceSeconds);
  // Counts afresh from now, with a new grace.
  void restartRateFloor();
  // Lets the count run `bytes` ahead of what has arrived.
  void grantRateFloorBytes(std::size_t bytes);

  // While any socket of this process whose waits are bounded (limitWaiting,
  // limitStalls, limitReceiveRate) waits to send or receive, `check` runs
  // about every `interval` and after each signal that interrupts the wait.
  // It may throw to abandon the wait; that stream's framing is lost then.
  static void checkWhileWaiting(std::function<void()> check, std::chrono::milliseconds interval);

  // From now on, for this socket and all its copies, a frame longer than
  // `largest` is dropped as its bytes arrive, whatever length its header
  // announces; once it is gone, the receive that meets it raises
  // OversizedFrameException with its length and its first
  // `keptBytesOfOversizedFrames` bytes. hasAMessage(0) drops at most
  // largestReadPerPoll bytes of it, like any read.
  void limitFrameLength(std::uint32_t largest);
  static constexpr std::size_t keptBytesOfOversizedFrames = 1024;

  // The capacity of the receive buffer in bytes.
  int readBufferCapacity() const;

  // Writes as many of the given bytes as the stream takes at once, without
  // waiting, and returns that count (0 when the peer is not reading). For
  // callers that queue their own framed output; see frame().
  std::size_t sendWithoutWaiting(char const* bytes, std::size_t length);
  static std::string frame(std::string const& payload);

  // From now on send() never waits, for this socket and all its copies: what
  // the stream does not take at once waits in a queue that every later send
  // and flushQueuedOutput() drain as far as the stream takes it. A send that
  // finds more than largestQueuedOutput bytes still queued raises
  // NetworkErrorException.
  void makeSendsNeverWait();
  void flushQueuedOutput();
  std::size_t queuedOutputBytes() const;

protected:
  // Waits until the header of the next frame has arrived, as a receive
  // waits, and returns the length it announces; the frame stays to be
  // received. Not for a stream whose frames limitFrameLength bounds.
  std::uint32_t nextFrameLength();
  // Receives the next frame piece by piece: `consume` gets the payload in
  // order, in pieces of at most a few hundred kilobytes, so a large payload
  // is never held whole. Raises NetworkErrorException as blockingReceive.
  // `consume` must not throw: the rest of the frame would stay unread.
  void receiveInPieces(std::function<void(char const*, std::size_t)> const& consume);

  // Starts a frame of `length` bytes whose first bytes are `first`; the rest
  // of the payload follows with sendPayload or sendPayloadFromFile.
  void sendFrameStart(std::uint32_t length, char const* first, std::size_t firstLength);
  void sendPayload(char const* bytes, std::size_t length);
  // Sends `length` bytes of the open file from its current offset; returns
  // the bytes sent, fewer only when the file ends early.
  std::size_t sendPayloadFromFile(int fileDescriptor, std::size_t length);

private:
  struct Channel;

  void writeAll(struct iovec* pieces, int count);
  void waitToWrite();
  void waitToRead();
  void startReceiving();
  void shrinkReadBufferIfNeeded();
  std::size_t readAvailable(int milliseconds, std::size_t most = SIZE_MAX);
  std::size_t receiveAvailable(char* into, std::size_t room, int milliseconds);
  void dropHeldBytesOfOversizedFrame();
  void readUntilHeaderHeld();
  void readUntilFrameComplete();
  bool hasCompleteFrame();
  std::uint32_t announcedLength() const;
  std::string receiveMessage();

  int channel;  // the descriptor, as in shared->descriptor
  Channel* shared;
};
