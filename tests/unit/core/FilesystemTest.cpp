/*
 * Checks path names, temporary directories, the removal of trees and the copying of files against
 * the real file system. Tests that need files of their own use a fixture with a scratch directory
 * under /tmp; it remembers the working directory, returns there afterwards and only then deletes
 * the scratch tree. The other tests work on names alone or on temporary directories. Preparing
 * steps such as mkdir and chdir are asserted, so that a failed preparation stops a test before it
 * checks anything else.
 */
#include "Filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "CommonCompileTimeParameters.h"
#include "TemporaryDirectoryRecord.h"
#include "TestFiles.h"

namespace {

using testfiles::exists;
using testfiles::readFile;
using testfiles::writeFile;

// Each test gets a scratch directory and leaves the working directory as it
// found it.
class FilesystemTest : public testing::Test {
protected:
  void SetUp() override {
    // An open descriptor leads back to the directory by fchdir, even when a test has removed the
    // directory it stands in.
    previousDirectory = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(previousDirectory, 0);
    // mkdtemp writes the final name over the six X characters, so this has to be an array that can
    // be changed and not a pointer to a literal.
    char name[] = "/tmp/orvane-filesystem-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
  }
  void TearDown() override {
    // Going back comes first, since many tests change into the scratch tree and the next one must
    // not start in a directory that has been deleted.
    EXPECT_EQ(fchdir(previousDirectory), 0);
    close(previousDirectory);
    std::string const command = "rm -rf '" + scratch + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string in(std::string const& name) const { return scratch + "/" + name; }

  int previousDirectory = -1;
  std::string scratch;
};

// Read during static initialisation, as the Scheme start-up does: the names
// it is built from must not wait for another unit's initialisers.
std::string const nameBuiltBeforeMain = getSharedFileName("utility.scm");

TEST(SharedFileName, UsableDuringStaticInitialisation) {
  // The order in which separate units initialise their globals is not fixed by the language. The
  // name comes out whole only if the parts it is joined from need no initialiser that runs at
  // start-up.
  EXPECT_EQ(nameBuiltBeforeMain, std::string(sharedDataDirectory) + "/utility.scm");
}

TEST(SharedFileName, JoinsTheSharedDirectoryAndTheName) {
  EXPECT_EQ(getSharedFileName("defaultfont.font"),
            std::string(sharedDataDirectory) + "/defaultfont.font");
  EXPECT_EQ(getSharedFileName("utility.scm"), std::string(sharedDataDirectory) + "/utility.scm");
  EXPECT_EQ(std::string(pathSeparator), "/");
}

TEST(PathNames, AbsoluteIsTheLeadingSlash) {
  EXPECT_TRUE(isPathNameAbsolute("/"));
  EXPECT_TRUE(isPathNameAbsolute("/x/y"));
  EXPECT_FALSE(isPathNameAbsolute("x/y"));
  EXPECT_FALSE(isPathNameAbsolute("./x"));
  // A leading space is an ordinary character of a name, so this path is relative.
  EXPECT_FALSE(isPathNameAbsolute(" /x"));
}

TEST(PathNamesDeathTest, EmptyNameIsFatal) {
  // The call ends the process with status 1, so it runs in a child. The second expectation carries
  // the name of the first function, as makePathNameAbsolute leaves the check to it.
  EXPECT_EXIT(isPathNameAbsolute(""), testing::ExitedWithCode(1),
              "^FATAL: isPathNameAbsolute\\(\\) called with an empty string\n$");
  EXPECT_EXIT(makePathNameAbsolute(""), testing::ExitedWithCode(1), "^FATAL: isPathNameAbsolute");
}

TEST_F(FilesystemTest, MakePathNameAbsoluteJoinsTheWorkingDirectory) {
  ASSERT_EQ(chdir(scratch.c_str()), 0);
  EXPECT_EQ(makePathNameAbsolute("a/b"), scratch + "/a/b");
  // The parts are joined as they stand: dots are kept and nothing is looked up, so the named file
  // need not exist.
  EXPECT_EQ(makePathNameAbsolute("../c/./d"), scratch + "/../c/./d");
  EXPECT_EQ(makePathNameAbsolute("/x/y"), "/x/y");
}

TEST_F(FilesystemTest, WorkingDirectoryOfAnyLength) {
  // Names longer than the first buffer of 100 bytes, and several doublings.
  std::string deep = scratch;
  // The path grows by components of at most 40 letters, short enough for a single file name, and
  // each round goes on from the path of the round before.
  for (std::string::size_type wanted : {99, 100, 101, 250, 1000}) {
    while (deep.size() < wanted) {
      deep += "/" + std::string(std::min<std::string::size_type>(40, wanted - deep.size()), 'd');
      ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep;
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(getCurrentWorkingDirectory(), deep);
  }
}

TEST_F(FilesystemTest, RemovedWorkingDirectoryIsReportedNotRead) {
  std::string const doomed = in("doomed");
  ASSERT_EQ(mkdir(doomed.c_str(), 0700), 0);
  ASSERT_EQ(chdir(doomed.c_str()), 0);
  // Linux lets a process remove the directory it stands in; from then on that directory has no
  // path to report.
  ASSERT_EQ(rmdir(doomed.c_str()), 0);
  EXPECT_EQ(gnu_getcwd(), nullptr);
  EXPECT_THROW(getCurrentWorkingDirectory(), WorkingDirectoryUnknownException);
  EXPECT_THROW(makePathNameAbsolute("relative"), WorkingDirectoryUnknownException);
  // An absolute name comes back unchanged and needs no working directory, so it works even here.
  EXPECT_EQ(makePathNameAbsolute("/absolute"), "/absolute");
}

TEST(TemporaryDirectories, AreNewPrivateDirectoriesUnderTmp) {
  std::string const first = makeTemporaryDirectory();
  std::string const second = makeTemporaryDirectory();
  EXPECT_NE(first, second);
  for (auto const& name : {first, second}) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(name.rfind("/tmp/orvane-temporary-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("/tmp/orvane-temporary-XXXXXX").size());
    struct stat status;
    ASSERT_EQ(stat(name.c_str(), &status), 0) << name;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type bits; what is left must give access to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    removeTemporaryDirectory(name);
    EXPECT_FALSE(exists(name));
  }
}

TEST_F(FilesystemTest, RemovingATreeRemovesLinksButNotTheirTargets) {
  std::string const outsideFile = in("outside.txt");
  std::string const outsideDirectory = in("outside");
  writeFile(outsideFile, "keep me");
  ASSERT_EQ(mkdir(outsideDirectory.c_str(), 0700), 0);
  writeFile(outsideDirectory + "/inner.txt", "keep me too");

  std::string const tree = makeTemporaryDirectory();
  ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree + "/sub/deeper").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree + "/empty").c_str(), 0700), 0);
  writeFile(tree + "/top.txt", "x");
  writeFile(tree + "/sub/deeper/bottom.txt", "y");
  ASSERT_EQ(symlink(outsideFile.c_str(), (tree + "/sub/file-link").c_str()), 0);
  ASSERT_EQ(symlink(outsideDirectory.c_str(), (tree + "/directory-link").c_str()), 0);
  // The target of this link does not exist. A removal that looked through links would take the
  // entry for missing, leave it behind and then fail on a directory that is not empty.
  ASSERT_EQ(symlink("/nowhere/at/all", (tree + "/dangling").c_str()), 0);

  testing::internal::CaptureStderr();
  removeTemporaryDirectory(tree);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(readFile(outsideFile), "keep me");
  EXPECT_EQ(readFile(outsideDirectory + "/inner.txt"), "keep me too");
}

TEST_F(FilesystemTest, RemovingALinkToADirectoryLeavesTheDirectory) {
  std::string const target = in("target");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  writeFile(target + "/file", "z");
  ASSERT_EQ(symlink(target.c_str(), in("link").c_str()), 0);
  // The argument is itself a link, so the rule about links holds for the top name as well as for
  // entries inside the tree.
  removeTemporaryDirectory(in("link"));
  EXPECT_FALSE(exists(in("link")));
  EXPECT_EQ(readFile(target + "/file"), "z");
}

TEST_F(FilesystemTest, WhatASignalHandlerRemovesIsTheRecordedDirectoriesAlone) {
  // A stop signal in the middle of a load removes what the load unpacked,
  // links followed nowhere, and only that.
  std::string const outsideFile = in("outside.txt");
  writeFile(outsideFile, "keep me");
  std::string const kept = makeTemporaryDirectory();
  // Removing the directory takes it out of the record. Made again by mkdir, it has a name of the
  // usual form but is not recorded, so it must survive: the record decides, not the name.
  removeTemporaryDirectory(kept);
  ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);  // made again, not through the record
  std::string const first = makeTemporaryDirectory();
  std::string const second = makeTemporaryDirectory();
  std::string deep = first;
  // Five nested levels with 100 files each, 500 in all, make the removal go down several
  // directories and through long listings.
  for (int level = 0; level < 5; ++level) {
    deep += "/level";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    for (int file = 0; file < 100; ++file) writeFile(deep + "/file-" + std::to_string(file), "x");
  }
  ASSERT_EQ(symlink(outsideFile.c_str(), (first + "/link").c_str()), 0);
  // The scratch directory holds outside.txt, so following this link would delete the file that is
  // read back below.
  ASSERT_EQ(symlink(scratch.c_str(), (second + "/directory-link").c_str()), 0);
  writeFile(second + "/member.scm", "(define x 1)");

  removeRecordedTemporaryDirectoriesNow();
  EXPECT_FALSE(exists(first));
  EXPECT_FALSE(exists(second));
  EXPECT_TRUE(exists(kept));
  EXPECT_EQ(readFile(outsideFile), "keep me");
  // Not being in the record, this directory has to be removed by the test itself.
  removeTemporaryDirectory(kept);
}

TEST(TemporaryDirectories, RemovingAMissingNameIsNoFailure) {
  testing::internal::CaptureStderr();
  removeTemporaryDirectory("/tmp/orvane-temporary-never-made");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FilesystemTest, PartlyRemovableTreeWarnsAndRemovesWhatItCan) {
  std::string const tree = in("tree");
  std::string const locked = tree + "/locked";
  ASSERT_EQ(mkdir(tree.c_str(), 0777), 0);
  // The mode given to mkdir is cut by the process's umask, so it is set again. The child may run
  // as another user and needs write access here to delete the loose file.
  ASSERT_EQ(chmod(tree.c_str(), 0777), 0);
  // mkdtemp makes the scratch directory with mode 0700, which would keep the child out after it
  // has changed its user.
  ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  writeFile(locked + "/stuck", "s");
  writeFile(tree + "/loose", "l");
  ASSERT_EQ(chmod((tree + "/loose").c_str(), 0666), 0);
  // Deleting an entry needs write permission on its directory, so the stuck file stays, and with
  // it locked and tree. This has to follow the writing of that file.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  // The superuser may remove anything: the child gives that up first.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0)
          std::exit(3);
        removeTemporaryDirectory(tree);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^WARNING: couldn't remove the directory " + tree + "\n$");
  // The child worked on the same file system, so the parent can see what it removed: the loose
  // file is gone although the tree as a whole could not go.
  EXPECT_FALSE(exists(tree + "/loose"));
  EXPECT_TRUE(exists(locked + "/stuck"));
  // Write permission is given back so that the rm in TearDown can empty the directory.
  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
}

TEST_F(FilesystemTest, CopyFileReplacesTheTargetsBytes) {
  // The pattern contains zero bytes and repeats after 251 bytes, which does not line up with
  // blocks of a power of two, so a block lost or copied twice would show.
  std::string source(200000, '\0');
  for (std::string::size_type i = 0; i < source.size(); ++i)
    source[i] = static_cast<char>(i * 7 % 251);
  writeFile(in("source"), source);
  // The target is 100000 bytes longer than the source, so its old tail must be cut off and not
  // just overwritten in front.
  writeFile(in("longer"), std::string(300000, 'L'));

  EXPECT_TRUE(copyFile(in("source"), in("longer")));
  EXPECT_EQ(readFile(in("longer")), source);
  EXPECT_TRUE(copyFile(in("source"), in("new")));
  EXPECT_EQ(readFile(in("new")), source);

  writeFile(in("empty"), "");
  // An empty source is a success too and empties a target that had content.
  EXPECT_TRUE(copyFile(in("empty"), in("new")));
  EXPECT_EQ(readFile(in("new")), "");
}

TEST_F(FilesystemTest, CopyFileOntoItselfKeepsTheBytes) {
  writeFile(in("same"), "unchanged");
  EXPECT_TRUE(copyFile(in("same"), in("same")));
  // Opening the target for writing would empty the source as well. The second call spells the same
  // file differently, so comparing the names would not be enough to notice it.
  EXPECT_TRUE(copyFile(in("same"), scratch + "/./same"));
  EXPECT_EQ(readFile(in("same")), "unchanged");
}

TEST_F(FilesystemTest, CopyFileReportsFailures) {
  writeFile(in("target"), "previous");
  writeFile(in("source"), "bytes");
  ASSERT_EQ(mkdir(in("directory").c_str(), 0700), 0);
  // Each case fails at another point. The directory as source is the subtle one: on Linux it can
  // be opened for reading and fails only when read.
  struct Case {
    char const* name;
    std::string from, to;
  } const cases[] = {
      {"missing source", in("missing"), in("target")},
      {"directory as source", in("directory"), in("target")},
      {"target in a missing directory", in("source"), in("missing/target")},
      {"directory as target", in("source"), in("directory")},
  };
  for (auto const& c : cases)
    EXPECT_FALSE(copyFile(c.from, c.to)) << c.name;
  // Two of the failing copies aimed at this file, so the source must prove usable before the
  // target is emptied.
  EXPECT_EQ(readFile(in("target")), "previous");
  // A missing parent directory is not created along the way.
  EXPECT_FALSE(exists(in("missing")));
}

}  // namespace
