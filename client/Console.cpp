/*
 * Draws a text console that slides in and out, and asks the user for input lines on behalf of the
 * world host. A state machine, advanced once per drawn frame, moves it between hidden, sliding and
 * shown, and into input. New text wakes a hidden console, and five idle seconds hide it again.
 * Input requests are served one at a time while later ones queue; a finished line is joined to its
 * request's prefix and sent on the socket. A font must be set before anything is drawn.
 */
#include "Console.h"

#include <GL/gl.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "Audio.h"
#include "ClientCompileTimeParameters.h"
#include "GLFont.h"
#include "OverlayDrawing.h"
#include "HashFunction.h"
#include "ReportedText.h"
#include "TwoDGraphics.h"
#include "Version.h"

// Null until a Console is constructed and again after it is destroyed, so users test it first.
Console* theConsole = nullptr;

namespace {

// Borders are in pixels, times in seconds.
int const horizontalBorder = 10;
int const verticalBorder = 10;
double const inactivityTime = 5.0;
double const timeForShowing = 0.2;
double const timeForHiding = 1.0;
double const cursorBlinkingTime = 0.5;
// The font's glyph of code 1 is the cursor.
char const cursorCharacter[] = "\x01";

bool containsPassword(std::string const& prompt) { return prompt.find("password") != std::string::npos; }

}  // namespace

// Works before the console exists too: the line then goes to standard error alone.
void displayErrorInConsole(std::string const& text) {
  std::string const line = reportLine(text);
  if (theConsole != nullptr)
    theConsole->display(line, 1, 0, 0);
  writeOnStandardError("ERROR: " + line);
}

Console::Console(Socket& socketToServer_, int linesNo_)
    : linesNo(linesNo_),
      charactersPerLine(0),
      font(nullptr),
      state(consoleShown),
      maximumPosition(0),
      position(0),
      cursorIsShown(true),
      consoleR(0),
      consoleG(0),
      consoleB(0),
      consoleA(0.75f),
      currentInputRequest{"", false, ""},
      socketToServer(socketToServer_),
      keepShown(false) {
  // Error reporting reaches the console through the one global pointer, so a second instance ends
  // the program rather than taking the pointer over.
  if (theConsole != nullptr) {
    std::fputs("FATAL: trying to create more than one instance of Console.\n", stderr);
    std::exit(1);
  }
  position = maximumPosition;
  theConsole = this;
}

Console::~Console() { theConsole = nullptr; }

void Console::setFont(GLFont const& font_) {
  font = &font_;
  recomputeParameters(viewportWidth, viewportHeight);
}

void Console::setLinesNo(int linesNo_) {
  linesNo = linesNo_;
  recomputeParameters(viewportWidth, viewportHeight);
  // Needed although recomputeParameters also trims: without a font that method returns before it
  // gets there.
  dropLinesBeyondTheNumber();
}

void Console::recomputeParameters(int width, int) {
  if (font == nullptr) {
    std::fputs("Warning: calling Console::recomputeParameters() with no font set.\n", stderr);
    return;
  }
  // The extra row is for the input line. With 8 lines and an 8 x 13 font this gives 9 * 13 + 20 =
  // 137 pixels, and a window 1024 wide holds (1024 - 20) / 8 = 125 characters. Lines already
  // stored are not wrapped anew.
  maximumPosition = (linesNo + 1) * font->getHeight() + 2 * verticalBorder;
  charactersPerLine = (width - 2 * horizontalBorder) / font->getWidth();
  // Only a fully open console jumps to the new height; a sliding one derives its position from
  // maximumPosition at the next frame.
  if (state == consoleShown || state == consoleInput)
    position = maximumPosition;
  dropLinesBeyondTheNumber();
}

void Console::dropLinesBeyondTheNumber() {
  // The test for emptiness ends the loop even if linesNo is negative.
  while (int(lines.size()) > linesNo && !lines.empty())
    lines.pop_front();
}

void Console::setConsoleColor(float r, float g, float b, float a) {
  consoleR = r;
  consoleG = g;
  consoleB = b;
  consoleA = a;
}

// Splits at newlines, skips empty pieces and cuts the rest to the console's width: at 125
// characters per line, a piece of 300 becomes lines of 125, 125 and 50. An empty text displays
// nothing.
void Console::display(std::string const& s, float r, float g, float b) {
  std::string::size_type start = 0;
  while (start <= s.size()) {
    std::string::size_type end = s.find('\n', start);
    if (end == std::string::npos)
      end = s.size();
    std::string const piece = s.substr(start, end - start);
    start = end + 1;
    if (piece.empty())
      continue;
    // Without a font the width is 0, and a step of 0 would never end the loop below; the piece is
    // then stored whole.
    if (charactersPerLine < 1) {
      displayLine(piece, r, g, b);
      continue;
    }
    for (std::string::size_type part = 0; part < piece.size(); part += charactersPerLine)
      displayLine(piece.substr(part, charactersPerLine), r, g, b);
  }
}

void Console::displayLine(std::string const& s, float r, float g, float b) {
  lines.push_back(ConsoleLine{r, g, b, s});
  dropLinesBeyondTheNumber();
  inactivityStopWatch.reset();
  // A console caught while hiding starts its slide again from the bottom. The input states are
  // left alone, so text arriving during input does not disturb it.
  if (state == consoleHiding || state == consoleHidden) {
    state = consoleShowing;
    showingStopWatch.reset();
  }
}

// Replaces one stored line by one, without the splitting done in display; on an empty console the
// text is simply added.
void Console::replaceLastLineWith(std::string const& s, float r, float g, float b) {
  if (!lines.empty())
    lines.pop_back();
  displayLine(s, r, g, b);
}

void Console::handleInput(std::string const& serverCommandPrefix, bool abortable, std::string const& prompt) {
  handleInput(InputRequest{serverCommandPrefix, abortable, prompt});
}

void Console::handleInput(InputRequest const& inputRequest) {
  // One request is asked at a time. Of those that come meanwhile, 100 can wait; the next is
  // refused with a red line, and further ones silently until a waiting request is taken from the
  // queue.
  if (state == consoleShowingForInput || state == consoleInput) {
    if (inputRequestsQueue.size() < std::size_t(largestWaitingRequestsNo)) {
      inputRequestsQueue.push(inputRequest);
    } else if (!refusalOfWaitingRequestsSaid) {
      displayErrorInConsole("The input request " + reportedValue(scheme::makeString(inputRequest.prompt)) +
                            " is skipped: " + std::to_string(largestWaitingRequestsNo) +
                            " requests wait already (further ones too, until one of them is asked).");
      refusalOfWaitingRequestsSaid = true;
    }
    return;
  }
  currentInputRequest = inputRequest;
  if (state == consoleShown) {
    startInput();
    std::fputs("shown->input\n", stderr);
    return;
  }
  // From hidden, hiding or showing, the console slides open from the start, and input begins when
  // updateShowingPosition reaches the full height.
  state = consoleShowingForInput;
  showingStopWatch.reset();
  std::fputs("shown->showingForInput\n", stderr);
}

// Expects (prefix abortable prompt). The fields are filled in a local request, so a malformed one
// leaves the current request and the queue untouched. The prefix is kept as printed text, which
// makeMessage reads again.
void Console::handleInput(scheme::SExpression e) {
  InputRequest request;
  try {
    request.prompt = scheme::caddr(e).toString();
    request.abortable = scheme::cadr(e).toBool();
    request.serverCommandPrefix = scheme::car(e).print();
  } catch (scheme::SchemeException const&) {
    displayErrorInConsole("Malformed parameter in the Console::handleInput(); parameters are " + reportedValue(e));
    return;
  }
  handleInput(request);
}

void Console::startInput() {
  state = consoleInput;
  inputString.clear();
  position = maximumPosition;
}

// The state must have left input before this call, or handleInput would put the request back at
// the end of the queue. The request is copied because pop destroys the front element.
void Console::handlePendingInputRequests() {
  if (inputRequestsQueue.empty())
    return;
  InputRequest const next = inputRequestsQueue.front();
  inputRequestsQueue.pop();
  refusalOfWaitingRequestsSaid = false;
  handleInput(next);
}

bool Console::asksPassword() const { return containsPassword(currentInputRequest.prompt); }

void Console::manageInputCharacter(SDL_keysym const& c) {
  if (state != consoleShowingForInput && state != consoleInput) {
    std::fputs("Console::manageCharacter(): state is not input!\n", stderr);
    return;
  }
  std::string const& prefix = currentInputRequest.serverCommandPrefix;
  // Handled before the unicode test, since arrow keys carry no character and would return there.
  // The history is looked up by prefix, so each kind of request recalls its own lines.
  if (c.sym == SDLK_UP)
    inputString = histories.goUp(prefix);
  else if (c.sym == SDLK_DOWN)
    inputString = histories.goDown(prefix);
  if (c.unicode == 0)
    return;
  if (theAudio != nullptr)
    theAudio->playSound("tick.wav", 0.5f);
  switch (c.sym) {
    case SDLK_BACKSPACE:
      std::fputs("> BACKSPACE\n", stderr);
      if (inputString.empty())
        beep();
      else
        inputString.erase(inputString.size() - 1);
      break;
    case SDLK_TAB:
      beep();
      break;
    case SDLK_ESCAPE:
      if (currentInputRequest.abortable)
        dropCurrentRequest();
      else
        beep();
      break;
    case SDLK_RETURN:
      sendInputLine();
      break;
    default:
      // One byte is stored per character, the low 8 bits of its code, so backspace takes back one
      // character by erasing one byte.
      inputString += char(c.unicode & 0xFF);
      cursorIsShown = true;
  }
}

// Gives up the request without sending anything, then asks the next one waiting.
void Console::dropCurrentRequest() {
  inactivityStopWatch.reset();
  state = consoleShown;
  inputString.clear();
  handlePendingInputRequests();
}

// Appends the text, as a string, to the request's prefix: the symbol say with hello gives (say
// "hello"), and the list (tell 5) gives (tell 5 "hello"). Returns false, leaving message unset,
// when the prefix is unreadable or neither a symbol nor a proper list.
bool Console::makeMessage(std::string const& text, std::string& message) const {
  scheme::SExpression prefix;
  try {
    prefix = scheme::SExpression(currentInputRequest.serverCommandPrefix);
  } catch (scheme::SchemeException const&) {
    return false;
  }
  scheme::SExpression const line = scheme::makeString(text);
  if (prefix.isSymbol())
    message = scheme::list(prefix, line).print();
  else if (prefix.isProperList())
    message = scheme::append(prefix, scheme::list(line)).print();
  else
    return false;
  return true;
}

void Console::sendInputLine() {
  bool const password = asksPassword();
  inactivityStopWatch.reset();
  state = consoleShown;
  if (!password)
    display(currentInputRequest.prompt + inputString, 1, 1, 1);
  // A password leaves the console only as its digest, once, and is kept nowhere.
  std::string const text = password ? hashFunction(inputString) : inputString;
  inputString.clear();
  std::string message;
  if (makeMessage(text, message)) {
    socketToServer.send(message);
    if (!password)
      histories.insert(currentInputRequest.serverCommandPrefix, text);
  } else {
    displayErrorInConsole("The line was not sent: the prefix " + reportedText(currentInputRequest.serverCommandPrefix) +
                          " of its request does not read as a symbol or a list.");
  }
  // Comes last because it may overwrite currentInputRequest, whose prompt and prefix are used
  // above.
  handlePendingInputRequests();
}

void Console::updateShowingPosition(ConsoleState stateWhenShown) {
  double const t = showingStopWatch.elapsedSeconds();
  // Starts at 1 pixel and grows with time: for a height of 137, 0.1 seconds gives 69. Overshoot is
  // clamped below.
  position = int(maximumPosition * t / timeForShowing + 1);
  if (position < maximumPosition)
    return;
  position = maximumPosition;
  if (stateWhenShown == consoleInput) {
    startInput();
    std::fputs("showingForInput->input\n", stderr);
  } else {
    state = consoleShown;
  }
}

void Console::updateStatus() {
  switch (state) {
    case consoleShowing:
      updateShowingPosition(consoleShown);
      break;
    case consoleShowingForInput:
      updateShowingPosition(consoleInput);
      break;
    case consoleShown:
      // keepShown stops hiding from starting but does not halt a slide under way. The idle clock
      // runs on meanwhile, so the console may begin to hide in the first frame after allowHiding.
      if (inactivityStopWatch.elapsedSeconds() >= inactivityTime && !keepShown) {
        state = consoleHiding;
        hidingStopWatch.reset();
      }
      break;
    case consoleHiding:
      // At half a second a height of 137 gives 67; the slide ends just short of the full second.
      position = int(maximumPosition * (1 - hidingStopWatch.elapsedSeconds() / timeForHiding) - 1);
      if (position <= 0) {
        state = consoleHidden;
        position = 0;
      }
      break;
    case consoleHidden:
      break;
    case consoleInput:
      if (cursorStopWatch.elapsedSeconds() >= cursorBlinkingTime) {
        cursorStopWatch.reset();
        cursorIsShown = !cursorIsShown;
      }
      break;
    default:
      std::fputs("You don't reach this point, do you?\n", stderr);
      assert(false);
  }
}

void Console::draw() {
  if (font == nullptr) {
    std::fputs("Warning: calling Console::draw() with no font set.\n", stderr);
    return;
  }
  // Must precede the test of position: a hidden console just woken still has position 0, and would
  // otherwise never start to slide.
  updateStatus();
  if (position == 0)
    return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  drawBackground();
  drawLines();
  if (state == consoleInput)
    drawInputLine();
  glPopAttrib();
}

void Console::drawBackground() {
  drawBlendedRectangle(5, position - maximumPosition + 5, viewportWidth - 5, position - 5, consoleR, consoleG,
                       consoleB, consoleA);
}

void Console::drawLines() {
  int i = 1;
  for (ConsoleLine const& line : lines) {
    glColor4f(line.r, line.g, line.b, 1);
    showTextWith(*font, horizontalBorder, position - i * font->getHeight() - verticalBorder, line.text);
    ++i;
  }
}

void Console::drawInputLine() {
  // Stars stand for the typed bytes, so a password's length shows but not its text.
  std::string const typed = asksPassword() ? std::string(inputString.size(), '*') : inputString;
  glColor4f(1, 1, 1, 1);
  showTextWith(*font, horizontalBorder, verticalBorder,
           currentInputRequest.prompt + typed + (cursorIsShown ? cursorCharacter : ""));
}

// For callers in the 3D projection; draw itself expects 2D mode to be set.
void Console::drawFrom3DMode() {
  enter2DMode();
  draw();
  exit2DMode();
}

ConsoleState Console::getState() const { return state; }

float Console::getPosition() const { return float(position); }

void Console::beep() {
  if (theAudio != nullptr)
    theAudio->beep(0.5f);
  else
    std::fputs("[BEEP from the console]\a\n", stdout);
}

void Console::preventHiding() { keepShown = true; }

void Console::allowHiding() { keepShown = false; }

// Adds at least four lines, so a console set to fewer keeps just the last of them.
void Console::stateThatORVANEIsFreeSoftware() {
  char const* const statement[] = {
      "Orvane is free software: you may share and change it under the terms of",
      "the GNU General Public License, version 2 or later (see the file COPYING).",
      "Orvane comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.",
  };
  display("Orvane " + versionString, 1, 1, 1);
  for (char const* line : statement)
    display(line, 1, 1, 1);
}
