// Whole files read and written by the tests.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testfiles {

// True for anything under the name, a dangling symbolic link included.
inline bool exists(std::string const& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

// The bytes of the file; empty when it cannot be read.
inline std::string readFile(std::string const& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file.
inline void writeFile(std::string const& name, std::string const& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

}  // namespace testfiles
