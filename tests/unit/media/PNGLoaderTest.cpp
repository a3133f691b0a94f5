// The PNG loader on pictures of every kind from the fixture generator, read
// back from the textures it makes, and on damaged files.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../models/ModelFixtures.h"
#include "TestWindow.h"
#include "PNGDecoder.h"
#include "PNGLoader.h"

namespace {

using fixtures::TemporaryDirectory;

// One line of a listing that the fixture generator writes. The name has no extension, since the
// tests add ".png" or ".rgba" to it.
struct Picture {
  std::string name;
  int width;
  int height;
};

// Reads fields separated by white space and stops at the first incomplete entry. A listing that is
// missing gives an empty vector rather than an error, which is why callers check the number of
// entries first.
std::vector<Picture> readSuite(std::string const& listing) {
  std::ifstream in(listing);
  std::vector<Picture> pictures;
  Picture picture;
  while (in >> picture.name >> picture.width >> picture.height)
    pictures.push_back(picture);
  return pictures;
}

// As with readSuite, a missing listing gives no names, so the caller has to check the count.
std::vector<std::string> readNames(std::string const& listing) {
  std::ifstream in(listing);
  std::vector<std::string> names;
  std::string name;
  while (in >> name)
    names.push_back(name);
  return names;
}

// The texture's level 0 as RGBA bytes, rows from texture row 0.
std::string textureBytes(GLuint name, int width, int height) {
  // Four bytes per pixel: a 7 x 5 texture needs 140. The size must match the texture's level 0,
  // because glGetTexImage writes the whole level without knowing the length of the string.
  std::string bytes(std::size_t(width) * height * 4, '\0');
  glBindTexture(GL_TEXTURE_2D, name);
  // Packing governs reads and is separate from the unpack settings that one test changes. With an
  // alignment of 8, the 28 bytes of a 7-pixel row would be padded to 32 and overrun the string.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  return bytes;
}

// Leaves the queried texture bound, as textureBytes does, so a caller that cares about the binding
// has to restore it.
GLint textureParameter(GLuint name, GLenum parameter) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
  return value;
}

// The first differing pixel, for the failure message.
std::string firstDifference(std::string const& expected, std::string const& actual, int width) {
  // Compares up to the shorter length. In a picture 7 wide, byte 30 belongs to pixel 7, which is
  // reported as (0, 1), channel 2.
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i)
    if (expected[i] != actual[i]) {
      std::size_t const pixel = i / 4;
      return "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) +
             ") channel " + std::to_string(i % 4) + ": expected " +
             std::to_string((unsigned char)expected[i]) + ", got " +
             std::to_string((unsigned char)actual[i]);
    }
  // Reached when the common part is equal. As the caller uses this text only for a mismatch, the
  // lengths must then differ.
  return "sizes differ";
}

// Generating the pictures is done once for the suite, and the tests share them through a static
// pointer. The directory thus outlives the single test objects and is deleted explicitly at the
// end.
class PNGLoader : public testing::Test {
protected:
  static void SetUpTestSuite() {
    testwindow::openWindow(64, 64);
    directory = new TemporaryDirectory;
    ASSERT_EQ(fixtures::run({"python3", fixtures::script("png.py"), "--suite", directory->name}), 0);
  }
  static void TearDownTestSuite() {
    delete directory;
    SDL_Quit();
  }

  // The variable is removed before each test, in case the environment sets it, and again
  // afterwards, so a gamma test that ends early cannot affect a later one.
  void SetUp() override { unsetenv("VIEWING_GAMMA"); }
  void TearDown() override { unsetenv("VIEWING_GAMMA"); }

  static std::string path(std::string const& file) { return directory->path(file); }

  static TemporaryDirectory* directory;
};

TemporaryDirectory* PNGLoader::directory = nullptr;

TEST_F(PNGLoader, EveryKindLoadsPixelForPixel) {
  std::vector<Picture> const pictures = readSuite(path("suite.txt"));
  // Without this check an empty or cut-off listing would let the loop pass with little or nothing
  // tested.
  ASSERT_GT(pictures.size(), 300u);
  for (Picture const& picture : pictures) {
    SCOPED_TRACE(picture.name);
    PNGTexture const texture = loadPNGTexture(path(picture.name + ".png"), true);
    ASSERT_NE(texture.textureName, 0u);
    EXPECT_EQ(texture.width, picture.width);
    EXPECT_EQ(texture.height, picture.height);
    std::string const expected = fixtures::readFile(path(picture.name + ".rgba"));
    std::string const actual = textureBytes(texture.textureName, picture.width, picture.height);
    // The strings are compared inside EXPECT_TRUE so that a failure prints one pixel instead of
    // both whole pictures.
    EXPECT_TRUE(actual == expected) << firstDifference(expected, actual, picture.width);
    glDeleteTextures(1, &texture.textureName);
  }
}

TEST_F(PNGLoader, DamagedFilesGiveNoTexture) {
  std::vector<std::string> names = readNames(path("damaged.txt"));
  ASSERT_GE(names.size(), 10u);
  names.push_back("no-such-file");
  for (std::string const& name : names) {
    SCOPED_TRACE(name);
    // Texture names serve as a leak check, on the expectation that new names count upwards. If
    // `before` is 5 and the failed load left a texture, that one would hold 6 and `after` would be
    // 7. `before` is kept until then, so that its number is not handed out again.
    GLuint before = 0;
    glGenTextures(1, &before);
    PNGTexture const texture = loadPNGTexture(path(name + ".png"), false);
    EXPECT_EQ(texture.textureName, 0u);
    GLuint after = 0;
    glGenTextures(1, &after);
    EXPECT_EQ(after, before + 1) << "a texture was left behind";
    glDeleteTextures(1, &before);
    glDeleteTextures(1, &after);
  }
  // A path that names a directory instead of a file gives no texture either.
  EXPECT_EQ(loadPNGTexture(directory->name, false).textureName, 0u);
}

TEST_F(PNGLoader, SidesBeyondTheImplementationsLimitAreRefused) {
  GLint maximum = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
  // The picture is one row high, so it exceeds the side limit while having few pixels, and the
  // refusal comes from the width alone. The second picture has exactly the maximum width and must
  // load.
  std::string const wide = path("wide.png");
  ASSERT_EQ(fixtures::run({"python3", fixtures::script("png.py"), wide, std::to_string(maximum + 1),
                           "1", "1", "2", "3", "255"}),
            0);
  EXPECT_THROW(loadPNGTexture(wide, true), PictureTooLargeException);
  std::string const widest = path("widest.png");
  ASSERT_EQ(fixtures::run({"python3", fixtures::script("png.py"), widest, std::to_string(maximum),
                           "1", "1", "2", "3", "255"}),
            0);
  PNGTexture const texture = loadPNGTexture(widest, true);
  EXPECT_NE(texture.textureName, 0u);
  EXPECT_EQ(texture.width, maximum);
  glDeleteTextures(1, &texture.textureName);
}

TEST_F(PNGLoader, PicturesOfMorePixelsThanTheBoundAreRefusedFromTheirHeader) {
  std::vector<Picture> const pictures = readSuite(path("too-large.txt"));
  ASSERT_GE(pictures.size(), 2u);
  for (Picture const& picture : pictures) {
    SCOPED_TRACE(picture.name);
    GLuint before = 0;
    glGenTextures(1, &before);
    // A try block is used instead of EXPECT_THROW because the exception's fields and message are
    // checked as well. The failure line is reached only if nothing was thrown.
    try {
      loadPNGTexture(path(picture.name + ".png"), true);
      ADD_FAILURE() << "loaded";
    } catch (PictureTooLargeException const& refused) {
      EXPECT_EQ(refused.width, std::uint32_t(picture.width));
      EXPECT_EQ(refused.height, std::uint32_t(picture.height));
      EXPECT_EQ(std::string(refused.what()), "it is " + std::to_string(picture.width) + " x " +
                                                 std::to_string(picture.height) +
                                                 " pixels, more than the 4194304 that a picture may have");
    }
    GLuint after = 0;
    glGenTextures(1, &after);
    EXPECT_EQ(after, before + 1) << "a texture was left behind";
    glDeleteTextures(1, &before);
    glDeleteTextures(1, &after);
  }
  PNGTexture const texture = loadPNGTexture(path("at-the-bound.png"), true);
  ASSERT_NE(texture.textureName, 0u);
  // The bound is inclusive: a picture with exactly that many pixels loads. The product is formed
  // in 64 bits, so it cannot overflow an int.
  EXPECT_EQ(std::uint64_t(texture.width) * texture.height, largestPicturePixels);
  glDeleteTextures(1, &texture.textureName);
}

TEST_F(PNGLoader, TextureSettingsAndTheCallersStateStay) {
  // These values differ from OpenGL's defaults of 4 and 0, so a loader that resets to the defaults
  // instead of restoring the caller's values is caught. A row length of 3 would also garble the
  // 7-pixel rows if it were in force during the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
  GLuint bound = 0;
  glGenTextures(1, &bound);
  glBindTexture(GL_TEXTURE_2D, bound);
  for (bool clamp : {true, false}) {
    SCOPED_TRACE(clamp);
    PNGTexture const texture = loadPNGTexture(path("rgb8-plain-7x5.png"), clamp);
    ASSERT_NE(texture.textureName, 0u);
    GLint alignment = 0, rowLength = 0, current = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &current);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 3);
    EXPECT_EQ(GLuint(current), bound);
    GLint const wrap = clamp ? GL_CLAMP : GL_REPEAT;
    EXPECT_EQ(textureParameter(texture.textureName, GL_TEXTURE_WRAP_S), wrap);
    EXPECT_EQ(textureParameter(texture.textureName, GL_TEXTURE_WRAP_T), wrap);
    EXPECT_EQ(textureParameter(texture.textureName, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(texture.textureName, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(textureBytes(texture.textureName, 7, 5), fixtures::readFile(path("rgb8-plain-7x5.rgba")));
    // The helpers above left the new texture bound. Deleting it in that state would set the
    // binding to 0, and the next round expects `bound`.
    glBindTexture(GL_TEXTURE_2D, bound);
    glDeleteTextures(1, &texture.textureName);
  }
  // The suite shares one OpenGL context, so the defaults are put back for the tests that follow.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glDeleteTextures(1, &bound);
}

// The fixture's gAMA says 1.0: a screen gamma of 2.2 brightens the mid tones,
// and without VIEWING_GAMMA nothing changes (the first test).
TEST_F(PNGLoader, ViewingGammaConvertsOnlyWhenSet) {
  std::string const expected = fixtures::readFile(path("rgb8-gamma1-6x4.rgba"));
  // A value that is not a number counts as unset: the pixels must match the unconverted ones
  // exactly.
  setenv("VIEWING_GAMMA", "not a number", 1);
  PNGTexture texture = loadPNGTexture(path("rgb8-gamma1-6x4.png"), true);
  EXPECT_EQ(textureBytes(texture.textureName, 6, 4), expected);
  glDeleteTextures(1, &texture.textureName);
  setenv("VIEWING_GAMMA", "2.2", 1);
  texture = loadPNGTexture(path("rgb8-gamma1-6x4.png"), true);
  std::string const converted = textureBytes(texture.textureName, 6, 4);
  glDeleteTextures(1, &texture.textureName);
  ASSERT_EQ(converted.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    double const original = (unsigned char)expected[i];
    // Each fourth byte is alpha and stays as it is. The colours follow the power 1 / 2.2: a byte
    // of 128 becomes 255 x (128 / 255)^(1 / 2.2), about 186. The tolerance of 2 leaves room for
    // rounding in the conversion.
    double const wanted = i % 4 == 3 ? original : 255 * std::pow(original / 255, 1 / 2.2);
    EXPECT_NEAR((unsigned char)converted[i], wanted, 2.0) << "byte " << i;
  }
}

}  // namespace
