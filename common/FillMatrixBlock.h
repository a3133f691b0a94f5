// A dense block of width x height x depth cells, one bit each.
#pragma once

#include "AbstractFillMatrix.h"

#include <cstdint>
#include <exception>
#include <vector>

class OutOfBoundsException : public std::exception {
public:
  char const* what() const noexcept override { return "cell outside the fill matrix block"; }
};

class FillMatrixBlock : public AbstractFillMatrix {
public:
  // Every cell empty.
  FillMatrixBlock(int width, int height, int depth);

  // The caller keeps 0 <= x < width, 0 <= y < height, 0 <= z < depth.
  bool getValue(int x, int y, int z) const override;
  void setValue(int x, int y, int z, bool value) override;
  using AbstractFillMatrix::getValue;
  using AbstractFillMatrix::setValue;

  // Writes the cells on standard error, a line of 0 and 1 per column.
  void dump() const;
  // OutOfBoundsException for a cell outside the block.
  void checkBounds(int x, int y, int z) const;

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getDepth() const { return depth; }

private:
  // Cell (x, y, z) is bit z mod 32 of word z / 32 of column (x, y).
  std::size_t wordIndex(int x, int y, int z) const {
    return (static_cast<std::size_t>(x) * height + y) * wordsPerColumn + z / 32;
  }

  int width;
  int height;
  int depth;
  int wordsPerColumn;
  std::vector<std::uint32_t> bits;
};
