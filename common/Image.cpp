/*
 * Puts a PNG file or decoded RGBA pixels into an OpenGL texture and draws it as a blended quad
 * centred on a point. Both loading constructors end in take, which turns texture name 0 into
 * ImageLoadException and otherwise stores name and size for the draw methods and the destructor.
 * Pictures for imagesTable come through loadImageForTheCache, which keeps a running pixel total so
 * that they share one budget.
 */
#include "Image.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "PNGDecoder.h"
#include "PNGLoader.h"
#include "TerminalText.h"
#include "TwoDGraphics.h"

NonCopyableObjectsTable<Image> imagesTable;

ImageLoadException::ImageLoadException(std::string const& fileName_, std::string const& reason_)
    : fileName(fileName_),
      reason(reason_),
      message("Image::Image(): could not load " + fileName_ + (reason_.empty() ? "" : ": " + reason_)) {}

void exitOnImageLoadFailure(ImageLoadException const& failure) {
  std::fprintf(stderr, "FATAL: %s\n", textForTerminal(failure.what()).c_str());
  std::exit(1);
}

namespace {

// The pixels of the pictures that imagesTable holds.
std::uint64_t cachedPicturesPixels = 0;

// The texture of the file, or none and why the picture was refused.
PNGTexture loadedOrRefused(std::string const& pngFileName, bool clamp, std::uint64_t mostPixels,
                           std::string& refusal) {
  // Only a refusal for size becomes a reason with texture name 0; PictureBeyondBudgetException
  // goes through to the caller.
  try {
    return loadPNGTexture(pngFileName, clamp, mostPixels);
  } catch (PictureTooLargeException const& tooLarge) {
    refusal = tooLarge.what();
    return PNGTexture{0, 0, 0};
  }
}

}  // namespace

Image::Image(std::string const& pngFileName, bool clamp_, std::uint64_t mostPixels) : clamp(clamp_) {
  std::string refusal;
  PNGTexture const texture = loadedOrRefused(pngFileName, clamp, mostPixels, refusal);
  take(texture, pngFileName, refusal);
}

Image* loadImageForTheCache(std::string const& fileName) {
  // Does not wrap below zero, since a picture is counted only if it fitted. After one 2048 x 2048
  // picture, 67108864 - 4194304 = 62914560 pixels are left.
  std::uint64_t const left = largestCachedPicturesPixels - cachedPicturesPixels;
  try {
    auto image = std::make_unique<Image>(fileName, true, left);
    // Counted after the load, so a failed one uses up nothing.
    cachedPicturesPixels += std::uint64_t(image->getWidth()) * std::uint64_t(image->getHeight());
    return image.release();
  } catch (PictureBeyondBudgetException const& beyond) {
    throw ImageLoadException(fileName, "it is " + std::to_string(beyond.width) + " x " + std::to_string(beyond.height) +
                                           " pixels, more than the " + std::to_string(left) + " left of the " +
                                           std::to_string(largestCachedPicturesPixels) +
                                           " that the pictures kept may have together");
  }
}

Image::Image(std::string const& name, int width_, int height_, std::uint8_t const* rgba, bool clamp_)
    : clamp(clamp_) {
  take(makeRGBATexture(width_, height_, rgba, clamp), name, "");
}

void Image::take(PNGTexture const& texture, std::string const& name, std::string const& refusal) {
  // Throwing here leaves the constructor unfinished, so the destructor never runs on an unset
  // textureName.
  if (texture.textureName == 0)
    throw ImageLoadException(name, refusal);
  textureName = texture.textureName;
  width = texture.width;
  height = texture.height;
}

Image::Image(Image const&) {
  std::fputs("FATAL: Image::Image(const Image &x): should never be used.\n", stderr);
  std::exit(1);
}

Image::~Image() { glDeleteTextures(1, &textureName); }

void Image::drawIn2DMode(float x, float y, float width_, float height_) const {
  // Computed in double and rounded to float once: x = 100 and width_ = 50 give left = 75.
  float const left = float(double(x) - double(width_) / 2);
  float const bottom = float(double(y) - double(height_) / 2);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, textureName);
  glBegin(GL_QUADS);
  // t = 1 belongs to the bottom edge because the file's first row, at t = 0, is drawn on top.
  glTexCoord2f(0, 1);
  glVertex2f(left, bottom);
  glTexCoord2f(1, 1);
  glVertex2f(left + width_, bottom);
  glTexCoord2f(1, 0);
  glVertex2f(left + width_, bottom + height_);
  glTexCoord2f(0, 0);
  glVertex2f(left, bottom + height_);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void Image::drawIn2DModeGivenWidth(float x, float y, float width_) const {
  drawIn2DMode(x, y, width_, widthToHeight(width_));
}

void Image::drawIn2DModeGivenHeight(float x, float y, float height_) const {
  drawIn2DMode(x, y, heightToWidth(height_), height_);
}

void Image::draw(float x, float y, float width_, float height_) const {
  enter2DMode();
  drawIn2DMode(x, y, width_, height_);
  exit2DMode();
}

void Image::drawGivenWidth(float x, float y, float width_) const {
  enter2DMode();
  drawIn2DModeGivenWidth(x, y, width_);
  exit2DMode();
}

void Image::drawGivenHeight(float x, float y, float height_) const {
  enter2DMode();
  drawIn2DModeGivenHeight(x, y, height_);
  exit2DMode();
}

// The division is in float, so nothing is truncated: a 256 x 128 picture drawn 64 wide gets height
// 128 * (64 / 256) = 32.
float Image::widthToHeight(float w) const { return height * (w / width); }
float Image::heightToWidth(float h) const { return width * (h / height); }
float Image::aspectRatio() const { return float(width) / float(height); }
