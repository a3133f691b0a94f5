// The unbounded grid: a map of dense 128-cell blocks, each made the first
// time one of its cells is filled. Reading a cell of a missing block answers
// empty and makes nothing.
#pragma once

#include "AbstractFillMatrix.h"
#include "FillMatrixBlock.h"
#include "TemplatePoint.h"

#include <map>

struct LessForDiscretePoints {
  bool operator()(TemplatePoint<int> const& a, TemplatePoint<int> const& b) const { return a.isLessThan(b); }
};

class InfiniteFillMatrix : public AbstractFillMatrix {
public:
  static constexpr int blockSize = 128;

  bool getValue(int x, int y, int z) const override;
  void setValue(int x, int y, int z, bool value) override;
  using AbstractFillMatrix::getValue;
  using AbstractFillMatrix::setValue;

  std::size_t getBlocksNo() const { return blocks.size(); }

  // Floor division and floor modulo by blockSize: every cell of any sign
  // has its own block and an offset from 0 to 127.
  static int integerDivision(int c, int divisor);
  static int remainder(int c, int divisor);

private:
  std::map<TemplatePoint<int>, FillMatrixBlock, LessForDiscretePoints> blocks;
};
