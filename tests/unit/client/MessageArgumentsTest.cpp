// Names and command lists that come from a world host are checked before use.
#include "MessageArguments.h"
#include "WorldFileName.h"

#include <gtest/gtest.h>

namespace {

// Feeds good and bad input to the checks on what a world host sends. Names must be plain file
// names, command lists must have the exact shape, and numbers must have the right type and range.
// What does not fit ends in an exception, except an angle that is not finite, which becomes 0.
TEST(WorldFileNames, OnlyPlainNamesOfTheCacheDirectoryPass) {
  for (char const* name : {"box.ar", "a b.png", ".hidden", "..x", "x.."})
    EXPECT_EQ(checkedWorldFileName(name), name);
  // The last name is built with its length, 3, because a plain literal would end at the zero byte
  // and pass as "a".
  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("../x"),
                           std::string("/etc/passwd"), std::string("a/b"), std::string("a\0b", 3)})
    EXPECT_THROW(checkedWorldFileName(name), UnsafeFileNameException) << name;
  // Without quotes, box is a symbol and not a string, so it fails before its characters matter.
  EXPECT_THROW(worldFileName(scheme::SExpression("box")), scheme::SchemeException);
}

TEST(RoleCommands, AWellFormedListPassesAndAnyOtherShapeIsRefused) {
  messages::checkRoleCommands(scheme::SExpression("()"));
  messages::checkRoleCommands(scheme::SExpression(
      "((jump \"Jump\" nullary) (say \"Say\" string) (run \"Run\" slow-toggle) (fire \"Fire\" fast-toggle))"));
  // The rows break one rule each, such as an unknown kind, a missing kind, a string for the symbol
  // or a list with a dotted end.
  for (char const* list : {"jump", "((jump \"Jump\" toggle))", "((jump \"Jump\"))", "((\"jump\" \"Jump\" nullary))",
                           "((jump jump nullary))", "((jump \"Jump\" nullary) . x)", "(jump)"})
    EXPECT_THROW(messages::checkRoleCommands(scheme::SExpression(list)), scheme::SchemeException) << list;
}

TEST(MessageArguments, OptionalArgumentsAreSeen) {
  scheme::SExpression const arguments("(\"beep.wav\" 1.0)");
  EXPECT_TRUE(messages::hasArgument(arguments, 1));
  EXPECT_FALSE(messages::hasArgument(arguments, 2));
  EXPECT_EQ(messages::realArgument(arguments, 1), 1.0f);
  // 1.0 is a real, and it is not converted even though its value is whole.
  EXPECT_THROW(messages::intArgument(arguments, 1), scheme::SchemeException);
  EXPECT_THROW(messages::argument(arguments, 3), scheme::SchemeException);
}

TEST(MessageArguments, NumbersThatAreNotFiniteNeverPass) {
  // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so it counts as
  // infinite here.
  scheme::SExpression const arguments("(+inf.0 -inf.0 +nan.0 1e39 -1e39 2.5 -3)");
  for (int i = 0; i < 5; ++i) {
    EXPECT_THROW(messages::realArgument(arguments, i), scheme::SchemeException) << i;
    EXPECT_EQ(messages::angleArgument(arguments, i), 0.0f) << "an angle that is not finite is 0: " << i;
  }
  EXPECT_EQ(messages::realArgument(arguments, 5), 2.5f);
  EXPECT_EQ(messages::angleArgument(arguments, 6), -3.0f);
}

TEST(MessageArguments, BoundedIntsPassFromZeroToTheLargest) {
  scheme::SExpression const arguments("(0 100 101 -1 1.0)");
  EXPECT_EQ(messages::boundedIntArgument(arguments, 0, 100), 0);
  EXPECT_EQ(messages::boundedIntArgument(arguments, 1, 100), 100);
  // Above the limit, below zero, and a real where an int is needed.
  for (int i : {2, 3, 4}) EXPECT_THROW(messages::boundedIntArgument(arguments, i, 100), scheme::SchemeException) << i;
}

}  // namespace
