// Text drawn by a font against the same glyphs drawn by the font's display
// lists of bitmaps, and by one glBitmap call a glyph: every pixel, the depth
// buffer, the raster position afterwards and the selection hits must be the
// same, in the states a caller may leave.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../models/ModelFixtures.h"
#include "GLFont.h"
#include "TestWindow.h"

namespace {

// The window's size is also the size of each frame read back: 1000 x 200 pixels, all of them
// compared.
constexpr int windowWidth = 1000;
constexpr int windowHeight = 200;

// The 95 characters from the space to the tilde; 127, the delete character, is left out.
std::string const printable = [] {
  std::string text;
  for (int c = ' '; c < 127; ++c)
    text += char(c);
  return text;
}();

// An 11 x 6 font (two bytes a row) whose glyphs are patterns of their code.
std::string elevenBySixFont() {
  // The text gives the width and height, then for each character a line with the character itself
  // and six rows of x for a set pixel and a dot for a clear one.
  std::string text = "11 6 % size\n\n";
  for (int code = ' '; code < 127; ++code) {
    text += std::string(1, char(code)) + "\n";
    for (int row = 0; row < 6; ++row) {
      // For code 65 in row 0, columns 0, 1 and 2 give 455, 456 and 459, with remainders 0, 1 and 4
      // by 5, so the row starts "xx.". Neighbouring characters get different patterns, so a glyph
      // mixed up with the next one shows.
      for (int column = 0; column < 11; ++column)
        text += (code * 7 + row * 13 + column * column) % 5 < 2 ? 'x' : '.';
      text += "\n";
    }
  }
  return text;
}

// The text through the font's display lists, one glBitmap each.
void drawWithDisplayLists(GLFont const& font, std::string const& s) {
  // Bytes at or above charactersNo have no list and are dropped. The cast to unsigned matters
  // where char is signed, since 0x80 would otherwise be negative and pass the test.
  std::vector<GLubyte> codes;
  for (char c : s)
    if (static_cast<unsigned char>(c) < GLFont::charactersNo)
      codes.push_back(static_cast<GLubyte>(c));
  // The list base belongs to the attributes saved here, so a caller's own base survives.
  // glCallLists adds each byte to the base to find the glyph's list.
  glPushAttrib(GL_LIST_BIT);
  glListBase(font.getDisplayListOffset());
  glCallLists(GLsizei(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
  // A closing space moves the raster position one glyph further. The raster position is compared
  // afterwards, so showTextInCurrentPosition must end in the same place.
  glCallList(font.getDisplayListOffset() + ' ');
}

// The text as one glBitmap call per byte.
void drawWithBitmaps(GLFont const& font, std::string const& s) {
  static GLubyte const noPixels[1] = {0};
  GLfloat const width = GLfloat(font.getWidth());
  // The added space matches the one that closes drawWithDisplayLists. A backspace moves the raster
  // position back by one width and a tab forward by eight, both through a bitmap of no size that
  // draws nothing.
  for (char c : s + " ") {
    int const code = static_cast<unsigned char>(c);
    if (code == 8)
      glBitmap(0, 0, 0, 0, -width, 0, noPixels);
    else if (code == 9)
      glBitmap(0, 0, 0, 0, 8 * width, 0, noPixels);
    else if (code < GLFont::charactersNo)
      glBitmap(font.getWidth(), font.getHeight(), 0, 0, width, 0, font.getBitmap(code));
  }
}

// What one drawing leaves behind: colours as four bytes a pixel, one depth a pixel, both from the
// bottom row up, and the raster position with its valid flag.
struct Frame {
  std::vector<GLubyte> colours;
  std::vector<GLfloat> depths;
  GLfloat rasterPosition[4];
  GLint rasterPositionValid;
};

Frame readFrame() {
  Frame frame{std::vector<GLubyte>(windowWidth * windowHeight * 4), std::vector<GLfloat>(windowWidth * windowHeight),
              {}, 0};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, frame.rasterPosition);
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &frame.rasterPositionValid);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.colours.data());
  glReadPixels(0, 0, windowWidth, windowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depths.data());
  return frame;
}

std::string rgba(Frame const& frame, int pixel) {
  std::string text;
  for (int channel = 0; channel < 4; ++channel)
    text += (channel == 0 ? "" : ",") + std::to_string(frame.colours[std::size_t(pixel * 4 + channel)]);
  return text;
}

// The number of differing pixels and the first of them, or "" when none.
std::string differences(Frame const& expected, Frame const& actual) {
  // Depths are compared exactly, with no tolerance, as both drawings should give the very same
  // values. Only the first differing pixel is described; index 12034 in a window 1000 wide is (34,
  // 12), counted from the bottom left.
  int differing = 0;
  std::string first;
  for (int pixel = 0; pixel < windowWidth * windowHeight; ++pixel) {
    bool const sameColour = std::memcmp(&expected.colours[pixel * 4], &actual.colours[pixel * 4], 4) == 0;
    bool const sameDepth = expected.depths[pixel] == actual.depths[pixel];
    if (sameColour && sameDepth)
      continue;
    // The counter is raised inside the test, so the description is built once, when it was still
    // 0. If colour and depth both differ, the colour is reported.
    if (differing++ == 0)
      first = " first at (" + std::to_string(pixel % windowWidth) + ", " + std::to_string(pixel / windowWidth) +
              (sameColour ? "): depth" : "): colour " + rgba(expected, pixel) + " instead of " + rgba(actual, pixel));
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ," + first;
}

using Draw = std::function<void(std::string const&)>;

// A scene runs once for the reference and once for the font, with only the drawing function
// exchanged. It has to put its state back, or the second run would start from other conditions
// than the first.
struct Case {
  char const* what;
  std::function<void(Draw const&)> scene;  // sets its state, draws, puts the state back
};

// The raster position (x, y) of the window in the 2D overlay, colour set.
void at2D(GLfloat x, GLfloat y, GLfloat r, GLfloat g, GLfloat b, GLfloat a = 1) {
  // The colour must come first: glRasterPos stores the current colour with the raster position,
  // and glBitmap draws in that stored colour, whatever glColor sets later.
  glColor4f(r, g, b, a);
  glRasterPos2f(x, y);
}

// The order matters at the front: PlainTextDoesNotGoThroughTheDisplayLists takes the first four by
// index, so a new case belongs after them.
std::vector<Case> const cases = {
    {"every printable character, white",
     [](Draw const& draw) {
       enter2DMode();
       at2D(3, 10, 1, 1, 1);
       // The text is cut in two, 48 characters and the remaining 47, to keep each line inside the
       // window.
       draw(printable.substr(0, 48));
       at2D(3, 30, 1, 1, 1);
       draw(printable.substr(48));
       exit2DMode();
     }},
    {"every printable character in an uneven colour, one line after the other",
     [](Draw const& draw) {
       enter2DMode();
       at2D(5, 60, 0.8f, 0.3f, 0.55f);
       draw(printable.substr(0, 30));
       // No new raster position is set, so these 30 characters begin where the previous call
       // ended, and a wrong end position shows up as shifted pixels.
       draw(printable.substr(30, 30));
       at2D(5, 90, 0.1f, 0.7f, 0.95f);
       draw(printable.substr(60));
       exit2DMode();
     }},
    {"raster positions between pixels",
     [](Draw const& draw) {
       enter2DMode();
       // glBitmap puts a glyph at the raster position rounded down, so 120.9999 belongs to row 120
       // and 7.99996 to column 7. Rounding to the nearest pixel would shift the text by one.
       at2D(10.5f, 120.9999f, 1, 0.5f, 0);
       draw("fractions");
       at2D(7.99996f, 150.49f, 0, 1, 0.5f);
       draw("and more");
       exit2DMode();
     }},
    {"tabs, backspaces and bytes outside the font",
     [](Draw const& draw) {
       enter2DMode();
       at2D(20, 170, 1, 1, 0);
       // The backspaces make glyphs overlap, and the bytes 0x80 and 0xFF lie outside the font:
       // neither reference draws them or advances for them.
       draw(std::string("a\tb\bbc\b\bxy\x80\xFFz"));
       exit2DMode();
     }},
    {"blending half-transparent glyphs that overlap",
     [](Draw const& draw) {
       enter2DMode();
       glColor3f(0.2f, 0.3f, 0.6f);
       // A coloured background makes the result of blending depend on what is underneath.
       glRecti(0, 0, windowWidth, windowHeight);
       glEnable(GL_BLEND);
       glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       at2D(30, 40, 1, 0.5f, 0, 0.5f);
       // Three backspaces put the O, V and E over the l, a and p. Where glyphs overlap, the
       // half-transparent colour must be blended twice; drawing the shared pixels once would give
       // another colour.
       draw("overlap\b\b\bOVER");
       exit2DMode();
     }},
    {"a transparent colour with blending off",
     [](Draw const& draw) {
       enter2DMode();
       // With blending off, an alpha of 0 hides nothing: the glyph's pixels still receive the
       // colour and the zero alpha.
       at2D(30, 40, 0.9f, 0.4f, 0.2f, 0);
       draw("invisible?");
       exit2DMode();
     }},
    {"the alpha test left on",
     [](Draw const& draw) {
       enter2DMode();
       glEnable(GL_ALPHA_TEST);
       // The test looks at the alpha of the text's colour: 0.5 is not greater than 0.7 and leaves
       // no pixels, while 0.8 passes.
       glAlphaFunc(GL_GREATER, 0.7f);
       at2D(30, 40, 1, 1, 1, 0.5f);
       draw("rejected");
       at2D(30, 60, 1, 1, 1, 0.8f);
       draw("accepted");
       exit2DMode();
     }},
    {"lighting switched on after the raster position, texturing left on",
     [](Draw const& draw) {
       enter2DMode();
       at2D(40, 80, 0.2f, 0.9f, 0.4f);
       // The colour was stored with the raster position before lighting came on, so bitmaps keep
       // it. Text drawn with lit geometry would come out in a different colour.
       glEnable(GL_LIGHTING);
       draw("unlit");
       glDisable(GL_LIGHTING);
       at2D(40, 100, 0.6f, 0.6f, 0.6f);
       glEnable(GL_TEXTURE_2D);
       draw("untextured");
       exit2DMode();
     }},
    {"a raster position in 3D, with the depth test",
     [](Draw const& draw) {
       glEnable(GL_DEPTH_TEST);
       // With GL_LESS an equal depth fails. The green text is drawn at the raster position of the
       // red one, so it must not cover the red pixels unless its depths differ.
       glDepthFunc(GL_LESS);
       glMatrixMode(GL_PROJECTION);
       glPushMatrix();
       glLoadIdentity();
       gluPerspective(60, double(windowWidth) / windowHeight, 1, 10);
       glMatrixMode(GL_MODELVIEW);
       glPushMatrix();
       glLoadIdentity();
       glColor3f(1, 0.2f, 0.2f);
       glRasterPos3f(-0.61f, 0.13f, -2.3f);
       draw("deep text");
       glColor3f(0.2f, 1, 0.2f);
       glRasterPos3f(-0.61f, 0.13f, -2.3f);
       draw("same depth");
       glPopMatrix();
       glMatrixMode(GL_PROJECTION);
       glPopMatrix();
       // The mode goes back to the modelview matrix, as the popping above left it on the
       // projection matrix.
       glMatrixMode(GL_MODELVIEW);
       glDisable(GL_DEPTH_TEST);
     }},
    {"a viewport smaller than the window, a scissor box",
     [](Draw const& draw) {
       enter2DMode();
       // GL does not clip the pixels of a bitmap to the viewport, so glyphs that run past its edge
       // must still show.
       glViewport(0, 0, 200, 100);
       at2D(150, 30, 1, 1, 1);
       draw("past the viewport's edge");
       glViewport(0, 0, windowWidth, windowHeight);
       glEnable(GL_SCISSOR_TEST);
       // Only columns 100 to 159 and rows 105 to 108 can change. The text starts at (90, 100), so
       // it is cut on the left and at the bottom.
       glScissor(100, 105, 60, 4);
       at2D(90, 100, 1, 0, 1);
       draw("scissored");
       glDisable(GL_SCISSOR_TEST);
       exit2DMode();
     }},
    {"past the window's right edge, and an invalid raster position",
     [](Draw const& draw) {
       enter2DMode();
       at2D(windowWidth - 20, 5, 1, 1, 1);
       draw("cut off");
       // A point outside the view volume makes the raster position invalid. glBitmap then draws
       // nothing, and the valid flag, compared as well, must stay false.
       at2D(-5, 5, 1, 1, 1);
       draw("nowhere");
       exit2DMode();
     }},
};

// Each test runs with two fonts: true stands for the default font in the source tree, false for
// the generated one, whose eleven columns do not fill two whole bytes.
class GLFontDrawing : public testing::TestWithParam<bool> {
protected:
  static void SetUpTestSuite() { testwindow::openWindow(windowWidth, windowHeight); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    std::string const name = GetParam() ? std::string(ORVANE_SOURCE_DIR) + "/shared/defaultfont.font"
                                        : directory.path("eleven.font");
    if (!GetParam())
      fixtures::writeFile(name, elevenBySixFont());
    // What the constructor prints is caught and dropped, as these tests are about drawing.
    testing::internal::CaptureStderr();
    font = std::make_unique<GLFont>(name);
    testing::internal::GetCapturedStderr();
    // Errors left from loading the font are cleared, so TearDown reports only those raised by the
    // test itself.
    testwindow::drainGLErrors();
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

  // The window is cleared before each drawing, so pixels of the reference cannot stand in for
  // missing ones of the font.
  static Frame drawn(std::function<void(Draw const&)> const& scene, Draw const& draw) {
    testwindow::clearToBlack();
    scene(draw);
    return readFrame();
  }

  void expectTheSameAs(Draw const& reference, Case const& c) {
    SCOPED_TRACE(c.what);
    // The reference is drawn and read completely before the font draws the same scene.
    Frame const expected = drawn(c.scene, reference);
    Frame const actual = drawn(c.scene, [&](std::string const& s) { font->showTextInCurrentPosition(s); });
    EXPECT_EQ(differences(expected, actual), "");
    EXPECT_EQ(actual.rasterPositionValid, expected.rasterPositionValid);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(actual.rasterPosition[i], expected.rasterPosition[i]) << "raster position " << i;
  }

  fixtures::TemporaryDirectory directory;
  // Made anew for each test, so the lists that one test empties do not reach the next.
  std::unique_ptr<GLFont> font;
};

TEST_P(GLFontDrawing, PixelForPixelAsTheDisplayLists) {
  for (Case const& c : cases)
    expectTheSameAs([&](std::string const& s) { drawWithDisplayLists(*font, s); }, c);
}

TEST_P(GLFontDrawing, ShowTextInTheOverlay) {
  // The colour is set before the overlay is entered, so it also has to reach the text that
  // showText draws after entering the overlay itself.
  auto const showText = [&](Draw const& draw) {
    glColor3f(0.7f, 0.9f, 0.1f);
    draw(printable.substr(10, 40));
  };
  testwindow::clearToBlack();
  showText([&](std::string const& s) {
    enter2DMode();
    glRasterPos2i(12, 34);
    drawWithDisplayLists(*font, s);
    exit2DMode();
  });
  Frame const expected = readFrame();
  testwindow::clearToBlack();
  // One call of showText must equal entering the overlay, setting the raster position, drawing and
  // leaving again.
  showText([&](std::string const& s) { font->showText(12, 34, s); });
  EXPECT_EQ(differences(expected, readFrame()), "");
}

// With every display list emptied the text still draws, as glBitmap draws
// it: the comparison above is of the strips, not of the lists.
TEST_P(GLFontDrawing, PlainTextDoesNotGoThroughTheDisplayLists) {
  // Compiling an empty list under an existing number replaces it. If the font still drew through
  // its lists the text would vanish, so the reference here has to be drawWithBitmaps, which does
  // not use them.
  for (int code = 0; code < GLFont::charactersNo; ++code) {
    glNewList(font->getDisplayListOffset() + GLuint(code), GL_COMPILE);
    glEndList();
  }
  for (std::size_t c = 0; c < 4; ++c)
    expectTheSameAs([&](std::string const& s) { drawWithBitmaps(*font, s); }, cases[c]);
}

TEST_P(GLFontDrawing, SelectionHitsAsTheDisplayLists) {
  auto const hits = [&](Draw const& draw) {
    std::vector<GLuint> buffer(64, 0);
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    // In selection mode no pixels are drawn. A valid raster position set inside the view volume
    // records the hit, under the name 7 on the stack.
    glPushName(7);
    enter2DMode();
    at2D(50, 50, 1, 1, 1);
    draw("picked");
    exit2DMode();
    GLint const records = glRenderMode(GL_RENDER);
    // With one name on the stack a record has four values: the count 1, the least and greatest
    // depth and the name. The unused rest of the buffer is cut off before comparing.
    buffer.resize(std::size_t(records) * 4);
    return buffer;
  };
  std::vector<GLuint> const expected = hits([&](std::string const& s) { drawWithDisplayLists(*font, s); });
  EXPECT_EQ(expected.size(), 4u) << "one hit";
  EXPECT_EQ(hits([&](std::string const& s) { font->showTextInCurrentPosition(s); }), expected);
}

TEST_P(GLFontDrawing, LeavesTheStateAsItFoundIt) {
  // A GL value and how many numbers it returns; state() has room for 16, the size of a matrix.
  struct Query {
    GLenum name;
    int size;
  };
  std::vector<Query> const queries = {
      {GL_CURRENT_COLOR, 4},         {GL_CURRENT_TEXTURE_COORDS, 4}, {GL_VIEWPORT, 4},
      {GL_DEPTH_RANGE, 2},           {GL_MODELVIEW_MATRIX, 16},      {GL_PROJECTION_MATRIX, 16},
      {GL_TEXTURE_MATRIX, 16},       {GL_MATRIX_MODE, 1},            {GL_TEXTURE_BINDING_2D, 1},
      {GL_ALPHA_TEST, 1},            {GL_ALPHA_TEST_FUNC, 1},        {GL_ALPHA_TEST_REF, 1},
      {GL_TEXTURE_2D, 1},            {GL_LIGHTING, 1},               {GL_CULL_FACE, 1},
      {GL_POLYGON_MODE, 2},          {GL_UNPACK_ALIGNMENT, 1},       {GL_UNPACK_ROW_LENGTH, 1},
      {GL_VERTEX_ARRAY, 1},          {GL_TEXTURE_COORD_ARRAY, 1},    {GL_BLEND, 1},
  };
  auto const state = [&] {
    std::vector<GLfloat> values;
    for (Query const& query : queries) {
      GLfloat value[16];
      // GL converts integers and switches to floats here, so all the values fit one list that can
      // be compared at once.
      glGetFloatv(query.name, value);
      values.insert(values.end(), value, value + query.size);
    }
    // The texture environment is not reachable through glGetFloatv and needs a call of its own.
    GLint environmentMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environmentMode);
    values.push_back(GLfloat(environmentMode));
    return values;
  };
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The values set from here on differ from GL's defaults, so text drawing that merely reset the
  // defaults, instead of restoring what it found, would be noticed.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // A row length of 3 would garble glyph data handed to GL by code that did not set its own value,
  // and that value must be back afterwards.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
  // The texture matrix is left as the current one, so a matrix call that assumed the modelview
  // mode would change it.
  glMatrixMode(GL_TEXTURE);
  glScalef(2, 3, 1);
  glColor4f(0.25f, 0.5f, 0.75f, 1);
  glTexCoord4f(0.1f, 0.2f, 0.3f, 0.4f);
  // Set after the projection, because glRasterPos transforms its point with the matrices in force
  // at the call.
  glRasterPos2i(10, 10);
  std::vector<GLfloat> const before = state();
  font->showTextInCurrentPosition("state");
  EXPECT_EQ(state(), before);
  // The current matrix is still the texture matrix, whose scaling this undoes; only then does the
  // mode go back to the modelview matrix.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Fonts, GLFontDrawing, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) {
                           // Gives the two runs readable names, where gtest would otherwise number
                           // them 0 and 1.
                           return info.param ? "DefaultFont" : "ElevenBySix";
                         });

}  // namespace
