// The console's input histories walked with Up and Down.
#include "History.h"

#include <gtest/gtest.h>

namespace {

// Walks a history with Up and Down by a position that moves between the oldest line and an empty
// place past the newest, first in a single History and then in Histories, which keeps one for each
// prefix.
TEST(History, AnEmptyHistoryGivesEmptyLinesBothWays) {
  History history;
  EXPECT_EQ(history.goUp(), "");
  EXPECT_EQ(history.goDown(), "");
}

TEST(History, UpStopsAtTheOldestLineAndDownEndsPastTheNewest) {
  History history;
  history.insert("first");
  history.insert("second");
  history.insert("third");
  EXPECT_EQ(history.goUp(), "third");
  EXPECT_EQ(history.goUp(), "second");
  EXPECT_EQ(history.goUp(), "first");
  // Steps beyond either end are not counted, so one Down from here already gives \"second\".
  EXPECT_EQ(history.goUp(), "first");
  EXPECT_EQ(history.goDown(), "second");
  EXPECT_EQ(history.goDown(), "third");
  EXPECT_EQ(history.goDown(), "");
  EXPECT_EQ(history.goDown(), "");
  EXPECT_EQ(history.goUp(), "third");
}

TEST(History, EmptyLinesAreNotStoredAndAnInsertRestartsTheWalk) {
  History history;
  history.insert("one");
  history.insert("");
  history.insert("two");
  EXPECT_EQ(history.goUp(), "two");
  EXPECT_EQ(history.goUp(), "one");
  // Puts the walk back past the newest line, though it stood at the oldest.
  history.insert("three");
  EXPECT_EQ(history.goUp(), "three");
  EXPECT_EQ(history.goUp(), "two");
  EXPECT_EQ(history.goUp(), "one");
  EXPECT_EQ(history.goUp(), "one");
}

TEST(Histories, EachPrefixHasItsOwnHistory) {
  Histories histories;
  histories.insert("chat", "hello");
  histories.insert("scheme", "(+ 1 2)");
  histories.insert("chat", "again");
  EXPECT_EQ(histories.goUp("chat"), "again");
  EXPECT_EQ(histories.goUp("scheme"), "(+ 1 2)");
  // The walk through the chat lines goes on where it was, untouched by the scheme step between.
  EXPECT_EQ(histories.goUp("chat"), "hello");
  EXPECT_EQ(histories.goUp("(command say)"), "");
  EXPECT_EQ(histories.goDown("scheme"), "");
}

}  // namespace
