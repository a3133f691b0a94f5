// A PNG picture in an OpenGL texture, drawn in the 2D overlay (icons, slide
// shows) or bound as a texture; and the cache of clamped images by file name.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <exception>
#include <string>

#include "NonCopyableObjectsTable.h"
#include "PNGLoader.h"

// The picture could not be loaded. Files of the installation are fatal
// (exitOnImageLoadFailure); files a world names are the caller's to handle.
// `reason` says why when it is known (a picture refused for its size), and
// is empty otherwise.
class ImageLoadException : public std::exception {
public:
  explicit ImageLoadException(std::string const& fileName_, std::string const& reason_ = "");
  char const* what() const noexcept override { return message.c_str(); }

  std::string const fileName;
  std::string const reason;

private:
  std::string const message;
};

// Prints "FATAL: Image::Image(): could not load <name>" and ends with status 1.
[[noreturn]] void exitOnImageLoadFailure(ImageLoadException const& failure);

class Image {
public:
  // Throws ImageLoadException, or PictureBeyondBudgetException for a
  // picture of more than `mostPixels`. Needs a current OpenGL context.
  Image(std::string const& pngFileName, bool clamp_, std::uint64_t mostPixels = largestPicturePixels);
  // The same from RGBA pixels already decoded; `name` names the picture.
  Image(std::string const& name, int width_, int height_, std::uint8_t const* rgba, bool clamp_);
  // Fatal: images are never copied.
  Image(Image const&);
  Image& operator=(Image const&) = delete;
  ~Image();

  // In 2D mode, centred on (x, y), sizes in pixels; the file's first row on top.
  void drawIn2DMode(float x, float y, float width_, float height_) const;
  void drawIn2DModeGivenWidth(float x, float y, float width_) const;
  void drawIn2DModeGivenHeight(float x, float y, float height_) const;
  // The same, each inside its own enter2DMode / exit2DMode.
  void draw(float x, float y, float width_, float height_) const;
  void drawGivenWidth(float x, float y, float width_) const;
  void drawGivenHeight(float x, float y, float height_) const;

  float widthToHeight(float w) const;
  float heightToWidth(float h) const;
  float aspectRatio() const;

  GLuint getTextureName() const { return textureName; }
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  bool getClamp() const { return clamp; }

private:
  void take(PNGTexture const& texture, std::string const& name, std::string const& refusal);

  GLuint textureName;
  int width;
  int height;
  bool clamp;
};

// The pixels that the pictures of imagesTable may have together: 64 Mi,
// 256 MB of RGBA, sixteen pictures at the bound of one. A world's box faces
// and icons take a small part of it; the cache never lets one go.
constexpr std::uint64_t largestCachedPicturesPixels = std::uint64_t(64) << 20;

// A clamped image for imagesTable, counted against
// largestCachedPicturesPixels: one past them raises ImageLoadException that
// says so, read no further than its header.
Image* loadImageForTheCache(std::string const& fileName);

// The table loads each name once.
template <>
struct ObjectFromFile<Image> {
  static Image* load(std::string const& fileName) { return loadImageForTheCache(fileName); }
};

extern NonCopyableObjectsTable<Image> imagesTable;
