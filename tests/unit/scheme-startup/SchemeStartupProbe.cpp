// Reports on standard output whether main was reached and, given a file
// name, loads that file.
#include "Scheme.h"

#include <iostream>

int main(int argc, char** argv) {
  std::cout << "main reached" << std::endl;
  if (argc > 1) {
    try {
      scheme::evalFile(argv[1]);
      std::cout << scheme::eval(scheme::SExpression("loaded-result")).print() << std::endl;
    } catch (scheme::SchemeException const& error) {
      std::cout << "error " << error.exception.print() << std::endl;
      return 2;
    }
  }
  return 0;
}
