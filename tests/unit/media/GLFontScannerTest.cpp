// The font scanner's rules: which tokens a text gives, what goes to
// standard output, and the line count.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GLFontScanner.h"

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// A row pairs an input with the two places its characters may end up: in a token, as code and
// matched text, or on standard output. The end value 0 is not listed in `tokens`, because scanAll
// drops it.
struct ScannerCase {
  const char* what;
  std::string input;
  Tokens tokens;
  std::string output;
};

// The input has to be set before the first glfont_lex. The loop then pulls tokens until the code
// 0, which marks the end, and copies glfont_text at each step because the next call changes it. An
// input without tokens gives an empty list.
Tokens scanAll(std::string const& input) {
  glfont_scan(input);
  Tokens tokens;
  while (int token = glfont_lex())
    tokens.emplace_back(token, glfont_text);
  return tokens;
}

// Output and tokens are checked together, so a character that moves from one to the other shows
// up. In "08 13" the 0 goes to standard output, then 8 and 13 come as two numbers and the blank
// between them leaves no trace.
TEST(GLFontScanner, RulesTable) {
  std::vector<ScannerCase> const cases = {
      {"header, newline copied", "8 13\n\n", {{NUMBER, "8"}, {NUMBER, "13"}, {EMPTY_LINE, "\n"}}, "\n"},
      {"header ending in a comment", "8 13 % size\n\n", {{NUMBER, "8"}, {NUMBER, "13"}, {EMPTY_LINE, "\n"}}, ""},
      {"leading zero copied", "08 13", {{NUMBER, "8"}, {NUMBER, "13"}}, "0"},
      {"zero is no number", "8 0", {{NUMBER, "8"}}, "0"},
      {"several empty lines are one", "\n\n\n", {{EMPTY_LINE, "\n\n\n"}}, ""},
      {"blanks start another empty line", "\n\n \n\n", {{EMPTY_LINE, "\n\n"}, {EMPTY_LINE, " \n\n"}}, ""},
      {"a single digit is a glyph line", "7\n", {{CHARACTER, "7\n"}}, ""},
      {"two digits are a number", "12\n", {{NUMBER, "12"}}, "\n"},
      {"percent alone defines percent", "%\n", {{CHARACTER, "%\n"}}, ""},
      {"percent and a word is a comment", "% word\nA\n", {{CHARACTER, "A\n"}}, ""},
      {"glyph line with a comment", "A  % the letter\n", {{CHARACTER, "A  % the letter\n"}}, ""},
      {"one x is a glyph line", "x\n", {{CHARACTER, "x\n"}}, ""},
      {"one dot is a glyph line", ".\n", {{CHARACTER, ".\n"}}, ""},
      {"two pixels are a bitmap line", "x.\n", {{BITMAP_LINE, "x.\n"}}, ""},
      {"bitmap line with blanks and a comment", "..xx.\t % row\n", {{BITMAP_LINE, "..xx.\t % row\n"}}, ""},
      {"blanks alone define the blank", "   \nxx\n", {{CHARACTER, "   \n"}, {BITMAP_LINE, "xx\n"}}, ""},
      {"blanks before empty lines are one empty line", "   \n\nA\n", {{EMPTY_LINE, "   \n\n"}, {CHARACTER, "A\n"}}, ""},
      {"a tab line defines the tab", "\t\n", {{CHARACTER, "\t\n"}}, ""},
      {"carriage return alone defines it", "\r\nxx\n", {{CHARACTER, "\r\n"}, {BITMAP_LINE, "xx\n"}}, ""},
      {"carriage return before an empty line", "\r\n\n", {{EMPTY_LINE, "\r\n\n"}}, ""},
      {"carriage returns around newlines", "A\r\nxx\n\r", {{CHARACTER, "A\r\n"}, {BITMAP_LINE, "xx\n\r"}}, ""},
      {"pixels not at a line start are copied", "8 x.\n", {{NUMBER, "8"}}, "x.\n"},
      {"anchored again after a comment", "8 13 % c\nxx\n", {{NUMBER, "8"}, {NUMBER, "13"}, {BITMAP_LINE, "xx\n"}}, ""},
      {"glyph lines follow each other", "A\nB\n", {{CHARACTER, "A\n"}, {CHARACTER, "B\n"}}, ""},
      {"a line without its newline", "A", {}, "A"},
      {"a bitmap line without its newline", "8\nxx", {{CHARACTER, "8\n"}}, "xx"},
      {"control characters are copied escaped", "8 \x1b[H\a\n", {{NUMBER, "8"}}, "\\x1b[H\\x07\n"},
  };
  for (ScannerCase const& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture has to span the whole scan and end before the next row, since googletest allows
    // one standard output capture at a time.
    testing::internal::CaptureStdout();
    Tokens const tokens = scanAll(c.input);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(GLFontScanner, CountsTheNewlinesOfEveryMatch) {
  // The counter runs on from one input to the next, so the test compares a difference. The input
  // holds six newlines: one ends the comment, two are empty lines, and one each follows A, xx and
  // the carriage return.
  int const before = glfont_lineno;
  testing::internal::CaptureStdout();
  scanAll("8 13 % c\n\n\nA\nxx\n\r\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(glfont_lineno, before + 6);
}

TEST(GLFontScanner, ANewInputStartsAfresh) {
  // One token is taken and the rest is left unread in mid-line. The second scan must drop that
  // rest and also be at a line start again, or "xx" would not be a bitmap line.
  glfont_scan("8 13 % c\nxx");
  EXPECT_EQ(glfont_lex(), NUMBER);
  EXPECT_EQ(scanAll("xx\n"), (Tokens{{BITMAP_LINE, "xx\n"}}));
  // Asking again after the end still gives 0, with an empty text.
  EXPECT_EQ(glfont_lex(), 0);
  EXPECT_EQ(glfont_text, "");
}

}  // namespace
