/*
 * Tests a table that makes an object from a file the first time its name is asked for, then hands
 * out the same pointer until the table is destroyed. Each test gets a temporary directory with one
 * file in it. The helper type counts its loads and its live instances in two globals, which the
 * fixture resets, so the tests can tell a cached object from a new one and see that destruction
 * balances construction.
 */
#include "NonCopyableObjectsTable.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Filesystem.h"

namespace {

int liveObjects = 0;
int loads = 0;

// An object made from a file: its content, read at construction.
struct LoadedText {
  // Throws before the counters change. The destructor does not run for an object whose constructor
  // threw, so the counts stay balanced.
  explicit LoadedText(std::string const& fileName) {
    std::ifstream file(fileName);
    if (!file)
      throw std::runtime_error("cannot open " + fileName);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    ++liveObjects;
    ++loads;
  }
  ~LoadedText() { --liveObjects; }
  std::string text;
};

// A type whose constructor takes more than the name, as images do.
struct FlaggedText {
  FlaggedText(std::string const& fileName, bool flag) : fileName(fileName), flag(flag) {}
  std::string fileName;
  bool flag;
};

}  // namespace

// A specialisation must sit in the namespace of its template and come before the first use that
// needs it, so the unnamed namespace is closed around it.
template <>
struct ObjectFromFile<FlaggedText> {
  static FlaggedText* load(std::string const& fileName) { return new FlaggedText(fileName, true); }
};

namespace {

class NonCopyableObjectsTableTest : public testing::Test {
protected:
  void SetUp() override {
    liveObjects = loads = 0;
    directory = makeTemporaryDirectory();
    write("one.txt", "first");
  }
  void TearDown() override { removeTemporaryDirectory(directory); }

  std::string path(std::string const& name) const { return directory + "/" + name; }
  void write(std::string const& name, std::string const& text) const {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test loads it.
    std::ofstream(path(name)) << text;
  }

  std::string directory;
};

TEST_F(NonCopyableObjectsTableTest, LoadsEachNameOnceAndDeletesOnce) {
  {
    // The inner block destroys the table before the live objects are counted.
    NonCopyableObjectsTable<LoadedText> table;
    LoadedText* first = table[path("one.txt")];
    EXPECT_EQ(first->text, "first");
    EXPECT_EQ(table.load(path("one.txt")), first);
    EXPECT_EQ(table[path("one.txt")], first);
    EXPECT_EQ(loads, 1);
  }
  EXPECT_EQ(liveObjects, 0);
}

TEST_F(NonCopyableObjectsTableTest, TwoTextsForOneFileGiveTwoObjects) {
  NonCopyableObjectsTable<LoadedText> table;
  LoadedText* absolute = table[path("one.txt")];
  // The key is the text of the name: "/./" reaches the same file but makes a second object.
  LoadedText* dotted = table[directory + "/./one.txt"];
  EXPECT_NE(absolute, dotted);
  EXPECT_EQ(dotted->text, "first");
  EXPECT_EQ(liveObjects, 2);
}

TEST_F(NonCopyableObjectsTableTest, FailedLoadStoresNothing) {
  NonCopyableObjectsTable<LoadedText> table;
  // A failed load must leave no entry behind, or the second request would not read the file
  // written in between.
  EXPECT_THROW(table[path("late.txt")], std::runtime_error);
  write("late.txt", "now here");
  EXPECT_EQ(table[path("late.txt")]->text, "now here");
}

TEST_F(NonCopyableObjectsTableTest, RelativeNamesResolveAtTheTimeOfTheLoad) {
  char* previous = gnu_getcwd();
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(directory.c_str()), 0);
  NonCopyableObjectsTable<LoadedText> table;
  EXPECT_EQ(table["one.txt"]->text, "first");
  // Back in the previous directory "one.txt" no longer names the test's file, so the last lookup
  // has to come from the table.
  EXPECT_EQ(chdir(previous), 0);
  free(previous);
  EXPECT_EQ(table["one.txt"]->text, "first");
}

TEST_F(NonCopyableObjectsTableTest, SpecialisedLoaderMakesTheObject) {
  NonCopyableObjectsTable<FlaggedText> table;
  FlaggedText* object = table["anything"];
  EXPECT_EQ(object->fileName, "anything");
  EXPECT_TRUE(object->flag);
}

}  // namespace
