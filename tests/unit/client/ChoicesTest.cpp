// The choices dialog in a real window: button geometry for a window and a
// font size, wrapping, clicks and their messages, queued and refused requests.
#include "Console.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ClientCompileTimeParameters.h"
#include "ClientTestSupport.h"
#include "GLFont.h"
#include "TwoDGraphics.h"

namespace {

using clienttest::InspectableConsole;
using clienttest::Pixel;
using clienttest::pixelAt;
using clienttest::sleepFor;
using clienttest::SocketPair;

// Opens protected members of the dialog to the tests and reads its Scheme lists as plain C++
// values.
class InspectableChoices : public Choices {
public:
  using Choices::Choices;
  using Choices::charactersPerLine;
  using Choices::questionLinesNo;

  int shownChoicesNo() const { return choicesOfCurrentRequest().length(); }
  // Steps over i choices and takes the first element of the next one, its label. The index must be
  // below shownChoicesNo().
  std::string shownLabel(int i) const {
    scheme::SExpression rest = choicesOfCurrentRequest();
    for (; i > 0; --i) rest = scheme::cdr(rest);
    return scheme::caar(rest).toString();
  }

  // Prints the requests from the head of the queue on, so the result can be compared with the
  // request texts in the order they were made.
  std::vector<std::string> waitingRequests() const {
    std::vector<std::string> printed;
    for (scheme::SExpression rest = inputRequestsQueue; !rest.isEOL(); rest = scheme::cdr(rest))
      printed.push_back(scheme::car(rest).print());
    return printed;
  }
};

class ChoicesTest : public testing::Test {
protected:
  // The window and the font are made once for the whole suite. Letters are solid blocks of 8 by 13
  // pixels, and the expected sizes and positions in the tests depend on that.
  static void SetUpTestSuite() {
    clienttest::openWindow();
    clienttest::WorkingDirectory directory;
    clienttest::writeBlockFont("blocks.font", 8, 13);
    font = fontsTable.load(getCurrentWorkingDirectory() + "/blocks.font");
  }

  void SetUp() override {
    // The pointer position is global, so a test that moves it would otherwise affect the next one.
    mouseX = mouseY = 0;
    choices.setFont(*font);
  }

  void draw() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    enter2DMode();
    choices.draw();
    exit2DMode();
  }

  // Asks and waits until the dialog is fully shown.
  void askAndShow(std::string const& request) {
    // The state is read after both a pause and a draw, the pair the tests use whenever they expect
    // an opening or closing to have finished. A failed ASSERT leaves just this helper, not the
    // test that called it.
    choices.manageInput(scheme::SExpression(request));
    sleepFor(0.3);
    draw();
    ASSERT_EQ(choices.getState(), choicesShown);
  }

  std::vector<std::string> waitingRequests() const { return choices.waitingRequests(); }

  // Clicks the middle of button i, in the window system's coordinates.
  void click(int i) {
    // Button coordinates grow upwards while clicks count from the top, so y is flipped: in a view
    // 600 high, button 0 with its middle at 557.5 is clicked at y = 600 - 557 = 43.
    ButtonCoordinates const b = choices.getButtonCoordinates(i, 1, choices.getButtonWidth(), choices.getButtonHeight());
    choices.reactToButtonDown(int((b.x1 + b.x2) / 2), viewportHeight - int((b.y1 + b.y2) / 2));
  }

  static GLFont* font;
  // Members are built in this order, and the two below take sockets.viewer, so the sockets must
  // come first.
  SocketPair sockets;
  InspectableConsole console{sockets.viewer, 8};
  InspectableChoices choices{sockets.viewer};
};

GLFont* ChoicesTest::font = nullptr;

TEST_F(ChoicesTest, ButtonsStandInTwoColumnsUnderTheQuestion) {
  choices.manageInput(scheme::SExpression("(\"Which?\" (\"a\") (\"b\") (\"c\") (\"d\") (\"e\"))"));
  EXPECT_EQ(choices.getButtonWidth(), 350);
  EXPECT_EQ(choices.getButtonHeight(), 19);
  struct Case {
    int i;
    // The rate is how far the dialog has opened, from 0 to 1, followed by the corners expected at
    // that rate.
    float rate, x1, y1, x2, y2;
  };
  // Even buttons stand on the left and odd ones on the right, and each row lies 24 lower: 567,
  // 543, 519. The columns slide in from the sides: button 1 starts at x = 795, ends at 445 and is
  // at 620 halfway.
  for (Case const& c : {Case{0, 1, 5, 567, 355, 548}, Case{1, 1, 445, 567, 795, 548},
                        Case{2, 1, 5, 543, 355, 524}, Case{4, 1, 5, 519, 355, 500},
                        Case{3, 1, 445, 543, 795, 524}, Case{0, 0, -345, 567, 5, 548},
                        Case{1, 0, 795, 567, 1145, 548}, Case{1, 0.5f, 620, 567, 970, 548}}) {
    ButtonCoordinates const b = choices.getButtonCoordinates(c.i, c.rate, 350, 19);
    EXPECT_FLOAT_EQ(b.x1, c.x1) << c.i << " at " << c.rate;
    EXPECT_FLOAT_EQ(b.y1, c.y1) << c.i << " at " << c.rate;
    EXPECT_FLOAT_EQ(b.x2, c.x2) << c.i << " at " << c.rate;
    EXPECT_FLOAT_EQ(b.y2, c.y2) << c.i << " at " << c.rate;
  }
}

TEST_F(ChoicesTest, TheQuestionIsWrappedToTheWindowAndAgainOnAResize) {
  // Both expected widths fit the window's width in 8-pixel letters less four: 400 / 8 - 4 = 46
  // after the resize, and the same sum gives 96 for a width of 800.
  EXPECT_EQ(choices.charactersPerLine, 96);
  choices.manageInput(scheme::SExpression("(\"" + std::string(200, 'q') + "\" (\"ok\"))"));
  EXPECT_EQ(choices.questionLinesNo, 3);
  // The index counts from 0, so 97 letters stand before the first line break.
  EXPECT_EQ(choices.getQuestion().find('\n'), 97u);
  choices.recomputeParameters(400, 600);
  EXPECT_EQ(choices.charactersPerLine, 46);
  EXPECT_EQ(choices.questionLinesNo, 5);
  ButtonCoordinates const b = choices.getButtonCoordinates(0, 1, 350, 19);
  // The buttons start below the question, 13 pixels for each of its five lines and 20 more, which
  // gives 515.
  EXPECT_FLOAT_EQ(b.y1, 600 - (13 * 5 + 20));
}

TEST_F(ChoicesTest, AClickSendsTheChoicesMessageAndClosesTheDialog) {
  choices.manageInput(scheme::SExpression("(\"Pick\" (\"left\" (my-role-is pilot)) (\"right\" (command go 1)))"));
  // The dialog is still opening, so this click must send nothing.
  click(1);
  EXPECT_TRUE(sockets.received().empty());
  sleepFor(0.3);
  draw();
  click(1);
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(command go 1)"});
  EXPECT_EQ(choices.getState(), choicesHiding);
  sleepFor(0.3);
  draw();
  EXPECT_EQ(choices.getState(), choicesHidden);
}

TEST_F(ChoicesTest, AChoiceWithoutAMessageClosesTheDialogSilently) {
  askAndShow("(\"Sure?\" (\"yes\" (yes)) (\"never mind\"))");
  // This point lies between the columns, which end at 355 and start again at 445, and below the
  // buttons, so it hits none and the dialog stays open.
  choices.reactToButtonDown(400, 300);
  EXPECT_EQ(choices.getState(), choicesShown);
  click(1);
  EXPECT_EQ(choices.getState(), choicesHiding);
  EXPECT_TRUE(sockets.received().empty());
}

TEST_F(ChoicesTest, ARequestThatComesWhileOneIsOpenWaitsForItToClose) {
  askAndShow("(\"First\" (\"one\" (first)))");
  choices.manageInput(scheme::SExpression("(\"Second\" (\"two\" (second)))"));
  EXPECT_EQ(choices.getQuestion(), "First");
  click(0);
  sleepFor(0.3);
  draw();
  // Closing leads straight to the waiting request: the state is already showing, not hidden. The
  // new dialog needs its own pause and draw before it takes a click.
  EXPECT_EQ(choices.getState(), choicesShowing);
  EXPECT_EQ(choices.getQuestion(), "Second");
  sleepFor(0.3);
  draw();
  click(0);
  EXPECT_EQ(sockets.received(), (std::vector<std::string>{"(first)", "(second)"}));
}

TEST_F(ChoicesTest, WaitingRequestsAreBoundedAndKeepTheirOrder) {
  // Each request carries its own name as its message, so request("q0") gives ("q0" ("a" (q0))) and
  // the received messages tell which requests were answered.
  auto request = [](std::string const& name) { return "(\"" + name + "\" (\"a\" (" + name + ")))"; };
  askAndShow(request("open"));
  std::vector<std::string> waiting;
  // The open request does not count as waiting, so the queue takes this many besides it.
  for (int i = 0; i < largestWaitingRequestsNo; ++i) {
    waiting.push_back(request("q" + std::to_string(i)));
    choices.manageInput(scheme::SExpression(waiting.back()));
  }
  std::size_t const before = console.lines.size();
  choices.manageInput(scheme::SExpression(request("late")));
  ASSERT_EQ(console.lines.size(), before + 1);
  EXPECT_EQ(console.lines.back().r, 1);
  EXPECT_NE(console.lines.back().text.find("requests wait already"), std::string::npos) << console.lines.back().text;
  // Said once while the queue is full.
  choices.manageInput(scheme::SExpression(request("later")));
  EXPECT_EQ(console.lines.size(), before + 1);
  EXPECT_EQ(waitingRequests(), waiting);
  // One asked, one more waits, at the end.
  click(0);
  sleepFor(0.3);
  draw();
  // Asking q0 took it off the queue, which leaves room for exactly one more.
  EXPECT_EQ(choices.getQuestion(), "q0");
  waiting.erase(waiting.begin());
  waiting.push_back(request("last"));
  choices.manageInput(scheme::SExpression(waiting.back()));
  EXPECT_EQ(waitingRequests(), waiting);
  choices.manageInput(scheme::SExpression(request("refused again")));
  // A request was accepted since the last refusal, so this new refusal is reported again.
  EXPECT_EQ(console.lines.size(), before + 2);
  sleepFor(0.3);
  draw();
  click(0);
  EXPECT_EQ(sockets.received(), (std::vector<std::string>{"(open)", "(q0)"}));
}

TEST_F(ChoicesTest, RequestsThatCannotBeAskedAreReportedInRedAndSkipped) {
  // In order: no choices, a question that is not a string, a choice that is not a list, a label
  // that is not a string, a dotted form that Scheme reads as ("Q" "a") with a bare string for a
  // choice, and an empty list.
  for (std::string const request : {"(\"Nothing to choose\")", "(42 (\"a\"))", "(\"Q\" (\"a\") 5)",
                                    "(\"Q\" (7 (seven)))", "(\"Q\" . (\"a\"))", "()"}) {
    std::size_t const before = console.lines.size();
    choices.manageInput(scheme::SExpression(request));
    EXPECT_EQ(choices.getState(), choicesHidden) << request;
    ASSERT_EQ(console.lines.size(), before + 1) << request;
    EXPECT_EQ(console.lines.back().r, 1);
    EXPECT_EQ(console.lines.back().g, 0);
    EXPECT_NE(console.lines.back().text.find("skipped"), std::string::npos);
  }
  // A further draw must not open anything, which shows that no skipped request was left waiting.
  draw();
  EXPECT_EQ(choices.getState(), choicesHidden);
}

TEST_F(ChoicesTest, ARequestBeyondTheBoundsIsCutToThemWithOneRedLine) {
  // All three bounds are passed by one: a letter in the question, a letter in each label and,
  // through the <= below, one choice. They still add just one line to the console.
  std::string request = "(\"" + std::string(largestChoicesQuestionLength + 1, 'q') + "\"";
  for (int i = 0; i <= largestChoicesNo; ++i)
    request += " (\"" + std::string(largestChoiceLabelLength + 1, 'l') + "\" (chose " + std::to_string(i) + "))";
  request += ")";
  std::size_t const before = console.lines.size();
  askAndShow(request);
  EXPECT_EQ(choices.shownChoicesNo(), largestChoicesNo);
  // Wrapping puts line breaks into the question, so they are taken out before its letters are
  // compared.
  std::string question = choices.getQuestion();
  question.erase(std::remove(question.begin(), question.end(), '\n'), question.end());
  EXPECT_EQ(question, std::string(largestChoicesQuestionLength, 'q'));
  EXPECT_EQ(choices.shownLabel(0), std::string(largestChoiceLabelLength, 'l'));
  ASSERT_EQ(console.lines.size(), before + 1);
  EXPECT_EQ(console.lines.back().r, 1);
  EXPECT_NE(console.lines.back().text.find("is cut to fit the dialog"), std::string::npos);
  // The kept choices are the first ones, with their messages; a cut request
  // that waits is not cut (nor said) again when it is asked.
  choices.manageInput(scheme::SExpression(request));
  EXPECT_EQ(console.lines.size(), before + 2);
  // The last kept choice answers with its own number, which shows that the surplus was cut from
  // the end.
  click(largestChoicesNo - 1);
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(chose " + std::to_string(largestChoicesNo - 1) + ")"});
  sleepFor(0.3);
  draw();
  EXPECT_EQ(choices.shownChoicesNo(), largestChoicesNo);
  EXPECT_EQ(console.lines.size(), before + 2);
}

// Exactly at the limits nothing may be cut or reported; together with the previous test this fixes
// each bound to the letter and to the choice.
TEST_F(ChoicesTest, ARequestAtTheBoundsIsShownWhole) {
  std::string request = "(\"" + std::string(largestChoicesQuestionLength, 'q') + "\"";
  for (int i = 0; i < largestChoicesNo; ++i) request += " (\"" + std::string(largestChoiceLabelLength, 'l') + "\")";
  request += ")";
  std::size_t const before = console.lines.size();
  askAndShow(request);
  EXPECT_EQ(choices.shownChoicesNo(), largestChoicesNo);
  EXPECT_EQ(choices.shownLabel(largestChoicesNo - 1), std::string(largestChoiceLabelLength, 'l'));
  EXPECT_EQ(console.lines.size(), before);
}

TEST_F(ChoicesTest, TheButtonUnderThePointerIsGreenAndLabelsAreWhite) {
  askAndShow("(\"Q\" (\"a\") (\"b\"))");
  // The point lies inside button 1, which spans x 445 to 795 and y 548 to 567, and away from its
  // label in the middle, so the button's own colour is read there.
  mouseX = 700;
  mouseY = 550;
  draw();
  // Half-transparent green and blue over black.
  Pixel const hovered = pixelAt(700, 550);
  Pixel const other = pixelAt(100, 550);
  EXPECT_EQ(hovered.r, 0);
  // Half of 255 is 127.5, and the tolerance allows for rounding in the blending.
  EXPECT_NEAR(hovered.g, 128, 2);
  EXPECT_EQ(other.g, 0);
  EXPECT_NEAR(other.b, 128, 2);
  // The label "a" is one block centred on button 0: x from 176 to 184.
  EXPECT_EQ(pixelAt(180, 557), (Pixel{255, 255, 255}));
  // The question's block at (10, 600 - 23).
  EXPECT_EQ(pixelAt(12, 580), (Pixel{255, 255, 255}));
}

}  // namespace
