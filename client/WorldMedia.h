// Fonts and images that a world names. A name that is no plain file name of
// the cache directory, a file that is missing, unreadable or malformed, or a
// picture beyond the bounds of PNGDecoder.h (refused, with its size), is
// reported in red and gives none: a world's files never end the viewer, and
// the tables keep only what loaded.
#pragma once

#include <memory>
#include <string>

class GLFont;
class Image;

// The font of fontsTable for the file, or null.
GLFont* findWorldFont(std::string const& fileName);
// The clamped image of imagesTable for the file, or null; a picture past
// what is left of the cache's budget (Image.h) is refused like one past the
// bounds.
Image* findWorldImage(std::string const& fileName);
// A clamped image of the caller's own, or null.
std::unique_ptr<Image> loadWorldImage(std::string const& fileName);
