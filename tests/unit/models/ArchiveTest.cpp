// Archives through the real `ar`: opening, working in the temporary
// directory, and writing back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Archive.h"
#include "ModelFixtures.h"

namespace {

using fixtures::TemporaryDirectory;

// Opens ar archives through Archive, changes files in the directory it works in, and checks what
// is in the archive after the object is gone. Most tests put the Archive in an inner block,
// because its destructor does the writing back and the checks must come after that. The results
// are read from the archive's bytes, not through Archive itself. The fixture supplies an archive
// of two members and checks that each test ends in the working directory it started in.
class ArchiveFixture : public testing::Test {
protected:
  // The members are stored with time 0, so a member that is written again can be told from an
  // untouched one by its time.
  void SetUp() override {
    start = getCurrentWorkingDirectory();
    fixtures::writeFile(directory.path("a.txt"), "first");
    fixtures::writeFile(directory.path("b.txt"), "second");
    world = fixtures::makeArchive(directory.path("world.ar"),
                                  {"a.txt=" + directory.path("a.txt"), "b.txt=" + directory.path("b.txt")});
  }
  void TearDown() override { EXPECT_EQ(getCurrentWorkingDirectory(), start); }

  TemporaryDirectory directory;
  std::string world;
  std::string start;
};

TEST_F(ArchiveFixture, ChangedAndNewFilesGoBackWithRealTimesAndUntouchedOnesKeepTheirs) {
  // Declared outside the block because the checks below need the name after the Archive is
  // destroyed.
  std::string temporary;
  {
    Archive archive(world, false);
    temporary = archive.getTemporaryDirectoryName();
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(temporary.rfind("/tmp/orvane-temporary-", 0), 0u) << temporary;
    EXPECT_EQ(fixtures::readFile(temporary + "/a.txt"), "first");
    fixtures::writeFile(temporary + "/a.txt", "changed");
    fixtures::writeFile(temporary + "/c.txt", "new");
    // Neither this hidden file nor the subdirectory below may reach the archive, which is why
    // three members are expected afterwards and not five.
    fixtures::writeFile(temporary + "/.hidden", "not saved");
    mkdir((temporary + "/subdirectory").c_str(), 0700);
  }
  EXPECT_FALSE(fixtures::exists(temporary)) << "the temporary directory is removed";
  auto members = fixtures::archiveMembers(world);
  long now = long(time(nullptr));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members["a.txt"].content, "changed");
  // The minute of tolerance allows for a slow run while still ruling out the stored time 0.
  EXPECT_NEAR(members["a.txt"].modificationTime, now, 60);
  EXPECT_EQ(members["c.txt"].content, "new");
  EXPECT_NEAR(members["c.txt"].modificationTime, now, 60);
  EXPECT_EQ(members["b.txt"].content, "second");
  EXPECT_EQ(members["b.txt"].modificationTime, 0) << "an untouched member is not rewritten";
}

TEST_F(ArchiveFixture, ARelativeNameIsFoundAgainAfterTheWorkingDirectoryChanged) {
  ASSERT_EQ(chdir(directory.name.c_str()), 0);
  {
    Archive archive("world.ar", false);
    EXPECT_EQ(archive.getPreviousWorkingDirectoryName(), directory.name);
    // From here "world.ar" would mean /world.ar. The write-back can find the right file only
    // through the directory that was current when the archive was opened.
    ASSERT_EQ(chdir("/"), 0);
    fixtures::writeFile(archive.getTemporaryDirectoryName() + "/a.txt", "moved on");
  }
  EXPECT_EQ(fixtures::archiveMembers(world)["a.txt"].content, "moved on");
  // TearDown compares the working directory with the start, so the test has to go back itself.
  ASSERT_EQ(chdir(start.c_str()), 0);
}

// A directory needs no extraction: its own path serves as the temporary directory, and files
// written there are already in their final place. Destroying the Archive must therefore not remove
// it, unlike the directory of a real archive.
TEST_F(ArchiveFixture, ADirectoryIsUsedInPlaceAndSurvives) {
  std::string inPlace = directory.path("world");
  mkdir(inPlace.c_str(), 0700);
  {
    Archive archive(inPlace, false);
    EXPECT_TRUE(archive.isADirectory());
    EXPECT_EQ(archive.getTemporaryDirectoryName(), inPlace);
    fixtures::writeFile(inPlace + "/new.txt", "x");
  }
  EXPECT_TRUE(fixtures::exists(inPlace + "/new.txt"));
}

// The second argument decides whether a missing file is an error. A refused open must not leave an
// empty archive behind, and a permitted one produces the file once the object is destroyed.
TEST_F(ArchiveFixture, AMissingArchiveFailsUnlessItMayBeCreated) {
  std::string missing = directory.path("missing.ar");
  EXPECT_THROW(Archive(missing, false), ArchiveFileException);
  EXPECT_FALSE(fixtures::exists(missing));
  {
    Archive archive(missing, true);
    fixtures::writeFile(archive.getTemporaryDirectoryName() + "/x.txt", "made");
  }
  EXPECT_EQ(fixtures::archiveMembers(missing)["x.txt"].content, "made");
}

TEST_F(ArchiveFixture, AFileThatIsNoArchiveFailsAndIsLeftAsItWas) {
  std::string bogus = directory.path("bogus.ar");
  fixtures::writeFile(bogus, "this is not an archive");
  EXPECT_THROW(Archive(bogus, false), ArchiveFileException);
  EXPECT_EQ(fixtures::readFile(bogus), "this is not an archive");
}

// Member names that would leave the temporary directory end inside it.
TEST_F(ArchiveFixture, MemberNamesCannotReachOutsideTheTemporaryDirectory) {
  // The process number keeps this name apart from those of other runs, since the test looks for it
  // in the shared directories / and /tmp.
  std::string escape = "orvane-escape-" + std::to_string(getpid());
  std::string absolute = directory.path("absolute");
  // From a directory directly under /tmp, "../../" leads to / and "../" to /tmp. These are the
  // places checked at the end, together with the absolute path.
  std::string hostile = fixtures::makeRawArchive(
      directory.path("hostile.ar"), {"../../" + escape + "=" + directory.path("a.txt"),
                                     "../" + escape + "=" + directory.path("a.txt"),
                                     absolute + "=" + directory.path("b.txt")});
  try {
    Archive archive(hostile, false, Archive::readOnly);
    // Two members end under this same name, but both were made from a.txt, so the content is
    // "first" whichever of them is extracted last.
    EXPECT_EQ(fixtures::readFile(archive.getTemporaryDirectoryName() + "/" + escape), "first");
    EXPECT_EQ(fixtures::readFile(archive.getTemporaryDirectoryName() + "/absolute"), "second");
  } catch (ArchiveFileException const&) {
    // Refusing the archive is as good.
  }
  EXPECT_FALSE(fixtures::exists("/" + escape));
  EXPECT_FALSE(fixtures::exists("/tmp/" + escape));
  EXPECT_FALSE(fixtures::exists(absolute));
}

// The second argument is false in both modes; it is readOnly that keeps the changed file and the
// new one out of the archive.
TEST_F(ArchiveFixture, AReadOnlyArchiveIsNeverWrittenBack) {
  std::string before = fixtures::readFile(world);
  {
    Archive archive(world, false, Archive::readOnly);
    fixtures::writeFile(archive.getTemporaryDirectoryName() + "/a.txt", "changed");
    fixtures::writeFile(archive.getTemporaryDirectoryName() + "/z.txt", "new");
  }
  EXPECT_EQ(fixtures::readFile(world), before);
}

// The world host's exit: a write-back that fails is reported, the files
// stay in the temporary directory, and the program goes on.
TEST_F(ArchiveFixture, AFailedWriteBackIsReportedAndKeepsTheFiles) {
  // The archive gets a directory of its own, so that its place can be removed while the rest of
  // the fixture's files stay.
  std::string home = directory.path("home");
  mkdir(home.c_str(), 0700);
  std::string archiveName = fixtures::makeArchive(home + "/w.ar", {"a.txt=" + directory.path("a.txt")});
  std::string temporary;
  {
    Archive archive(archiveName, false);
    temporary = archive.getTemporaryDirectoryName();
    fixtures::writeFile(temporary + "/a.txt", "precious");
    removeTemporaryDirectory(home);  // the archive's directory is gone
    // The capture starts inside the block and is read after it, so it holds what the destructor
    // prints.
    testing::internal::CaptureStderr();
  }
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("WARNING"), std::string::npos) << errors;
  EXPECT_NE(errors.find(temporary), std::string::npos) << errors;
  EXPECT_EQ(fixtures::readFile(temporary + "/a.txt"), "precious");
  // After a failed write-back the files are kept on purpose, so the test has to remove them.
  removeTemporaryDirectory(temporary);
}

// The destructor only warns about such a failure; close() is the way for a caller to learn of it
// and react. The files stay in the temporary directory in both cases.
TEST_F(ArchiveFixture, CloseReportsAFailedWriteBackByThrowing) {
  std::string home = directory.path("home");
  mkdir(home.c_str(), 0700);
  std::string archiveName = fixtures::makeArchive(home + "/w.ar", {"a.txt=" + directory.path("a.txt")});
  Archive archive(archiveName, false);
  std::string temporary = archive.getTemporaryDirectoryName();
  removeTemporaryDirectory(home);
  EXPECT_THROW(archive.close(), ArchiveFileException);
  EXPECT_TRUE(fixtures::exists(temporary + "/a.txt"));
  archive.close();  // closed already: nothing more happens
  removeTemporaryDirectory(temporary);
}

// Copying an archive ends the program with a line on standard error and
// touches neither the archive nor its directory.
TEST_F(ArchiveFixture, CopyingAnArchiveEndsTheProgram) {
  // An archive file and a directory used in place are both tried. The directory is the fixture's
  // own, which also contains a.txt, so the last check holds for both.
  std::string const kinds[] = {world, directory.path("")};
  for (std::string const& name : kinds) {
    Archive archive(name, false);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    // The copy is made in a child process, because ending the program would otherwise end the test
    // run.
    pid_t child = fork();
    if (child == 0) {
      close(errors[0]);
      dup2(errors[1], STDERR_FILENO);
      Archive copy(archive);
      // Reached only if the copy constructor returns, and then status 0 fails the check below.
      // _exit skips destructors, so the child doesn't write back or remove what the parent still
      // uses.
      _exit(0);
    }
    // The parent must close its writing end, or read would never report the end of the data and
    // the loop below would hang.
    close(errors[1]);
    std::string said;
    char piece[256];
    ssize_t got;
    while ((got = read(errors[0], piece, sizeof piece)) > 0) said.append(piece, static_cast<std::size_t>(got));
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << " " << status;
    EXPECT_EQ(said,
              "Archive::Archive(const Archive &archive): FATAL: this copy\n"
              "constructor should never be executed.\n")
        << name;
    EXPECT_EQ(fixtures::readFile(archive.getTemporaryDirectoryName() + "/a.txt"), "first") << name;
  }
}

// The first call ends with status 0 and gives true; listing an archive that doesn't exist makes ar
// fail and gives false.
TEST(Archiver, ReportsTheExitStatusOfAr) {
  EXPECT_TRUE(runArchiver({"--version"}));
  EXPECT_FALSE(runArchiver({"t", "/nonexistent/archive.ar"}));
}

}  // namespace
