// What one model load may cost, whatever the sizes of its files: a model
// archive comes from a world host, and a few kilobytes of description can
// ask for archives inside archives, or frames of triangles, without end.
// A load that would pass a bound is refused with ModelLoadRefusedException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "Model.h"
#include "PNGDecoder.h"

namespace modelbounds {

// A body holding a weapon holding a gem is three; a description that
// nests itself stops here.
constexpr int deepestNestedArchive = 8;
constexpr int mostArchivesPerLoad = 32;
constexpr int mostMembersPerArchive = 256;
// What the members of all the archives of one load may hold together.
constexpr std::int64_t mostUnpackedBytesPerLoad = 256 * 1024 * 1024;
// md2 and scheme elements of all the descriptions of one load.
constexpr int mostModelFilesPerLoad = 64;

// The MD2 format's own limits.
constexpr int mostMD2Triangles = 4096;
constexpr int mostMD2Vertices = 2048;
constexpr int mostMD2TextureCoordinates = 4096;

// Triangles of all the MD2 frames of one load: two of the largest MD2
// models with every frame the viewer animates.
constexpr std::int64_t mostTrianglesPerLoad = 1 << 20;
// Calls of the gl- primitives recorded in all the frames of one load.
constexpr std::int64_t mostDrawingCallsPerLoad = 1 << 21;
constexpr int mostFramesPerLoad = mostModelFilesPerLoad * Model::framesNo;
constexpr int mostTexturesPerLoad = 64;
// One picture (as any picture the viewer decodes), and the pictures of one
// load together.
constexpr std::int64_t mostTexturePixels = largestPicturePixels;
constexpr std::int64_t mostTexturePixelsPerLoad = 4 * mostTexturePixels;
constexpr std::size_t longestTextureName = 255;

}  // namespace modelbounds

// A load refused because it would pass one of the bounds above; `bound`
// says which, for the user ("more than 32 archives").
class ModelLoadRefusedException : public FileLoadException {
public:
  ModelLoadRefusedException(std::string const& fileName_, std::string const& bound_)
      : FileLoadException(fileName_, "it is larger than a model may be: " + bound_), bound(bound_) {}

  const std::string bound;
};

// What one load has spent of the bounds so far; every loader of the load
// charges the same account.
class ModelLoadAccount {
public:
  explicit ModelLoadAccount(std::string archiveFileName_) : archiveFileName(std::move(archiveFileName_)) {}

  void chargeArchive(int members, std::int64_t bytes);
  void chargeModelFile();
  void chargeFrame();
  void chargeTriangles(std::int64_t triangles);
  void chargeDrawingCall();
  void chargeTexture(std::int64_t pixels);

private:
  [[noreturn]] void refuse(std::string const& bound) const;

  std::string archiveFileName;
  int archives = 0;
  std::int64_t unpackedBytes = 0;
  int modelFiles = 0;
  int frames = 0;
  std::int64_t triangles = 0;
  std::int64_t drawingCalls = 0;
  int textures = 0;
  std::int64_t texturePixels = 0;
};
