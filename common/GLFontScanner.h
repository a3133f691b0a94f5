// The scanner of font description files. Rules, in priority order (the
// longest match wins, the earlier rule a tie; "anchored" rules match only
// at the start of the input or right after a match that ended with "\n"):
//   1 anchored [^\n][ \t]*(%[^\n]*)?\r?\n\r?   CHARACTER
//   2 [1-9][0-9]*                              NUMBER
//   3 anchored [.x]+[ \t]*(%[^\n]*)?\r?\n\r?   BITMAP_LINE
//   4 [ \t]*%[^\n]*\n\r?                       skipped (comment)
//   5 anchored [ \t]*(\r?\n\r?)+               EMPTY_LINE
//   6 [ \t]+                                   skipped
//   7 any other character                      copied to standard output
#pragma once

#include <string>

enum yytokentype {
  NUMBER = 258,
  CHARACTER = 259,
  BITMAP_LINE = 260,
  END_OF_FILE = 261,
  EMPTY_LINE = 262
};

// Text of the last token.
extern std::string glfont_text;
// Newlines of every match so far; starts at 1, never reset.
extern int glfont_lineno;

// Starts scanning `input` from its beginning; nothing of earlier input stays.
void glfont_scan(std::string const& input);
// The next token, 0 at the end of the input.
int glfont_lex();
