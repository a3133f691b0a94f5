// The world host: loads the world, accepts viewers, handles their messages,
// runs the simulation and broadcasts its changes, 45 cycles a second.
#pragma once

#include "Connection.h"
#include "CyclePacer.h"
#include "FileServerKeeper.h"
#include "Scheme.h"
#include "ServerSocket.h"
#include "UpdateNotifier.h"

#include <list>
#include <optional>
#include <string>

class Archive;
namespace metadata {
class MetaData;
}

class WorldServer {
public:
  // Opens the world port, opens the world (an archive is unpacked) and makes
  // the world directory the working directory; nothing of the world runs.
  WorldServer(std::string const& archiveFileName, unsigned short port_);
  WorldServer(WorldServer const&) = delete;
  WorldServer& operator=(WorldServer const&) = delete;
  ~WorldServer();

  // Splits off the file server of the world directory on `filePort`, held
  // back until the world has loaded. Called before anything of the world
  // runs, so that this process forks with no other thread (ProcessFork.h).
  // Raises FileServerStartException.
  void startFileServer(int filePort);
  // Loads the world description: world box, types, roles, initial objects
  // and utility script; then the file server serves.
  void loadWorld();

  [[noreturn]] void loop();

  void broadcast(scheme::SExpression message);
  void broadcast(std::string const& text);
  void broadcast(char const* text);

protected:
  void updateState();
  void pollConnectionRequests();
  void broadcastStats();

  void serveNextConnectionRequest();
  void pollConnections();
  void pollConnection(Connection& c);
  void manageClientMessage(Connection& c, std::string const& s);
  void manageClientMessage(Connection& c, scheme::SExpression e);
  void manageClientMessage(Connection& c, std::string const& opcode, scheme::SExpression parameters);
  void sendListOfFiles(Connection& c);

  static scheme::SExpression displayInClientConsole(std::string const& s, float r, float g, float b);
  static scheme::SExpression displayErrorInClientConsole(std::string const& s);
  static scheme::SExpression errorInClientConsole(std::string const& s);

  // Removes the lost connections, repeatedly while removing one (its
  // disconnect command) loses others. Runs only between passes over the list.
  void removeLostConnections();
  void flushConnections();

private:
  void sendWelcome(Connection& c);
  void handleCommand(Connection& c, scheme::SExpression parameters);
  void handleMyRoleIs(Connection& c, scheme::SExpression parameters);
  void handleScheme(Connection& c, scheme::SExpression parameters);
  void handleGodPassword(Connection& c, scheme::SExpression parameters);
  void handlePick(Connection& c, scheme::SExpression parameters);
  void handleDie(Connection& c);
  [[noreturn]] void endOnStopSignal();
  bool isRightGodPassword(std::string const& digest) const;
  void answerTo(Connection& c, scheme::SExpression message);
  void defineRoleVariables(Connection& c);

  ServerSocket serverSocket;
  std::list<Connection> connections;  // newest first
  UpdateNotifier updateNotifier;
  CyclePacer cyclePacer;  // started when the server is built
  int earlyCycles;
  int lateCycles;
  // Only the digest of the world's god-mode password is kept; an empty
  // password switches god mode off.
  std::string godPasswordDigest;
  bool godModeAvailable;
  unsigned short const port;
  int messageNesting;
  std::optional<FileServerKeeper> fileServer;
};

extern WorldServer* theWorldServer;
extern Archive* theArchive;
extern metadata::MetaData* theMetaData;

// Writes new and changed files back into an archive world and removes its
// directory; runs only in the world host process, when it ends. A world
// that never finished loading is removed without being written back.
void destroyArchive();

// The world directory of the opened world.
std::string worldDirectory();
