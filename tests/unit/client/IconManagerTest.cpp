// Icons placed, drawn and clicked in a real window.
#include "IconManager.h"

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "Console.h"
#include "GLFont.h"
#include "TwoDGraphics.h"

namespace {

using clienttest::InspectableConsole;
using clienttest::Pixel;
using clienttest::pixelAt;
using clienttest::SocketPair;

// Adds icons to the groups of eight placing styles and checks where they land, how they are drawn
// and what a click sends. Positions are icon centres with y growing upwards, computed from the
// global viewport size and from each group's icon size and padding. The window, working directory,
// images and font are made once for the suite, while the sockets, console and icon manager are new
// for each test. Clicks send their commands through the viewer's socket, and refused calls show up
// as console lines.
std::string green;
std::string blue;

class IconManagerTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    clienttest::openWindow();
    // Has to come before the files below, whose relative names then fall inside this directory.
    directory = new clienttest::WorkingDirectory;
    green = "green.png";
    blue = "blue.png";
    fixtures::writeSolidPNG(green, 4, 4, 0, 255, 0);
    fixtures::writeSolidPNG(blue, 4, 4, 0, 0, 255);
    clienttest::writeBlockFont("blocks.font", 8, 13);
    font = fontsTable.load(getCurrentWorkingDirectory() + "/blocks.font");
  }
  static void TearDownTestSuite() { delete directory; }

  void SetUp() override {
    // These are globals that some tests change, so each test starts from the same mouse position
    // and window size.
    mouseX = mouseY = 0;
    viewportWidth = 800;
    viewportHeight = 600;
  }

  void add(std::string const& name, int style, std::string const& command = "", bool lit = false) {
    // The default shading 1, 1, 0 is yellow, which the drawing test expects in the frames.
    icons.addIcon(name, green, IconPlacingStyle(style), back, command, lit, 1, 1, 0);
  }

  // Returns a copy of the first match, so it shows the state at the time of the call. A missing
  // name fails the test but lets it go on with an empty icon.
  IconWithAbsolutePosition placed(std::string const& name) {
    for (IconWithAbsolutePosition const& p : icons.getPlacedIcons())
      if (p.icon.name == name)
        return p;
    ADD_FAILURE() << "no icon " << name;
    return IconWithAbsolutePosition{};
  }

  void draw() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    enter2DMode();
    // Whatever colour came before, images keep their own.
    glColor4f(1, 0, 0, 1);
    icons.drawIn2DMode();
    exit2DMode();
  }

  static clienttest::WorkingDirectory* directory;
  static GLFont* font;
  SocketPair sockets;
  // Never handed to the icon manager, yet reports about refused icons arrive in its lines. Being
  // declared earlier, it outlives icons.
  InspectableConsole console{sockets.viewer, 8};
  IconManager icons{sockets.viewer};
};

clienttest::WorkingDirectory* IconManagerTest::directory = nullptr;
GLFont* IconManagerTest::font = nullptr;

TEST_F(IconManagerTest, TheFirstTwoIconsOfEachStyleIn800By600) {
  struct Case {
    int style;
    float x1, y1, x2, y2;
  };
  // An icon of 100 with a padding of 8 has its centre 50 + 8 = 58 from the edges, so 742 from the
  // left at the right edge and 542 up at the top. The next centre is 100 + 8 = 108 further along,
  // at 166 or 634 across and at 434 or 166 up.
  std::vector<Case> const cases = {
      {0, 58, 542, 166, 542}, {1, 58, 542, 58, 434}, {2, 58, 58, 166, 58},   {3, 58, 58, 58, 166},
      {4, 742, 58, 634, 58},  {5, 742, 58, 742, 166}, {6, 742, 542, 634, 542}, {7, 742, 542, 742, 434},
  };
  for (Case const& c : cases) {
    add("first" + std::to_string(c.style), c.style);
    add("second" + std::to_string(c.style), c.style);
  }
  for (Case const& c : cases) {
    IconWithAbsolutePosition const first = placed("first" + std::to_string(c.style));
    IconWithAbsolutePosition const second = placed("second" + std::to_string(c.style));
    EXPECT_EQ(first.x, c.x1) << "style " << c.style;
    EXPECT_EQ(first.y, c.y1) << "style " << c.style;
    EXPECT_EQ(second.x, c.x2) << "style " << c.style;
    EXPECT_EQ(second.y, c.y2) << "style " << c.style;
    // Styles 2 to 5 start at the bottom, and those are the ones that move with the console.
    EXPECT_EQ(first.followConsole, c.style >= 2 && c.style <= 5) << "style " << c.style;
    EXPECT_EQ(first.scaledWidth, 100);
  }
  // Group 0's first icon is drawn last, on top.
  EXPECT_EQ(icons.getPlacedIcons().back().icon.name, "first0");
  EXPECT_EQ(icons.getPlacedIcons().front().icon.name, "second7");
}

TEST_F(IconManagerTest, SizesAndPaddingPerGroupAndOddSizesRoundDown) {
  add("a", 0);
  add("b", 0);
  add("c", 6);
  // Halves are rounded down: 101 gives 50 and 41 gives 20. So "a" stays at 8 + 50 = 58, and "b"
  // follows 101 + 8 = 109 later.
  icons.setIconsSize(fromTopLeftToRight, 101, 41);
  icons.setPadding(fromTopRightToLeft, 0);
  EXPECT_EQ(placed("a").x, 58);
  EXPECT_EQ(placed("a").y, 600 - 20 - 8);
  EXPECT_EQ(placed("b").x, 58 + 109);
  // Padding 0 in this group alone leaves just the half size: 800 - 50 = 750 and 600 - 50 = 550.
  EXPECT_EQ(placed("c").x, 750);
  EXPECT_EQ(placed("c").y, 550);
}

TEST_F(IconManagerTest, IconsOfTheRightAndTopStylesFollowTheWindowsEdges) {
  add("right", 6);
  add("left", 2);
  EXPECT_EQ(placed("right").x, 742);
  viewportWidth = 1000;
  viewportHeight = 700;
  // Positions are stored, so a new viewport size has no effect until reactToResize() computes them
  // again.
  EXPECT_EQ(placed("right").x, 742);
  icons.reactToResize();
  EXPECT_EQ(placed("right").x, 942);
  EXPECT_EQ(placed("right").y, 642);
  EXPECT_EQ(placed("left").x, 58);
}

TEST_F(IconManagerTest, AClickOnAnIconSendsItsCommand) {
  add("boost", 0, "boost");
  add("plain", 0);
  // The icon covers 8 to 108 across and 492 to 592 up. This is its lower right corner, and the
  // edge counts as inside.
  EXPECT_TRUE(icons.reactToClick(58 + 50, 542 - 50));
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(command boost)"});
  // An icon without a command still takes the click, but sends nothing.
  EXPECT_TRUE(icons.reactToClick(166, 542));
  // Lies in the gap between the first icon, ending at 108, and the second, starting at 116.
  EXPECT_FALSE(icons.reactToClick(112, 542));
  EXPECT_FALSE(icons.reactToClick(400, 300));
  EXPECT_TRUE(sockets.received().empty());
}

TEST_F(IconManagerTest, BottomIconsMoveWithTheConsole) {
  console.setFont(*font);
  float const up = console.getPosition();
  ASSERT_EQ(up, 137);
  add("low", 3, "low");
  // The console lifts the icon by 137, so it covers 145 to 245 up and its unlifted centre is no
  // longer hit.
  EXPECT_FALSE(icons.reactToClick(58, 58));
  EXPECT_TRUE(icons.reactToClick(58, 58 + up));
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(command low)"});
}

TEST_F(IconManagerTest, ReplacingLightingAndRemoving) {
  // No "x" exists yet, so the call adds one.
  icons.replaceTheFirstIcon("x", green, fromTopLeftToRight, front, "go", true, 0, 0, 1);
  add("y", 0);
  IconWithAbsolutePosition x = placed("x");
  EXPECT_EQ(x.x, 58);
  EXPECT_FALSE(x.icon.lit);
  EXPECT_EQ(x.icon.shadingRed, 1);
  EXPECT_EQ(x.icon.commandName, "go");
  // Now "x" is found and changed where it stands: it stays at 58, ahead of "y", and takes the new
  // command, light and shading.
  icons.replaceTheFirstIcon("x", blue, fromTopLeftToRight, back, "stop", true, 0, 0, 1);
  x = placed("x");
  EXPECT_EQ(x.x, 58);
  EXPECT_TRUE(x.icon.lit);
  EXPECT_EQ(x.icon.shadingBlue, 1);
  EXPECT_EQ(x.icon.commandName, "stop");
  icons.makeUnlit("x", fromTopLeftToRight);
  EXPECT_FALSE(placed("x").icon.lit);
  // Turning the light off also resets the shading, from blue back to red 1 and blue 0.
  EXPECT_EQ(placed("x").icon.shadingRed, 1);
  EXPECT_EQ(placed("x").icon.shadingBlue, 0);
  icons.makeLit("y", fromTopLeftToRight, 0, 1, 0);
  EXPECT_TRUE(placed("y").icon.lit);
  icons.makeLit("absent", fromTopLeftToRight, 0, 1, 0);
  icons.removeTheFirstIcon("x", fromTopLeftToRight);
  // The icons behind a removed one close up, which brings "y" from 166 to 58.
  EXPECT_EQ(placed("y").x, 58);
  icons.removeTheFirstIcon("absent", fromTopLeftToRight);
  EXPECT_FALSE(icons.isEmpty());
  icons.removeAllIcons(fromTopLeftToRight);
  EXPECT_TRUE(icons.isEmpty());
}

TEST_F(IconManagerTest, AStyleOutsideTheGroupsOrAMissingImageIsReportedAndChangesNothing) {
  // The default of 8 lines would drop some of the reports counted below.
  console.setLinesNo(100);
  std::size_t const before = console.lines.size();
  // The styles run from 0 to 7, so these are one past the end, one before the start and one far
  // outside.
  for (int style : {8, -1, 1000000}) {
    icons.addIcon("bad", green, IconPlacingStyle(style), back, "", false, 1, 1, 1);
    icons.replaceTheFirstIcon("bad", green, IconPlacingStyle(style), front, "", false, 1, 1, 1);
    icons.setIconsSize(IconPlacingStyle(style), 10, 10);
    icons.setPadding(IconPlacingStyle(style), 1);
    icons.makeLit("bad", IconPlacingStyle(style), 1, 1, 1);
    icons.makeUnlit("bad", IconPlacingStyle(style));
    icons.removeTheFirstIcon("bad", IconPlacingStyle(style));
    icons.removeAllIcons(IconPlacingStyle(style));
  }
  icons.addIcon("missing", "no-such-image.png", fromTopLeftToRight, back, "", false, 1, 1, 1);
  icons.addIcon("outside", "/tmp/" + green, fromTopLeftToRight, back, "", false, 1, 1, 1);
  icons.replaceTheFirstIcon("missing", "no-such-image.png", fromTopLeftToRight, back, "", false, 1, 1, 1);
  EXPECT_TRUE(icons.isEmpty());
  // Each of the 3 styles goes through 8 calls, each reporting once, and the 3 image calls add one
  // line each: 27 in all.
  EXPECT_EQ(console.lines.size(), before + 3 * 8 + 3);
  for (ConsoleLine const& line : console.lines)
    EXPECT_EQ(line.g, 0) << line.text;
}

TEST_F(IconManagerTest, ImagesAreDrawnInTheirOwnColoursWithFramesWhenLitOrPointedAt) {
  add("lit", 0, "", true);
  add("command", 0, "go");
  add("plain", 0);
  draw();
  EXPECT_EQ(pixelAt(58, 542), (Pixel{0, 255, 0}));
  // The frame is 3 pixels wider than the icon: lit pulses between 0.3 and 0.7.
  Pixel const litFrame = pixelAt(58 - 50 - 2, 542);
  // The sample at x = 6 is 2 pixels left of the icon, inside its frame. The pulse depends on the
  // moment of drawing, so a range is checked, with 2 levels to spare for rounding.
  EXPECT_GE(litFrame.r, 255 * 0.3 - 2);
  EXPECT_LE(litFrame.r, 255 * 0.7 + 2);
  EXPECT_EQ(litFrame.b, 0);
  // Neither lit nor pointed at, so the background shows where a frame would be.
  EXPECT_EQ(pixelAt(166 - 50 - 2, 542), (Pixel{0, 0, 0}));
  mouseX = 166;
  mouseY = 542;
  draw();
  // Pointing at an icon that has a command gives a steady frame in full yellow.
  EXPECT_EQ(pixelAt(166 - 50 - 2, 542), (Pixel{255, 255, 0}));
  mouseX = 274;
  draw();
  // The third icon has no command, so pointing at it draws no frame.
  EXPECT_EQ(pixelAt(274 - 50 - 2, 542), (Pixel{0, 0, 0}));
  EXPECT_EQ(pixelAt(274, 542), (Pixel{0, 255, 0}));
}

}  // namespace
