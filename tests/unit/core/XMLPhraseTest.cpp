// Looking at and editing a tree through XMLPhrase, with the real interpreter.
#include "XML.h"

#include <gtest/gtest.h>

namespace {

using scheme::SExpression;
using scheme::XMLPhrase;

// The list is fetched after y went in, because a new name becomes the head of the list. Changing x
// from 1 to 3 must then keep that same head, which eq shows by comparing identity, not content.
TEST(XMLPhrase, SetAttributePutsANewNameFirstAndChangesAnOldOneInPlace) {
  XMLPhrase phrase("(a ((x \"1\")))");
  phrase.setAttribute("y", "2");
  EXPECT_EQ(phrase.print(), "(a ((y \"2\") (x \"1\")))");
  SExpression attributes = phrase.getAttributes();
  phrase.setAttribute("x", "3");
  EXPECT_EQ(phrase.print(), "(a ((y \"2\") (x \"3\")))");
  EXPECT_TRUE(scheme::eq(attributes, phrase.getAttributes()).toBool());
}

// Integers become plain decimal text, while a float gets six decimals, so 0.5 turns into
// "0.500000".
TEST(XMLPhrase, NumericAttributesAreStoredAsText) {
  XMLPhrase phrase("(key ())");
  phrase.setAttribute("sdl-key", 97);
  phrase.setAttribute("speed", 0.5f);
  phrase.setAttribute("negative", -3);
  EXPECT_EQ(phrase.getAttribute("sdl-key"), "97");
  EXPECT_EQ(phrase.getAttribute("speed"), "0.500000");
  EXPECT_EQ(phrase.getAttribute("negative"), "-3");
}

// With x given twice, a lookup stops at the first, so the answer is "1" and not "3". A missing
// name raises instead of giving an empty string.
TEST(XMLPhrase, AttributeLookups) {
  XMLPhrase phrase("(a ((x \"1\") (y \"2\") (x \"3\")))");
  EXPECT_TRUE(phrase.isAttributeSet("y"));
  EXPECT_FALSE(phrase.isAttributeSet("z"));
  EXPECT_EQ(phrase.getAttribute("x"), "1");
  EXPECT_THROW(phrase.getAttribute("z"), scheme::XMLUnboundAttributeException);
}

// Removing the leading x moves the head of the list, so the list is fetched afterwards. The failed
// removal of z must leave that list as it was.
TEST(XMLPhrase, RemoveAttributeRemovesTheFirstOfThatName) {
  XMLPhrase phrase("(a ((x \"1\") (y \"2\") (x \"3\")))");
  phrase.removeAttribute("x");
  EXPECT_EQ(phrase.print(), "(a ((y \"2\") (x \"3\")))");
  SExpression attributes = phrase.getAttributes();
  EXPECT_THROW(phrase.removeAttribute("z"), scheme::XMLUnboundAttributeException);
  EXPECT_TRUE(scheme::eq(attributes, phrase.getAttributes()).toBool());
  EXPECT_EQ(phrase.print(), "(a ((y \"2\") (x \"3\")))");
}

// The length counts the tag and the attribute list too, so (a () 5) has 3.
TEST(XMLPhrase, AddIncludedObjectAppends) {
  XMLPhrase phrase("(a ())");
  phrase.addIncludedObject(SExpression(5));
  EXPECT_EQ(phrase.length(), 3);
  phrase.addIncludedObject(XMLPhrase("(b ())"));
  EXPECT_EQ(phrase.print(), "(a () 5 (b ()))");
}

// Strings, numbers and games lacking the wanted attribute are passed over without an exception. An
// empty attribute name turns the value test off, so the first game is taken. The string "text" is
// no element and so is not found by tag.
TEST(XMLPhrase, SearchesSkipWhatDoesNotMatch) {
  XMLPhrase world("(world () \"text\" 7 (game ()) (game ((name \"y\"))) (game ((name \"x\")) 1))");
  EXPECT_EQ(world.getIncludedObject("game", "name", "x").print(), "(game ((name \"x\")) 1)");
  EXPECT_EQ(world.getIncludedObject("game").print(), "(game ())");
  EXPECT_EQ(world.getIncludedObject("game", "", "ignored").print(), "(game ())");
  EXPECT_THROW(world.getIncludedObject("game", "name", "z"), scheme::XMLNotFoundException);
  EXPECT_THROW(world.getIncludedObject("text"), scheme::XMLNotFoundException);
}

bool isGame(XMLPhrase phrase) { return phrase.isElement("game"); }

// The predicate picks the elements to drop. The string and the number go as well, although isGame
// is false for them.
TEST(XMLPhrase, RemoveIncludedObjectsKeepsOnlyOtherElements) {
  XMLPhrase world("(world () \"text\" (game ()) 7 (type ()) (game ()) (role ()))");
  world.removeIncludedObjects(isGame);
  EXPECT_EQ(world.print(), "(world () (type ()) (role ()))");
}

TEST(XMLPhrase, AChildPhraseSharesItsParentsList) {
  XMLPhrase settings("(client-settings () (graphics ((width \"640\"))))");
  XMLPhrase graphics = settings.getIncludedObject("graphics");
  graphics.setAttribute("width", 800);
  graphics.addIncludedObject(SExpression(1));
  EXPECT_EQ(settings.print(), "(client-settings () (graphics ((width \"800\")) 1))");
  // Emptying the children through a second phrase shows in the first one, as both refer to the
  // same list. The attributes stay.
  settings.getIncludedObject("graphics").setIncludedObjects(scheme::eol);
  EXPECT_EQ(graphics.print(), "(graphics ((width \"800\")))");
}

TEST(XMLPhrase, NonElements) {
  XMLPhrase text(scheme::makeString("graphics"));
  EXPECT_FALSE(text.isElement());
  EXPECT_FALSE(text.isElement("graphics"));
  EXPECT_THROW(text.tagName(), scheme::XMLNotAnElementException);
  EXPECT_THROW(text.getAttribute("x"), scheme::XMLNotAnElementException);
  EXPECT_THROW(text.setAttribute("x", "1"), scheme::XMLNotAnElementException);
  EXPECT_THROW(text.getIncludedObjects(), scheme::XMLNotAnElementException);
  EXPECT_THROW(text.addIncludedObject(SExpression(1)), scheme::XMLNotAnElementException);
  EXPECT_THROW(text.getIncludedObject("a"), scheme::XMLNotAnElementException);
  // These fail in turn on: no list, no attribute list, a string as tag, an attribute without a
  // value, a value that is not a string, and a list as tag.
  for (char const* value : {"5", "(a)", "(\"a\" ())", "(a (x))", "(a ((x 1)))", "((a) ())"}) {
    EXPECT_FALSE(XMLPhrase(value).isElement()) << value;
  }
  EXPECT_TRUE(XMLPhrase("(a ((x \"1\")) \"t\" 5)").isElement("a"));
}

TEST(XMLPhrase, EqualityIsIdentity) {
  XMLPhrase one("(a ())");
  XMLPhrase same(one);
  XMLPhrase equalButOther("(a ())");
  EXPECT_TRUE(one == same);
  EXPECT_TRUE(one != equalButOther);
  // Assignment makes the phrase refer to another tree. It does not write into the old one, so the
  // phrase called one is still an a at the end.
  same = equalButOther;
  EXPECT_TRUE(same == equalButOther);
  same = "(b ())";
  EXPECT_TRUE(same.isElement("b"));
  EXPECT_TRUE(one.isElement("a"));
}

}  // namespace
