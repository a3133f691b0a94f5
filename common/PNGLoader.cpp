/*
 * Makes OpenGL textures from PNG files or from pixels in memory. loadPNGTexture decodes and hands
 * the pixels to makeRGBATexture, which checks the sides and uploads. Success is judged by
 * glGetError, so errors left by earlier calls are drained first.
 */
#include "PNGLoader.h"

#include "PNGDecoder.h"

namespace {

int maximumTextureSide() {
  // Stays 0 if the query fails, and then every picture counts as too large.
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side;
}

void discardEarlierErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

GLuint upload(int width, int height, std::uint8_t const* rgba, bool clamp) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0)
    return 0;
  // Saves the caller's binding and unpack settings; the settings below describe tightly packed
  // rows, which leftover values would make OpenGL misread.
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Asked before the pops, so it covers just the calls above since the errors were drained.
  bool const uploaded = glGetError() == GL_NO_ERROR;
  glPopClientAttrib();
  glPopAttrib();
  if (!uploaded) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return name;
}

}  // namespace

PNGTexture loadPNGTexture(std::string const& fileName, bool clamp, std::uint64_t mostPixels) {
  discardEarlierErrors();
  std::optional<DecodedPicture> picture =
      decodePNGFile(fileName, maximumTextureSide(), viewingGamma(), mostPixels);
  if (!picture)
    return PNGTexture{0, 0, 0};
  return makeRGBATexture(picture->width, picture->height, picture->rgba.data(), clamp);
}

PNGTexture makeRGBATexture(int width, int height, std::uint8_t const* rgba, bool clamp) {
  discardEarlierErrors();
  int const side = maximumTextureSide();
  if (width <= 0 || height <= 0 || width > side || height > side)
    return PNGTexture{0, 0, 0};
  GLuint const name = upload(width, height, rgba, clamp);
  if (name == 0)
    return PNGTexture{0, 0, 0};
  return PNGTexture{name, width, height};
}
