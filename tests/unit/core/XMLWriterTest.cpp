// The XML writer's exact bytes, and reading them back.
#include "Filesystem.h"
#include "XML.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using scheme::SExpression;
using scheme::XMLPhrase;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class XMLWriter : public testing::Test {
 protected:
  std::string name =
      std::string(ORVANE_BINARY_DIR) + "/xml-writer-test-" + std::to_string(::getpid()) + ".xml";

  // Binary mode hands back the bytes as they are, which the exact comparisons rely on.
  std::string contents() const {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void write(std::string const& text) { std::ofstream(name, std::ios::binary) << text; }

  // Writes the tree, drops the progress line and returns the whole file. An exception would leave
  // the capture open, so tests that expect one capture for themselves.
  std::string dump(char const* tree, bool append = false) {
    CaptureStderr();
    XMLPhrase(tree).dumpToXMLFile(name, append);
    GetCapturedStderr();
    return contents();
  }

  void TearDown() override { std::remove(name.c_str()); }
};

struct WriterCase {
  char const* tree;
  char const* xml;  // after the declaration line
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// besides the one XMLWriter already has.
class XMLWriterBytes : public XMLWriter, public testing::WithParamInterface<WriterCase> {};

TEST_P(XMLWriterBytes, ExactLayout) {
  EXPECT_EQ(dump(GetParam().tree), std::string("<?xml version=\"1.0\"?>\n") + GetParam().xml);
}

// Each child starts with its indentation, two spaces a level. A string or element then ends its
// line, but a number is followed by one space. Hence 5 and "t" give "  5", a space, "  t" and a
// line break, and -7 is followed by a space and the closing tag on the same line.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLWriterBytes,
    testing::Values(WriterCase{"(client-settings () (graphics ()))",
                               "<client-settings >\n  <graphics />\n</client-settings>\n"},
                    WriterCase{"(a ((x \"1\") (y \"\")))", "<a x=\"1\" y=\"\" />\n"},
                    WriterCase{"(a () 5 \"t\" 0.5 -7)", "<a >\n  5   t\n  0.500000   -7 </a>\n"},
                    WriterCase{"(a ((q \"say \\\"hi\\\" <now> & 'then'\")) \"x<y>&\\\"'\")",
                               "<a q=\"say &quot;hi&quot; &lt;now&gt; &amp; &apos;then&apos;\" >\n"
                               "  x&lt;y&gt;&amp;&quot;&apos;\n</a>\n"},
                    WriterCase{
                        "(a () (b () (c ((k \"v\")) \"deep\")))",
                        "<a >\n  <b >\n    <c k=\"v\" >\n      deep\n    </c>\n  </b>\n</a>\n"},
                    WriterCase{"(a&b ())", "<a&amp;b />\n"}));

TEST_F(XMLWriter, ProgressLine) {
  CaptureStderr();
  XMLPhrase("(a ((x \"1\")))").dumpToXMLFile(name);
  XMLPhrase("(b ())").dumpToXMLFile(name, true);
  EXPECT_EQ(
      GetCapturedStderr(),
      "About to dump (a ((x \"1\"))) to an XML file without appending, from the directory \"" +
          getCurrentWorkingDirectory() + "\".\n" +
          "About to dump (b ()) to an XML file appending, from the directory \"" +
          getCurrentWorkingDirectory() + "\".\n");
}

// Appending does not merge documents: the second gets its own declaration line. Without appending,
// the old contents are replaced.
TEST_F(XMLWriter, AppendingAddsASecondDocument) {
  write("old\n");
  EXPECT_EQ(dump("(a ())", true), "old\n<?xml version=\"1.0\"?>\n<a />\n");
  EXPECT_EQ(dump("(b ())"), "<?xml version=\"1.0\"?>\n<b />\n");
}

// The tree has to be checked in full before the file is opened, since opening for writing would
// already empty it. The refused values include integers just outside 32 bits, fractions, attribute
// values that are not strings, symbols and booleans as children, and lists that are not elements.
TEST_F(XMLWriter, RefusedValueLeavesTheFileAlone) {
  for (char const* tree : {"(a () 2147483648)", "(a () -2147483649)", "(a () 1/2)", "(a ((x 1)))",
                           "(a () sym)", "(a () #t)", "sym", "(a () (1 2))", "(\"a\" ())"}) {
    write("old\n");
    CaptureStderr();
    EXPECT_THROW(XMLPhrase(tree).dumpToXMLFile(name), scheme::XMLNotWritableException) << tree;
    GetCapturedStderr();
    EXPECT_EQ(contents(), "old\n") << tree;
  }
  // The two ends of the 32-bit range are still written.
  EXPECT_EQ(dump("(a () 2147483647 -2147483648)"),
            "<?xml version=\"1.0\"?>\n<a >\n  2147483647   -2147483648 </a>\n");
}

TEST_F(XMLWriter, UnopenableFile) {
  CaptureStderr();
  EXPECT_THROW(XMLPhrase("(a ())").dumpToXMLFile("/nonexistent/x.xml"), XMLFileErrorException);
  std::string printed = GetCapturedStderr();
  std::string const failure = "Failed while opeing XML file for writing\n";
  ASSERT_GE(printed.size(), failure.size());
  // Just the end is compared, because the progress line is printed before the file is opened.
  EXPECT_EQ(printed.substr(printed.size() - failure.size()), failure);
}

// On Linux /dev/full opens normally and refuses the data when it is flushed. So short a document
// stays in the stdio buffer, so the stream version must flush before it returns to be able to
// raise here.
TEST_F(XMLWriter, FailedWriteIsReported) {
  CaptureStderr();
  EXPECT_THROW(XMLPhrase("(a ())").dumpToXMLFile("/dev/full"), XMLFileErrorException);
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_THROW(XMLPhrase("(a ())").dumpToXMLStream(full), XMLFileErrorException);
  std::fclose(full);
  GetCapturedStderr();
}

// The caller keeps ownership of the stream. The line put after the dump must still arrive, and
// behind the document.
TEST_F(XMLWriter, WritesToAnOpenStreamWithoutClosingIt) {
  FILE* file = std::fopen(name.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("before\n", file);
  CaptureStderr();
  XMLPhrase("(a ())").dumpToXMLStream(file);
  GetCapturedStderr();
  std::fputs("after\n", file);
  std::fclose(file);
  EXPECT_EQ(contents(),
            "before\n<?xml version=\"1.0\"?>\n<a />\n"
            "after\n");
}

TEST_F(XMLWriter, ReadingBackGivesTheTree) {
  for (char const* tree :
       {"(world ((name \"w\") (password \"a&b<c>\\\"'\")) (type ((name \"t\")) 3)"
        " (object () \"x\" (empty ())) 12 \"y\")",
        "(a ())", "(a () (a () (a ())))"}) {
    dump(tree);
    EXPECT_EQ(parseRealXMLFile(name).print(), SExpression(tree).print());
  }
  // White space splits a string, and a real comes back as an integer and a word.
  // A negative integer comes back as a word.
  dump("(a () \"two words\" 1.5 -4)");
  // The real was written as 1.500000, which the reader splits into 1 and ".500000".
  EXPECT_EQ(parseRealXMLFile(name).print(), "(a () \"two\" \"words\" 1 \".500000\" \"-4\")");
}

}  // namespace
