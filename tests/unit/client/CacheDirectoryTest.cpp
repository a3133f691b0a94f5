// The cache directory rules: the preferred directory only when it is this
// user's own real directory that nobody else can write, else a temporary one.
#include "CacheDirectory.h"
#include "Filesystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives each test its own root and removes it in the destructor, which also runs when a failed
// ASSERT leaves the test early.
struct Place {
  std::string root = makeTemporaryDirectory();
  ~Place() { removeTemporaryDirectory(root); }
  std::string path(std::string const& name) const { return root + "/" + name; }
};

TEST(CacheDirectory, OnlyAPrivateRealDirectoryOfThisUserCountsAndEveryOtherSaysWhy) {
  struct Case {
    char const* what;
    std::function<void(std::string const&, Place const&)> make;
    // The exact text expected from whyNotAPrivateDirectory; an empty one means that the directory
    // is accepted.
    std::string reason;
  };
  // The writable cases set their mode with chmod because the umask trims the mode given to mkdir:
  // under 022, a mkdir with 0770 would leave 0750 and the group could not write.
  std::vector<Case> const cases = {
      {"owner only", [](std::string const& d, Place const&) { mkdir(d.c_str(), 0700); }, ""},
      {"readable by all", [](std::string const& d, Place const&) { mkdir(d.c_str(), 0755); }, ""},
      {"group-writable", [](std::string const& d, Place const&) { mkdir(d.c_str(), 0700), chmod(d.c_str(), 0770); }, "it is writable by its group"},
      {"writable by others", [](std::string const& d, Place const&) { mkdir(d.c_str(), 0700), chmod(d.c_str(), 0703); }, "it is writable by others"},
      {"a symbolic link", [](std::string const& d, Place const& p) {
         // The link's target is a directory that would pass by itself, so the link is the sole
         // reason to refuse.
         mkdir(p.path("real").c_str(), 0700);
         symlink(p.path("real").c_str(), d.c_str());
       }, "it is a symbolic link"},
      {"a file", [](std::string const& d, Place const&) { fclose(fopen(d.c_str(), "w")); }, "it is not a directory"},
      {"missing", [](std::string const&, Place const&) {}, "it does not exist"},
  };
  for (Case const& c : cases) {
    // A new root for each case leaves the path "cache" free for the next one to create.
    Place place;
    std::string const directory = place.path("cache");
    c.make(directory, place);
    EXPECT_EQ(whyNotAPrivateDirectory(directory), c.reason) << c.what;
  }
}

TEST(CacheDirectory, ADirectoryOfAnotherUserIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  Place place;
  std::string const directory = place.path("cache");
  // Mode 0700 rules out the other reasons, so the owner is what decides.
  mkdir(directory.c_str(), 0700);
  passwd const* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(directory.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(whyNotAPrivateDirectory(directory), "it is owned by another user");
}

TEST(CacheDirectory, ThePreferredDirectoryIsMadeForItsOwnerWithItsProbe) {
  Place place;
  // Two levels are missing here, and the checks below expect both to be made with mode 0700.
  std::string const preferred = place.path("orvane/client-data");
  EXPECT_EQ(makeClientDataDirectory(preferred), preferred);
  struct stat status;
  ASSERT_EQ(stat(preferred.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(place.path("orvane").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(access((preferred + "/.something").c_str(), R_OK | W_OK), 0);
}

TEST(CacheDirectory, AnUnsafeDirectoryGivesATemporaryOneAndGetsNoProbe) {
  Place place;
  std::string const preferred = place.path("client-data");
  mkdir(preferred.c_str(), 0700);
  chmod(preferred.c_str(), 0777);
  std::string const chosen = makeClientDataDirectory(preferred);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(chosen.rfind("/tmp/orvane-temporary-", 0), 0u) << chosen;
  // A result other than 0 means that the file is not there: the refused directory was left without
  // a probe.
  EXPECT_NE(access((preferred + "/.something").c_str(), F_OK), 0);
  struct stat status;
  ASSERT_EQ(stat(preferred.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0777u) << "no permission changed";
  // The temporary directory lies outside this test's root, so the destructor of Place would not
  // remove it.
  removeTemporaryClientDataDirectory();
  EXPECT_NE(access(chosen.c_str(), F_OK), 0);
}

}  // namespace
