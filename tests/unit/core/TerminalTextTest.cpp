/*
 * Checks the functions that make untrusted text printable on a terminal. Control bytes and invalid
 * UTF-8 must come out as visible \xNN text, backslashes doubled, and valid UTF-8 unchanged.
 * Cutting is tested alone and then combined with escaping in textForTerminal, where the cut comes
 * first.
 */
#include "TerminalText.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, EscapesWhatATerminalWouldObey) {
  // The text with a NUL passes its length, 12, since a plain literal would end at the NUL. "\x9b"
  // "2J" is split because a hex escape would otherwise take the 2 as another digit.
  struct Case {
    std::string text;
    std::string printed;
  } const cases[] = {
      {"plain text: (a b) 1.5", "plain text: (a b) 1.5"},
      {"\x1b[2J\x1b[1;31mERROR: fake\x1b[0m", "\\x1b[2J\\x1b[1;31mERROR: fake\\x1b[0m"},
      {"\x1b]0;owned-title\x07", "\\x1b]0;owned-title\\x07"},
      {"line\nERROR: fake line\r", "line\\x0aERROR: fake line\\x0d"},
      {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\x09del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80"},
      // C1 controls, as UTF-8 and as single bytes.
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"\x9b" "2J", "\\x9b2J"},
      // Broken, overlong and surrogate sequences.
      {"\xe2\x80", "\\xe2\\x80"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"latin-1 \xe9t\xe9", "latin-1 \\xe9t\\xe9"},
  };
  for (Case const& c : cases) EXPECT_EQ(escapedForTerminal(c.text), c.printed) << c.printed;
}

TEST(TerminalText, LineBreaksCanStay) {
  EXPECT_EQ(escapedForTerminalButLineBreaks("A\n"), "A\n");
  // Only the line feed is spared; a carriage return is still escaped.
  EXPECT_EQ(escapedForTerminalButLineBreaks("\n\x1b[2J\nx\r"), "\n\\x1b[2J\nx\\x0d");
  EXPECT_EQ(escapedForTerminalButLineBreaks(""), "");
}

TEST(TerminalText, CutsLongTextsAndSaysSo) {
  struct Case {
    std::string text;
    // The dots come on top of this limit: "abcd" cut to 3 gives six characters.
    std::size_t most;
    std::string cut;
  } const cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc..."},
      {std::string(1000000, 'x'), 5, "xxxxx..."},
      {"abc", 0, "..."},
  };
  for (Case const& c : cases) EXPECT_EQ(cutToLength(c.text, c.most), c.cut) << c.text.substr(0, 10);
}

TEST(TerminalText, PeersTextsAreCutThenEscaped) {
  EXPECT_EQ(textForTerminal("a\x1b[2J.ar"), "a\\x1b[2J.ar");
  // The limit counts characters before escaping, so each \x07 here still grows to four.
  EXPECT_EQ(textForTerminal(std::string(largestReportedTextLength, '\x07') + "tail"),
            [] {
              std::string escaped;
              for (std::size_t i = 0; i < largestReportedTextLength; ++i) escaped += "\\x07";
              return escaped + "...";
            }());
}

}  // namespace
