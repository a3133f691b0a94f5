// One viewer connection of the world host.
//
// Output never waits for the viewer: each message is written at once as far
// as the stream takes it, and what is left waits in a bounded queue that
// every cycle drains. A viewer that lets the queue fill up, or whose stream
// fails, is lost: it receives nothing more and the world host removes it at
// the end of the current phase of its cycle.
#pragma once

#include "Scheme.h"
#include "Socket.h"

#include <cstddef>
#include <string>

class RoleInstance;

class Connection {
public:
  explicit Connection(Socket& s);
  Connection(Connection const&) = default;
  Connection& operator=(Connection const&) = delete;
  ~Connection() = default;

  // Sends the printed value (or the text) as one frame. A lost connection,
  // a failed stream or a full queue raise NetworkErrorException, and the
  // connection is lost from then on.
  void send(scheme::SExpression e);
  void sendText(std::string const& text);
  // Writes as much of the queued output as the stream takes now.
  void flush();
  bool hasQueuedOutput() const { return outputQueue.size() > outputQueueStart; }

  bool isLost() const { return lost; }
  void markLost() { lost = true; }

  int id;
  std::string clientName;
  Socket socket;
  RoleInstance* roleInstance;
  bool started;
  std::string connectionId;
  bool godMode;
  int wrongGodPasswords;

private:
  static int lastUsedId;

  void write(std::string const& frame);

  std::string outputQueue;
  std::size_t outputQueueStart;
  bool lost;
};

// The connection that `answer` writes to: the sender of the message being
// (or last) handled, or the newest connection. Null when there is none.
extern Connection* socketToTheClientWhichSentLastMessage;
