// Decoding a PNG file into 8-bit RGBA pixels with libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DecodedPicture {
  int width;
  int height;
  std::vector<std::uint8_t> rgba;  // rows in file order, 4 bytes a pixel
};

// Nothing when the file is missing, unreadable, no PNG, damaged, or wider
// or higher than `maximumSide`. `screenGamma` > 0 converts from the file's
// gamma (1/2.2 when it names none) to that screen gamma; 0 converts nothing.
std::optional<DecodedPicture> decodePNGFile(std::string const& fileName, int maximumSide,
                                            double screenGamma);

// VIEWING_GAMMA as a positive number; 0 (no conversion) when unset or not one.
double viewingGamma();
