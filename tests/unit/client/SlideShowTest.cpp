// Slide shows played in a real window: frames at their times, images and
// texts, fades, static commands, and the commands that are skipped.
#include "SlideShow.h"

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "Console.h"
#include "GLFont.h"
#include "TwoDGraphics.h"

namespace {

using clienttest::InspectableConsole;
using clienttest::Pixel;
using clienttest::pixelAt;
using clienttest::sleepFor;
using clienttest::SocketPair;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// This is the clear colour that draw() uses, 0.4 * 255 = 102, so a grey pixel means that the show
// drew nothing there.
Pixel const grey{102, 102, 102};
Pixel const black{0, 0, 0};
Pixel const white{255, 255, 255};
Pixel const green{0, 255, 0};

std::string directoryName;

std::string file(std::string const& name) { return directoryName + "/" + name; }

// The quoted file name, for programs: a plain name of the working directory.
std::string quoted(std::string const& name) { return "\"" + name + "\""; }

// The search moves on by one character after each find, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int countOf(std::string const& text, std::string const& part) {
  int count = 0;
  for (std::string::size_type at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class SlideShowTest : public testing::Test {
protected:
  // The window and the files are made once for the whole suite. The working directory has to exist
  // before its name is read, and file() gives usable paths only after that.
  static void SetUpTestSuite() {
    clienttest::openWindow();
    directory = new clienttest::WorkingDirectory;
    directoryName = getCurrentWorkingDirectory();
    fixtures::writeSolidPNG(file("wide.png"), 4, 2, 0, 255, 0);
    fixtures::writeSolidPNG(file("tall.png"), 2, 4, 0, 255, 0);
    fixtures::writeSolidPNG(file("blue.png"), 2, 2, 0, 0, 255);
    clienttest::writeBlockFont(file("blocks.font"), 8, 13);
    testfiles::writeFile(file("broken.font"), "8 13\nA\n");
  }
  static void TearDownTestSuite() { delete directory; }

  void SetUp() override { console.setLinesNo(100); }

  void show(std::string const& program) { slideShow.display(scheme::SExpression(program)); }

  void draw() {
    glClearColor(0.4f, 0.4f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    enter2DMode();
    // Red is left as the current colour, so whatever the show draws without choosing its own
    // colour would come out wrong in the pixel checks.
    glColor4f(1, 0, 0, 1);
    slideShow.draw();
    exit2DMode();
  }

  // Counts the console lines in the colour of error reports, full red without green, which is how
  // the tests see that a command was refused.
  std::size_t redLines() const {
    std::size_t count = 0;
    for (ConsoleLine const& line : console.lines)
      if (line.r == 1 && line.g == 0)
        ++count;
    return count;
  }

  static clienttest::WorkingDirectory* directory;
  // The order of these members matters: the console is built from the viewer's end of the sockets,
  // so the sockets must be constructed before it and destroyed after it.
  SocketPair sockets;
  InspectableConsole console{sockets.viewer, 8};
  SlideShow slideShow;
};

clienttest::WorkingDirectory* SlideShowTest::directory = nullptr;

TEST_F(SlideShowTest, FramesShowAtTheirTimesAndTheShowEnds) {
  show("((background 0 0 0) (for 0.4 (display-text " + quoted("blocks.font") +
       " \"ab\" 300)) (for 0.4 (fade-to 1 1 1)))");
  EXPECT_TRUE(slideShow.isShown());
  draw();
  // "ab" is two blocks centred on x = 400, centred on y = 300.
  EXPECT_EQ(pixelAt(393, 300), white);
  EXPECT_EQ(pixelAt(406, 300), white);
  // Two glyphs of 8 pixels span x = 392 to 408, so 393 and 406 lie inside the text and 386 just
  // outside.
  EXPECT_EQ(pixelAt(386, 300), black);
  EXPECT_EQ(pixelAt(100, 100), black);
  // The first frame lasts 0.4 s, so this wakes shortly after the fade has begun and the white is
  // still faint.
  sleepFor(0.45);
  draw();
  EXPECT_TRUE(slideShow.isShown());
  EXPECT_LT(pixelAt(100, 100).r, 60);
  // The text belonged to the first frame; with it gone, the centre looks like the corner.
  EXPECT_EQ(pixelAt(400, 300), pixelAt(100, 100));
  sleepFor(0.2);
  draw();
  // About half of the 0.4 s fade has passed, and half of 255 is near 128. The wide margin allows
  // for a sleep that ends late.
  EXPECT_NEAR(pixelAt(100, 100).r, 128, 60);
  sleepFor(0.3);
  // More than the 0.8 s of both frames has passed. The show is asked after a draw, as drawing is
  // what moves it from frame to frame.
  draw();
  EXPECT_FALSE(slideShow.isShown());
  EXPECT_EQ(pixelAt(100, 100), grey);
}

TEST_F(SlideShowTest, AProgramWithoutFramesIsOverAtOnce) {
  // Commands outside a frame take no time, so with no frame to wait for the show is over before
  // anything is drawn.
  show("((background 1 1 1) (stop-music))");
  EXPECT_FALSE(slideShow.isShown());
  show("()");
  EXPECT_FALSE(slideShow.isShown());
}

TEST_F(SlideShowTest, ImagesFitTheHeightWithTheirMarginOrFillTheWidth) {
  // The height 600 less 20 at the top and bottom is 560, and the 2 by 4 image is then 280 wide: x
  // from 260 to 540, y from 20 to 580. The samples lie two pixels inside and three outside.
  show("((for 5 (display-image " + quoted("tall.png") + " 20)))");
  draw();
  // 280 x 560 around the centre.
  EXPECT_EQ(pixelAt(400, 22), green);
  EXPECT_EQ(pixelAt(400, 578), green);
  EXPECT_EQ(pixelAt(262, 300), green);
  EXPECT_EQ(pixelAt(400, 17), grey);
  EXPECT_EQ(pixelAt(257, 300), grey);
  // At full height a 4 by 2 image would be 1200 wide, more than the window's 800, so the width
  // decides. The picture covers x from 40 to 760 and y from 120 to 480.
  show("((for 5 (display-image " + quoted("wide.png") + " 20)))");
  draw();
  // Width-filling height 400 less 40: 720 x 360.
  EXPECT_EQ(pixelAt(42, 300), green);
  EXPECT_EQ(pixelAt(400, 122), green);
  EXPECT_EQ(pixelAt(37, 300), grey);
  EXPECT_EQ(pixelAt(400, 117), grey);
}

TEST_F(SlideShowTest, TheSecondOfTwoImagesInAFrameIsShown) {
  show("((for 5 (display-image " + quoted("tall.png") + ") (display-image " + quoted("blue.png") + ")))");
  draw();
  EXPECT_EQ(pixelAt(400, 300), (Pixel{0, 0, 255}));
}

TEST_F(SlideShowTest, UnfadeFadesTheBackgroundOutAndTheNextFrameHasNone) {
  // The background is drawn before the frame's commands, so each sample
  // draws twice: the second draw shows the alpha that the first computed.
  show("((background 0 0 0) (for 0.6 (unfade)) (for 5))");
  draw();
  draw();
  EXPECT_LT(pixelAt(100, 100).r, 20);
  sleepFor(0.3);
  draw();
  draw();
  // Halfway through the 0.6 s the black background is half transparent over the grey, and 102 / 2
  // = 51.
  EXPECT_NEAR(pixelAt(100, 100).r, 51, 25);
  sleepFor(0.4);
  draw();
  // The empty frame of 5 s keeps the show running, though nothing of it is visible.
  EXPECT_TRUE(slideShow.isShown());
  EXPECT_EQ(pixelAt(100, 100), grey);
}

TEST_F(SlideShowTest, ANewShowReplacesTheRunningOne) {
  show("((for 5 (display-image " + quoted("blue.png") + ")))");
  show("((background 1 1 1 1) (for 5))");
  draw();
  EXPECT_EQ(pixelAt(400, 300), white);
}

TEST_F(SlideShowTest, QuitEndsTheViewerWithStatusZero) {
  // The statement runs in a child process, so the quit command ends that child and the test
  // program lives on to check its status.
  EXPECT_EXIT(
      {
        show("((for 0 (background 0 0 0)) (quit) (for 5))");
        draw();
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SlideShowTest, AnUnknownOpcodeIsReportedAndTheFrameGoesOn) {
  CaptureStderr();
  show("((for 5 (dispaly-text 1 2) (background 1 1 1)))");
  std::string const errors = GetCapturedStderr();
  // The check for static commands meets the opcode twice and the execution once. All three lines
  // are written by display() itself, as the capture ends before the first draw.
  EXPECT_EQ(countOf(errors, "SlideShow::isCommandStatic(): unknown opcode dispaly-text in command (dispaly-text 1 2)\n"), 2);
  EXPECT_EQ(countOf(errors, "SlideShow::executeCommand(): unknown opcode dispaly-text in command (dispaly-text 1 2)\n"), 1);
  draw();
  // The background command after the unknown one still ran.
  EXPECT_EQ(pixelAt(400, 300), white);
}

TEST_F(SlideShowTest, CommandsThatCannotRunAreReportedOnceInRedAndSkipped) {
  CaptureStderr();
  show("((for 5 (background 0 0 1)"
       " (display-text " + quoted("no-such.font") + " \"a\" 300)"
       " (display-text " + quoted("broken.font") + " \"a\" 300)"
       " (display-image " + quoted("no-such.png") + ")"
       " (fade-to 1 \"green\" 0)"
       " (display-text " + quoted("blocks.font") + " \"a\")"
       " (display-text " + quoted("blocks.font") + " \"ok\" 300)))");
  std::size_t const afterStart = redLines();
  // Three draws run the same commands again and again; a count that stays at five shows that a
  // failing command is reported the first time and then left out quietly.
  draw();
  draw();
  draw();
  GetCapturedStderr();
  // Two fonts and the image at the start, the two malformed commands at the first draw.
  EXPECT_EQ(afterStart, 3u);
  EXPECT_EQ(redLines(), 5u);
  EXPECT_TRUE(slideShow.isShown());
  EXPECT_EQ(pixelAt(100, 100), (Pixel{0, 0, 255}));
  EXPECT_EQ(pixelAt(398, 300), white);
}

TEST_F(SlideShowTest, FilesOutsideTheWorkingDirectoryAreRefused) {
  // The first name is an absolute path to an image that does exist in the working directory, so it
  // is the form of the name that is refused. The second climbs out with two dots and the third
  // lies elsewhere. The background after them is still drawn, and no image covers it.
  show("((for 5 (display-image \"" + file("blue.png") + "\") (display-text \"../blocks.font\" \"a\" 300)"
       " (play-sound \"/etc/passwd\") (background 0 0 0)))");
  draw();
  EXPECT_EQ(redLines(), 3u);
  EXPECT_EQ(pixelAt(400, 300), black);
}

TEST_F(SlideShowTest, MalformedItemsAndProgramsAreReportedAndSkipped) {
  CaptureStderr();
  // The first frame's duration is a string and the second item is no list; each costs one red
  // line, and the frame after them is played.
  show("((for \"long\" (background 1 1 1)) 7 (for 5 (background 0 0 0)))");
  EXPECT_TRUE(slideShow.isShown());
  EXPECT_EQ(redLines(), 2u);
  draw();
  EXPECT_EQ(pixelAt(100, 100), black);
  // A program that is no list adds the third red line, and it also ends the show that was running.
  show("5");
  EXPECT_FALSE(slideShow.isShown());
  // The frame in front of the improper tail is still played for its 0.01 s; the tail then adds the
  // fourth red line.
  show("((for 0.01) . tail)");
  sleepFor(0.05);
  draw();
  GetCapturedStderr();
  EXPECT_FALSE(slideShow.isShown());
  EXPECT_EQ(redLines(), 4u);
}

}  // namespace
