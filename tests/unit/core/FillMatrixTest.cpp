// The fill matrix: dense blocks, the unbounded grid and its Scheme primitives.
#include "FillMatrixBlock.h"
#include "InfiniteFillMatrix.h"
#include "Scheme.h"
#include "SmobbableInfiniteFillMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Definitions made by one call stay visible to later ones, which the tests rely on; each test
// therefore uses a matrix name of its own.
scheme::SExpression run(std::string const& code) { return scheme::eval(scheme::SExpression(code)); }

TEST(FillMatrixBlockTest, EachCellIsItsOwnBit) {
  FillMatrixBlock block(3, 2, 70);
  // The z values 31 and 32, and 63 and 64, lie on either side of 32-bit and 64-bit word
  // boundaries, and 69 is the last valid one.
  std::vector<TemplatePoint<int>> const cells = {{0, 0, 0}, {0, 0, 31}, {0, 0, 32}, {0, 0, 63},
                                                 {0, 0, 64}, {0, 0, 69}, {2, 1, 0},  {1, 1, 33}};
  for (auto const& cell : cells) {
    block.setFull(cell);
    // Cells are filled in list order, so comparing element addresses asks whether other was filled
    // at or before cell: after the third fill the first three must read full and the other five
    // empty.
    for (auto const& other : cells)
      EXPECT_EQ(block.isFull(other), &other <= &cell) << cell.x << cell.y << cell.z << " / " << other.z;
  }
  for (auto const& cell : cells) block.setEmpty(cell);
  for (auto const& cell : cells) EXPECT_TRUE(block.isEmpty(cell));
}

TEST(FillMatrixBlockTest, CopiesAreDeep) {
  FillMatrixBlock block(2, 2, 2);
  block.setFull(1, 1, 1);
  FillMatrixBlock copy(block);
  // One cell is cleared and another filled in the copy, so sharing storage in either direction of
  // change would show in block.
  copy.setEmpty(1, 1, 1);
  copy.setFull(0, 0, 0);
  EXPECT_TRUE(block.isFull(1, 1, 1));
  EXPECT_TRUE(block.isEmpty(0, 0, 0));
}

TEST(FillMatrixBlockTest, BoundsAndDump) {
  FillMatrixBlock block(2, 2, 3);
  // Indices run from 0 to size minus 1, so this is the last cell of a 2 by 2 by 3 block.
  EXPECT_NO_THROW(block.checkBounds(1, 1, 2));
  for (auto const& p : std::vector<TemplatePoint<int>>{{-1, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, -1, 0}})
    EXPECT_THROW(block.checkBounds(p.x, p.y, p.z), OutOfBoundsException);
  block.setFull(0, 1, 2);
  block.setFull(1, 0, 0);
  testing::internal::CaptureStderr();
  block.dump();
  // There is one section for each x, one line for each y and one digit for each z: the cell (0, 1,
  // 2) is the third digit of the second line under Width 0.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Width 0:\n000\n001\n\nWidth 1:\n100\n000\n\n");
}

TEST(InfiniteFillMatrixTest, FloorDivisionAndModulo) {
  struct Case {
    int c, block, offset;
  };
  // C++ division rounds toward zero, so -1 / 128 is 0 and -1 % 128 is -1. Here the quotient is
  // rounded down instead, which keeps the offset within 0 to 127 and makes block * 128 + offset
  // give c again: -129 is -2 * 128 + 127. The smallest int is written as a subtraction because
  // 2147483648 does not fit an int literal.
  for (Case const& k : {Case{0, 0, 0}, Case{1, 0, 1}, Case{127, 0, 127}, Case{128, 1, 0}, Case{255, 1, 127},
                        Case{256, 2, 0}, Case{-1, -1, 127}, Case{-127, -1, 1}, Case{-128, -1, 0},
                        Case{-129, -2, 127}, Case{-2147483647 - 1, -16777216, 0}, Case{2147483647, 16777215, 127}}) {
    EXPECT_EQ(InfiniteFillMatrix::integerDivision(k.c, 128), k.block) << k.c;
    EXPECT_EQ(InfiniteFillMatrix::remainder(k.c, 128), k.offset) << k.c;
  }
}

TEST(InfiniteFillMatrixTest, EveryCellOfAnySignIsItsOwn) {
  std::vector<int> const coordinates = {-257, -256, -129, -128, -127, -5, -1, 0, 1, 5, 127, 128, 129, 255, 256};
  for (int c : coordinates)
    for (int axis = 0; axis < 3; ++axis) {
      InfiniteFillMatrix matrix;
      // Puts the tested value on one axis and holds the other two at 3, -3 or 300, so each axis is
      // tried with neighbours of mixed sign and block.
      auto at = [axis](int value) {
        return TemplatePoint<int>(axis == 0 ? value : 3, axis == 1 ? value : -3, axis == 2 ? value : 300);
      };
      matrix.setFull(at(c));
      // Pairs such as -5 and 5, or -1 and 127, would coincide if the sign were dropped or only the
      // offset were used.
      for (int other : coordinates) EXPECT_EQ(matrix.isFull(at(other)), other == c) << c << " / " << other;
    }
}

TEST(InfiniteFillMatrixTest, BlocksAreMadeOnlyWhenACellIsFilled) {
  InfiniteFillMatrix matrix;
  EXPECT_FALSE(matrix.getValue(1000000, 0, 0));
  EXPECT_FALSE(matrix.getValue(-1000000, 5, -7));
  // Clearing a cell whose block does not exist has nothing to do, since such a cell already reads
  // as empty.
  matrix.setEmpty(1000000, 0, 0);
  EXPECT_EQ(matrix.getBlocksNo(), 0u);
  matrix.setFull(1000000, 0, 0);
  // x is 1000000 again, in block 7812 at offset 64; y and z are 127, the last offset of block 0,
  // so no second block is needed.
  matrix.setFull(1000127 - 127, 127, 127);
  EXPECT_EQ(matrix.getBlocksNo(), 1u);
  // The x values 127, 128 and -1 fall in blocks 0, 1 and -1, which with the distant one makes
  // four.
  matrix.setFull(127, 0, 0);
  matrix.setFull(128, 0, 0);
  matrix.setFull(-1, 0, 0);
  EXPECT_EQ(matrix.getBlocksNo(), 4u);
  matrix.setEmpty(128, 0, 0);
  EXPECT_FALSE(matrix.isFull(128, 0, 0));
  EXPECT_TRUE(matrix.isFull(127, 0, 0));
  EXPECT_TRUE(matrix.isFull(-1, 0, 0));
}

// Scheme code and the text its value must print as.
struct Answer {
  char const* code;
  char const* printed;
};

TEST(FillMatrixPrimitivesTest, CellsThroughScheme) {
  run("(define m (make-fill-matrix))");
  // The cases share m and run in order. Coordinates are rounded to the nearest integer with ties
  // going to the even one: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 1/2 gives 0, while 2.6
  // gives 3, a cell still empty. A number 0 as the value fills the cell, since in Scheme only #f
  // is false.
  for (Answer const& a : {
           Answer{"(access-fill-matrix m 5 -7 1000)", "#f"},
           Answer{"(begin (set-fill-matrix! m 1 2 3 #t) (list (access-fill-matrix m 1 2 3) (get-fill-matrix m 1 2 3)))",
                  "(#t #t)"},
           Answer{"(begin (set-fill-matrix! m 1 2 3 #f) (access-fill-matrix m 1 2 3))", "#f"},
           Answer{"(begin (set-fill-matrix! m 0 0 0 0) (access-fill-matrix m 0 0 0))", "#t"},
           Answer{"(begin (set-fill-matrix! m 5 0 0 #t) (access-fill-matrix m -5 0 0))", "#f"},
           Answer{"(begin (set-fill-matrix! m 130 0 0 #t) (access-fill-matrix m -130 0 0))", "#f"},
           Answer{"(begin (set-fill-matrix! m 2.5 9 9 #t) (list (access-fill-matrix m 2 9 9)"
                  " (access-fill-matrix m 2.4 9 9) (access-fill-matrix m 2.6 9 9) (access-fill-matrix m 3 9 9)))",
                  "(#t #t #f #f)"},
           Answer{"(begin (set-fill-matrix! m 3.5 8 8 #t) (access-fill-matrix m 4 8 8))", "#t"},
           Answer{"(begin (set-fill-matrix! m -2.5 7 7 #t) (list (access-fill-matrix m -2 7 7)"
                  " (access-fill-matrix m -3 7 7)))",
                  "(#t #f)"},
           Answer{"(begin (set-fill-matrix! m 1/2 6 6 #t) (access-fill-matrix m 0 6 6))", "#t"},
           Answer{"(object->string m)", "\"#<fill-matrix>\""},
           Answer{"(eq? access-fill-matrix get-fill-matrix)", "#t"},
       })
    EXPECT_EQ(run(a.code).print(), a.printed) << a.code;
}

TEST(FillMatrixPrimitivesTest, WrongArgumentsChangeNothing) {
  run("(define n (make-fill-matrix))");
  for (char const* code : {"(set-fill-matrix! 5 0 0 0 #t)", "(set-fill-matrix! n 'x 0 0 #t)",
                           "(set-fill-matrix! n 0 \"0\" 0 #t)", "(set-fill-matrix! n 0 0 '(0) #t)",
                           "(access-fill-matrix (list n) 0 0 0)", "(get-fill-matrix n 0 0 #f)",
                           "(set-fill-matrix! n +nan.0 0 0 #t)", "(set-fill-matrix! n 0 +inf.0 0 #t)",
                           "(set-fill-matrix! n 0 0 1e12 #t)", "(access-fill-matrix n -1e12 0 0)"}) {
    try {
      run(code);
      // Reached only if run returned normally, as an error jumps straight to the handler.
      ADD_FAILURE() << code << " raised nothing";
    } catch (scheme::SchemeException const& error) {
      std::string const printed = error.exception.print();
      EXPECT_TRUE(printed.find("wrong-type-arg") != std::string::npos ||
                  printed.find("out-of-range") != std::string::npos)
          << code << ": " << printed;
    }
  }
  // The reference points into the object that the Scheme variable n keeps alive. No blocks means
  // that the rejected calls stopped before allocating storage.
  auto& matrix = run("n").toClass<SmobbableInfiniteFillMatrix>();
  EXPECT_EQ(matrix.getBlocksNo(), 0u);
}

// The key and first string argument of the error that the code raises.
std::pair<std::string, std::string> errorOf(std::string const& code) {
  try {
    run(code);
  } catch (scheme::SchemeException const& error) {
    // The exception value is a pair whose first element is the record: the key, followed by the
    // arguments.
    scheme::SExpression const record = scheme::car(error.exception);
    std::string message;
    // Arguments before the message may be of other kinds, so the walk skips them and stops at the
    // first string or at the end of the list.
    for (scheme::SExpression rest = scheme::cdr(record); rest.isCons(); rest = scheme::cdr(rest))
      if (scheme::car(rest).isString()) {
        message = scheme::car(rest).toString();
        break;
      }
    return {scheme::car(record).toSymbol(), message};
  }
  return {"", ""};
}

TEST(FillMatrixPrimitivesTest, WrongKindsAreWrongTypeArgErrorsTheMatrixCheckedFirst) {
  run("(define w (make-fill-matrix))");
  // Each case must give this same pair, whichever argument is at fault. In one of them 'w is the
  // symbol and not the matrix; in another 1+2i is a number but not a real one, so it cannot be a
  // coordinate.
  std::pair<std::string, std::string> const wrongKind{"wrong-type-arg", "error caught from Lisp"};
  // The matrix is checked first: a wrong matrix with a coordinate out of
  // range or not finite is still a wrong kind.
  for (char const* code : {"(set-fill-matrix! 5 0 0 0 #t)", "(set-fill-matrix! w 'x 0 0 #t)",
                           "(set-fill-matrix! w 0 \"0\" 0 #t)", "(set-fill-matrix! w 0 0 '(0) #t)",
                           "(access-fill-matrix (list w) 0 0 0)", "(get-fill-matrix w 0 0 #f)",
                           "(access-fill-matrix 'w 1e12 0 0)", "(set-fill-matrix! #f +nan.0 0 0 #t)",
                           "(access-fill-matrix w 1+2i 0 0)"})
    EXPECT_EQ(errorOf(code), wrongKind) << code;
  EXPECT_EQ(run("(access-fill-matrix w 0 0 0)").print(), "#f");
  EXPECT_EQ(run("w").toClass<SmobbableInfiniteFillMatrix>().getBlocksNo(), 0u);
}

TEST(FillMatrixPrimitivesTest, TheCollectorOwnsScriptsMatrices) {
  // Each matrix becomes unreachable when its let form ends, which leaves the collector something
  // to free.
  for (int i = 0; i < 20; ++i) run("(let ((m (make-fill-matrix))) (set-fill-matrix! m 1 1 1 #t))");
  scm_gc();
  run("(define kept (make-fill-matrix))");
  run("(set-fill-matrix! kept 9 9 9 #t)");
  // kept is still reachable through its definition, so this collection must spare both the matrix
  // and its filled cell.
  scm_gc();
  EXPECT_EQ(run("(access-fill-matrix kept 9 9 9)").print(), "#t");
}

}  // namespace
