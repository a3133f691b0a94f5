/*
 * Turns a file name given by a world into a font or an image, or into null after a console
 * message. Each loader checks the name before the file is touched, then turns the load's exception
 * into that message. Fonts and findWorldImage's pictures come out of shared tables, while
 * loadWorldImage builds a new image at each call.
 */
#include "WorldMedia.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Console.h"
#include "GLFont.h"
#include "GLFontParser.h"
#include "Image.h"
#include "ReportedText.h"
#include "WorldFileName.h"

namespace {

// The font reader ends the program on a file that it cannot open, so that
// is checked first.
bool isReadableFile(std::string const& fileName) {
  struct stat status;
  // The file type is tested as well as the access right, because a directory can be readable too;
  // stat follows links, so a link to a regular file passes.
  return stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(fileName.c_str(), R_OK) == 0;
}

void reportUnloadable(std::string const& kind, std::string const& fileName) {
  displayErrorInConsole("The " + kind + " file \"" + reportedText(fileName) + "\" cannot be loaded: it is not used.");
}

void reportUnloadableImage(ImageLoadException const& failure) {
  // An empty reason selects the general message; otherwise the reason is quoted.
  if (failure.reason.empty())
    reportUnloadable("image", failure.fileName);
  else
    displayErrorInConsole("The image file \"" + reportedText(failure.fileName) + "\" is refused: " +
                          failure.reason + ".");
}

// Only files of the cache directory itself are read.
bool isPlainWorldFileName(std::string const& fileName) {
  try {
    // The returned name is not needed: the absence of an exception is the answer.
    checkedWorldFileName(fileName);
    return true;
  } catch (UnsafeFileNameException const& unsafe) {
    displayErrorInConsole(std::string("Refused: ") + unsafe.what() + ".");
    return false;
  }
}

}  // namespace

GLFont* findWorldFont(std::string const& fileName) {
  if (!isPlainWorldFileName(fileName))
    return nullptr;
  if (!isReadableFile(fileName)) {
    reportUnloadable("font", fileName);
    return nullptr;
  }
  try {
    return fontsTable.load(fileName);
  } catch (GLFontParseErrorException const&) {
    reportUnloadable("font", fileName);
    return nullptr;
  }
}

Image* findWorldImage(std::string const& fileName) {
  if (!isPlainWorldFileName(fileName))
    return nullptr;
  try {
    return imagesTable.load(fileName);
  } catch (ImageLoadException const& failure) {
    reportUnloadableImage(failure);
    return nullptr;
  }
}

std::unique_ptr<Image> loadWorldImage(std::string const& fileName) {
  if (!isPlainWorldFileName(fileName))
    return nullptr;
  try {
    return std::make_unique<Image>(fileName, true);
  } catch (ImageLoadException const& failure) {
    reportUnloadableImage(failure);
    return nullptr;
  }
}
