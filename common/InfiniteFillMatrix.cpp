/*
 * Splits each coordinate into a block number and an offset inside that block, finds the block in
 * the map and passes the offsets on to it. Reading and writing must use the same split, in which c
 * = quotient * divisor + remainder holds for negative cells too.
 */
#include "InfiniteFillMatrix.h"

namespace {

// The block that holds the cell.
TemplatePoint<int> blockOf(int x, int y, int z) {
  int const size = InfiniteFillMatrix::blockSize;
  return TemplatePoint<int>(InfiniteFillMatrix::integerDivision(x, size),
                            InfiniteFillMatrix::integerDivision(y, size),
                            InfiniteFillMatrix::integerDivision(z, size));
}

}  // namespace

int InfiniteFillMatrix::integerDivision(int c, int divisor) {
  int quotient = c / divisor;
  // Division truncates towards zero: -1 / 128 gives 0 and is lowered to -1, while -128 divides
  // exactly and stays -1.
  if (c % divisor != 0 && c < 0) --quotient;
  return quotient;
}

int InfiniteFillMatrix::remainder(int c, int divisor) {
  int const rest = c % divisor;
  // For cell -1 the rest is -1, which becomes offset 127.
  return rest < 0 ? rest + divisor : rest;
}

bool InfiniteFillMatrix::getValue(int x, int y, int z) const {
  auto const found = blocks.find(blockOf(x, y, z));
  if (found == blocks.end()) return false;
  return found->second.getValue(remainder(x, blockSize), remainder(y, blockSize), remainder(z, blockSize));
}

void InfiniteFillMatrix::setValue(int x, int y, int z, bool value) {
  TemplatePoint<int> const block = blockOf(x, y, z);
  auto found = blocks.find(block);
  if (found == blocks.end()) {
    if (!value) return;  // an absent block is empty already
    found = blocks.emplace(block, FillMatrixBlock(blockSize, blockSize, blockSize)).first;
  }
  found->second.setValue(remainder(x, blockSize), remainder(y, blockSize), remainder(z, blockSize), value);
}
