// Model textures are images: installs the PNG loader for the models of the
// program that links this unit (the viewer). A texture that cannot be
// loaded warns and leaves the model untextured.
#include <cstdio>
#include <memory>

#include "Image.h"
#include "Model.h"

namespace {

class ImageModelTexture : public ModelTexture {
public:
  ImageModelTexture(std::string const& fileName, bool clamped) : image(fileName, clamped) {}
  unsigned int getTextureName() const override { return image.getTextureName(); }

private:
  Image image;
};

std::unique_ptr<ModelTexture> loadImageModelTexture(std::string const& fileName, bool clamped) {
  try {
    return std::make_unique<ImageModelTexture>(fileName, clamped);
  } catch (ImageLoadException const& failure) {
    std::fprintf(stderr, "WARNING: %s\n", failure.what());
    return nullptr;
  }
}

class Initializer {
public:
  Initializer() { setModelTextureLoader(loadImageModelTexture); }
};
Initializer theInitializer;

}  // namespace
