// PNG files into OpenGL textures over libpng's reading interface: any valid
// kind of PNG becomes 8-bit RGBA rows in file order (the file's first row
// is texture row 0), opaque where the file has no alpha.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "PNGDecoder.h"

struct PNGTexture {
  GLuint textureName;  // 0 when the file could not be loaded
  int width;
  int height;
};

// A new texture with nearest filtering, no mipmaps and clamped or repeated
// coordinates. A missing, unreadable or damaged file gives texture name 0
// and makes no texture; a picture with a side beyond GL_MAX_TEXTURE_SIZE or
// more pixels than largestPicturePixels raises PictureTooLargeException
// (PNGDecoder.h), and one of more than `mostPixels`
// PictureBeyondBudgetException, read no further than its header.
// Gamma is converted only when VIEWING_GAMMA holds a positive number.
// Needs a current OpenGL context; leaves the caller's OpenGL state as it was.
PNGTexture loadPNGTexture(std::string const& fileName, bool clamp, std::uint64_t mostPixels = largestPicturePixels);
// The same texture of RGBA pixels already decoded (rows in file order);
// name 0 when OpenGL refuses it, a side beyond GL_MAX_TEXTURE_SIZE included.
PNGTexture makeRGBATexture(int width, int height, std::uint8_t const* rgba, bool clamp);
