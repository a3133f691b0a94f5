/*
 * Moves one choices request at a time through the states showing, shown, hiding and hidden.
 * manageInput checks a request, cuts it to size and either shows it or appends it to the queue.
 * draw advances the state by the clock before it paints, so without calls of draw nothing moves or
 * closes. A click counts only in the shown state and starts the hiding, at whose end the next
 * waiting request is asked. Wrapping and button places depend on the font, so setFont must come
 * before draw and reactToButtonDown can have an effect.
 */
#include "Choices.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cassert>
#include <cstdio>

#include "Audio.h"
#include "ClientCompileTimeParameters.h"
#include "Console.h"
#include "GLFont.h"
#include "OverlayDrawing.h"
#include "ReportedText.h"
#include "TwoDGraphics.h"

namespace {

// The message after the label is optional and not checked here: ("No") passes, and a click on it
// closes the dialog without sending anything.
bool isLabelledChoice(scheme::SExpression choice) {
  return choice.isCons() && choice.isProperList() && scheme::car(choice).isString();
}

// The edges count as inside. y grows upwards here, so the upper edge y1 is the larger of the two.
bool contains(ButtonCoordinates const& button, float x, float y) {
  return x >= button.x1 && x <= button.x2 && y >= button.y2 && y <= button.y1;
}

// labelCut is set but never cleared here, so one flag gathers the answer over a whole request. A
// cut choice is a new pair that shares its message with the original, which stays unchanged.
scheme::SExpression fittedChoice(scheme::SExpression choice, bool& labelCut) {
  std::string const label = scheme::car(choice).toString();
  if (label.size() <= largestChoiceLabelLength)
    return choice;
  labelCut = true;
  return scheme::cons(scheme::makeString(label.substr(0, largestChoiceLabelLength)), scheme::cdr(choice));
}

// What was cut of a request, for its red line.
std::string cutsOf(int choicesNo, std::size_t questionLength, bool labelCut) {
  std::string cuts;
  auto add = [&cuts](std::string const& cut) { cuts += (cuts.empty() ? "" : ", ") + cut; };
  if (choicesNo > largestChoicesNo)
    add("its " + std::to_string(choicesNo) + " choices to the first " + std::to_string(largestChoicesNo));
  if (questionLength > largestChoicesQuestionLength)
    add("its question of " + std::to_string(questionLength) + " characters to " +
        std::to_string(largestChoicesQuestionLength));
  if (labelCut)
    add("its labels to " + std::to_string(largestChoiceLabelLength) + " characters");
  return cuts;
}

// The request as the dialog can show it; what was cut is said in red.
scheme::SExpression fittedRequest(scheme::SExpression request) {
  std::string const question = scheme::car(request).toString();
  int choicesNo = 0;
  bool labelCut = false;
  scheme::SExpression fitted = scheme::list(scheme::makeString(question.substr(0, largestChoicesQuestionLength)));
  scheme::SExpression last = fitted;
  for (scheme::SExpression rest = scheme::cdr(request); !rest.isEOL(); rest = scheme::cdr(rest)) {
    // Choices past the limit are dropped but still counted, because the red line names the full
    // number.
    if (++choicesNo > largestChoicesNo)
      continue;
    scheme::SExpression const cell = scheme::list(fittedChoice(scheme::car(rest), labelCut));
    scheme::setCdr(last, cell);
    last = cell;
  }
  std::string const cuts = cutsOf(choicesNo, question.size(), labelCut);
  if (cuts.empty())
    return request;
  displayErrorInConsole("The choices request \"" + reportedText(question) + "\" is cut to fit the dialog: " + cuts +
                        ".");
  return fitted;
}

}  // namespace

Choices::Choices(Socket& socket)
    : font(nullptr),
      state(choicesHidden),
      socketToServer(socket),
      inputRequestsQueue(scheme::eol),
      waitingRequestsNo(0),
      refusalOfWaitingRequestsSaid(false),
      currentInputRequest(scheme::eol),
      r(0),
      g(0),
      b(1),
      a(0.5f),
      selectedR(0),
      selectedG(1),
      selectedB(0),
      selectedA(0.5f),
      timeForShowing(0.25f),
      timeForHiding(0.25f),
      showingRate(0),
      questionLinesNo(1),
      charactersPerLine(0) {}

// The pair and proper list tests come first: car needs a pair, and the walk below ends only at the
// empty list.
bool Choices::isWellFormed(scheme::SExpression request) {
  if (!request.isCons() || !request.isProperList() || !scheme::car(request).isString())
    return false;
  for (scheme::SExpression rest = scheme::cdr(request); !rest.isEOL(); rest = scheme::cdr(rest))
    if (!isLabelledChoice(scheme::car(rest)))
      return false;
  return true;
}

void Choices::manageInput(scheme::SExpression request) {
  if (!isWellFormed(request)) {
    displayErrorInConsole("Malformed choices request " + reportedValue(request) + ": it is skipped.");
    return;
  }
  if (scheme::cdr(request).isEOL()) {
    displayErrorInConsole("The choices request " + reportedValue(request) + " has no choices: it is skipped.");
    return;
  }
  // The limit applies only while a dialog is open. In the hidden state a request goes straight to
  // the screen, whatever the number waiting, which is what lets askNextWaitingRequest pass its
  // request through here.
  if (state != choicesHidden && waitingRequestsNo >= largestWaitingRequestsNo) {
    if (!refusalOfWaitingRequestsSaid)
      displayErrorInConsole("The choices request " + reportedValue(request) + " is skipped: " +
                            std::to_string(largestWaitingRequestsNo) +
                            " requests wait already (further ones too, until one of them is asked).");
    refusalOfWaitingRequestsSaid = true;
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  if (state == choicesHidden)
    show(fittedRequest(request));
  else
    wait(fittedRequest(request));
}

// The end pointer has a meaning only while waitingRequestsNo is above 0. When the queue is empty
// the head is replaced instead, so an old end pair is not written to.
void Choices::wait(scheme::SExpression request) {
  scheme::SExpression const last = scheme::list(request);
  if (waitingRequestsNo == 0)
    inputRequestsQueue = last;
  else
    scheme::setCdr(inputRequestsQueueEnd, last);
  inputRequestsQueueEnd = last;
  ++waitingRequestsNo;
}

void Choices::show(scheme::SExpression request) {
  stopWatch.reset();
  state = choicesShowing;
  currentInputRequest = request;
  precomputeDataForInputRequest(request);
}

// Breaks the question into lines by column, not by word. The test comes before a character is
// added, so a line holds charactersPerLine + 1 plain characters. A tab counts as 8 columns
// wherever it stands, a backspace takes one back, and a bell counts as none.
void Choices::precomputeDataForInputRequest(scheme::SExpression request) {
  std::string const text = scheme::car(request).toString();
  question.clear();
  int column = 0;
  for (char character : text) {
    if (column > charactersPerLine) {
      question += '\n';
      column = 0;
    }
    question += character;
    switch (character) {
      case '\b':
        --column;
        break;
      case '\t':
        column += 8;
        break;
      case '\n':
        column = 0;
        break;
      case '\a':
        break;
      default:
        ++column;
    }
  }
  // Counted on the wrapped text, so the question's own line breaks and the inserted ones both add
  // to the height that pushes the buttons down.
  questionLinesNo = 1;
  for (char character : question)
    if (character == '\n')
      ++questionLinesNo;
}

void Choices::recomputeParameters(int width, int) {
  if (font == nullptr) {
    std::fputs("Warning: calling Choices::recomputeParameters() with no font set.\n", stderr);
    return;
  }
  // Leaves 10 pixels on each side; the 1 taken off makes up for the extra character the wrapping
  // lets through. Width 820 and a font 8 wide give 800 / 8 - 1 = 99, thus lines of 100 characters.
  charactersPerLine = (width - 20) / font->getWidth() - 1;
  if (!currentInputRequest.get().isEOL())
    precomputeDataForInputRequest(currentInputRequest);
}

void Choices::setFont(GLFont const& font_) {
  std::fprintf(stderr, "[setting the choices font to %p]\n", static_cast<void const*>(&font_));
  font = &font_;
  recomputeParameters(viewportWidth, viewportHeight);
}

void Choices::setColor(float r_, float g_, float b_, float a_) {
  r = r_;
  g = g_;
  b = b_;
  a = a_;
}

void Choices::setSelectedColor(float r_, float g_, float b_, float a_) {
  selectedR = r_;
  selectedG = g_;
  selectedB = b_;
  selectedA = a_;
}

ChoicesState Choices::getState() const { return state; }

std::string const& Choices::getQuestion() const { return question; }

int Choices::getButtonWidth() const { return viewportWidth / 2 - 50; }

int Choices::getButtonHeight() const { return font->getHeight() + 6; }

// Even buttons stand on the left and odd ones on the right, two to a row, below the question. In a
// window 800 wide a button is 350 wide: at rate 1 the left one covers 5 to 355 and the right one
// 445 to 795. At rate 0 the left one covers -345 to 5, so buttons slide in from the sides.
ButtonCoordinates Choices::getButtonCoordinates(int i, float rate, int width, int height) const {
  int const row = i / 2;
  float const top = viewportHeight - (font->getHeight() * questionLinesNo + 20);
  ButtonCoordinates button;
  if (i % 2 == 0)
    button.x1 = 5 - (1 - rate) * width;
  else
    button.x1 = viewportWidth - 5 - width + (1 - rate) * width;
  button.x2 = button.x1 + width;
  button.y1 = top - row * (height + 5);
  button.y2 = button.y1 - height;
  return button;
}

// Must run with the state already hidden, or manageInput would put the request back at the end of
// the queue. The request was fitted before it waited, so fitting it again cuts nothing and prints
// no second red line.
void Choices::askNextWaitingRequest() {
  scheme::SExpression const waiting = inputRequestsQueue;
  if (waiting.isEOL())
    return;
  inputRequestsQueue = scheme::cdr(waiting);
  --waitingRequestsNo;
  refusalOfWaitingRequestsSaid = false;
  manageInput(scheme::car(waiting));
}

// The rate follows the seconds since the stopwatch was reset: 0.1 s of the 0.25 s gives 0.4 when
// showing and 0.6 when hiding. It is set to exactly 1 or 0 at the end, since a frame rarely falls
// on that moment.
void Choices::updateState() {
  float const t = float(stopWatch.elapsedSeconds());
  switch (state) {
    case choicesShowing:
      showingRate = t / timeForShowing;
      if (t >= timeForShowing) {
        state = choicesShown;
        showingRate = 1;
      }
      break;
    case choicesShown:
      break;
    case choicesHiding:
      showingRate = 1 - t / timeForHiding;
      if (t >= timeForHiding) {
        state = choicesHidden;
        showingRate = 0;
        SDL_ShowCursor(SDL_DISABLE);
        // Comes after the cursor is hidden, because manageInput turns it on again for the next
        // request.
        askNextWaitingRequest();
      }
      break;
    case choicesHidden:
      break;
    default:
      std::fputs("You don't reach this point, do you?\n", stderr);
      assert(false);
  }
}

scheme::SExpression Choices::choicesOfCurrentRequest() const { return scheme::cdr(currentInputRequest); }

void Choices::draw() {
  if (font == nullptr) {
    std::fputs("Warning: calling Choices::draw() with no font set.\n", stderr);
    return;
  }
  updateState();
  // Tested after updateState, which may have just closed the dialog or opened the next one.
  if (state == choicesHidden)
    return;
  drawQuestion();
  int i = 0;
  for (scheme::SExpression rest = choicesOfCurrentRequest(); !rest.isEOL(); rest = scheme::cdr(rest))
    drawButton(i++, scheme::car(rest));
}

// The background opens sideways from the middle of the window while the text comes down from the
// top edge. With a window 600 high and a font 16 high, the first line moves from y 600 at rate 0
// to 574 at rate 1.
void Choices::drawQuestion() {
  int const W = viewportWidth;
  int const H = viewportHeight;
  int const h = font->getHeight();
  float const rate = showingRate;
  drawBlendedRectangle(int(W / 2.0f - (W - 10) * rate / 2), H - 5, int(W / 2.0f + (W - 10) * rate / 2),
                       H - 5 - h * questionLinesNo - 10, r, g, b, a);
  glColor4f(1, 1, 1, 1);
  int y = int(H - (h + 10) * rate);
  std::string::size_type start = 0;
  // The comparison includes the end, so an empty question still makes one line and a trailing line
  // break an empty last one, in step with questionLinesNo.
  while (start <= question.size()) {
    std::string::size_type end = question.find('\n', start);
    if (end == std::string::npos)
      end = question.size();
    showTextWith(*font, 10, y, question.substr(start, end - start));
    y -= h;
    start = end + 1;
  }
}

void Choices::drawButton(int i, scheme::SExpression choice) {
  int const width = getButtonWidth();
  int const height = getButtonHeight();
  int const H = viewportHeight;
  int const h = font->getHeight();
  ButtonCoordinates const now = getButtonCoordinates(i, showingRate, width, height);
  // The label takes its x from the button's final place and only moves vertically, while the
  // rectangle slides in from the side; the two meet at rate 1.
  ButtonCoordinates const placed = getButtonCoordinates(i, 1, width, height);
  if (contains(now, mouseX, mouseY))
    drawBlendedRectangle(now.x1, now.y1, now.x2, now.y2, selectedR, selectedG, selectedB, selectedA);
  else
    drawBlendedRectangle(now.x1, now.y1, now.x2, now.y2, r, g, b, a);
  std::string const label = scheme::car(choice).toString();
  int const x = int(placed.x1 + (width - font->getWidth() * float(label.size())) / 2);
  int const c = int((placed.y1 + placed.y2 - h) / 2);
  glColor4f(1, 1, 1, 1);
  showTextWith(*font, x, int(H - (H - c) * showingRate), label);
}

void Choices::reactToButtonDown(int x, int y) {
  if (font == nullptr) {
    std::fputs("Warning: calling Choices::reactToButtonDown() with no font set.\n", stderr);
    return;
  }
  // Refusing clicks while the dialog moves also keeps a second click from sending another message,
  // as the first one sets the state to hiding.
  if (state != choicesShown)
    return;
  // Window y counts downwards and button y upwards: in a window 600 high, a click at 40 becomes
  // 560.
  float const pointY = viewportHeight - y;
  int i = 0;
  for (scheme::SExpression rest = choicesOfCurrentRequest(); !rest.isEOL(); rest = scheme::cdr(rest), ++i) {
    if (!contains(getButtonCoordinates(i, showingRate, getButtonWidth(), getButtonHeight()), x, pointY))
      continue;
    scheme::SExpression const message = scheme::cdr(scheme::car(rest));
    if (!message.isEOL())
      socketToServer.send(scheme::car(message).print());
    state = choicesHiding;
    stopWatch.reset();
    if (theAudio != nullptr)
      theAudio->playSound("alarm.wav", 0.5f);
    return;
  }
}
