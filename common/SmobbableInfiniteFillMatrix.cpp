/*
 * Gives Scheme procedures to make an unbounded fill matrix and to set and read its cells. Each
 * call converts its arguments to a Cell inside scheme::primitive and only then touches the matrix.
 * The procedures are registered by a static object, before main needs to do anything.
 */
#include "SmobbableInfiniteFillMatrix.h"

#include "SchemePrimitive.h"

#include <cmath>
#include <iostream>
#include <limits>

SmobbableInfiniteFillMatrix::SmobbableInfiniteFillMatrix() : scheme::Smobbable("fill-matrix") {}

std::string SmobbableInfiniteFillMatrix::print() const { return "#<fill-matrix>"; }

namespace {

// A coordinate rounded to the nearest cell, halves to the even neighbour.
// Values beyond the range of int have no cell and are refused.
int cellCoordinate(SCM value) {
  float const coordinate = scheme::floatArgument(value);
  // With halves going to even, 2.5 becomes 2 and 3.5 becomes 4.
  float const rounded = std::nearbyint(coordinate);
  // The upper test is strict because the largest int, 2147483647, becomes 2147483648 as a float,
  // one too many for the cast. Writing the test as a negated conjunction also refuses NaN, for
  // which both comparisons are false.
  if (!(rounded >= static_cast<float>(std::numeric_limits<int>::min()) &&
        rounded < static_cast<float>(std::numeric_limits<int>::max())))
    throw scheme::PrimitiveError("out-of-range", "fill-matrix coordinate out of range");
  return static_cast<int>(rounded);
}

// The matrix pointer is borrowed from the Scheme argument and is used only within the primitive
// call that made the Cell.
struct Cell {
  SmobbableInfiniteFillMatrix* matrix;
  int x, y, z;
};

// Every check first, in the order matrix, x, y, z; nothing changes on failure.
Cell cellArgument(SCM matrix, SCM x, SCM y, SCM z) {
  auto& theMatrix = scheme::instanceArgument<SmobbableInfiniteFillMatrix>(matrix);
  int const cellX = cellCoordinate(x);
  int const cellY = cellCoordinate(y);
  int const cellZ = cellCoordinate(z);
  return {&theMatrix, cellX, cellY, cellZ};
}

SCM make_fill_matrix() {
  return scheme::primitive([&] { return (new SmobbableInfiniteFillMatrix())->toSExpression(); });
}

SCM set_fill_matrix_x(SCM matrix, SCM x, SCM y, SCM z, SCM value) {
  return scheme::primitive([&] {
    Cell const cell = cellArgument(matrix, x, y, z);
    cell.matrix->setValue(cell.x, cell.y, cell.z, scheme::SExpression(value).toBool());
    return scheme::unspecified;
  });
}

SCM access_fill_matrix(SCM matrix, SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    Cell const cell = cellArgument(matrix, x, y, z);
    return scheme::SExpression(cell.matrix->getValue(cell.x, cell.y, cell.z));
  });
}

class Initializer {
public:
  Initializer() {
    scheme::startUp();
    // Made once, so that both reading names are bound to the same value.
    scheme::SExpression const access(access_fill_matrix);
    scheme::definePrimitives({
        {"make-fill-matrix", make_fill_matrix},
        {"set-fill-matrix!", set_fill_matrix_x},
        {"access-fill-matrix", access},
        {"get-fill-matrix", access},
    });
  }
};

Initializer theInitializer;

}  // namespace
