// Fills an unbounded fill matrix with random cells and checks that it
// remembers every one of them.
#include "InfiniteFillMatrix.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

namespace {

int my_random() { return std::rand() % 2000 - 1000; }

int fillprobe(int count) {
  InfiniteFillMatrix matrix;
  std::cerr << "Setting points...";
  std::vector<TemplatePoint<int>> points;
  points.reserve(count);
  for (int i = 0; i < count; ++i) {
    int const x = my_random();
    int const y = my_random();
    int const z = my_random();
    points.emplace_back(x, y, z);
    matrix.setFull(points.back());
  }
  std::cerr << "done\n" << "Re-reading... ";
  for (TemplatePoint<int> const& point : points)
    if (matrix.isEmpty(point)) {
      std::cerr << "\aTEST FAILED!!!\n";
      return 1;
    }
  std::cerr << "done\n" << "TEST PASSED.\n";
  return 0;
}

}  // namespace

int main() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return fillprobe(100);
}
