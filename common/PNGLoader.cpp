/*
 * Turns a PNG file into an OpenGL texture: the decoder gives RGBA bytes within OpenGL's texture
 * limit, and upload hands them over. The error flags are emptied first, because upload judges
 * success by glGetError alone and an older error would look like a failed upload.
 */
#include "PNGLoader.h"

#include <cmath>
#include <cstdlib>

#include "PNGDecoder.h"

namespace {

// VIEWING_GAMMA as a positive number; 0 (no conversion) when unset or not one.
double viewingGamma() {
  char const* text = std::getenv("VIEWING_GAMMA");
  if (text == nullptr)
    return 0;
  char* end = nullptr;
  // The whole text must be a number: "2.2" passes, while "2.2x" stops at the x and gives 0, as do
  // "inf" and "-1".
  double const gamma = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(gamma) || gamma <= 0)
    return 0;
  return gamma;
}

int maximumTextureSide() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side;
}

void discardEarlierErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

GLuint upload(DecodedPicture const& picture, bool clamp) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0)
    return 0;
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // The decoded rows are tightly packed; settings left by the caller, such as a row length, would
  // make OpenGL read the wrong bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint const wrap = clamp ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, picture.rgba.data());
  bool const uploaded = glGetError() == GL_NO_ERROR;
  glPopClientAttrib();
  glPopAttrib();
  // The attribute stacks do not undo glGenTextures, so a failed texture is deleted by hand.
  if (!uploaded) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return name;
}

}  // namespace

PNGTexture loadPNGTexture(std::string const& fileName, bool clamp) {
  discardEarlierErrors();
  std::optional<DecodedPicture> picture =
      decodePNGFile(fileName, maximumTextureSide(), viewingGamma());
  if (!picture)
    return PNGTexture{0, 0, 0};
  GLuint const name = upload(*picture, clamp);
  if (name == 0)
    return PNGTexture{0, 0, 0};
  return PNGTexture{name, picture->width, picture->height};
}
