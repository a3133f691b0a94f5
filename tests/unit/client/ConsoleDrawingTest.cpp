// The console drawn in a real window: its geometry for a font and a window
// size, line wrapping, colours, masked passwords and the show and hide timing.
#include "Console.h"

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "GLFont.h"
#include "TwoDGraphics.h"

namespace {

using clienttest::InspectableConsole;
using clienttest::keysym;
using clienttest::Pixel;
using clienttest::pixelAt;
using clienttest::sleepFor;
using clienttest::SocketPair;
using clienttest::typeInto;

// Draws the console over a grey window and checks its geometry, its text and its movement by
// fields and by single pixels. The font fixes the size: the height follows from the glyph height
// and the number of lines, the width in characters from the window. Since glyphs are solid blocks,
// one pixel tells whether a character stands in a cell and in which colour. Hiding and showing
// depend on the clock but are carried forward by drawing, so each timed check sleeps, draws and
// only then reads the state.
Pixel const grey{102, 102, 102};
Pixel const white{255, 255, 255};
Pixel const red{255, 0, 0};

class ConsoleDrawing : public testing::Test {
protected:
  static void SetUpTestSuite() {
    clienttest::openWindow();
    clienttest::WorkingDirectory directory;
    // 8 x 13 blocks, but '*' is blank.
    std::string text = "8 13\n\n*\n";
    // Thirteen rows of eight dots give '*' an empty glyph. Other characters have none and come out
    // as blocks, so a star can be told from a typed letter.
    for (int row = 0; row < 13; ++row)
      text += "........\n";
    testfiles::writeFile("stars.font", text);
    font = fontsTable.load(getCurrentWorkingDirectory() + "/stars.font");
  }

  void drawOnGrey() {
    glClearColor(0.4f, 0.4f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    enter2DMode();
    console.draw();
    exit2DMode();
  }

  static GLFont* font;
  SocketPair sockets;
  InspectableConsole console{sockets.viewer, 8};
};

GLFont* ConsoleDrawing::font = nullptr;

TEST_F(ConsoleDrawing, TheFontAndTheWindowFixTheGeometry) {
  EXPECT_EQ(console.charactersPerLine, 0);
  console.setFont(*font);
  // One row more than the lines kept, for the input, plus 20 pixels of margin: 9 * 13 + 20 = 137.
  // Across, (800 - 20) / 8 = 97.5 is rounded down to 97.
  EXPECT_EQ(console.maximumPosition, 9 * 13 + 20);
  EXPECT_EQ(console.position, console.maximumPosition);
  EXPECT_EQ(console.charactersPerLine, 97);
  console.setLinesNo(4);
  EXPECT_EQ(console.maximumPosition, 5 * 13 + 20);
  console.recomputeParameters(340, 600);
  EXPECT_EQ(console.charactersPerLine, 40);
}

TEST_F(ConsoleDrawing, LongTextsAreCutToTheWidthWhenTheyAreAdded) {
  console.setFont(*font);
  console.recomputeParameters(340, 600);
  console.display(std::string(100, 'x'), 1, 1, 1);
  // 100 characters at 40 a line give 40, 40 and 20. Replacing the last line does not cut, so that
  // one stays 100 long.
  ASSERT_EQ(console.lines.size(), 3u);
  EXPECT_EQ(console.lines.front().text.size(), 40u);
  EXPECT_EQ(console.lines.back().text.size(), 20u);
  console.replaceLastLineWith(std::string(100, 'y'), 1, 1, 1);
  EXPECT_EQ(console.lines.size(), 3u);
  EXPECT_EQ(console.lines.back().text.size(), 100u);
}

TEST_F(ConsoleDrawing, LinesInTheirColoursOverTheDimmedBackground) {
  console.setFont(*font);
  console.display("error", 1, 0, 0);
  console.display("text", 1, 1, 1);
  drawOnGrey();
  // Line i's glyphs stand on y = position - 13 i - 10.
  EXPECT_EQ(pixelAt(12, 137 - 13 - 10 + 6), red);
  EXPECT_EQ(pixelAt(12, 137 - 26 - 10 + 6), white);
  // The background keeps a quarter of its brightness, 102 / 4 = 25. The next two points lie left
  // of the console and above its top at 137, where the grey must be untouched.
  Pixel const dimmed = pixelAt(700, 60);
  EXPECT_NEAR(dimmed.r, 102 / 4, 2);
  EXPECT_EQ(pixelAt(2, 60), grey);
  EXPECT_EQ(pixelAt(400, 300), grey);
}

TEST_F(ConsoleDrawing, APasswordIsTypedAsStars) {
  console.setFont(*font);
  // Both prompts are 10 characters long and the prefix is the same, so only the prompt's wording
  // can cause the masking. The first typed character starts at x = 10 + 10 * 8 = 90, and the pixel
  // read is in the middle of its cell.
  for (std::string const prompt : {"passwore> ", "password> "}) {
    console.handleInput("(god-password)", true, prompt);
    typeInto(console, "ab");
    drawOnGrey();
    Pixel const typed = pixelAt(10 + 10 * 8 + 4, 16);
    if (prompt == "password> ")
      EXPECT_NE(typed, white);
    else
      EXPECT_EQ(typed, white);
    EXPECT_EQ(pixelAt(10 + 2, 16), white) << prompt;
    // Ends the request, or the next prompt would wait in the queue behind it.
    console.manageInputCharacter(keysym(SDLK_ESCAPE, 27));
  }
}

TEST_F(ConsoleDrawing, AQuietConsoleHidesAfterFiveSecondsAndComesBackForALine) {
  console.setFont(*font);
  // The pauses stand close to the limits: 4.8 seconds is still quiet time, 5.1 is past it, and
  // hiding is seen half done 0.5 seconds after it began and finished after 1.1. A slow machine can
  // overrun the first margin of 0.2.
  sleepFor(4.8);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleShown);
  sleepFor(0.3);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleHiding);
  sleepFor(0.5);
  drawOnGrey();
  EXPECT_GT(console.position, 0);
  EXPECT_LT(console.position, console.maximumPosition);
  sleepFor(0.6);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleHidden);
  EXPECT_EQ(console.getPosition(), 0);
  EXPECT_EQ(pixelAt(700, 60), grey);
  console.display("news", 1, 1, 1);
  EXPECT_EQ(console.getState(), consoleShowing);
  sleepFor(0.25);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleShown);
  EXPECT_EQ(console.position, console.maximumPosition);
}

TEST_F(ConsoleDrawing, AConsoleKeptUpDoesNotHide) {
  console.setFont(*font);
  console.preventHiding();
  sleepFor(5.2);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleShown);
  // Allowing it does not restart the five seconds, which are already over, so the next draw begins
  // to hide.
  console.allowHiding();
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleHiding);
}

TEST_F(ConsoleDrawing, AHiddenConsoleSlidesUpBeforeReadingAndDropsWhatWasTypedMeanwhile) {
  console.setFont(*font);
  // Set by hand to save the wait of some six seconds; state and position have to agree.
  console.state = consoleHidden;
  console.position = 0;
  console.handleInput("chat", true, "chat> ");
  EXPECT_EQ(console.getState(), consoleShowingForInput);
  typeInto(console, "early");
  sleepFor(0.1);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleShowingForInput);
  // 0.25 seconds in all, enough for the slide to end and reading to start with an empty line.
  sleepFor(0.15);
  drawOnGrey();
  EXPECT_EQ(console.getState(), consoleInput);
  EXPECT_EQ(console.inputString, "");
  typeInto(console, "late");
  console.manageInputCharacter(keysym(SDLK_RETURN, '\r'));
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(chat \"late\")"});
}

}  // namespace
