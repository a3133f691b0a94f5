/*
 * Loads a model in two phases: a loader first fills a ModelLoad's record, charging its account as
 * it goes, and only then does build turn the record into frames and textures. An exception from a
 * loader therefore leaves the model as it was.
 */
#include "ModelLoad.h"

#include <cstdio>

#include "PNGDecoder.h"

namespace {

// A model runner has no OpenGL to ask for its largest texture: no side
// longer than this is taken, and the viewer refuses what its own OpenGL
// cannot make when it makes the textures.
constexpr int longestTextureSide = 16384;

}  // namespace

ModelLoad::ModelLoad(std::string const& fileName, bool onlyFirstFrame_, bool serverSide_)
    : account(fileName), onlyFirstFrame(onlyFirstFrame_), serverSide(serverSide_) {
  // The flag travels with the record, because build sees the record and not the load.
  record.sizesOnly = serverSide_;
}

int ModelLoad::texture(std::string const& fileName) {
  auto const known = textureIndices.find(fileName);
  if (known != textureIndices.end()) return known->second;
  int index = -1;
  std::optional<DecodedPicture> picture;
  try {
    picture = decodePNGFile(fileName, longestTextureSide, viewingGamma());
    if (!picture) std::fprintf(stderr, "WARNING: could not load the texture %s\n", fileName.c_str());
  } catch (PictureTooLargeException const& tooLarge) {
    std::fprintf(stderr, "WARNING: the texture %s is refused: %s\n", fileName.c_str(), tooLarge.what());
  }
  if (picture) {
    // Outside the try block, so passing a bound here ends the whole load, whereas a picture that
    // is too large by itself only yields -1.
    account.chargeTexture(std::int64_t(picture->width) * picture->height);
    // Only the last part of the path is recorded: skins/body.png becomes body.png.
    std::size_t const slash = fileName.rfind('/');
    record.textures.push_back(RecordedTexture{slash == std::string::npos ? fileName : fileName.substr(slash + 1),
                                              picture->width, picture->height, std::move(picture->rgba)});
    index = int(record.textures.size()) - 1;
  }
  // Failures are remembered as well, so a bad picture named by several frames is decoded and
  // warned about once.
  textureIndices.emplace(fileName, index);
  return index;
}

void ModelLoad::addFrame(RecordedFrame&& frame) {
  // Charged before it is stored, so a refused frame never enters the record.
  account.chargeFrame();
  record.frames.push_back(std::move(frame));
}

// Gives "m" for m/a.md2, "/" for /a.md2 and "." for a.md2.
std::string directoryOf(std::string const& fileName) {
  std::size_t const slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Drops the "." so that a bare name put through directoryOf and back comes out unchanged.
std::string memberOf(std::string const& directory, std::string const& name) {
  return directory == "." ? name : directory + "/" + name;
}

void Model::loadMD2(const std::string& md2FileName, const std::string& textureFileName, int usedStates,
                    bool onlyFirstFrame, bool serverSide) {
  ModelLoad load(md2FileName, onlyFirstFrame, serverSide);
  loadMD2Into(load, md2FileName, textureFileName, usedStates);
  build(load.record);
}

void Model::loadScheme(const std::string& fileName, int usedStates, bool onlyFirstFrame, bool serverSide) {
  ModelLoad load(fileName, onlyFirstFrame, serverSide);
  loadSchemeInto(load, fileName, usedStates);
  build(load.record);
}

void Model::loadArchive(const std::string& archiveFileName, const std::string& iconPathName,
                        int unfilteredUsedStates, bool onlyFirstFrame, bool serverSide) {
  ModelLoad load(archiveFileName, onlyFirstFrame, serverSide);
  std::unique_ptr<OpenedModelArchive> opened =
      openModelArchive(archiveFileName, iconPathName, unfilteredUsedStates, load.account);
  loadOpenedArchiveInto(load, *opened);
  build(load.record);
}
