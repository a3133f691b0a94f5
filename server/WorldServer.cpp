/*
 * Runs the world host's cycle: accepts viewers, carries out their messages, steps the simulation
 * and broadcasts what changed. The constructor opens the port and the world, startFileServer may
 * then split off the file server, loadWorld fills theMetaData, and loop runs until the process
 * exits. A viewer's text goes from pollConnection through the manageClientMessage overloads to a
 * handler, which answers that viewer or broadcasts. Passes over the connection list only mark
 * connections lost; removeLostConnections erases them between passes, so references held during a
 * pass stay valid.
 */
#include "WorldServer.h"

#include "Archive.h"
#include "ClientMessageText.h"
#include "ExitCleanUp.h"
#include "Filesystem.h"
#include "FileSocket.h"
#include "HashFunction.h"
#include "MetaData.h"
#include "Object.h"
#include "Role.h"
#include "ServerCompileTimeParameters.h"
#include "SimulationStep.h"
#include "StopSignals.h"
#include "StopWatch.h"
#include "TerminalText.h"
#include "Zone.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

// theArchive is set by the constructor and cleared by destroyArchive; theMetaData stays null until
// loadWorld.
WorldServer* theWorldServer = nullptr;
Archive* theArchive = nullptr;
metadata::MetaData* theMetaData = nullptr;

namespace {

// Both events are filled once by theInitializer and reused for each reaction.
scheme::SExpression connectEvent;
scheme::SExpression pickEvent;

scheme::SExpression symbol(char const* name) { return scheme::makeSymbol(name); }

[[noreturn]] void wrongType() { throw scheme::SchemeException(scheme::SExpression("((wrong-type-arg))")); }

// The i-th element of a message's arguments; a missing one is a type error.
scheme::SExpression argument(scheme::SExpression parameters, int i) {
  // With (a b) and i = 1, one step leaves (b) and the answer is b. With (a) the step leaves the
  // empty list, which fails the last check.
  for (; i > 0; --i) {
    if (!parameters.isCons()) wrongType();
    parameters = scheme::cdr(parameters);
  }
  if (!parameters.isCons()) wrongType();
  return scheme::car(parameters);
}

// The text cut to at most `length` bytes, never inside a UTF-8 sequence.
std::string cut(std::string const& text, std::size_t length) {
  // Past this test text[length] exists: it is the first byte to be dropped. While it is a
  // continuation byte the cut moves back, so "aé" (61 C3 A9) cut to 2 bytes sees A9, steps back to
  // C3 and gives "a".
  if (text.size() <= length) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

// Counts one level of messages inside messages while it lives.
class NestingLevel {
public:
  explicit NestingLevel(int& level_) : level(level_) { ++level; }
  // Runs on an exception too, so a message that fails deep inside others leaves the count as it
  // found it.
  ~NestingLevel() { --level; }
  // A copy would lower the same counter a second time when it is destroyed.
  NestingLevel(NestingLevel const&) = delete;
  NestingLevel& operator=(NestingLevel const&) = delete;

private:
  int& level;
};

class Initializer {
public:
  Initializer() {
    scheme::startUp();
    connectEvent = scheme::protectFromGC(scheme::SExpression("(connect)"));
    pickEvent = scheme::protectFromGC(scheme::SExpression("(pick)"));
  }
};

// Must stay below connectEvent and pickEvent: objects of one source file are constructed in the
// order of their definitions, and this constructor assigns to both.
Initializer theInitializer;

}  // namespace

// Valid only between the construction of the WorldServer and destroyArchive, as theArchive is not
// checked here.
std::string worldDirectory() { return theArchive->getTemporaryDirectoryName(); }

namespace {
// Until the world has loaded, an extracted world is only thrown away.
bool worldIsLoaded = false;
}  // namespace

void destroyArchive() {
  if (theArchive == nullptr) return;
  Archive* archive = theArchive;
  // Cleared before the work starts, so a second call returns at the check above.
  theArchive = nullptr;
  // Three cases: a loaded world is closed through its destructor; an archive world that failed to
  // load loses its unpacked directory, and its Archive is left undeleted so that nothing is
  // written back; a world that is itself a directory and failed to load is left untouched.
  if (worldIsLoaded)
    delete archive;
  else if (!archive->isADirectory())
    removeTemporaryDirectory(archive->getTemporaryDirectoryName());
}

// serverSocket is the first member, so the port is opened before the archive is unpacked. The
// pacer's period is in seconds: 45 cycles a second give about 0.022.
WorldServer::WorldServer(std::string const& archiveFileName, unsigned short port_)
    : serverSocket(port_),
      cyclePacer(1.0 / serverCyclesPerSecond),
      earlyCycles(0),
      lateCycles(0),
      godModeAvailable(false),
      port(port_),
      messageNesting(0) {
  theWorldServer = this;
  theArchive = new Archive(archiveFileName, false);
  // Registered as soon as the archive is open, so that an exit during any later step of the start
  // still reaches the clean-up.
  registerExitCleanUp(destroyArchive);
  // The relative paths used later, "data.xml" in loadWorld and "." in sendListOfFiles, depend on
  // this change of directory.
  if (chdir(theArchive->getTemporaryDirectoryName().c_str()) != 0)
    throw metadata::DescriptionErrorException("cannot enter the world directory");
  scheme::define("server-cycle-length", scheme::SExpression(1.0f / serverCyclesPerSecond));
  // Evaluated after chdir, so scripts get the path of the world directory and not that of the
  // directory the host was started in.
  scheme::define("orvane-data-directory", scheme::eval(scheme::SExpression("(getcwd)")));
}

void WorldServer::startFileServer(int filePort) { fileServer.emplace(worldDirectory(), filePort, serverSocket); }

void WorldServer::loadWorld() {
  theMetaData = new metadata::MetaData("data.xml");
  std::string password = theMetaData->takeGodPassword();
  // An empty password leaves godPasswordDigest empty and makes handleGodPassword refuse every
  // attempt.
  godModeAvailable = !password.empty();
  // handleGodPassword compares the string a viewer sends with this digest directly, so the
  // viewer's side has to use the same hash function.
  if (godModeAvailable) godPasswordDigest = hashFunction(password);
  std::fill(password.begin(), password.end(), '\0');
  // Reached only when the description has loaded without an exception; from here on destroyArchive
  // keeps the world's changes instead of discarding them.
  worldIsLoaded = true;
  if (fileServer) fileServer->release();
  std::cerr << "WorldServer created.\n";
}

WorldServer::~WorldServer() { std::cerr << "WorldServer destroyed.\n"; }

void WorldServer::loop() {
  while (true) {
    // A file server ended by the same Ctrl-C as this process is not
    // replaced.
    if (fileServer && !stopWasRequested()) fileServer->keepServing();
    try {
      // Messages are read before updateState, so a command acts on the step of the same cycle and
      // its effects go out with that step's update. The flush comes last, once the cycle's
      // messages have been handed to the connections.
      pollConnectionRequests();
      removeLostConnections();
      pollConnections();
      removeLostConnections();
      updateState();
      removeLostConnections();
      broadcastStats();
      flushConnections();
      removeLostConnections();
    } catch (PositionOutOfWorldException const&) {
      // The cycle ends at once; its deadline stays, so the next cycle
      // starts now and is not given a full period of its own.
      std::cerr << "Position out of the world! There may be a serious bug in your world\n";
      removeLostConnections();
      continue;
    } catch (NetworkErrorException const&) {
      removeLostConnections();
      continue;
    }
    // Native objects that scripts dropped (stop watches, fill matrices) are
    // freed here, on the main thread, once a cycle.
    scheme::runFinalizers();
    // Tested at the end of a cycle, when no pass over the connections and no script is under way.
    if (stopWasRequested()) endOnStopSignal();
    if (cyclePacer.endCycle())
      ++earlyCycles;
    else
      ++lateCycles;
  }
}

void WorldServer::endOnStopSignal() {
  std::cerr << "The world host ends on a stop signal\n";
  // Flushed here because std::exit does not come back to the loop; it runs the clean-up registered
  // in the constructor.
  flushConnections();
  std::exit(0);
}

void WorldServer::updateState() {
  static StopWatch stopWatch;
  // dt is the measured time since the previous step, not the nominal cycle length, so a late cycle
  // moves the objects further. The watch is made on the first call, which makes the first dt
  // almost zero.
  float dt = float(stopWatch.elapsedSeconds());
  // Reset before the step, so a step that throws does not have its time counted again in the next
  // dt.
  stopWatch.reset();
  std::string const message = simulationStep(dt, updateNotifier);
  // (begin) is the notifier's text for no change at all, so a quiet cycle sends nothing.
  if (message != "(begin)") broadcast(message);
}

void WorldServer::pollConnectionRequests() {
  // The limit keeps a rush of viewers from holding up the simulation; the remaining requests wait
  // for the next cycle. A request that fails counts towards it too.
  for (int accepted = 0;
       accepted < maximumConnectionsAcceptedPerCycle && serverSocket.hasAConnectionRequest(); ++accepted) {
    try {
      serveNextConnectionRequest();
    } catch (NetworkErrorException const&) {
      // The request went away before it was taken: no connection, no harm.
    }
  }
}

void WorldServer::broadcastStats() {
  // Never reset: it gives the total uptime, counted from the first cycle, while the second watch
  // measures the time since the last report.
  static StopWatch serverUptimeStopWatch;
  static StopWatch serverUptimeStopWatchModulo60;
  if (serverUptimeStopWatchModulo60.elapsedSeconds() < serverUptimeReportInterval) return;
  int seconds = int(serverUptimeStopWatch.elapsedSeconds());
  char text[200];
  // 3725 seconds give 1 hour, then 125 left over, which are 2 minutes and 5 seconds.
  std::snprintf(text, sizeof text,
                "(display-in-console \"The server has been up for %i hours, %i minutes and %i seconds\" 0 0 1)",
                seconds / 3600, (seconds % 3600) / 60, (seconds % 3600) % 60);
  broadcast(text);
  serverUptimeStopWatchModulo60.reset();
}

// Printed once here, so every viewer gets the same text and the expression is not converted again
// for each connection.
void WorldServer::broadcast(scheme::SExpression message) { broadcast(message.print()); }

// The explicit std::string selects the text overload; passing the pointer on would call this same
// function again.
void WorldServer::broadcast(char const* text) { broadcast(std::string(text)); }

void WorldServer::broadcast(std::string const& text) {
  // May run inside pollConnections, for a chat message for instance, so it must not erase anything
  // from the list.
  for (Connection& c : connections) {
    if (c.isLost()) continue;
    try {
      c.sendText(text);
    } catch (NetworkErrorException const&) {
      // Lost now; removed after the current pass.
    }
  }
}

void WorldServer::flushConnections() {
  for (Connection& c : connections) c.flush();
}

void WorldServer::removeLostConnections() {
  for (auto lost = connections.begin(); lost != connections.end();) {
    if (!lost->isLost()) {
      ++lost;
      continue;
    }
    // Out of the list first, so that its disconnect command's broadcasts
    // and further losses meet a list without it.
    std::list<Connection> removed;
    // splice moves the list node without copying the Connection, so its address stays the same for
    // whatever still refers to it. lost++ steps off the node before it leaves the list.
    removed.splice(removed.begin(), connections, lost++);
    Connection& c = removed.front();
    std::cerr << "Error in the connection with " << textForTerminal(c.clientName) << "\n";
    if (socketToTheClientWhichSentLastMessage == &c) socketToTheClientWhichSentLastMessage = nullptr;
    RoleInstance* role = c.roleInstance;
    // Cleared before the delete, so code run by the disconnect command finds no role on this
    // connection. The Connection itself lives until removed goes out of scope, after its role is
    // gone.
    c.roleInstance = nullptr;
    delete role;
    // Its disconnect command may have lost connections that were passed.
    lost = connections.begin();
  }
}

void WorldServer::serveNextConnectionRequest() {
  Socket socket = serverSocket.blockingAccept();
  // A std::list keeps each Connection at a fixed address while others come and go, which the
  // pointers and references to it rely on.
  connections.emplace_front(socket);
  Connection& c = connections.front();
  std::cerr << "Accepted a connection\n";
  try {
    sendWelcome(c);
  } catch (NetworkErrorException const&) {
    // Only marked: the next removeLostConnections takes it out. The world is not told of a viewer
    // that never got its welcome.
    c.markLost();
    return;
  }
  // Set before the event, so that a script reacting to (connect) finds the new viewer here
  // although it has sent nothing yet.
  socketToTheClientWhichSentLastMessage = &c;
  try {
    // Object 0 is the world object. If its reaction fails, the error is logged and the viewer
    // stays connected.
    idToObjectInstance(0).reactToEvent(connectEvent);
  } catch (scheme::SchemeException const& e) {
    std::cerr << "The world object could not react to (connect): " << e.exception.print() << "\n";
  }
}

void WorldServer::sendListOfFiles(Connection& c) {
  scheme::SExpression listing;
  try {
    // Read anew for each viewer, so files that scripts have added since the start are listed.
    listing = directoryContentAsSExpression(".");
  } catch (DirectoryUnreadableException const& e) {
    std::cerr << "FATAL: " << e.what() << "\n";
    std::exit(1);
  } catch (FileErrorException const&) {
    std::cerr << "FATAL: the status of a file of the world directory cannot be read\n";
    std::exit(1);
  }
  scheme::define("directory-content-as-s-expression", listing);
  c.send(scheme::list(symbol("you-need-the-files"),
                      scheme::eval(symbol("directory-content-as-s-expression"))));
}

void WorldServer::sendWelcome(Connection& c) {
  metadata::MetaData const& world = *theMetaData;
  // The order matters to the receiver: files and types go out before the full state at the end,
  // whose objects refer to types by id.
  sendListOfFiles(c);
  c.send(scheme::list(symbol("your-connection-id-is"), scheme::makeString(c.connectionId)));

  // cons puts each type in front, so the list arrives in the reverse of the description's order;
  // the roles below do too.
  scheme::SExpression types = scheme::eol;
  for (metadata::Type const& type : world.types)
    types = scheme::cons(scheme::list(scheme::SExpression(type.id), scheme::makeSymbol(type.name),
                                      scheme::makeString(type.modelFileName), scheme::SExpression(type.scale)),
                         types);
  c.send(scheme::cons(symbol("create-types"), types));

  // A single role needs no choice: the viewer is asked to send (my-role-is name) back, which
  // reaches handleMyRoleIs just as a chosen role does. Otherwise each entry pairs the text to show
  // with the message to send.
  if (world.roles.size() == 1) {
    c.send(scheme::list(symbol("echo"), symbol("my-role-is"), scheme::makeSymbol(world.roles.front().name)));
  } else {
    scheme::SExpression roles = scheme::eol;
    for (metadata::Role const& role : world.roles)
      roles = scheme::cons(scheme::list(scheme::makeString(role.prettyName),
                                        scheme::list(symbol("my-role-is"), scheme::makeSymbol(role.name))),
                           roles);
    c.send(scheme::cons(symbol("roles"), roles));
  }

  c.send(scheme::list(symbol("game-name"), scheme::makeSymbol(world.name), scheme::makeString(world.prettyName)));
  c.send(scheme::list(symbol("world-size"), scheme::SExpression(world.worldWidth),
                      scheme::SExpression(world.worldHeight), scheme::SExpression(world.worldDepth)));
  c.send(scheme::list(symbol("world-box-textures"), scheme::makeString(world.backTextureFileName),
                      scheme::makeString(world.forwardTextureFileName), scheme::makeString(world.leftTextureFileName),
                      scheme::makeString(world.rightTextureFileName), scheme::makeString(world.topTextureFileName),
                      scheme::makeString(world.bottomTextureFileName)));
  // The full state leaves the notifier's records in place, so the other viewers still get this
  // cycle's changes at the next step.
  c.sendText(updateNotifier.makeMessageToBroadcast(true));
}

namespace {

// Defines the variable unless it holds that very value already: every
// connection is polled every cycle, and most leave the value as it was.
void defineUnlessUnchanged(char const* name, SCM& variable, SCM value) {
  // Compares identity, not content, against the variable's present value, so a value replaced by a
  // script is noticed and defined again.
  if (variable != SCM_BOOL_F && scm_is_eq(scm_variable_ref(variable), value)) return;
  scheme::define(name, scheme::SExpression(value));
  // The variable object is looked up once, after the first definition, and protected because a C++
  // static holds it.
  if (variable == SCM_BOOL_F) variable = scm_gc_protect_object(scm_c_lookup(name));
}

SCM currentRoleVariable = SCM_BOOL_F;
SCM targetVariable = SCM_BOOL_F;

}  // namespace

void WorldServer::defineRoleVariables(Connection& c) {
  if (c.roleInstance == nullptr) {
    // Without a role only current-role is set, to the empty list; target keeps its value.
    defineUnlessUnchanged("current-role", currentRoleVariable, SCM_EOL);
    return;
  }
  static SCM const targetSymbol = scm_gc_protect_object(scheme::makeSymbol("target"));
  SCM role = c.roleInstance->toSCM();
  defineUnlessUnchanged("current-role", currentRoleVariable, role);
  defineUnlessUnchanged("target", targetVariable, scm_object_property(role, targetSymbol));
}

void WorldServer::pollConnections() {
  for (Connection& c : connections) {
    if (c.isLost()) continue;
    // Done before the connection's messages are read, so scripts run by its commands see this
    // viewer's role and not the previous one's.
    defineRoleVariables(c);
    pollConnection(c);
  }
}

void WorldServer::pollConnection(Connection& c) {
  int messages = 0;
  std::size_t bytes = 0;
  try {
    // The limits are checked before each receive, so the last message may take the bytes over the
    // limit. Messages left over wait for the next cycle, which keeps one busy viewer from starving
    // the others.
    while (!c.isLost() && messages < maximumMessagesPerConnectionAndCycle &&
           bytes < maximumBytesPerConnectionAndCycle && c.socket.hasAMessage(0)) {
      std::string text = c.socket.blockingReceive();
      ++messages;
      bytes += text.size();
      if (text.size() > maximumClientMessageLength) {
        c.markLost();
        return;
      }
      manageClientMessage(c, text);
    }
    // A frame announced longer than any message a viewer sends.
    if (std::size_t(c.socket.readBufferCapacity()) > 2 * maximumClientMessageLength) c.markLost();
  } catch (NetworkErrorException const&) {
    c.markLost();
  }
}

scheme::SExpression WorldServer::displayInClientConsole(std::string const& s, float r, float g, float b) {
  return scheme::list(symbol("display-in-console"), scheme::makeString(s), scheme::SExpression(r),
                      scheme::SExpression(g), scheme::SExpression(b));
}

scheme::SExpression WorldServer::displayErrorInClientConsole(std::string const& s) {
  return scheme::list(symbol("display-in-console"), scheme::makeString(s), scheme::SExpression(1),
                      scheme::SExpression(0), scheme::SExpression(0));
}

scheme::SExpression WorldServer::errorInClientConsole(std::string const& s) { return displayErrorInClientConsole(s); }

void WorldServer::answerTo(Connection& c, scheme::SExpression message) { c.send(message); }

void WorldServer::manageClientMessage(Connection& c, std::string const& s) {
  try {
    scheme::SExpression message = readClientMessage(s);
    // Handlers walk the parameters with car and cdr, so a dotted form such as (chat . "x") is
    // refused here.
    if (!message.isCons() || !message.isProperList() || !scheme::car(message).isSymbol()) wrongType();
    manageClientMessage(c, scheme::car(message).toSymbol(), scheme::cdr(message));
  } catch (scheme::SchemeException const& e) {
    c.sendText("Error in command from client " + s + ": " + e.exception.print());
  }
}

void WorldServer::manageClientMessage(Connection& c, scheme::SExpression e) {
  // Counts only messages inside messages: in (begin (begin (chat "x"))) the outer begin is not
  // counted, the inner one is level 1 and the chat level 2.
  NestingLevel level(messageNesting);
  try {
    if (messageNesting > maximumMessageNesting)
      throw scheme::SchemeException(scheme::SExpression("(nesting-error \"messages are nested too deeply\")"));
    if (!e.isCons() || !e.isProperList() || !scheme::car(e).isSymbol()) wrongType();
    manageClientMessage(c, scheme::car(e).toSymbol(), scheme::cdr(e));
  } catch (scheme::SchemeException const& error) {
    // Caught for each inner message, so one failing part of a begin is reported and the parts
    // after it still run.
    answerTo(c, displayErrorInClientConsole("Error in command from client " + e.print() + ": " +
                                            error.exception.print()));
  }
}

void WorldServer::manageClientMessage(Connection& c, std::string const& opcode, scheme::SExpression parameters) {
  socketToTheClientWhichSentLastMessage = &c;
  if (opcode == "command") {
    handleCommand(c, parameters);
  } else if (opcode == "begin") {
    for (scheme::SExpression rest = parameters; rest.isCons(); rest = scheme::cdr(rest))
      manageClientMessage(c, scheme::car(rest));
  } else if (opcode == "server-command") {
    // The text is read as a message and handled as if this viewer had sent it, under the same
    // nesting limit.
    manageClientMessage(c, readClientMessage(argument(parameters, 0).toString()));
  } else if (opcode == "client-command") {
    c.send(readClientMessage(argument(parameters, 0).toString()));
  } else if (opcode == "my-name-is") {
    std::string name = cut(argument(parameters, 0).toString(), maximumBroadcastTextLength);
    // Sent before the assignment below, while clientName still holds the old name.
    broadcast(displayInClientConsole(c.clientName + " is now known as " + name, 1.0f, 1.0f, 1.0f));
    c.clientName = name;
  } else if (opcode == "chat") {
    std::string text = cut(argument(parameters, 0).toString(), maximumBroadcastTextLength);
    broadcast(displayInClientConsole(c.clientName + ": " + text, 1.0f, 1.0f, 0.0f));
  } else if (opcode == "my-role-is") {
    handleMyRoleIs(c, parameters);
  } else if (opcode == "scheme") {
    handleScheme(c, parameters);
  } else if (opcode == "god-password") {
    handleGodPassword(c, parameters);
  } else if (opcode == "pick") {
    handlePick(c, parameters);
  } else if (opcode == "die") {
    handleDie(c);
  } else if (opcode == "echo") {
    // The parameters alone go back: (echo a b) is answered with (a b).
    c.send(parameters);
  } else {
    answerTo(c, displayErrorInClientConsole("Unknown command from client " +
                                            scheme::cons(scheme::makeSymbol(opcode), parameters).print()));
  }
}

void WorldServer::handleCommand(Connection& c, scheme::SExpression parameters) {
  if (c.roleInstance == nullptr) {
    answerTo(c, displayErrorInClientConsole("You should first choose a role."));
    return;
  }
  // True while the log line above the call is still open, so that the handlers below know whether
  // to end it.
  bool announced = false;
  try {
    std::string name = argument(parameters, 0).toSymbol();
    // Until start arrives, other commands are dropped without an answer. start itself is also
    // passed on to the role.
    if (name == "start") c.started = true;
    if (!c.started) return;
    std::cerr << "Sending the command " << textForTerminal(parameters.print()) << " to the role instance...";
    announced = true;
    c.roleInstance->executeCommand(name, scheme::cdr(parameters));
    std::cerr << "done\n";
  } catch (NetworkErrorException const&) {
    if (announced) std::cerr << "\n";
    // Passed on to pollConnection, which marks the connection lost.
    throw;
  } catch (scheme::SchemeException const& e) {
    if (announced) std::cerr << "\n";
    answerTo(c, displayErrorInClientConsole("Error while executing the command " +
                                            scheme::cons(symbol("command"), parameters).print() + ": " +
                                            e.exception.print()));
  }
}

void WorldServer::handleMyRoleIs(Connection& c, scheme::SExpression parameters) {
  // A role is chosen once per connection and stays until removeLostConnections deletes it.
  if (c.roleInstance != nullptr) {
    answerTo(c, displayErrorInClientConsole("You cannot change role"));
    return;
  }
  std::string name = argument(parameters, 0).toSymbol();
  RoleType* type = nullptr;
  try {
    type = &nameToRoleType(name);
  } catch (NotFoundException const&) {
    answerTo(c, displayErrorInClientConsole("The role " + name + " is not known."));
    return;
  }
  c.roleInstance = new RoleInstance(*type, c);
  c.send(scheme::list(symbol("your-role-is"), scheme::makeString(name),
                      c.roleInstance->getCommandsAsAnSExpression()));
}

void WorldServer::handleScheme(Connection& c, scheme::SExpression parameters) {
  if (!c.godMode) {
    answerTo(c, displayErrorInClientConsole("Sorry, you're not in god mode."));
    // The refused message travels inside the question: (scheme "x") becomes (god-password (scheme
    // "x")). Once the viewer returns it with the digest added, handleGodPassword can carry it out
    // without the user typing it again.
    c.send(scheme::list(symbol("ask-console-input"),
                        scheme::list(symbol("god-password"), scheme::cons(symbol("scheme"), parameters)),
                        scheme::SExpression(true), scheme::makeString("god-password> ")));
    return;
  }
  std::string code = argument(parameters, 0).toString();
  scheme::SExpression result;
  try {
    result = scheme::eval(readClientMessage(code));
  } catch (scheme::SchemeException const& e) {
    answerTo(c, displayErrorInClientConsole("Error: " + e.exception.print()));
    return;
  }
  // Code run for its effect, such as a define, yields an unspecified value and prints nothing.
  if (!result.isUnspecified()) answerTo(c, displayInClientConsole(result.prettyPrint(), 1.0f, 1.0f, 1.0f));
}

bool WorldServer::isRightGodPassword(std::string const& digest) const {
  // Every byte is compared, so the time taken tells nothing of the digest.
  std::size_t const n = std::max(digest.size(), godPasswordDigest.size());
  // Bits are only ever added below, so a difference in length cannot be undone by equal bytes. Two
  // empty strings count as equal, which is why the caller tests godModeAvailable first.
  unsigned difference = digest.size() == godPasswordDigest.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char a = i < digest.size() ? digest[i] : 0;
    unsigned char b = i < godPasswordDigest.size() ? godPasswordDigest[i] : 0;
    difference |= unsigned(a ^ b);
  }
  return difference == 0;
}

void WorldServer::handleGodPassword(Connection& c, scheme::SExpression parameters) {
  scheme::SExpression first = argument(parameters, 0);
  scheme::SExpression continuation;
  // Two forms are taken: (god-password "digest") and (god-password message "digest"). A first
  // argument that is not a string is the message to run afterwards.
  bool hasContinuation = !first.isString();
  std::string digest = hasContinuation ? argument(parameters, 1).toString() : first.toString();
  if (hasContinuation) continuation = first;
  if (c.godMode) {
    answerTo(c, displayErrorInClientConsole("You are already in god-mode."));
    return;
  }
  // Once the connection has used up its wrong attempts, the right digest is refused too, with the
  // same answer as a wrong one.
  bool right = godModeAvailable && c.wrongGodPasswords < maximumWrongGodPasswords && isRightGodPassword(digest);
  std::fill(digest.begin(), digest.end(), '\0');
  if (!right) {
    ++c.wrongGodPasswords;
    answerTo(c, displayErrorInClientConsole("Sorry, your god-mode password isn't right."));
    return;
  }
  c.godMode = true;
  answerTo(c, displayInClientConsole("You are now in god-mode.", 0.0f, 1.0f, 0.0f));
  // Goes through the overload that counts nesting and reports errors to the viewer.
  if (hasContinuation) manageClientMessage(c, continuation);
}

void WorldServer::handlePick(Connection& c, scheme::SExpression parameters) {
  if (c.roleInstance == nullptr) {
    answerTo(c, displayErrorInClientConsole("A role must be defined for picking to work."));
    return;
  }
  // All ids are resolved before any object reacts, so one bad id in the list means that no object
  // gets the event. An id given twice reacts twice.
  std::list<ObjectInstance*> picked;
  try {
    for (scheme::SExpression rest = parameters; rest.isCons(); rest = scheme::cdr(rest)) {
      scheme::SExpression id = scheme::car(rest);
      if (!id.isInt()) wrongType();
      picked.push_back(&idToObjectInstance(id.toInt()));
    }
  } catch (std::exception const&) {
    answerTo(c, displayErrorInClientConsole("Error in the pick syntax."));
    return;
  }
  for (ObjectInstance* object : picked) {
    // A failed reaction abandons that object's event only.
    try {
      // The pointers outlast reactions that destroy objects, because destroyed objects are deleted
      // in simulationStep and not while messages are handled.
      object->reactToEvent(pickEvent);
    } catch (scheme::SchemeException const& e) {
      answerTo(c, displayErrorInClientConsole("Error while the object " + std::to_string(object->getId()) +
                                              " reacted to (pick): " + e.exception.print()));
    }
  }
}

void WorldServer::handleDie(Connection& c) {
  if (!c.godMode) {
    answerTo(c, displayErrorInClientConsole("Sorry, you're not in god mode."));
    c.send(scheme::SExpression("(ask-console-input (god-password (die)) #t \"god-password> \")"));
    return;
  }
  std::cerr << "The world host ends on the die command of " << textForTerminal(c.clientName) << "\n";
  // As in endOnStopSignal, pending output goes out first, and std::exit then lets the archive
  // clean-up write the world back.
  flushConnections();
  std::exit(0);
}
