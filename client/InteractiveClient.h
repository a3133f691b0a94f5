// The viewer's one concrete client: the window, the 2D interface and the
// interactive set of messages, composed in a fixed order over the core.
#pragma once

#include "Audio.h"
#include "CacheUpdate.h"
#include "Client.h"
#include "Console.h"
#include "IconManager.h"
#include "InteractiveClientRenderer.h"
#include "KeyBindings.h"
#include "PickingManager.h"
#include "Settings.h"
#include "SlideShow.h"

#include <SDL.h>

class GLFont;

// The object has to stay where it was built: its renderer keeps a reference to it and the address
// of its camera. What its methods share is in the members at the end, whose order of declaration
// matters.
class InteractiveClient : public Client {
public:
  InteractiveClient(std::string const& serverHostName, int serverPort, int fileServerPort);
  // Runs also on a delete through a Client pointer. The members then go in reverse order of
  // declaration, audio first and settings last, before the Client part.
  ~InteractiveClient() override;

  void executeClientCommand(scheme::SExpression command) override;
  // The renderer calls this from the middle of its placing pass, between glPushAttrib and
  // glPopAttrib, when it raises the placing resolution. An implementation must leave the OpenGL
  // matrices and the attribute stack as it found them.
  void showErrorMessage(std::string message) override;
  void doWorkForTheCurrentCycle() override;
  void askChoices(scheme::SExpression arguments) override;
  void askConsoleInput(scheme::SExpression arguments) override;
  void updateInitiallyRequiredDataFiles() override;
  void synchronousShowMessage(std::string const& message, float r, float g, float b) override;
  void synchronousReplaceLastMessage(std::string const& message, float r, float g, float b) override;

  // Sends the printed message to the world host.
  void executeServerCommand(scheme::SExpression command);
  void enablePicking();
  void disablePicking();

private:
  // Draws the console alone and swaps, at most ten times a second.
  void showTheConsoleAloneWhenDue();
  void resize(int w, int h);
  void resize2DInterface(int w, int h);
  void manageAllPendingSDLEvents();
  void manageSDLEvent(SDL_Event const& event);
  // The attribute is a promise to the compiler: a definition that returned to its caller would be
  // undefined behaviour.
  [[noreturn]] void manageQuit(SDL_Event const& event);
  // Ends the viewer as the user asked: settings saved, SDL closed, status 0.
  [[noreturn]] void quit();
  void manageKeyDown(SDL_Event const& event);
  void manageKeyUp(SDL_Event const& event);
  void manageVideoResize(SDL_Event const& event);
  void manageMouseMotion(SDL_Event const& event);
  void manageMouseButtonUp(SDL_Event const& event);
  void manageMouseButtonDown(SDL_Event const& event);
  bool sendCommandOnKeyEvent(SDLKey key, bool pressed);
  void runBuiltInKeyPress(SDLKey key);
  void runBuiltInKeyRelease(SDLKey key);
  void place();
  void sendPickingResult();
  bool isConsoleTakingInput() const;
  void draw3DScene();
  void draw2DInterface();
  DownloadReports downloadReports();
  void downloadUpdatedFile(std::string const& name);
  void downloadUpdatedFiles(scheme::SExpression listing);
  // The caller owns the socket, which is destroyed with the returned pointer.
  std::unique_ptr<FileSocket> connectToTheFileServerForABatch();

  void displayInConsole(scheme::SExpression arguments);
  void setIconsPadding(scheme::SExpression arguments);
  void setIconsSize(scheme::SExpression arguments);
  void lightIcon(scheme::SExpression arguments);
  void unlightIcon(scheme::SExpression arguments);
  void addIconFront(scheme::SExpression arguments);
  void addIconBack(scheme::SExpression arguments);
  void removeIcon(scheme::SExpression arguments);
  void removeAllIcons(scheme::SExpression arguments);
  void replaceIcon(scheme::SExpression arguments);
  void updateFramesIndices(scheme::SExpression arguments);
  void placingResolution(scheme::SExpression arguments);
  void askChoicesMessage(scheme::SExpression arguments);
  void askConsoleInputMessage(scheme::SExpression arguments);
  void playMusic(scheme::SExpression arguments);
  void stopMusic(scheme::SExpression arguments);
  void playSound(scheme::SExpression arguments);
  void loopSound(scheme::SExpression arguments);
  void stopSound(scheme::SExpression arguments);
  void consoleFont(scheme::SExpression arguments);
  void consoleLinesNo(scheme::SExpression arguments);
  void choicesFont(scheme::SExpression arguments);
  void slideShowMessage(scheme::SExpression arguments);
  void roles(scheme::SExpression arguments);
  void yourRoleIs(scheme::SExpression arguments);
  void youNeedTheFiles(scheme::SExpression arguments);
  void gameName(scheme::SExpression arguments);
  void picking(scheme::SExpression arguments);
  void backgroundColor(scheme::SExpression arguments);
  void enableFogMessage(scheme::SExpression arguments);
  void deleteWorldDump(scheme::SExpression arguments);
  void stateThatOrvaneIsFreeSoftware(scheme::SExpression arguments);
  void setFieldOfViewAngleMessage(scheme::SExpression arguments);
  void setNearPlaneDistanceMessage(scheme::SExpression arguments);
  void setFarPlaneDistanceMessage(scheme::SExpression arguments);
  void setFogDensity(scheme::SExpression arguments);
  void setFogStartDistance(scheme::SExpression arguments);
  void setFogEndDistance(scheme::SExpression arguments);

  // Static, so one table serves the whole class and can hold nothing that belongs to a single
  // client.
  static KeywordTable<InteractiveClient> const interactiveMessages;

  // Members are built in the order written here, whatever the order of a constructor's initializer
  // list. Settings come first because a later member depends on them.
  Settings settings;
  // Its constructor takes the address of the client's camera; the Client base is complete before
  // any member is built, so the camera is already there.
  InteractiveClientRenderer interactiveClientRenderer;
  PickingManager pickingManager;
  // A plain pointer with no initializer here: the constructor must set it before anything reads
  // it.
  GLFont* defaultFont;
  Console console;
  Choices choices;
  SlideShow slideShow;
  IconManager iconManager;
  // Must stay below settings and console: the KeyBindings constructor ends the process with status
  // 1 when theConsole or theSettings is still null.
  KeyBindings keyBindings;
  // Has no default value here, so the constructor must give it one.
  bool isPickingEnabled;
  Audio audio;
};
