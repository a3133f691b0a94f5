// The XML subset and S-expression readers, through the real interpreter.
#include "XML.h"
#include "XMLScanner.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

using scheme::SExpression;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct TreeCase {
  char const* xml;
  char const* tree;  // S-expression text of the expected tree
};

class XMLTree : public testing::TestWithParam<TreeCase> {};

TEST_P(XMLTree, ReadsAsTheTree) {
  SExpression result = parseRealXMLText(GetParam().xml);
  // The expected tree is itself parsed from text, so the two are compared by structure and spacing
  // in the table does not matter.
  SExpression expected(GetParam().tree);
  EXPECT_TRUE(scheme::equal(result, expected).toBool())
      << "got " << result.print() << ", expected " << expected.print();
}

// Unquoted text splits at blanks, and a run of digits becomes a number: "12abc" gives 12 and
// "abc", 007 gives 7, and 1.5 gives 1 and ".5". A sign keeps "-12" a string. Quoted text stays one
// string with its quotes included. Entities are replaced repeatedly, so "&amp;lt;" ends as "<".
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTree,
    testing::Values(
        TreeCase{"<a/>", "(a ())"}, TreeCase{"<a></a>", "(a ())"}, TreeCase{"<a></a >", "(a ())"},
        TreeCase{"<a x='1' y=\"2\"/>", "(a ((x \"1\") (y \"2\")))"},
        TreeCase{"<a x=\"1\" x=\"2\"/>", "(a ((x \"1\") (x \"2\")))"},
        TreeCase{"<client-settings><graphics/></client-settings>",
                 "(client-settings () (graphics ()))"},
        TreeCase{"<a>hello world 12 \"q s\"</a>", "(a () \"hello\" \"world\" 12 \"\\\"q s\\\"\")"},
        TreeCase{"<a>'say \"hi\"'</a>", "(a () \"'say \\\"hi\\\"'\")"},
        TreeCase{"<a>-12 +3 1.5</a>", "(a () \"-12\" \"+3\" 1 \".5\")"},
        TreeCase{"<a>12abc 007</a>", "(a () 12 \"abc\" 7)"},
        TreeCase{"<a>123456789012345678901234567890</a>", "(a () 123456789012345678901234567890)"},
        TreeCase{"<a>x &amp;lt; y</a>", "(a () \"x\" \"<\" \"y\")"},
        TreeCase{"<a>\"&amp;amp;\" &unknown; &#65;</a>",
                 "(a () \"\\\"&\\\"\" \"&unknown;\" \"&#65;\")"},
        TreeCase{"<a&amp;b q=\"&quot;x&apos;&gt;\"/>", "(a&b ((q \"\\\"x'>\")))"},
        TreeCase{"<a>\"two\nlines\"</a>", "(a () \"\\\"two\nlines\\\"\")"},
        TreeCase{"<a\r\n\tx = \"1\"\n/>", "(a ((x \"1\")))"},
        TreeCase{"<?xml version=\"1.0\"?><!-- before --><a><!-- inside --><b/></a><!-- after -->",
                 "(a () (b ()))"},
        TreeCase{"<a <!-- in a tag --> x=\"1\" <?pi?>/>", "(a ((x \"1\")))"},
        TreeCase{"<a><?pi a ? > b?>1</a>", "(a () 1)"},
        // A comment ends at the first "-->" that can end it...
        TreeCase{"<a><!-- a --> b <!-- c --></a>", "(a () \"b\")"},
        // ...and "--->" cannot.
        TreeCase{"<a><!-- x ---> y --></a>", "(a ())"}, TreeCase{"<a><!---->z</a>", "(a () \"z\")"},
        // Without an end, "<!--" and "<?" begin open tags.
        TreeCase{"<!--x/>", "(!--x ())"}, TreeCase{"<?xml/>", "(?xml ())"},
        TreeCase{"<a><b><c/>x</b><b z=\"\"></b></a>",
                 "(a () (b () (c ()) \"x\") (b ((z \"\"))))"}));

// Parses `text`, which must fail with E, and gives what was printed.
template <class E>
std::string failure(std::string const& text) {
  // Google Test allows one stderr capture at a time, so every way out of this function has to end
  // it, even where the text is thrown away.
  CaptureStderr();
  try {
    parseRealXMLText(text);
  } catch (E const&) {
    return GetCapturedStderr();
  } catch (...) {
    GetCapturedStderr();
    ADD_FAILURE() << "another exception for " << text;
    // An empty string is also what callers expect from silent errors; the failure added above is
    // what keeps this case from passing.
    return "";
  }
  GetCapturedStderr();
  ADD_FAILURE() << "no exception for " << text;
  return "";
}

std::string syntaxLines(int line, std::string const& message, std::string const& near) {
  return std::to_string(line) + ": " + message + " near '" + near + "'\nYYMAXDEPTH is 13000\n";
}

struct ErrorCase {
  char const* xml;
  int line;
  // The text of the token at which parsing stopped, with entities already replaced; empty when the
  // input ended too early, as for "<a>".
  char const* near;
};

class XMLSyntaxError : public testing::TestWithParam<ErrorCase> {};

// The line that the error of reading `text` as XML carries.
template <class E> int errorLine(std::string const& text) {
  CaptureStderr();
  try {
    parseRealXMLText(text);
  } catch (E const& error) {
    GetCapturedStderr();
    return error.line;
  }
  GetCapturedStderr();
  ADD_FAILURE() << "no exception for " << text;
  // No text has a line -1, so the caller's comparison fails too.
  return -1;
}

TEST_P(XMLSyntaxError, PrintsTheTwoLines) {
  EXPECT_EQ(failure<XMLParseErrorException>(GetParam().xml),
            syntaxLines(GetParam().line, "syntax error", GetParam().near));
  // The text is parsed a second time because failure() gives only the printed output, not the
  // exception's own line.
  EXPECT_EQ(errorLine<XMLParseErrorException>(GetParam().xml), GetParam().line);
}

TEST(XMLReader, RefusedCharactersAndUnmatchedTagsTellTheirLine) {
  // These errors print nothing, so the exception is the only place to learn the line. For
  // unmatched tags it is the line of the closing tag.
  EXPECT_EQ(errorLine<XMLParseErrorException>("<a>\n\n\x80</a>"), 3);
  EXPECT_EQ(errorLine<XMLUnmatchedTagException>("<a>\n<b/>\n</c>"), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XMLSyntaxError,
    testing::Values(ErrorCase{"<a>x=y</a>", 1, "="}, ErrorCase{"<a b=1/>", 1, "1"},
                    ErrorCase{"<a b=c/>", 1, "c"}, ErrorCase{"<a/><b/>", 1, "b"},
                    ErrorCase{"<a/>text", 1, "text"}, ErrorCase{"<a>", 1, ""}, ErrorCase{"", 1, ""},
                    ErrorCase{"</a>", 1, "a"}, ErrorCase{"<a><b></b>", 1, ""},
                    ErrorCase{"<a>\n\n<b>", 3, ""}, ErrorCase{"<a>\n\"x\ny\"\n=</a>", 4, "="},
                    ErrorCase{"<a>\n<!--\n\n-->=</a>", 4, "="},
                    ErrorCase{"<a><b></b x></a>", 1, "x"}, ErrorCase{"(a ((x \"1\")))", 1, "(a"},
                    // Tags that do not read as symbols.
                    ErrorCase{"<.5/>", 1, ".5"}, ErrorCase{"<#t></#t>", 1, "#t"},
                    ErrorCase{"<(a/>", 1, "(a"}, ErrorCase{"<`a/>", 1, "`a"},
                    ErrorCase{"<&quot;a&quot;/>", 1, "\"a\""}, ErrorCase{"<a>\n</(a>", 2, "(a"}));

// Unlike a readable token in the wrong place, a character that cannot begin or continue a token
// raises the exception with nothing printed. So "<1a/>" is silent, while "<.5/>" yields a token
// and prints the two lines.
TEST(XMLReader, RefusedCharacterRaisesWithoutAMessage) {
  for (char const* text : {"<a>\x80</a>", "<\xc3\xa9/>", "<1a/>", "< a/>", "<a>/</a>", "</>",
                           "<a>\"open</a>", "<a>'open\"</a>", "<a>\x01</a>", "<a>\f</a>"}) {
    EXPECT_EQ(failure<XMLParseErrorException>(text), "") << text;
  }
  // The length is given because a string built from the bare literal would stop at the NUL and
  // leave "<a>", which fails with a printed syntax error instead.
  EXPECT_EQ(failure<XMLParseErrorException>(std::string("<a>\0</a>", 8)), "");
}

TEST(XMLReader, DifferentCloseTagIsUnmatched) {
  EXPECT_EQ(failure<XMLUnmatchedTagException>("<a><b></a></b>"), "");
  EXPECT_EQ(failure<XMLUnmatchedTagException>("<a></A>"), "");
  // The same symbol written two ways is the same tag.
  EXPECT_TRUE(parseRealXMLText("<a></a;comment>").isElement("a"));
}

// `levels` elements, each inside the one before, the last written `innermost`.
std::string nested(int levels, std::string const& innermost) {
  std::string text;
  // Starts at 1 because innermost is itself a level: nested(3, "<b/>") gives "<a><a><b/></a></a>".
  for (int i = 1; i < levels; ++i) text += "<a>";
  text += innermost;
  for (int i = 1; i < levels; ++i) text += "</a>";
  return text;
}

int depthOf(SExpression tree) {
  int depth = 1;
  // An element is a list of name, attributes and children, so length 3 means exactly one child.
  // The length is tested first so that caddr has a third item to take. A child that is no list,
  // such as the 5 in (a ((x "1")) 5), ends the descent.
  for (; scheme::length(tree) == 3 && scheme::caddr(tree).isCons(); tree = scheme::caddr(tree))
    ++depth;
  return depth;
}

TEST(XMLReader, NestingUpToTheStackLimit) {
  for (char const* innermost : {"<a></a>", "<a/>", "<a x=\"1\">5</a>"}) {
    // The limits fit four stack entries for each open element: 3249 × 4 is 12996, and one level
    // more reaches 13000.
    EXPECT_EQ(depthOf(parseRealXMLText(nested(3249, innermost))), 3249) << innermost;
  }
  // The stack is full where the next state would be its 13000th.
  EXPECT_EQ(failure<XMLParseErrorException>(nested(3250, "<a></a>")),
            syntaxLines(1, "parser stack overflow", ">"));
  // The overflow comes inside the innermost start tag, so the token named is whatever follows its
  // name: ">", "/>" or the first attribute.
  EXPECT_EQ(failure<XMLParseErrorException>(nested(3250, "<a/>")),
            syntaxLines(1, "parser stack overflow", "/>"));
  EXPECT_EQ(failure<XMLParseErrorException>(nested(3250, "<a x=\"1\"/>")),
            syntaxLines(1, "parser stack overflow", "x"));
}

TEST(XMLReader, BytesAboveAsciiAreKeptInQuotedStrings) {
  SExpression tree = parseRealXMLText("<a>\"\xc3\xa9t\xc3\xa9\"</a>");
  EXPECT_EQ(scheme::caddr(tree).toString(), "\"\xc3\xa9t\xc3\xa9\"");
}

TEST(XMLReader, EachTextStartsAfresh) {
  failure<XMLParseErrorException>("<a>\n\n\n");
  EXPECT_EQ(failure<XMLParseErrorException>("<b>"), syntaxLines(1, "syntax error", ""));
  // Stopping at a refused character leaves input unread, which must not leak into the next text.
  failure<XMLParseErrorException>("<a>\x80");
  EXPECT_TRUE(parseRealXMLText("<c/>").isElement("c"));
}

// The definition of entity replacement: each name in turn, the search
// starting again from the beginning after every replacement.
std::string replaceRepeatedly(std::string text) {
  // The order matters: "&amp;" goes first, so that "&amp;lt;" becomes "&lt;" and a later name
  // turns it into "<".
  std::pair<std::string, std::string> const entities[] = {
      {"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}};
  for (auto const& [reference, replacement] : entities) {
    std::size_t at;
    // The search restarts because a new "&" can join what follows: "&amp;amp;" first becomes
    // "&amp;", then "&". It ends since each replacement shortens the text.
    while ((at = text.find(reference)) != std::string::npos)
      text.replace(at, reference.size(), replacement);
  }
  return text;
}

TEST(XMLEntities, OnePassGivesTheRepeatedReplacement) {
  for (char const* text : {"&amp;amp;", "&amp;lt;", "&amp;amp;lt;", "&lt;amp;", "&amp;&lt;",
                           "&&amp;;", "&amp", "&am&amp;p;", "a&quot;b&apos;c&gt;d", "&amp;amp;amp",
                           "&", "", "&&&", "&gt;&gt;;", "&amp;quot;&amp;apos;"}) {
    EXPECT_EQ(unescapeEntities(text), replaceRepeatedly(text)) << text;
  }
  // The fixed seed gives the same texts on every run, so a mismatch can be repeated.
  std::mt19937 random(4);
  // Holds every character of the five references and little else, so that whole and broken
  // references turn up often in texts of 0 to 15 characters.
  std::string const alphabet = "&amp;ltgquos";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int length = random() % 16; length > 0; --length)
      text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(unescapeEntities(text), replaceRepeatedly(text)) << text;
  }
}

class DataFile : public testing::Test {
 protected:
  // The process id keeps test processes running at the same time from sharing a file.
  std::string name =
      std::string(ORVANE_BINARY_DIR) + "/xml-reader-test-" + std::to_string(::getpid()) + ".data";
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // reader opens the file.
  void write(std::string const& text) { std::ofstream(name, std::ios::binary) << text; }
  void TearDown() override { std::remove(name.c_str()); }
};

TEST_F(DataFile, XMLFileReadsAsXMLWithoutMessages) {
  write("<?xml version=\"1.0\"?>\n<world name=\"w\">\n  <type>3</type>\n</world>\n");
  CaptureStderr();
  SExpression tree = parseXMLFile(name);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(tree.print(), "(world ((name \"w\")) (type () 3))");
  EXPECT_EQ(parseRealXMLFile(name).print(), tree.print());
}

TEST_F(DataFile, SExpressionFileFallsBackAfterTheSyntaxLines) {
  // Only the first expression is kept; the second one must neither appear in the tree nor cause an
  // error.
  write("(world ((name \"w\")) (type () 3)) (ignored)");
  CaptureStderr();
  SExpression tree = parseXMLFile(name);
  // The lines come from the XML attempt, which runs first and prints before the fallback succeeds.
  EXPECT_EQ(GetCapturedStderr(), syntaxLines(1, "syntax error", "(world"));
  EXPECT_EQ(tree.print(), "(world ((name \"w\")) (type () 3))");
  CaptureStderr();
  EXPECT_EQ(parseSExpressionFile(name).print(), tree.print());
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(DataFile, NeitherFormIsAParseError) {
  write("\n(a (b)");
  CaptureStderr();
  EXPECT_THROW(parseXMLFile(name), XMLParseErrorException);
  EXPECT_EQ(GetCapturedStderr(), syntaxLines(2, "syntax error", "(a"));
  EXPECT_THROW(parseSExpressionFile(name), XMLParseErrorException);
}

TEST_F(DataFile, UnmatchedTagsAreNotRetriedAsSExpression) {
  write("<a></b>");
  CaptureStderr();
  EXPECT_THROW(parseXMLFile(name), XMLUnmatchedTagException);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(XMLFiles, MissingFileIsAFileError) {
  std::string const missing = "/nonexistent/data.xml";
  struct Reader {
    scheme::XMLPhrase (*read)(std::string const&);
    // parseXMLFile is expected to name parseRealXMLFile, through which it opens the file. A single
    // line also shows that a file error brings no second attempt as an S-expression.
    char const* line;
  } const readers[] = {
      {parseXMLFile, "parseRealXMLFile(): could not open /nonexistent/data.xml for reading\n"},
      {parseRealXMLFile, "parseRealXMLFile(): could not open /nonexistent/data.xml for reading\n"},
      {parseSExpressionFile,
       "parseSExpressionFile(): could not open /nonexistent/data.xml for reading\n"},
  };
  for (Reader const& reader : readers) {
    CaptureStderr();
    EXPECT_THROW(reader.read(missing), XMLFileErrorException);
    EXPECT_EQ(GetCapturedStderr(), reader.line);
  }
}

TEST(XMLFiles, ReadErrorIsAFileError) {
  // A directory opens but cannot be read.
  CaptureStderr();
  EXPECT_THROW(parseXMLFile("/"), XMLFileErrorException);
  // No line from parseSExpressionFile follows, so a read error is not retried either.
  EXPECT_EQ(GetCapturedStderr(), "Error in reading.\n");
  CaptureStderr();
  EXPECT_THROW(parseSExpressionFile("/"), XMLFileErrorException);
  EXPECT_EQ(GetCapturedStderr(),
            "Error in reading.\nparseSExpressionFile(): garbage after then end of /\n");
}

TEST(XMLText, SExpressionTextThroughTheCombinedReader) {
  struct {
    char const* text;
    char const* near;
  } const cases[] = {
      {"\"just a string\"", "\"just a string\""}, {"42", "42"}, {"(a () \"x\")", "(a"}};
  for (auto const& c : cases) {
    CaptureStderr();
    SExpression value = parseXMLText(c.text);
    EXPECT_EQ(GetCapturedStderr(), syntaxLines(1, "syntax error", c.near));
    // After the failed XML attempt, the value must print the same as one built directly from the
    // text, for bare strings and numbers as well as lists.
    EXPECT_EQ(value.print(), SExpression(c.text).print());
  }
}

}  // namespace
