// Bitmap fonts: what a font file gives (glyph bitmaps, the messages of a
// malformed file), glyphs drawn and read back, and the default font.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../models/ModelFixtures.h"
#include "GLFont.h"
#include "GLFontParser.h"
#include "GLFontScanner.h"
#include "TestWindow.h"
#include "WindowPixels.h"

namespace {

using fixtures::TemporaryDirectory;
using windowpixels::Pixel;
using windowpixels::pixelAt;

// Each row ends in its own newline, so the result can be followed directly by another glyph or an
// empty line. rows(2, "x.") gives "x.\nx.\n", and a count of 0 gives an empty string.
std::string rows(int count, std::string const& row) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += row + "\n";
  return text;
}

// Glyph A of an 8 x 13 font: a frame of pixels around a clear inside.
std::string const glyphA = "A\n" + std::string("xxxxxxxx\n") + rows(11, "x......x") + "xxxxxxxx\n";

// `error` is what load leaves of standard error after cutting the line with the file's path and
// the part about display lists. `output` is standard output unchanged.
struct Outcome {
  bool parsed;
  std::string error;
  std::string output;
};

// The window is shared by the whole suite, while the directory, the file counter and the font
// belong to one test. The font is destroyed with the test object, after TearDown but before
// TearDownTestSuite closes SDL, so its OpenGL context is still there.
class GLFontTest : public testing::Test {
protected:
  static void SetUpTestSuite() { testwindow::openWindow(128, 64); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    testwindow::clearToBlack();
    // Errors still queued from before are thrown away here, so that the check in TearDown counts
    // only those raised after this point.
    testwindow::drainGLErrors();
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

  std::string file(std::string const& text) {
    // The counter gives each load of a test its own file: font1.font, then font2.font.
    std::string const name = directory.path("font" + std::to_string(++filesNo) + ".font");
    fixtures::writeFile(name, text);
    return name;
  }

  // Builds the font from `text`; the font stays in `font` when it parses.
  Outcome load(std::string const& text) {
    std::string const name = file(text);
    // Both captures start before the constructor and are collected after the try block, on success
    // and on failure alike. A capture left open would break the next load.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool parsed = true;
    try {
      // The pointer is assigned only once the constructor has returned. After a parse error `font`
      // therefore still holds the font of an earlier load, or null if there was none, and a
      // replaced font is destroyed only after the new one is built.
      font = std::make_unique<GLFont>(name);
    } catch (GLFontParseErrorException const&) {
      parsed = false;
    }
    std::string const output = testing::internal::GetCapturedStdout();
    std::string error = testing::internal::GetCapturedStderr();
    std::string const parsing = "About to parse " + name + " \n";
    // The announcement contains the temporary path, which differs between tests. What comes after
    // it is kept; if the announcement is absent, the whole text stays, so an unexpected message is
    // still seen.
    std::size_t const at = error.find(parsing);
    error = at == std::string::npos ? error : error.substr(at + parsing.size());
    // The message about the display lists and all that follows is dropped, so the texts to compare
    // hold only what the parse reported.
    std::size_t const lists = error.find("The display lists");
    if (lists != std::string::npos)
      error = error.substr(0, lists);
    return Outcome{parsed, error, output};
  }

  // Pixel (column, row) of the glyph's bitmap; row 0 is the TOP row.
  bool isSet(int code, int column, int row) const {
    // Rows are padded to whole bytes: a width of 8 takes one byte, a width of 9 takes two. The
    // bitmap stores the bottom row first, so row 0 of 13 is found at index 12. The leftmost pixel
    // is the highest bit: column 9 is in byte 1, shifted right by 6.
    int const rowBytes = (font->getWidth() + 7) / 8;
    int const bottomUp = font->getHeight() - 1 - row;
    return (font->getBitmap(code)[bottomUp * rowBytes + column / 8] >> (7 - column % 8)) & 1;
  }

  // A glyph that the file does not define has all its pixels set, so this tells undefined glyphs
  // from defined ones. The search ends at the first clear pixel.
  bool isSolid(int code) const {
    for (int row = 0; row < font->getHeight(); ++row)
      for (int column = 0; column < font->getWidth(); ++column)
        if (!isSet(code, column, row))
          return false;
    return true;
  }

  TemporaryDirectory directory;
  int filesNo = 0;
  std::unique_ptr<GLFont> font;
};

TEST_F(GLFontTest, AGlyphAndTheSolidRest) {
  Outcome const outcome = load("8 13 % size\n\n" + glyphA);
  ASSERT_TRUE(outcome.parsed) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(font->getWidth(), 8);
  EXPECT_EQ(font->getHeight(), 13);
  for (int row = 0; row < 13; ++row)
    for (int column = 0; column < 8; ++column)
      EXPECT_EQ(isSet('A', column, row), row == 0 || row == 12 || column == 0 || column == 7)
          << column << ", " << row;
  // Defining one glyph must leave the other codes untouched, so A alone is not solid.
  for (int code = 0; code < GLFont::charactersNo; ++code)
    EXPECT_EQ(isSolid(code), code != 'A') << code;
}

TEST_F(GLFontTest, RowsAndRedefinitions) {
  // A short row leaves the rest set; a second definition inverts again; a
  // row one longer than the width is accepted and its extra pixel ignored.
  Outcome const outcome = load("8 2\n\n"
                               "B\n.......\n........\n"
                               "C\n........\n........\n\n"
                               "C\n....xxxx\n........\n\n"
                               "D\n.........\nx.......\n");
  ASSERT_TRUE(outcome.parsed) << outcome.error;
  // A glyph starts solid and each dot inverts its pixel. B's seven dots leave column 7 set. C's
  // first definition clears both rows; in the second, the four leading dots set columns 0 to 3
  // again, the x's leave 4 to 7 clear, and the eight dots of the lower row set it fully.
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(isSet('B', column, 0), column == 7);
    EXPECT_FALSE(isSet('B', column, 1));
    EXPECT_EQ(isSet('C', column, 0), column < 4);
    EXPECT_TRUE(isSet('C', column, 1));
    EXPECT_FALSE(isSet('D', column, 0));
    EXPECT_EQ(isSet('D', column, 1), column == 0) << "the ninth pixel wrote into the next row";
  }
}

TEST_F(GLFontTest, SpecialGlyphLines) {
  // The font is 2 x 1, so each glyph line is followed by a single bitmap row. The lines %, x, .
  // and 7 could also be read as a comment, pixels or a number; here they must name glyphs. The
  // line of three blanks defines the blank.
  Outcome const outcome = load("2 1\n\n%\n..\nx\n.x\n.\nx.\n   \n..\n7\n..\n");
  ASSERT_TRUE(outcome.parsed) << outcome.error;
  EXPECT_FALSE(isSet('%', 0, 0));
  EXPECT_FALSE(isSet('x', 0, 0));
  EXPECT_TRUE(isSet('x', 1, 0));
  EXPECT_TRUE(isSet('.', 0, 0));
  EXPECT_FALSE(isSet('.', 1, 0));
  EXPECT_FALSE(isSet(' ', 0, 0));
  EXPECT_FALSE(isSet('7', 1, 0));
}

TEST_F(GLFontTest, HeaderForms) {
  Outcome outcome = load("8 13\n\n" + glyphA);
  ASSERT_TRUE(outcome.parsed);
  // A header without a comment has its newline copied to standard output. In the second form the
  // leading zero is copied before it, and the size is still 8 x 13.
  EXPECT_EQ(outcome.output, "\n");
  outcome = load("08 13\n\n" + glyphA);
  ASSERT_TRUE(outcome.parsed);
  EXPECT_EQ(outcome.output, "0\n");
  EXPECT_EQ(font->getWidth(), 8);
  EXPECT_EQ(font->getHeight(), 13);
  // The comment takes the header's newline with it, so nothing is copied. A comment before the
  // header, several empty lines, and empty lines and a comment after the last glyph are accepted
  // too.
  outcome = load("% a comment line first\n8 13 % size\n\n\n\n" + glyphA + "\n\n% the end\n");
  ASSERT_TRUE(outcome.parsed) << outcome.error;
  EXPECT_EQ(outcome.output, "");
}

TEST_F(GLFontTest, MalformedFilesAndTheirMessages) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after "About to parse"; %L is the line number
    // The expected number is the old counter plus `line` minus 1. With the counter at 10 before
    // the load, a `line` of 3 gives 12. Messages without %L leave this field at 0, where it has no
    // effect.
    int line;           // lines after the counter's value before the parse
  };
  std::vector<Case> const cases = {
      {"twelve rows of thirteen", "8 13\n\nA\n" + rows(12, "xxxxxxxx") + "\n",
       "The height of the font for 'A' is 12 instead of 13\n", 0},
      {"twelve rows at the end of the file", "8 13\n\nA\n" + rows(12, "xxxxxxxx"),
       "The height of the font for 'A' is 12 instead of 13\n", 0},
      {"fourteen rows", "8 13\n\nA\n" + rows(14, "xxxxxxxx"),
       "The height of the font for 'A' is >= 13 when it should be 13\n", 0},
      {"ten pixels of eight", "8 13\n\nA\nxxxxxxxxxx\n",
       "The width of the font for 'A' is >= 9 when it should be 8\n", 0},
      {"no empty line after the header", "8 13\nA\n" + rows(13, "xxxxxxxx"),
       "%L: syntax error near 'A\n'\n", 3},
      {"one number", "12\n\n", "%L: syntax error near '\n'\n", 3},
      {"a one-digit line is a glyph line", "8\n13\n\n", "%L: syntax error near '8\n'\n", 2},
      {"empty file", "", "%L: syntax error near ''\n", 1},
      {"a bitmap line for a glyph line", "2 1\n\nxx\n", "%L: syntax error near 'xx\n'\n", 4},
      // The file's byte reaches the terminal escaped.
      {"a character code of 128 or more", "2 1\n\n\xC3\n..\n",
       "%L: character code out of range near '\\xc3\n'\n", 4},
      {"a glyph of a control character", "2 1\n\n\x1b\n", "The height of the font for '\\x1b' is 0 instead of 1\n", 0},
      {"a width too large to allocate", "99999999 13\n\n", "%L: font size too large near '99999999'\n", 1},
      {"a height beyond every number", "8 99999999999999999999999\n\n",
       "%L: font size too large near '99999999999999999999999'\n", 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter is not reset between files, so it is read again for each case, before the load
    // moves it.
    int const before = glfont_lineno;
    Outcome const outcome = load(c.text);
    EXPECT_FALSE(outcome.parsed);
    std::string expected = c.error;
    std::size_t const at = expected.find("%L");
    if (at != std::string::npos)
      expected.replace(at, 2, std::to_string(before + c.line - 1));
    EXPECT_EQ(outcome.error, expected);
  }
}

TEST_F(GLFontTest, ANumberAmongTheGlyphsIsASyntaxError) {
  // Four newlines come before "12", so the message carries the old counter plus 4. Two digits make
  // a number even without a newline after them, and a number is not accepted where a glyph may
  // follow.
  int const before = glfont_lineno;
  Outcome const outcome = load("2 1\n\nA\n..\n12");
  EXPECT_FALSE(outcome.parsed);
  EXPECT_EQ(outcome.error, std::to_string(before + 4) + ": syntax error near '12'\n");
}

TEST_F(GLFontTest, AFailedParseLeavesNothingForTheNext) {
  // The ten-pixel row stops the first parse with twelve rows still unread. If these or any parser
  // state stayed behind, the well-formed second file would fail.
  EXPECT_FALSE(load("8 13\n\nA\nxxxxxxxxxx\n" + rows(12, "xxxxxxxx")).parsed);
  Outcome const outcome = load("8 13\n\n" + glyphA);
  EXPECT_TRUE(outcome.parsed) << outcome.error;
}

TEST_F(GLFontTest, TheParserStackHoldsThirteenThousandEntries) {
  std::string many = "2 1\n\n";
  // The parser's stack fills with the number of glyphs: 12990 definitions of A still parse, and 20
  // more, 13010 in all, overflow it. Repeating one glyph is allowed, so the count is the only
  // thing that changes. The message is searched for its fixed middle part, since the line number
  // and the text at the stop are not the point.
  for (int i = 0; i < 12990; ++i)
    many += "A\n..\n";
  Outcome outcome = load(many);
  EXPECT_TRUE(outcome.parsed) << outcome.error;
  for (int i = 0; i < 20; ++i)
    many += "A\n..\n";
  outcome = load(many);
  EXPECT_FALSE(outcome.parsed);
  EXPECT_NE(outcome.error.find(": parser stack overflow near '"), std::string::npos) << outcome.error;
}

// Not of the fixture: the death test's child starts afresh and ends without
// removing the fixture's directory.
TEST(GLFontDeathTest, AMissingFileIsFatal) {
  // In this style googletest runs the test binary again for the child, instead of going on in a
  // fork of a process that may already have used SDL and OpenGL.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(GLFont("/nonexistent/missing.font"), testing::ExitedWithCode(1),
              "FATAL: failed opening the GLFont file /nonexistent/missing.font\n");
}

// Glyph 'a' is a 3 x 2 L, 'b' its mirror, the blank undefined (solid).
class GlyphDrawing : public GLFontTest {
protected:
  // The base class has to go first, since it clears the window and the old errors before the font
  // makes its lists. A failed assertion here keeps the test body from running with no font. White
  // is set as the colour because cellAt looks for exactly white pixels.
  void SetUp() override {
    GLFontTest::SetUp();
    ASSERT_TRUE(load("3 2\n\na\nx..\nxxx\n\nb\n..x\nxxx\n\n\t\n...\n...\n").parsed);
    glColor3f(1, 1, 1);
  }

  // The 3 x 2 cell at (x, y) as text, top row first: 'x' for a lit pixel.
  std::string cellAt(int x, int y) {
    std::string text;
    // Window rows grow upwards, so row 1 is the top of the cell and is read first. Glyph 'a' gives
    // "x../xxx", with the slash only between the two rows.
    for (int row = 1; row >= 0; --row) {
      for (int column = 0; column < 3; ++column)
        text += pixelAt(x + column, y + row) == Pixel{255, 255, 255} ? 'x' : '.';
      text += row == 1 ? "/" : "";
    }
    return text;
  }
};

TEST_F(GlyphDrawing, TextThenOneBlank) {
  // Glyphs are 3 wide, so a, b and the added blank start at 10, 13 and 16. The blank is visible
  // only because this font leaves it undefined, hence solid. The cell at 19 must stay black, which
  // shows that just one blank is added.
  font->showText(10, 20, "ab");
  EXPECT_EQ(cellAt(10, 20), "x../xxx");
  EXPECT_EQ(cellAt(13, 20), "..x/xxx");
  EXPECT_EQ(cellAt(16, 20), "xxx/xxx") << "the blank after the text";
  EXPECT_EQ(cellAt(19, 20), ".../...");
}

TEST_F(GlyphDrawing, TabBackspaceAndBytesOutsideTheFont) {
  // The a ends at 13, the tab moves on by 8 x 3 = 24 pixels to 37, and b is drawn there. The
  // backspace returns from 40 to 37, the second b covers the first, and the closing blank lands at
  // 40.
  font->showText(10, 20, std::string("a\tb\bb\x80\xFF"));
  EXPECT_EQ(cellAt(10, 20), "x../xxx");
  EXPECT_EQ(cellAt(13, 20), ".../...");
  EXPECT_EQ(cellAt(37, 20), "..x/xxx") << "after a tab of eight glyphs";
  EXPECT_EQ(cellAt(40, 20), "xxx/xxx") << "b and the blank went back one";
  EXPECT_EQ(cellAt(43, 20), ".../...") << "bytes of 128 or more drew something";
}

TEST_F(GlyphDrawing, TheDisplayListsAreTheFonts) {
  // The offset is copied now, since the font can no longer be asked for it once it is destroyed
  // below.
  GLuint const offset = font->getDisplayListOffset();
  for (int code = 0; code < GLFont::charactersNo; ++code)
    EXPECT_TRUE(glIsList(offset + code));
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // OpenGL starts with an unpack alignment of 4. The value 1 fits glyph rows of whole bytes
  // without padding, and it is still in force after the font is loaded.
  EXPECT_EQ(alignment, 1);
  font.reset();
  EXPECT_FALSE(glIsList(offset));
}

TEST_F(GLFontTest, TheDefaultFontHasEveryPrintableCharacterAndTheCursor) {
  std::string const shared = std::string(ORVANE_SOURCE_DIR) + "/shared/defaultfont.font";
  std::string const regenerated = directory.path("regenerated.font");
  // The font is made again by the script and compared byte for byte, so a change to either the
  // script or the shared file alone fails the test.
  ASSERT_EQ(fixtures::run({"python3", std::string(ORVANE_SOURCE_DIR) + "/scripts/make-default-font.py",
                           regenerated}),
            0);
  EXPECT_EQ(fixtures::readFile(regenerated), fixtures::readFile(shared))
      << "shared/defaultfont.font is not what the script makes";
  Outcome const outcome = load(fixtures::readFile(shared));
  ASSERT_TRUE(outcome.parsed) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  std::set<std::string> shapes;
  // The division comes first, rounding the row up to whole bytes, and is then multiplied by the
  // height. An 8 x 13 glyph takes 13 bytes.
  int const bytes = (font->getWidth() + 7) / 8 * font->getHeight();
  for (int code = 33; code < 127; ++code) {
    EXPECT_FALSE(isSolid(code)) << char(code);
    // The length is given explicitly because a bitmap may contain zero bytes, which would end a C
    // string early. The set keeps equal bitmaps once, so 94 entries for codes 33 to 126 mean that
    // no two are alike.
    shapes.insert(std::string(reinterpret_cast<const char*>(font->getBitmap(code)), bytes));
  }
  EXPECT_EQ(shapes.size(), 94u) << "two characters look alike";
  // The blank must be defined in the file as all clear; left out, it would be drawn as a solid
  // block.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(font->getBitmap(' ')), bytes),
            std::string(bytes, '\0'));
  EXPECT_FALSE(isSolid(1));
  EXPECT_TRUE(isSet(1, 3, 6)) << "the cursor";
}

}  // namespace
