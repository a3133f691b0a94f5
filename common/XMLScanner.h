// The scanner of the XML subset, over a text held in memory. One scanner
// per process: startXMLScanner forgets everything of the previous text.
#pragma once

#include <string>

enum yytokentype {
  OPENTAG = 258,         // "<" and a word; the word
  ENDOFTAG = 259,        // ">"
  CLOSEDTAG = 260,       // "</" and a word; the word
  CLOSEDENDOFTAG = 261,  // "/>"
  SYMBOL = 262,          // a word
  EQUALS = 263,          // "="
  STRING = 264,          // a quoted string, its quotes included
  NUMBER = 265,          // decimal digits
};

// Line of the scan so far, from 1: every line feed matched counts, also
// those of skipped comments and of quoted strings.
extern int xml_lineno;
// The last token's text as passed on (entities replaced, the "<" or "</" of
// a tag dropped); empty at end of input.
extern std::string xml_text;

void startXMLScanner(std::string const& text);

// The next token's code, 0 at end of input. A character that starts no
// token throws XMLParseErrorException at once, printing nothing.
int xml_lex();

// Replaces the entity references of xml_text.
void unescape();

// Replaces &amp; &apos; &quot; &lt; &gt; in one pass, giving what
// replacing each name in turn, again and again until none is left, gives:
// "&amp;amp;" becomes "&" and "&amp;lt;" becomes "<". Other references are
// left as they are.
std::string unescapeEntities(std::string const& text);
