/*
 * Runs the interactive viewer: messages from the world host go in, and drawing, sound, dialogs and
 * commands for the host come out. A host message is looked up by its first symbol in a keyword
 * table, and one without an entry is passed to the base Client. Each cycle drains the window
 * events, draws the 3D scene, lays the 2D interface over it and swaps buffers. Keys and clicks are
 * offered to the dialogs first, then to the world's own bindings or icons, and last to built-in
 * actions. Downloads run inside a message handler, so their progress is drawn outside the normal
 * cycle.
 */
#include "InteractiveClient.h"

#include "ClientCompileTimeParameters.h"
#include "ConnectionFailure.h"
#include "Filesystem.h"
#include "GLFont.h"
#include "GLFontParser.h"
#include "MessageArguments.h"
#include "Object.h"
#include "ReportedText.h"
#include "SDLGraphics.h"
#include "StopRequest.h"
#include "StopWatch.h"
#include "TerminalText.h"
#include "ThreeDGraphics.h"
#include "TwoDGraphics.h"
#include "WorldFileName.h"
#include "WorldMedia.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Runs during static initialization, before main, so it starts the Scheme system itself instead of
// counting on someone having done so. The symbol is protected because the constants below keep it
// for the whole run, and the collector must not reclaim it in between.
scheme::SExpression protectedSymbol(char const* name) {
  scheme::startUp();
  return scheme::protectFromGC(scheme::makeSymbol(name));
}

// These symbols head or fill the commands built further down. They are made once and reused, so
// building a command allocates only its list cells and arguments.
scheme::SExpression const commandSymbol = protectedSymbol("command");
scheme::SExpression const singleClickPickSymbol = protectedSymbol("single-click-pick");
scheme::SExpression const selectPickSymbol = protectedSymbol("select-pick");
scheme::SExpression const placeSymbol = protectedSymbol("place");
// Time since the last redraw made outside the normal cycle. It is shared by added and replaced
// progress lines, so the limit below holds for both kinds together.
StopWatch synchronousMessagesStopWath;
// Progress lines redraw the console at most ten times a second: a redraw
// and its buffer swap cost milliseconds, and a batch of small downloads
// would spend most of its time redrawing.
constexpr double synchronousRedrawInterval = 0.1;

// How often a blocked download looks for a stop.
constexpr std::chrono::milliseconds stopCheckInterval{200};

// The integer 57 marks a single click on an object: it is not a face.
constexpr int objectClickMarker = 57;

using messages::argument;
using messages::boundedIntArgument;
using messages::realArgument;
using messages::intArgument;
using messages::hasArgument;

IconPlacingStyle styleArgument(scheme::SExpression arguments, int index) {
  return static_cast<IconPlacingStyle>(intArgument(arguments, index));
}

// Wraps a float explicitly, so that positions in a message go out as reals even where the
// neighbouring arguments are wrapped integers.
scheme::SExpression real(float value) { return scheme::SExpression(value); }

}  // namespace

// Maps the first symbol of a host message to its handler, which receives the rest of the message
// as its argument list. To add a message, write the handler and enter it here; without an entry
// the message falls through to the base Client. The plain and the "linear" fog names share one
// handler each, so either spelling has the same effect.
KeywordTable<InteractiveClient> const InteractiveClient::interactiveMessages = {
    {"display-in-console", &InteractiveClient::displayInConsole},
    {"set-icons-padding", &InteractiveClient::setIconsPadding},
    {"set-icons-size", &InteractiveClient::setIconsSize},
    {"light-icon", &InteractiveClient::lightIcon},
    {"unlight-icon", &InteractiveClient::unlightIcon},
    {"add-icon-front", &InteractiveClient::addIconFront},
    {"add-icon-back", &InteractiveClient::addIconBack},
    {"remove-icon", &InteractiveClient::removeIcon},
    {"remove-all-icons", &InteractiveClient::removeAllIcons},
    {"replace-icon", &InteractiveClient::replaceIcon},
    {"update-frames-indices", &InteractiveClient::updateFramesIndices},
    {"placing-resolution", &InteractiveClient::placingResolution},
    {"ask-choices", &InteractiveClient::askChoicesMessage},
    {"ask-console-input", &InteractiveClient::askConsoleInputMessage},
    {"play-music", &InteractiveClient::playMusic},
    {"stop-music", &InteractiveClient::stopMusic},
    {"play-sound", &InteractiveClient::playSound},
    {"loop-sound", &InteractiveClient::loopSound},
    {"stop-sound", &InteractiveClient::stopSound},
    {"console-font", &InteractiveClient::consoleFont},
    {"console-lines-no", &InteractiveClient::consoleLinesNo},
    {"choices-font", &InteractiveClient::choicesFont},
    {"slide-show", &InteractiveClient::slideShowMessage},
    {"roles", &InteractiveClient::roles},
    {"your-role-is", &InteractiveClient::yourRoleIs},
    {"you-need-the-files", &InteractiveClient::youNeedTheFiles},
    {"game-name", &InteractiveClient::gameName},
    {"picking", &InteractiveClient::picking},
    {"background-color", &InteractiveClient::backgroundColor},
    {"enable-fog", &InteractiveClient::enableFogMessage},
    {"delete-world-dump", &InteractiveClient::deleteWorldDump},
    {"state-that-orvane-is-free-software", &InteractiveClient::stateThatOrvaneIsFreeSoftware},
    {"set-field-of-view-angle", &InteractiveClient::setFieldOfViewAngleMessage},
    {"set-near-plane-distance", &InteractiveClient::setNearPlaneDistanceMessage},
    {"set-far-plane-distance", &InteractiveClient::setFarPlaneDistanceMessage},
    {"set-fog-density", &InteractiveClient::setFogDensity},
    {"set-linear-fog-density", &InteractiveClient::setFogDensity},
    {"set-fog-start-distance", &InteractiveClient::setFogStartDistance},
    {"set-linear-fog-start-distance", &InteractiveClient::setFogStartDistance},
    {"set-fog-end-distance", &InteractiveClient::setFogEndDistance},
    {"set-linear-fog-end-distance", &InteractiveClient::setFogEndDistance},
};

// The base Client comes first, because the console, the choices and the icon manager take the
// socket it provides. The body then follows a fixed order: settings, window, sizes, font. The
// renderer is likewise handed to the picking manager, so the two must stay declared in that order
// in the class.
InteractiveClient::InteractiveClient(std::string const& serverHostName, int serverPort, int fileServerPort)
    : Client(serverHostName, serverPort, fileServerPort),
      settings(),
      interactiveClientRenderer(*this),
      pickingManager(interactiveClientRenderer),
      defaultFont(nullptr),
      console(socket, initialConsoleLinesNo),
      choices(socket),
      slideShow(),
      iconManager(socket),
      keyBindings(),
      isPickingEnabled(false),
      audio() {
  // The shared defaults must reach the working directory before settings are loaded from there. A
  // failed copy ends the program here, before a window has been opened.
  if (!copyFile(getSharedFileName("default-client-settings.xml"), "client-settings.xml")) {
    std::fprintf(stderr, "FATAL: could not copy %s into the cache directory\n",
                 getSharedFileName("default-client-settings.xml").c_str());
    std::exit(1);
  }
  settings.load();
  // Called from a constructor, so even if the method is virtual, the body in this class runs and
  // not one of a derived class.
  updateInitiallyRequiredDataFiles();
  initializeSDLGraphics(true, "ORVANE interactive client");
  // Downloads block the cycle; a stop signal or the window's closing still
  // ends the viewer within a moment.
  Socket::checkWhileWaiting(stopIfAsked, stopCheckInterval);
  // The window does not necessarily send a resize event at startup, so the sizes of the viewport,
  // console, choices and icons are set here through the same path that later events use.
  resize(viewportWidth, viewportHeight);
  std::string const fontFileName = getSharedFileName("defaultfont.font");
  try {
    // There is no fallback for this font: the console and the choices both need one to draw their
    // text, so an unreadable file ends the program.
    defaultFont = fontsTable.load(fontFileName);
  } catch (GLFontParseErrorException const&) {
    std::fprintf(stderr, "FATAL: the default font %s cannot be read\n", fontFileName.c_str());
    std::exit(1);
  }
  // Both text users start with the same font object. A later console-font or choices-font message
  // changes one of them and leaves the other alone.
  console.setFont(*defaultFont);
  choices.setFont(*defaultFont);
  std::fprintf(stderr, "The default font is %ix%i\n", defaultFont->getWidth(), defaultFont->getHeight());
}

InteractiveClient::~InteractiveClient() {
  // Settings are written before SDL is shut down, the same order that quit() follows.
  settings.save();
  finalizeSDL();
}

// Commands travel as printed text: the expression (command start) is sent as exactly those
// characters.
void InteractiveClient::executeServerCommand(scheme::SExpression command) { socket.send(command.print()); }

// Tries the table of this class first and falls back to the base Client. Anything thrown while
// taking the message apart or running its handler is reported and ends that message only, so one
// malformed message does not stop the viewer.
void InteractiveClient::executeClientCommand(scheme::SExpression command) {
  bool handled = false;
  try {
    // The car and cdr are taken inside the try on purpose: a message that is not a list, or does
    // not begin with a symbol, is then reported like any other failed command.
    handled = interactiveMessages.run(*this, scheme::car(command).toSymbol(), scheme::cdr(command));
  } catch (StopRequestedException const&) {
    // Asked while a download waited; the partial file is gone already.
    quit();
  } catch (...) {
    // This handler would also swallow a stop request, which is why that exception has its own
    // handler before it. Keep the two in this order.
    reportFailedCommand(command);
    return;
  }
  // Reached only when no entry matched. The call stands outside the try, so an exception from the
  // base class goes on to the caller instead of being reported here.
  if (!handled) Client::executeClientCommand(command);
}

void InteractiveClient::showErrorMessage(std::string message) {
  // The console and standard error get the same prepared line; the raw message is used for
  // neither.
  std::string const line = reportLine(message);
  console.display(line, 1, 0, 0);
  // A copy on standard error, where a user without the window can read it.
  writeOnStandardError("ERROR: " + line);
}

void InteractiveClient::askChoices(scheme::SExpression arguments) { choices.manageInput(arguments); }

void InteractiveClient::askConsoleInput(scheme::SExpression arguments) { console.handleInput(arguments); }

// Nothing is fetched at this stage. The files a world needs are named later by its
// you-need-the-files message.
void InteractiveClient::updateInitiallyRequiredDataFiles() {}

// For use while a handler blocks the cycle: the line is stored in the console and, if a redraw is
// due, shown at once instead of waiting for the next normal frame.
void InteractiveClient::synchronousShowMessage(std::string const& message, float r, float g, float b) {
  std::string const line = reportLine(message);
  console.display(line, r, g, b);
  writeOnStandardError(line);
  showTheConsoleAloneWhenDue();
}

void InteractiveClient::synchronousReplaceLastMessage(std::string const& message, float r, float g, float b) {
  std::string const line = reportLine(message);
  console.replaceLastLineWith(line, r, g, b);
  // Standard error cannot take a line back, so each replacement is written there as a further
  // line, while the console keeps only the newest text.
  writeOnStandardError(line);
  showTheConsoleAloneWhenDue();
}

// Draws the console on an otherwise cleared window, without the 3D scene. With a redraw at 0 s, a
// line at 0.04 s is stored but not drawn, and one at 0.12 s causes a redraw that shows both.
void InteractiveClient::showTheConsoleAloneWhenDue() {
  if (synchronousMessagesStopWath.elapsedSeconds() < synchronousRedrawInterval) return;
  glClear(GL_COLOR_BUFFER_BIT);
  console.drawFrom3DMode();
  SDL_GL_SwapBuffers();
  // Restarted only after a real redraw. Restarting it on skipped calls as well would let a quick
  // stream of lines postpone the redraw again and again.
  synchronousMessagesStopWath.reset();
}

// Events are handled before drawing, so the frame already reflects the latest input. The 2D
// interface has to follow the scene, because drawing the scene starts by clearing the buffers, and
// the swap comes last to show both together.
void InteractiveClient::doWorkForTheCurrentCycle() {
  manageAllPendingSDLEvents();
  draw3DScene();
  draw2DInterface();
  SDL_GL_SwapBuffers();
}

void InteractiveClient::draw3DScene() {
  setGlobalOpenGLAttributesAndClearBuffers();
  interactiveClientRenderer.draw3DScene();
}

void InteractiveClient::draw2DInterface() {
  // Read once and used twice, so the early return and the selection rectangle at the end agree
  // about whether a drag is in progress.
  bool const dragging = pickingManager.getState() == pickingState;
  // Saves the switch into 2D mode and back on frames with nothing to show. A new 2D element drawn
  // below needs its own condition here, or it stays invisible whenever the others are hidden.
  if (!dragging && !slideShow.isShown() && console.getState() == consoleHidden &&
      choices.getState() == choicesHidden && iconManager.isEmpty())
    return;
  enter2DMode();
  console.draw();
  choices.draw();
  iconManager.drawIn2DMode();
  slideShow.draw();
  // Drawn last, so the rectangle lies over the other elements. It spans from the point where the
  // button went down to the current pointer position.
  if (dragging)
    drawSelectionRectangleIn2DMode(pickingManager.getMouseDownX(), pickingManager.getMouseDownY(), mouseX, mouseY);
  exit2DMode();
}

// Progress lines of downloads, shown at once; skipped files in red.
DownloadReports InteractiveClient::downloadReports() {
  // The three functions capture this object by pointer, so the reports must not outlive the
  // client. In this file they are handed to a CacheUpdate that lives for one statement.
  return {[this](std::string const& line, float r, float g, float b) { synchronousShowMessage(line, r, g, b); },
          [this](std::string const& line, float r, float g, float b) { synchronousReplaceLastMessage(line, r, g, b); },
          [this](std::string const& line) { showErrorMessage(line); }};
}

// Each batch of downloads has a file-port connection of its own, with a
// fresh listing, closed when the batch is done.
void InteractiveClient::downloadUpdatedFiles(scheme::SExpression listing) {
  // Null means that the failure has been reported already, so nothing more is said here. The
  // pointer owns the connection and closes it on return, also when the download throws.
  std::unique_ptr<FileSocket> files = connectToTheFileServerForABatch();
  if (files != nullptr) CacheUpdate(*files, downloadReports()).downloadUpdatedFiles(listing);
}

void InteractiveClient::downloadUpdatedFile(std::string const& name) {
  std::unique_ptr<FileSocket> files = connectToTheFileServerForABatch();
  if (files != nullptr) CacheUpdate(*files, downloadReports()).downloadUpdatedFile(name);
}

// The world connection does not depend on the file port: a batch whose
// connection fails is reported and skipped.
std::unique_ptr<FileSocket> InteractiveClient::connectToTheFileServerForABatch() {
  // Only failures of the file connection are caught below. Other exceptions, a stop request among
  // them, pass through to executeClientCommand, which ends the viewer for a stop and reports the
  // rest.
  std::string const skipped = "The listed files are skipped: ";
  try {
    return connectToTheFileServer();
  } catch (CouldNotCreateSocketException const& e) {
    showErrorMessage(skipped + connectionFailureReason(serverHostName, e));
  } catch (UnknonwHostException const& e) {
    showErrorMessage(skipped + lookUpFailureReason(serverHostName, e));
  } catch (NetworkErrorException const&) {
    showErrorMessage(skipped + "the file connection failed before its listing");
  } catch (UnreadableFileListingException const& e) {
    showErrorMessage(skipped + e.what());
  } catch (OversizedFileListingException const& e) {
    showErrorMessage(skipped + e.what());
  }
  // Reached after each of the handlers above; the callers test for this null before using the
  // connection.
  return nullptr;
}

// The interactive set of messages.

void InteractiveClient::displayInConsole(scheme::SExpression arguments) {
  std::string const text = argument(arguments, 0).toString();
  // The colour is optional as a whole: the presence of its first value decides, and then all three
  // are read. A message with text alone is shown in white.
  if (hasArgument(arguments, 1))
    console.display(text, realArgument(arguments, 1), realArgument(arguments, 2), realArgument(arguments, 3));
  else
    console.display(text, 1, 1, 1);
}

void InteractiveClient::setIconsPadding(scheme::SExpression arguments) {
  iconManager.setPadding(styleArgument(arguments, 0), boundedIntArgument(arguments, 1, largestIconExtent));
}

void InteractiveClient::setIconsSize(scheme::SExpression arguments) {
  // Both sizes are read and bounded before the manager is called, so a value refused there leaves
  // the group of icons unchanged.
  int const width = boundedIntArgument(arguments, 1, largestIconExtent);
  int const height = boundedIntArgument(arguments, 2, largestIconExtent);
  iconManager.setIconsSize(styleArgument(arguments, 0), width, height);
}

void InteractiveClient::lightIcon(scheme::SExpression arguments) {
  iconManager.makeLit(argument(arguments, 0).toString(), styleArgument(arguments, 1), realArgument(arguments, 2),
                      realArgument(arguments, 3), realArgument(arguments, 4));
}

void InteractiveClient::unlightIcon(scheme::SExpression arguments) {
  iconManager.makeUnlit(argument(arguments, 0).toString(), styleArgument(arguments, 1));
}

namespace {

// The arguments shared by the add and replace messages, already converted, so the three handlers
// differ only in the operation they call.
struct IconArguments {
  std::string name, imageName, commandName;
  IconPlacingStyle style;
  bool lit;
  float red, green, blue;
};

// The message carries name, image, style, command, lit, red, green, blue at indices 0 to 7. The
// struct is filled in the order of its members, which puts the command before the style, hence
// index 3 is read before index 2. Reordering the members means reordering this list too. Only the
// image goes through worldFileName, since it alone names a file.
IconArguments iconArguments(scheme::SExpression arguments) {
  return {argument(arguments, 0).toString(),
          worldFileName(argument(arguments, 1)),
          argument(arguments, 3).toString(),
          styleArgument(arguments, 2),
          argument(arguments, 4).toBool(),
          realArgument(arguments, 5),
          realArgument(arguments, 6),
          realArgument(arguments, 7)};
}

}  // namespace

void InteractiveClient::addIconFront(scheme::SExpression arguments) {
  // The whole message is converted before the manager is touched, so a bad argument, even the last
  // one, adds no icon.
  IconArguments const a = iconArguments(arguments);
  iconManager.addIcon(a.name, a.imageName, a.style, front, a.commandName, a.lit, a.red, a.green, a.blue);
}

void InteractiveClient::addIconBack(scheme::SExpression arguments) {
  IconArguments const a = iconArguments(arguments);
  iconManager.addIcon(a.name, a.imageName, a.style, back, a.commandName, a.lit, a.red, a.green, a.blue);
}

void InteractiveClient::replaceIcon(scheme::SExpression arguments) {
  IconArguments const a = iconArguments(arguments);
  iconManager.replaceTheFirstIcon(a.name, a.imageName, a.style, front, a.commandName, a.lit, a.red, a.green, a.blue);
}

void InteractiveClient::removeIcon(scheme::SExpression arguments) {
  iconManager.removeTheFirstIcon(argument(arguments, 0).toString(), styleArgument(arguments, 1));
}

void InteractiveClient::removeAllIcons(scheme::SExpression arguments) {
  iconManager.removeAllIcons(styleArgument(arguments, 0));
}

void InteractiveClient::updateFramesIndices(scheme::SExpression arguments) {
  interactiveClientRenderer.setFrameIndicesUpdating(argument(arguments, 0).toBool());
}

void InteractiveClient::placingResolution(scheme::SExpression arguments) {
  // The resolution is static, so it is shared by every picking manager. placedSquare reads it back
  // to turn square indices into positions, which means a change also affects the positions sent
  // from then on.
  PickingManager::setPlacingResolution(realArgument(arguments, 0));
}

void InteractiveClient::askChoicesMessage(scheme::SExpression arguments) { askChoices(arguments); }

void InteractiveClient::askConsoleInputMessage(scheme::SExpression arguments) { console.handleInput(arguments); }

void InteractiveClient::playMusic(scheme::SExpression arguments) {
  std::string const fileName = worldFileName(argument(arguments, 0));
  // Without a volume the one-argument call is used, leaving the volume to the audio object, unlike
  // the sounds below, whose default is set here.
  if (hasArgument(arguments, 1))
    audio.playMusic(fileName, realArgument(arguments, 1));
  else
    audio.playMusic(fileName);
}

void InteractiveClient::stopMusic(scheme::SExpression) { audio.stopMusic(); }

namespace {

// Shared by played and looped sounds, so both fall back to the same 0.5 when the message gives a
// file name only.
float volumeArgument(scheme::SExpression arguments) {
  return hasArgument(arguments, 1) ? realArgument(arguments, 1) : 0.5f;
}

}  // namespace

void InteractiveClient::playSound(scheme::SExpression arguments) {
  audio.playSound(worldFileName(argument(arguments, 0)), volumeArgument(arguments));
}

void InteractiveClient::loopSound(scheme::SExpression arguments) {
  audio.loopSound(worldFileName(argument(arguments, 0)), volumeArgument(arguments));
}

void InteractiveClient::stopSound(scheme::SExpression arguments) {
  audio.stopSound(argument(arguments, 0).toString());
}

void InteractiveClient::consoleFont(scheme::SExpression arguments) {
  // A null result leaves the console with the font it has, so text stays readable when a world's
  // font cannot be used.
  if (GLFont* font = findWorldFont(worldFileName(argument(arguments, 0)))) console.setFont(*font);
}

void InteractiveClient::consoleLinesNo(scheme::SExpression arguments) {
  console.setLinesNo(boundedIntArgument(arguments, 0, largestConsoleLinesNo));
}

void InteractiveClient::choicesFont(scheme::SExpression arguments) {
  if (GLFont* font = findWorldFont(worldFileName(argument(arguments, 0)))) choices.setFont(*font);
}

void InteractiveClient::slideShowMessage(scheme::SExpression arguments) { slideShow.display(argument(arguments, 0)); }

void InteractiveClient::roles(scheme::SExpression arguments) {
  // Pretty, unless it is too long to show whole.
  std::string const printed = reportedValue(arguments);
  writeLinesOnStandardError(printed.size() <= largestReportedTextLength ? arguments.prettyPrint() : printed);
  // The choices dialog takes one list with the prompt at its head. Roles (guard thief) therefore
  // become ("Please choose the role you want to play:" guard thief).
  choices.manageInput(scheme::cons(scheme::makeString("Please choose the role you want to play:"), arguments));
}

// Takes the role's name and its list of commands. The check must stay ahead of the first change:
// after it come the stored role, a message to the host and new key bindings, and none of these is
// undone if a later step throws.
void InteractiveClient::yourRoleIs(scheme::SExpression arguments) {
  std::string const roleName = argument(arguments, 0).toString();
  scheme::SExpression const commands = argument(arguments, 1);
  // A malformed list is refused before anything happens.
  messages::checkRoleCommands(commands);
  settings.setRole(roleName);
  // Sent before the keys are arranged, so the host is not kept waiting while the user binds them.
  socket.send("(command start)");
  keyBindings.setCommands(commands);
  keyBindings.load();
  // Saved bindings may not cover each command of this role. Only then is the user asked for keys,
  // and manageKeyDown passes presses to the binding dialog for as long as it is shown.
  if (!keyBindings.areAllCommandsBound()) keyBindings.startRebinding();
}

void InteractiveClient::youNeedTheFiles(scheme::SExpression arguments) { downloadUpdatedFiles(argument(arguments, 0)); }

void InteractiveClient::gameName(scheme::SExpression arguments) {
  settings.setGame(argument(arguments, 0).toSymbol());
  console.stateThatORVANEIsFreeSoftware();
}

void InteractiveClient::picking(scheme::SExpression arguments) {
  if (argument(arguments, 0).toBool())
    enablePicking();
  else
    disablePicking();
}

void InteractiveClient::backgroundColor(scheme::SExpression arguments) {
  setBackgroundColor(Point(realArgument(arguments, 0), realArgument(arguments, 1), realArgument(arguments, 2)));
}

void InteractiveClient::enableFogMessage(scheme::SExpression arguments) {
  if (argument(arguments, 0).toBool())
    enableFog();
  else
    disableFog();
}

void InteractiveClient::deleteWorldDump(scheme::SExpression) {
  // A dump that does not exist is already the wanted result, so ENOENT is ignored; other failures
  // are printed and the viewer goes on. The name is relative to the current directory.
  if (unlink("world-dump.scm") != 0 && errno != ENOENT) std::perror("unlink world-dump.scm");
}

void InteractiveClient::stateThatOrvaneIsFreeSoftware(scheme::SExpression) { console.stateThatORVANEIsFreeSoftware(); }

void InteractiveClient::setFieldOfViewAngleMessage(scheme::SExpression arguments) {
  setFieldOfViewAngle(realArgument(arguments, 0));
}

void InteractiveClient::setNearPlaneDistanceMessage(scheme::SExpression arguments) {
  setNearPlaneDistance(realArgument(arguments, 0));
}

void InteractiveClient::setFarPlaneDistanceMessage(scheme::SExpression arguments) {
  setFarPlaneDistance(realArgument(arguments, 0));
}

void InteractiveClient::setFogDensity(scheme::SExpression arguments) { setLinearFogDensity(realArgument(arguments, 0)); }

void InteractiveClient::setFogStartDistance(scheme::SExpression arguments) {
  setLinearFogStartDistance(realArgument(arguments, 0));
}

void InteractiveClient::setFogEndDistance(scheme::SExpression arguments) {
  setLinearFogEndDistance(realArgument(arguments, 0));
}

// Window events: keys, mouse, resizing and closing.

void InteractiveClient::manageAllPendingSDLEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) manageSDLEvent(event);
}

void InteractiveClient::manageSDLEvent(SDL_Event const& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      manageKeyDown(event);
      break;
    case SDL_KEYUP:
      manageKeyUp(event);
      break;
    case SDL_MOUSEMOTION:
      manageMouseMotion(event);
      break;
    case SDL_MOUSEBUTTONDOWN:
      manageMouseButtonDown(event);
      break;
    case SDL_MOUSEBUTTONUP:
      manageMouseButtonUp(event);
      break;
    case SDL_QUIT:
      manageQuit(event);
    case SDL_VIDEORESIZE:
      manageVideoResize(event);
      break;
    default:
      break;
  }
}

void InteractiveClient::manageQuit(SDL_Event const&) { quit(); }

// Does not return. std::exit does not destroy objects on the stack, so the settings are saved and
// SDL is closed here by hand instead of relying on the destructor. It serves both the closing of
// the window and a stop during a download.
void InteractiveClient::quit() {
  std::fputs("Closed by the user with the SDL event SDL_QUIT\n", stderr);
  settings.save();
  finalizeSDL();
  std::exit(0);
}

void InteractiveClient::manageVideoResize(SDL_Event const& event) { resize(event.resize.w, event.resize.h); }

// Common path for the constructor and for resize events. The viewport is changed first, and the 2D
// elements then adapt to the same size.
void InteractiveClient::resize(int w, int h) {
  resizeSDLViewport(w, h);
  resize2DInterface(w, h);
}

void InteractiveClient::resize2DInterface(int w, int h) {
  console.recomputeParameters(w, h);
  choices.recomputeParameters(w, h);
  iconManager.reactToResize();
}

// SDL counts y from the top, while the icons and picking count from the bottom. In a window 600
// high, an event at y 100 is stored as 500. The button handlers use this stored position for
// icons, picking and placing.
void InteractiveClient::manageMouseMotion(SDL_Event const& event) {
  mouseX = event.motion.x;
  mouseY = viewportHeight - event.motion.y;
}

void InteractiveClient::enablePicking() {
  isPickingEnabled = true;
  SDL_ShowCursor(SDL_ENABLE);
}

void InteractiveClient::disablePicking() {
  isPickingEnabled = false;
  // The choices dialog needs the pointer, so the cursor stays visible while it is open even though
  // picking is now off.
  if (choices.getState() == choicesHidden) SDL_ShowCursor(SDL_DISABLE);
}

// The state in which the console is still sliding up for input counts too, so letters typed during
// the slide go into the line and do not steer the camera.
bool InteractiveClient::isConsoleTakingInput() const {
  ConsoleState const state = console.getState();
  return state == consoleShowingForInput || state == consoleInput;
}

// Offers the key to one reader after another and stops at the first that takes it: the binding
// dialog, the console's input line, the world's command bound to the key, and finally the built-in
// action. A world that binds a key thereby replaces its built-in press.
void InteractiveClient::manageKeyDown(SDL_Event const& event) {
  SDLKey const key = event.key.keysym.sym;
  if (keyBindings.isShown()) {
    keyBindings.bindCurrentCommandTo(key);
    return;
  }
  if (isConsoleTakingInput()) {
    console.manageInputCharacter(event.key.keysym);
    return;
  }
  if (sendCommandOnKeyEvent(key, true)) return;
  try {
    runBuiltInKeyPress(key);
  } catch (InvalidCameraModeException const&) {
    // The camera follows an object and takes no steering.
  }
}

void InteractiveClient::manageKeyUp(SDL_Event const& event) {
  SDLKey const key = event.key.keysym.sym;
  // The dialog and the console work on presses alone, so the release of a key typed into them is
  // dropped and triggers neither a command nor a camera stop.
  if (keyBindings.isShown() || isConsoleTakingInput()) return;
  if (sendCommandOnKeyEvent(key, false)) return;
  try {
    runBuiltInKeyRelease(key);
  } catch (InvalidCameraModeException const&) {
  }
}

// Camera keys start a motion that lasts until runBuiltInKeyRelease stops it, so a new motion key
// needs a case in both methods.
void InteractiveClient::runBuiltInKeyPress(SDLKey key) {
  InteractiveCamera& camera = interactiveClientRenderer.getCamera();
  switch (key) {
    case SDLK_ESCAPE:
      std::fputs("Closed by the user.\n", stderr);
      finalizeSDL();
      std::exit(0);
    case SDLK_s:
      camera.moveForward();
      break;
    case SDLK_x:
      camera.moveBackwards();
      break;
    case SDLK_z:
      camera.slideLeft();
      break;
    case SDLK_c:
      camera.slideRight();
      break;
    case SDLK_q:
      camera.eyePositionYUp();
      break;
    case SDLK_a:
      camera.eyePositionYDown();
      break;
    case SDLK_v:
      camera.orientationUp();
      break;
    case SDLK_b:
      camera.orientationDown();
      break;
    case SDLK_e:
      camera.elevationUp();
      break;
    case SDLK_d:
      camera.elevationDown();
      break;
    case SDLK_l:
      // The first string heads the message made from the typed line, true lets the user abort the
      // request, and the last string is the prompt. The other console keys below follow the same
      // pattern with their own prefix.
      console.handleInput("scheme", true, "guile> ");
      break;
    case SDLK_QUOTE:
      console.handleInput("chat", true, "chat> ");
      break;
    case SDLK_n:
      console.handleInput("my-name-is", true, "name> ");
      break;
    case SDLK_COMMA:
      console.handleInput("client-command", true, "client> ");
      break;
    case SDLK_PERIOD:
      console.handleInput("server-command", true, "server> ");
      break;
    default:
      break;
  }
}

// The two keys of an opposite pair share one stop, since each pair drives a single motion of the
// camera.
void InteractiveClient::runBuiltInKeyRelease(SDLKey key) {
  InteractiveCamera& camera = interactiveClientRenderer.getCamera();
  switch (key) {
    case SDLK_s:
    case SDLK_x:
      camera.stopMoving();
      break;
    case SDLK_z:
    case SDLK_c:
      camera.stopSliding();
      break;
    case SDLK_q:
    case SDLK_a:
      camera.eyePositionYStop();
      break;
    case SDLK_v:
    case SDLK_b:
      camera.orientationStop();
      break;
    case SDLK_e:
    case SDLK_d:
      camera.elevationStop();
      break;
    case SDLK_p:
      audio.stopSound("lose.wav");
      break;
    default:
      break;
  }
}

// Returns true when the event has been used up by a world command, and false when the caller
// should go on to the built-in keys.
bool InteractiveClient::sendCommandOnKeyEvent(SDLKey key, bool pressed) {
  if (!keyBindings.hasABindingFor(key)) return false;
  // A reference, not a copy: the slow toggle below changes the state kept in the binding itself.
  Command& c = keyBindings[key];
  // Only a fast toggle cares about the release. For the other types the release is reported as
  // unused and goes on to the built-in release.
  if (!pressed && c.type != fastToggleCommandType) return false;
  // The symbol the world host named, whatever its text: read again, a name
  // such as #{(odd}# would not come back.
  scheme::SExpression const name = scheme::makeSymbol(c.name);
  switch (c.type) {
    case nullaryCommandType:
      executeServerCommand(scheme::list(commandSymbol, name));
      break;
    case stringCommandType:
      // The printed list, for example (command say), becomes the prefix of the console request,
      // and the command is sent once the user has typed the line.
      console.handleInput(scheme::list(commandSymbol, name).print(), true, c.prettyName + "> ");
      break;
    case slowToggleCommandType:
      // Flipped before sending, so the host receives the new state: with false stored, a press
      // sends (command lamp #t) and the next one (command lamp #f).
      c.state = !c.state;
      executeServerCommand(scheme::list(commandSymbol, name, scheme::SExpression(c.state)));
      break;
    case fastToggleCommandType:
      // Follows the key itself and stores nothing: holding it sends #t once for the press, and
      // letting go sends #f.
      executeServerCommand(scheme::list(commandSymbol, name, scheme::SExpression(pressed)));
      break;
  }
  return true;
}

// An open choices dialog takes each click, even one beside its entries. Otherwise icons come
// before the world, and they react even with picking disabled. Only then does the left button
// start a selection and the right one place something.
void InteractiveClient::manageMouseButtonDown(SDL_Event const& event) {
  if (choices.getState() == choicesShown) {
    // The dialog is given the event's own coordinates, with y from the top, unlike the icons and
    // picking, which use the stored position counted from the bottom.
    choices.reactToButtonDown(event.button.x, event.button.y);
    return;
  }
  if (iconManager.reactToClick(mouseX, mouseY)) return;
  if (!isPickingEnabled) return;
  if (event.button.button == SDL_BUTTON_LEFT)
    pickingManager.startPicking(mouseX, mouseY);
  else if (event.button.button == SDL_BUTTON_RIGHT)
    place();
}

namespace {

// A placing square's names (id, face, ix, iy, iz), the indices scaled to a
// position by the placing resolution.
struct PlacedSquare {
  int id, face;
  float x, y, z;
};

// Needs at least five names in the list, since the iterator is advanced without a check. With a
// resolution of 0.5, the names 0, 2, 4, 0, -3 give id 0, face 2 and the position (2, 0, -1.5).
PlacedSquare placedSquare(std::list<int> const& names) {
  float const r = PickingManager::getPlacingResolution();
  auto name = names.begin();
  // Each name is taken in a statement of its own, which fixes the order of reading; the lines
  // cannot be swapped.
  int const id = *name++;
  int const face = *name++;
  float const x = *name++ * r;
  float const y = *name++ * r;
  float const z = *name++ * r;
  return {id, face, x, y, z};
}

}  // namespace

// Sends (command place id face x y z) for the square under the pointer and shows the same message
// in yellow. When nothing lies there, the selection is empty and the click is ignored.
void InteractiveClient::place() {
  PlacedSquare square;
  try {
    square = placedSquare(pickingManager.place(mouseX, mouseY));
  } catch (EmptySelectionException const&) {
    return;
  }
  scheme::SExpression const message =
      scheme::list(commandSymbol, placeSymbol, scheme::SExpression(square.id), scheme::SExpression(square.face),
                   real(square.x), real(square.y), real(square.z));
  console.display(message.print(), 1, 1, 0);
  executeServerCommand(message);
}

void InteractiveClient::manageMouseButtonUp(SDL_Event const& event) {
  if (event.button.button != SDL_BUTTON_LEFT) return;
  // A press that went to an icon or to the dialog started no picking, so its release must not end
  // one. The state check makes sure that stopPicking is called only after a matching startPicking.
  if (choices.getState() == choicesShown || !isPickingEnabled || pickingManager.getState() != pickingState) return;
  try {
    sendPickingResult();
  } catch (EmptySelectionException const&) {
    // Releasing over nothing clears the selection at the host. The same happens when the second
    // look-up, for a placing square, finds nothing.
    socket.send("(command unselect-everything)");
  }
}

// Sends one of three commands: a selected set of objects, a click on a placing square, or a click
// on an object.
void InteractiveClient::sendPickingResult() {
  PickingWay way;
  // This call ends the drag and also fills in way, which has no value before it. An empty
  // selection leaves by exception, so the front() calls below rely on a result with at least one
  // item.
  std::list<std::list<int>> const result = pickingManager.stopPicking(mouseX, mouseY, way);
  int const first = result.front().front();
  if (way == selectWay) {
    // Each id is put at the head of the list, which reverses the order: items 9, 5, 2 build (2 5
    // 9), and the message is (command select-pick 2 5 9).
    scheme::SExpression ids = scheme::eol;
    // The manager lists the ids in descending order; the message ascends.
    for (std::list<int> const& item : result) ids = scheme::cons(scheme::SExpression(item.front()), ids);
    executeServerCommand(scheme::cons(commandSymbol, scheme::cons(selectPickSymbol, ids)));
    return;
  }
  // Id 0 stands for no object, only a placing square. Its face and position come from a second
  // look-up at the same point, because the result above is used only for its first id.
  if (first == 0) {
    PlacedSquare const square = placedSquare(pickingManager.place(mouseX, mouseY));
    executeServerCommand(scheme::list(commandSymbol, singleClickPickSymbol, scheme::SExpression(0),
                                      scheme::SExpression(square.face), real(square.x), real(square.y),
                                      real(square.z)));
    return;
  }
  // For an object the position is looked up from its id, so the host gets the object's place and
  // not the exact point that was clicked. The marker fills the slot where a square's face would
  // be, which keeps both forms of the message the same length.
  Point const p = idToPosition(first);
  executeServerCommand(scheme::list(commandSymbol, singleClickPickSymbol, scheme::SExpression(first),
                                    scheme::SExpression(objectClickMarker), real(p.x), real(p.y), real(p.z)));
}
