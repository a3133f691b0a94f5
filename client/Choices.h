// The choices dialog: a question and labelled buttons over the top of the
// window; a click sends the chosen button's message and closes it. Requests
// that come while it is open wait and are asked in turn.
#pragma once

#include "Scheme.h"
#include "Socket.h"
#include "StopWatch.h"

#include <string>

class GLFont;

enum ChoicesState { choicesShowing = 0, choicesHiding = 1, choicesShown = 2, choicesHidden = 3 };

// A button's rectangle in 2D coordinates: x1 left, x2 right, y1 upper edge,
// y2 lower edge.
struct ButtonCoordinates {
  float x1, y1, x2, y2;
};

class Choices {
public:
  explicit Choices(Socket& socket);
  Choices(Choices const&) = delete;
  Choices& operator=(Choices const&) = delete;

  // The arguments (question (label [message]) ...) of ask-choices; a request
  // of another shape or without choices is reported in red and skipped, and
  // so is one past largestWaitingRequestsNo waiting ones (the next ones
  // silently, until a waiting one is asked). A request beyond the bounds of
  // ClientCompileTimeParameters.h is cut to them, with a red line.
  void manageInput(scheme::SExpression request);
  // y counts from the top of the window.
  void reactToButtonDown(int x, int y);
  // In 2D mode.
  void draw();
  void setFont(GLFont const& font_);
  void recomputeParameters(int width, int height);
  void setColor(float r_, float g_, float b_, float a_);
  void setSelectedColor(float r_, float g_, float b_, float a_);
  ChoicesState getState() const;

  // Button i of the shown request at the given showing rate, for buttons of
  // that size in the current window.
  ButtonCoordinates getButtonCoordinates(int i, float rate, int width, int height) const;
  int getButtonWidth() const;
  int getButtonHeight() const;
  std::string const& getQuestion() const;

protected:
  static bool isWellFormed(scheme::SExpression request);
  void show(scheme::SExpression request);
  void precomputeDataForInputRequest(scheme::SExpression request);
  void updateState();
  void wait(scheme::SExpression request);
  void askNextWaitingRequest();
  void drawQuestion();
  void drawButton(int i, scheme::SExpression choice);
  scheme::SExpression choicesOfCurrentRequest() const;

  GLFont const* font;
  ChoicesState state;
  Socket socketToServer;
  // The waiting requests, a list that grows at its last pair.
  scheme::ProtectedSExpression inputRequestsQueue;
  scheme::SExpression inputRequestsQueueEnd;
  int waitingRequestsNo;
  bool refusalOfWaitingRequestsSaid;
  scheme::ProtectedSExpression currentInputRequest;
  float r, g, b, a;
  float selectedR, selectedG, selectedB, selectedA;
  StopWatch stopWatch;
  float timeForShowing, timeForHiding;
  float showingRate;
  std::string question;
  int questionLinesNo;
  int charactersPerLine;
};
