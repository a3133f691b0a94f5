// Children of a settings element by name: the first of a name is found, and
// past the bound the first ones are forgotten.
#include "NamedElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

scheme::XMLPhrase document() {
  return scheme::XMLPhrase(
      "(settings () (graphics ()) (game ((name \"a\")) (n 1)) \"text\" (game ((name \"b\"))) (game ())"
      " (game ((name \"a\")) (n 2)))");
}

TEST(NamedElements, TheFirstOfANameIsFoundAndTheFirstOnesAreForgottenPastTheBound) {
  scheme::XMLPhrase const root = document();
  std::vector<std::string> forgotten;
  NamedElements games(root, "game", 3, [&](scheme::SExpression element) { forgotten.push_back(element.print()); });
  EXPECT_EQ(games.find("a").print(), "(game ((name \"a\")) (n 1))");
  EXPECT_EQ(games.find("b").print(), "(game ((name \"b\")))");
  EXPECT_TRUE(games.find("c").isEOL());
  // A game without a name is neither found nor counted.
  scheme::SExpression const c = games.add("c", "(game ((name \"c\")))");
  EXPECT_EQ(forgotten, std::vector<std::string>{"(game ((name \"a\")) (n 1))"});
  EXPECT_EQ(games.find("a").print(), "(game ((name \"a\")) (n 2))") << "the next of the name";
  EXPECT_TRUE(scheme::eq(games.find("c"), c).toBool());
  EXPECT_EQ(root.print(),
            "(settings () (graphics ()) \"text\" (game ((name \"b\"))) (game ()) (game ((name \"a\")) (n 2))"
            " (game ((name \"c\"))))");
  games.add("d", "(game ((name \"d\")))");
  games.add("e", "(game ((name \"e\")))");
  EXPECT_TRUE(games.find("a").isEOL());
  EXPECT_TRUE(games.find("b").isEOL());
  EXPECT_EQ(root.print(),
            "(settings () (graphics ()) \"text\" (game ()) (game ((name \"c\"))) (game ((name \"d\")))"
            " (game ((name \"e\"))))");
}

}  // namespace
