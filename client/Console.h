// The console: the viewer's text window at the bottom of the screen, and its
// only text input. It shows the lines it is given, slides up when one comes
// and down again after some quiet seconds, and reads one line at a time for
// the requests it is asked, sending each line to the world host.
#pragma once

#include <SDL.h>

#include <list>
#include <queue>
#include <string>

#include "History.h"
#include "Scheme.h"
#include "Socket.h"
#include "StopWatch.h"

class GLFont;

enum ConsoleState {
  consoleShowing = 0,
  consoleHiding = 1,
  consoleShown = 2,
  consoleHidden = 3,
  consoleShowingForInput = 4,
  consoleInput = 5
};

struct ConsoleLine {
  float r, g, b;
  std::string text;
};

struct InputRequest {
  // The text of the symbol or list that heads the message sent for the line.
  std::string serverCommandPrefix;
  bool abortable;
  std::string prompt;
};

class Console {
public:
  Console(Socket& socketToServer_, int linesNo_);
  ~Console();
  Console(Console const&) = delete;
  Console& operator=(Console const&) = delete;

  void setFont(GLFont const& font_);
  void setLinesNo(int linesNo_);
  void recomputeParameters(int width, int height);
  void setConsoleColor(float r, float g, float b, float a);

  void display(std::string const& s, float r, float g, float b);
  void replaceLastLineWith(std::string const& s, float r, float g, float b);

  // A request that comes while another is answered waits; past
  // largestWaitingRequestsNo waiting ones it is refused with a red line
  // (the next ones silently, until a waiting one is asked).
  void handleInput(std::string const& serverCommandPrefix, bool abortable, std::string const& prompt);
  void handleInput(InputRequest const& inputRequest);
  // The arguments (prefix abortable prompt) of an ask-console-input message.
  void handleInput(scheme::SExpression e);
  void manageInputCharacter(SDL_keysym const& c);

  // In 2D mode.
  void draw();
  void drawFrom3DMode();

  ConsoleState getState() const;
  float getPosition() const;
  void beep();
  void preventHiding();
  void allowHiding();
  void stateThatORVANEIsFreeSoftware();

protected:
  void displayLine(std::string const& s, float r, float g, float b);
  void dropLinesBeyondTheNumber();
  void updateStatus();
  void updateShowingPosition(ConsoleState stateWhenShown);
  void drawBackground();
  void drawLines();
  void drawInputLine();
  void handlePendingInputRequests();
  void startInput();
  void dropCurrentRequest();
  void sendInputLine();
  // The message for the typed text under the current prefix; false when the
  // prefix cannot be read as a symbol or a list.
  bool makeMessage(std::string const& text, std::string& message) const;
  bool asksPassword() const;

  std::list<ConsoleLine> lines;
  int linesNo;
  int charactersPerLine;
  GLFont const* font;
  StopWatch inactivityStopWatch;
  StopWatch hidingStopWatch;
  StopWatch showingStopWatch;
  StopWatch cursorStopWatch;
  ConsoleState state;
  int maximumPosition;
  int position;
  bool cursorIsShown;
  float consoleR, consoleG, consoleB, consoleA;
  std::queue<InputRequest> inputRequestsQueue;
  bool refusalOfWaitingRequestsSaid = false;
  InputRequest currentInputRequest;
  std::string inputString;
  Socket& socketToServer;
  Histories histories;
  bool keepShown;
};

extern Console* theConsole;

// A red console line and its copy on standard error after "ERROR: ": how
// the viewer reports a message of the world host that it skips.
void displayErrorInConsole(std::string const& text);

// The choices dialog belongs to the console's unit.
#include "Choices.h"
