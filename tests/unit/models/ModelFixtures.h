// Fixtures of the model tests: files made by the scripts of tests/fixtures
// (run with python3) in a temporary directory, the real `ar`, and checks of
// what a model holds (its filled slots, its vectors).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Filesystem.h"
#include "FixtureScripts.h"
#include "Model.h"
#include "TestFiles.h"

namespace fixtures {

using testfiles::exists;
using testfiles::readFile;
using testfiles::writeFile;

// A fresh directory under /tmp, removed with everything in it.
class TemporaryDirectory {
public:
  TemporaryDirectory() : name(makeTemporaryDirectory()) {}
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() { removeTemporaryDirectory(name); }

  std::string path(const std::string& file) const { return name + "/" + file; }

  const std::string name;
};

// md2.py OUTPUT with the options given, e.g. {"--frames", "198"}.
inline std::string makeMD2(const std::string& output, std::vector<std::string> options = {}) {
  std::vector<std::string> arguments{"python3", script("md2.py"), output};
  arguments.insert(arguments.end(), options.begin(), options.end());
  if (run(arguments) != 0) throw std::runtime_error("md2.py failed");
  return output;
}

inline std::string makePNG(const std::string& output, int r = 255, int g = 0, int b = 0,
                           int a = 255) {
  writeSolidPNG(output, 4, 4, r, g, b, a);
  return output;
}

// An ar archive of the files given as NAME=FILE (stored times 0).
inline std::string makeArchive(const std::string& output, std::vector<std::string> members) {
  std::vector<std::string> arguments{"python3", script("archives.py"), "archive", output};
  arguments.insert(arguments.end(), members.begin(), members.end());
  if (run(arguments) != 0) throw std::runtime_error("archives.py failed");
  return output;
}

// An archive written without ar, its member names stored whole ("../x").
inline std::string makeRawArchive(const std::string& output, std::vector<std::string> members) {
  std::vector<std::string> arguments{"python3", script("archives.py"), "raw", output};
  arguments.insert(arguments.end(), members.begin(), members.end());
  if (run(arguments) != 0) throw std::runtime_error("archives.py failed");
  return output;
}

// A Scheme model: a white square from (-1, 0) to (1, 2) textured with skin.png.
inline const char texturedSquareModel[] =
    "(define size '(2 2 2))"
    "(define (draw state ratio)"
    "  (gl-enable gl_texture_2d) (gl-bind-texture \"skin.png\")"
    "  (gl-color 1 1 1 1) (gl-begin gl_quads)"
    "  (gl-tex-coord 0 0) (gl-vertex -1 0 0) (gl-tex-coord 1 0) (gl-vertex 1 0 0)"
    "  (gl-tex-coord 1 1) (gl-vertex 1 2 0) (gl-tex-coord 0 1) (gl-vertex -1 2 0)"
    "  (gl-end) #t)";

// A model archive in `directory` named `archiveName` whose archive.xml is
// `description`, holding the box model files box.md2 (with `frames`) and
// box.png and the extra members given as NAME=FILE.
inline std::string makeModelArchive(const TemporaryDirectory& directory,
                                    const std::string& archiveName,
                                    const std::string& description,
                                    std::vector<std::string> extraMembers = {},
                                    std::vector<std::string> md2Options = {}) {
  std::string sources = directory.path(archiveName + ".sources");
  mkdir(sources.c_str(), 0700);
  writeFile(sources + "/archive.xml", description);
  makeMD2(sources + "/box.md2", md2Options);
  makePNG(sources + "/box.png");
  std::vector<std::string> members{"archive.xml=" + sources + "/archive.xml",
                                   "box.md2=" + sources + "/box.md2",
                                   "box.png=" + sources + "/box.png"};
  members.insert(members.end(), extraMembers.begin(), extraMembers.end());
  return makeArchive(directory.path(archiveName), members);
}

struct ArchiveMember {
  long modificationTime;
  std::string content;
};

// The members of an ar archive as stored (names up to 15 characters).
inline std::map<std::string, ArchiveMember> archiveMembers(const std::string& archive) {
  std::map<std::string, ArchiveMember> members;
  std::string bytes = readFile(archive);
  if (bytes.compare(0, 8, "!<arch>\n") != 0) throw std::runtime_error("not an archive");
  std::size_t at = 8;
  while (at + 60 <= bytes.size()) {
    std::string name = bytes.substr(at, 16);
    name = name.substr(0, name.find('/'));
    long time = std::stol(bytes.substr(at + 16, 12));
    std::size_t size = std::stoul(bytes.substr(at + 48, 10));
    members[name] = ArchiveMember{time, bytes.substr(at + 60, size)};
    at += 60 + size + (size % 2);
  }
  return members;
}

inline void expectVector(Vector actual, float dx, float dy, float dz) {
  EXPECT_FLOAT_EQ(actual.dx, dx);
  EXPECT_FLOAT_EQ(actual.dy, dy);
  EXPECT_FLOAT_EQ(actual.dz, dz);
}

// The frame slots that a model has filled.
inline std::vector<int> filledSlots(const Model& model) {
  std::vector<int> slots;
  for (int i = 0; i < Model::framesNo; ++i)
    if (model.getFrame(i) != nullptr) slots.push_back(i);
  return slots;
}

// The frame slots of the states in `mask`.
inline std::vector<int> slotsOfMask(int mask) {
  std::vector<int> slots;
  for (int i = 0; i < Model::framesNo; ++i)
    if (Model::absoluteFrameIndexToState(i) & mask) slots.push_back(i);
  return slots;
}

}  // namespace fixtures
