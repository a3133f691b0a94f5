// Model textures are images: installs the maker of the models' textures for
// the program that links this unit (the viewer). A picture OpenGL refuses
// warns and leaves the model untextured.
#include <cstdio>
#include <memory>

#include "Image.h"
#include "Model.h"
#include "ModelRecord.h"
#include "TerminalText.h"

namespace {

class ImageModelTexture : public ModelTexture {
public:
  explicit ImageModelTexture(RecordedTexture const& picture)
      : image(picture.name, picture.width, picture.height, picture.rgba.data(), true) {}
  unsigned int getTextureName() const override { return image.getTextureName(); }

private:
  Image image;
};

std::unique_ptr<ModelTexture> makeImageModelTexture(RecordedTexture const& picture) {
  try {
    return std::make_unique<ImageModelTexture>(picture);
  } catch (ImageLoadException const& failure) {
    std::fprintf(stderr, "WARNING: %s\n", escapedForTerminal(failure.what()).c_str());
    return nullptr;
  }
}

class Initializer {
public:
  Initializer() { setModelTextureMaker(makeImageModelTexture); }
};
Initializer theInitializer;

}  // namespace
