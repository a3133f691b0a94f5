// The viewer's core: the world-port connection, the one camera, the cache
// directory, the base set of messages from the world host and the pacing of
// the cycle. InteractiveClient is the one concrete client.
#pragma once

#include "FileSocket.h"
#include "ForwardingInteractiveCamera.h"
#include "KeywordTable.h"
#include "ModelRunner.h"
#include "Scheme.h"
#include "Socket.h"

#include <exception>
#include <memory>
#include <string>

// A world size below 0.2 in some dimension, whose eye limits the camera refuses.
class RefusedCameraLimitsException : public std::exception {
public:
  char const* what() const noexcept override { return "the camera refuses these limits (a world dimension below 0.2)"; }
};

// The file server's listing does not read as ((name size time) ...).
class UnreadableFileListingException : public std::exception {
public:
  explicit UnreadableFileListingException(std::string const& error)
      : message("the file server sent a file listing that cannot be read: " + error) {}
  char const* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

class Client {
public:
  Client(std::string const& serverHostName_, int serverPort_, int fileServerPort);
  Client(Client const&) = delete;
  Client& operator=(Client const&) = delete;
  virtual ~Client();

  // Handles one message of the base set; reports what fails and goes on.
  virtual void executeClientCommand(scheme::SExpression command);
  // Each element in order, through executeClientCommand.
  virtual void executeClientCommands(scheme::SExpression commands);
  virtual void showErrorMessage(std::string message);
  virtual void doWorkForTheCurrentCycle() = 0;
  virtual void askChoices(scheme::SExpression arguments) = 0;
  virtual void askConsoleInput(scheme::SExpression arguments) = 0;
  virtual void updateInitiallyRequiredDataFiles();
  virtual void waitForTheEndOfOurTimeQuantum();
  // Progress lines shown at once, while the cycle is blocked.
  virtual void synchronousShowMessage(std::string const& message, float r, float g, float b);
  virtual void synchronousReplaceLastMessage(std::string const& message, float r, float g, float b);

  // The cycle, for ever.
  [[noreturn]] void loop();

protected:
  Socket socket;

public:
  // Built on the socket, to report its orientation quadrant to the world host.
  ForwardingInteractiveCamera theOneAndOnlyCamera;

protected:
  // Reads and handles every message waiting on the world port.
  void executeAllPendingCommands();
  // Reports a message that failed with the exception being handled; a lost
  // connection is not reported but goes on up.
  void reportFailedCommand(scheme::SExpression command);
  // A new connection to the file port with a fresh listing.
  std::unique_ptr<FileSocket> connectToTheFileServer();

  // One item of create-types, read; `refusal` says why its model name is
  // not loaded.
  struct ObjectTypeDescription {
    int id = 0;
    std::string name;
    std::string modelFileName;
    float scale = 1;
    std::string refusal;

    bool loadsAModel() const { return !modelFileName.empty() && refusal.empty(); }
  };
  static ObjectTypeDescription readObjectType(scheme::SExpression description);
  // Makes the type, with the model of the load when it gave one and no
  // `lateRefusal` says why it is not built.
  void createObjectType(ObjectTypeDescription const& type, ModelLoadResult const* load,
                        std::string const& lateRefusal);

public:
  // Whether the models kept, but that of the type `typeId` names (which a
  // new one replaces), leave `weight` more within `most`.
  static bool hasRoomForModel(int typeId, std::size_t weight, std::size_t most);

protected:
  void createObject(scheme::SExpression description);
  void updateObject(scheme::SExpression description);
  void destroyObject(scheme::SExpression id);
  void createLight(scheme::SExpression description);
  void updateLight(scheme::SExpression description);
  void destroyLight(scheme::SExpression id);

  std::string clientDataDirectory;
  std::string serverHostName;
  int serverPort;
  int fileServerPort;
  std::string connectionId;
  float timeQuantum;
  int objectTypesNo = 0;

private:
  void updateObjects(scheme::SExpression arguments);
  void beginMessages(scheme::SExpression arguments);
  void createObjects(scheme::SExpression arguments);
  void destroyObjects(scheme::SExpression arguments);
  void updateLights(scheme::SExpression arguments);
  void createLights(scheme::SExpression arguments);
  void destroyLights(scheme::SExpression arguments);
  void setObjectLighting(scheme::SExpression arguments);
  void askChoicesMessage(scheme::SExpression arguments);
  void askConsoleInputMessage(scheme::SExpression arguments);
  void createTypes(scheme::SExpression arguments);
  void yourConnectionIdIs(scheme::SExpression arguments);
  void yourRoleIs(scheme::SExpression arguments);
  void die(scheme::SExpression arguments);
  void setWorldSize(scheme::SExpression arguments);
  void setWorldBoxTextures(scheme::SExpression arguments);
  void echo(scheme::SExpression arguments);
  void setFixedCamera(scheme::SExpression arguments);
  void setFollowCamera(scheme::SExpression arguments);

  static KeywordTable<Client> const baseMessages;
};
