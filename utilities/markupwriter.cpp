// markupwriter [FILE]: the first S-expression of FILE (or of standard
// input) written as an XML document on standard output.
#include "XML.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

std::string readInput(char const* fileName) {
  if (fileName == nullptr) return readWholeStream(stdin);
  FILE* file = std::fopen(fileName, "r");
  if (file == nullptr) {
    std::fputs("Couldn't open input file.\n", stderr);
    throw XMLFileErrorException();
  }
  try {
    std::string text = readWholeStream(file);
    std::fclose(file);
    return text;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("Only one (optional) argument is allowed.\n", stderr);
    return 1;
  }
  std::string text;
  try {
    text = readInput(argc == 2 ? argv[1] : nullptr);
  } catch (XMLFileErrorException const&) {
    // readInput has said why.
    return 1;
  }
  try {
    scheme::XMLPhrase(text).dumpToXMLStream(stdout);
  } catch (std::exception const&) {
    std::fputs("Unidentified fatal error.\n", stderr);
    return 1;
  }
  return 0;
}
