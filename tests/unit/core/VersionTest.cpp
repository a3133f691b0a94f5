/*
 * Pins the version text to its three numbers and tag, and checks that an empty tag also drops the
 * hyphen before it.
 */
#include "Version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, Text) {
  EXPECT_EQ(versionString, "0.2.1-CVS");
  EXPECT_EQ(versionTagString, "CVS");
  EXPECT_EQ(majorVersionNumber, 0);
  EXPECT_EQ(minorVersionNumber, 2);
  EXPECT_EQ(revisionVersionNumber, 1);
}

TEST(Version, TagIsLeftOutWhenEmpty) {
  EXPECT_EQ(makeVersionString(0, 2, 1, ""), "0.2.1");
  EXPECT_EQ(makeVersionString(10, 0, 123, "rc1"), "10.0.123-rc1");
}

}  // namespace
