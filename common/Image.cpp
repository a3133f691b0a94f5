#include "Image.h"

#include <cstdio>
#include <cstdlib>

#include "PNGLoader.h"
#include "TerminalText.h"
#include "TwoDGraphics.h"

NonCopyableObjectsTable<Image> imagesTable;

ImageLoadException::ImageLoadException(std::string const& fileName_)
    : fileName(fileName_), message("Image::Image(): could not load " + fileName_) {}

void exitOnImageLoadFailure(ImageLoadException const& failure) {
  std::fprintf(stderr, "FATAL: %s\n", textForTerminal(failure.what()).c_str());
  std::exit(1);
}

Image::Image(std::string const& pngFileName, bool clamp_) : clamp(clamp_) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  PNGTexture const texture = loadPNGTexture(pngFileName, clamp);
  glPopAttrib();
  if (texture.textureName == 0)
    throw ImageLoadException(pngFileName);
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
  float const left = float(double(x) - double(width_) / 2);
  float const bottom = float(double(y) - double(height_) / 2);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, textureName);
  glBegin(GL_QUADS);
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

float Image::widthToHeight(float w) const { return height * (w / width); }
float Image::heightToWidth(float h) const { return width * (h / height); }
float Image::aspectRatio() const { return float(width) / float(height); }
