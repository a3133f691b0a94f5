/*
 * Sends framed messages to a viewer and gives scripts the primitives broadcast and answer. A value
 * is printed, framed and passed to write, which hands it to the socket or appends it to the queue
 * that flush drains. A stream failure or an overlong queue marks the connection lost; from then on
 * sending throws and flush does nothing.
 */
#include "Connection.h"

#include "SchemePrimitive.h"
#include "ServerCompileTimeParameters.h"
#include "WorldServer.h"

#include <cstdlib>
#include <ctime>

int Connection::lastUsedId = 0;
Connection* socketToTheClientWhichSentLastMessage = nullptr;

namespace {

std::string connectionIdentifier(int id) {
  std::string digits;
  for (int i = 0; i < 30; ++i) digits += char('0' + std::rand() % 10);
  return std::to_string(id) + "-" + digits;
}

SCM broadcast_primitive(SCM message) {
  return scheme::primitive([&] {
    theWorldServer->broadcast(scheme::SExpression(message));
    return scheme::unspecified;
  });
}

SCM answer(SCM message) {
  return scheme::primitive([&] {
    if (socketToTheClientWhichSentLastMessage == nullptr)
      throw scheme::PrimitiveError("no-socket", "error caught from Lisp");
    try {
      socketToTheClientWhichSentLastMessage->send(scheme::SExpression(message));
    } catch (NetworkErrorException const&) {
      throw scheme::PrimitiveError("network-error", "error caught from Lisp");
    }
    return scheme::unspecified;
  });
}

class Initializer {
public:
  Initializer() {
    scheme::startUp();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    scheme::definePrimitives({
        {"broadcast", broadcast_primitive},
        {"answer", answer},
    });
  }
};

// Its constructor runs during static initialization and starts Scheme before defining the
// primitives.
Initializer theInitializer;

}  // namespace

// The id is declared first in the class and so is set first; clientName and connectionId are built
// from it. Id 1 gives "<Player #1>".
Connection::Connection(Socket& s)
    : id(++lastUsedId),
      clientName("<Player #" + std::to_string(id) + ">"),
      socket(s),
      roleInstance(nullptr),
      started(false),
      connectionId(connectionIdentifier(id)),
      godMode(false),
      wrongGodPasswords(0),
      outputQueueStart(0),
      lost(false) {}

void Connection::send(scheme::SExpression e) { sendText(e.print()); }

void Connection::sendText(std::string const& text) {
  if (lost) throw NetworkErrorException();
  write(Socket::frame(text));
}

void Connection::write(std::string const& frame) {
  try {
    // A frame may go straight to the socket only when nothing is queued, or its bytes would
    // overtake those of earlier frames.
    if (!hasQueuedOutput()) {
      std::size_t written = socket.sendWithoutWaiting(frame.data(), frame.size());
      if (written == frame.size()) return;
      // Keeps the unsent tail: of a 100-byte frame with 60 bytes taken, 40 are queued.
      outputQueue.assign(frame, written, std::string::npos);
      outputQueueStart = 0;
    } else {
      outputQueue += frame;
      flush();
      // flush reports a failure only through the lost mark, so it is turned into the exception
      // here.
      if (lost) throw NetworkErrorException();
    }
  } catch (NetworkErrorException const&) {
    markLost();
    throw;
  }
  if (outputQueue.size() - outputQueueStart > maximumOutputQueueLength) {
    markLost();
    throw NetworkErrorException();
  }
}

void Connection::flush() {
  if (lost || !hasQueuedOutput()) return;
  try {
    outputQueueStart += socket.sendWithoutWaiting(outputQueue.data() + outputQueueStart,
                                                  outputQueue.size() - outputQueueStart);
  } catch (NetworkErrorException const&) {
    markLost();
    return;
  }
  if (outputQueueStart == outputQueue.size()) {
    outputQueue.clear();
    outputQueueStart = 0;
  } else if (outputQueueStart > outputQueue.size() / 2) {
    outputQueue.erase(0, outputQueueStart);
    outputQueueStart = 0;
  }
}
