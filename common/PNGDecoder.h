// Decoding a PNG file into 8-bit RGBA pixels with libpng.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// The most pixels (width x height) that a decoded picture may have: 2048 x
// 2048 in area, 16 MB of RGBA. A PNG of zeros packs about a thousand pixels
// into a byte, so without a bound a file of a megabyte could claim a
// gigabyte. The window is the smallest full-screen mode of at least 1024 x
// 768, so a larger picture would be shrunk to be shown anyway.
constexpr std::uint64_t largestPicturePixels = 2048 * 2048;

struct DecodedPicture {
  int width;
  int height;
  std::vector<std::uint8_t> rgba;  // rows in file order, 4 bytes a pixel
};

// A picture whose header claims more than largestPicturePixels, or a side
// longer than the caller's largest; refused before any row is decoded.
class PictureTooLargeException : public std::exception {
public:
  PictureTooLargeException(std::uint32_t width_, std::uint32_t height_, int maximumSide);
  char const* what() const noexcept override { return reason.c_str(); }

  std::uint32_t const width;
  std::uint32_t const height;

private:
  std::string reason;
};

// A picture within the bounds above whose pixels are more than what the
// caller has left of a budget that several pictures share; refused before
// any row is decoded as well.
class PictureBeyondBudgetException : public std::exception {
public:
  PictureBeyondBudgetException(std::uint32_t width_, std::uint32_t height_) : width(width_), height(height_) {}
  char const* what() const noexcept override { return "a picture beyond what is left of the budget"; }

  std::uint32_t const width;
  std::uint32_t const height;
};

// Nothing when the file is missing, unreadable, no PNG or damaged; raises
// PictureTooLargeException for a picture beyond the bounds, and
// PictureBeyondBudgetException for one of more than `mostPixels`. `screenGamma` >
// 0 converts from the file's gamma (1/2.2 when it names none) to that
// screen gamma; 0 converts nothing. Ancillary chunks other than gAMA and
// tRNS are skipped unread: their text would only cost time to inflate.
std::optional<DecodedPicture> decodePNGFile(std::string const& fileName, int maximumSide, double screenGamma,
                                            std::uint64_t mostPixels = largestPicturePixels);

// VIEWING_GAMMA as a positive number; 0 (no conversion) when unset or not one.
double viewingGamma();
