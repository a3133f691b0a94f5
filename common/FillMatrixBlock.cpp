/*
 * Stores a three-dimensional grid of booleans as single bits, packing each column along z into
 * 32-bit words.
 */
#include "FillMatrixBlock.h"

#include <iostream>

// A depth of 40 gives 2 words; 32 also gives 2, one to spare. The cast makes the product
// std::size_t, not int.
FillMatrixBlock::FillMatrixBlock(int width_, int height_, int depth_)
    : width(width_),
      height(height_),
      depth(depth_),
      wordsPerColumn(depth_ / 32 + 1),
      bits(static_cast<std::size_t>(width_) * height_ * wordsPerColumn, 0u) {}

bool FillMatrixBlock::getValue(int x, int y, int z) const {
  return (bits[wordIndex(x, y, z)] >> (z % 32)) & 1u;
}

void FillMatrixBlock::setValue(int x, int y, int z, bool value) {
  std::uint32_t& word = bits[wordIndex(x, y, z)];
  std::uint32_t const mask = 1u << (z % 32);
  if (value)
    word |= mask;
  else
    word &= ~mask;
}

// Columns hold spare bits, so with depth 40 a z of 50 would otherwise reach storage unnoticed.
void FillMatrixBlock::checkBounds(int x, int y, int z) const {
  if (x < 0 || x >= width || y < 0 || y >= height || z < 0 || z >= depth) throw OutOfBoundsException();
}

void FillMatrixBlock::dump() const {
  for (int x = 0; x < width; ++x) {
    std::cerr << "Width " << x << ":\n";
    for (int y = 0; y < height; ++y) {
      std::string column;
      for (int z = 0; z < depth; ++z) column += getValue(x, y, z) ? '1' : '0';
      std::cerr << column << "\n";
    }
    std::cerr << "\n";
  }
}
