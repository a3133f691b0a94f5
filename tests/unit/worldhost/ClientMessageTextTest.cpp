// The check that keeps deeply nested viewer messages away from the reader,
// and the reading of number attributes of world descriptions.
#include "ClientMessageText.h"
#include "MetaData.h"
#include "ServerCompileTimeParameters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth) { return std::string(depth, '(') + std::string(depth, ')'); }

std::string repeated(std::string const& chunk, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += chunk;
  return result;
}

TEST(ClientMessageText, NestingLimits) {
  struct Case {
    std::string text;
    bool tooDeep;
  } const cases[] = {
      {"(chat \"hi\")", false},
      {nested(maximumTextNesting), false},
      {nested(maximumTextNesting + 1), true},
      {"[" + nested(maximumTextNesting) + "]", true},
      // Brackets inside strings, character names and comments open nothing.
      {"(chat \"" + std::string(5000, '(') + "\")", false},
      {"(chat \"\\\"" + std::string(5000, '(') + "\")", false},
      {"(echo " + std::string(5000, ' ') + "#\\( #\\[)", false},
      {"(echo ; " + std::string(5000, '(') + "\n x)", false},
      {"(echo " + std::string(maximumQuoteMarks, '\'') + "x)", false},
      {"(echo " + std::string(maximumQuoteMarks + 1, '\'') + "x)", true},
      {"(echo " + std::string(maximumQuoteMarks + 1, '`') + "x)", true},
      // A datum comment is no line comment: the datum after it is still read.
      {"(echo #;" + nested(maximumTextNesting + 1) + ")", true},
      {"(echo #; x " + nested(maximumTextNesting - 1) + ")", false},
      // Brackets inside a block comment neither open nor close.
      {"(echo #| " + std::string(5000, '(') + " |# x)", false},
      {"(echo " + repeated("(#|)|#", maximumTextNesting + 1) + ")", true},
      {"(echo #| " + nested(3) + " |#" + nested(maximumTextNesting) + ")", true},
      {"(echo #| unterminated " + std::string(5000, '('), false},
      // Between #! and !# closing brackets close nothing.
      {"(echo #! " + std::string(maximumTextNesting, ')') + " !#" + nested(maximumTextNesting) + ")", true},
      {"(echo " + repeated("(#!)!#", maximumTextNesting + 1) + ")", true},
      {"(echo #!fold-case " + std::string(maximumTextNesting, '(') + ")", true},
      {"(echo #! note !# " + nested(maximumTextNesting - 1) + ")", false},
      // Closing more than was opened does not hide a later deep nesting.
      {std::string(1000, ')') + nested(maximumTextNesting + 1), true},
  };
  for (Case const& c : cases) EXPECT_EQ(isNestedTooDeeply(c.text), c.tooDeep) << c.text.substr(0, 60);
}

TEST(ClientMessageText, TooDeepIsASchemeErrorBeforeReading) {
  EXPECT_THROW(readClientMessage("(echo " + nested(50000) + ")"), scheme::SchemeException);
  EXPECT_EQ(readClientMessage("(echo 1 2)").print(), "(echo 1 2)");
  EXPECT_THROW(readClientMessage("(echo"), scheme::SchemeException);
}

TEST(DescriptionNumbers, ReadAsScanfReadsThem) {
  struct Case {
    char const* text;
    float value;
  } const cases[] = {
      {"2.5", 2.5f}, {"2.5m", 2.5f}, {"  40", 40.0f}, {"-90", -90.0f}, {"1e2", 100.0f}, {"+3", 3.0f},
  };
  for (Case const& c : cases) EXPECT_FLOAT_EQ(metadata::readNumber(c.text, "test"), c.value) << c.text;
  std::string const longNumber = "4." + std::string(400, '0') + "1";
  EXPECT_FLOAT_EQ(metadata::readNumber(longNumber, "test"), 4.0f);
}

TEST(DescriptionNumbers, TextThatIsNoNumberIsADescriptionError) {
  for (char const* text : {"", "wide", "m2.5", "nan", "inf", "-infinity", "   "})
    EXPECT_THROW(metadata::readNumber(text, "world width"), metadata::DescriptionErrorException) << text;
  try {
    metadata::readNumber("wide", "world width");
  } catch (metadata::DescriptionErrorException const& e) {
    EXPECT_STREQ(e.what(), "the world width \"wide\" is not a number");
  }
}

}  // namespace
