// The parser of the XML subset and the readers of data files.
//
// Grammar (tokens in capitals):
//    1 document   : element END-OF-INPUT
//    2 element    : openTag attributes ENDOFTAG children closeTag ENDOFTAG
//    3            | openTag attributes CLOSEDENDOFTAG
//    4 children   : (empty)
//    5            | children child
//    6 child      : element
//    7            | number
//    8            | quotedString
//    9            | word
//   10 attributes : (empty)
//   11            | attributes attribute
//   12 attribute  : word EQUALS quotedString
//   13 openTag    : OPENTAG
//   14 closeTag   : CLOSEDTAG
//   15 quotedString : STRING
//   16 number     : NUMBER
//   17 word       : SYMBOL
//
// The parser is written by hand but keeps the account of an LALR(1) parser
// of this grammar with a fixed stack of maximumDepth states: it reads a
// token where that parser needs its look-ahead, and counts the states that
// parser pushes (each shift, each reduction of an empty rule) and pops
// (reductions), so documents overflow at the same nesting and with the same
// message. Four states stay on the stack per open element.
#include "XML.h"
#include "XMLScanner.h"

#include <cstdio>
#include <memory>

#include "TerminalText.h"

namespace {

constexpr int maximumDepth = 13000;

scheme::SExpression parsedElement;

[[noreturn]] void xml_error(char const* message) {
  std::fprintf(stderr, "%i: %s near '%s'\n", xml_lineno, message, textForTerminal(xml_text).c_str());
  std::fprintf(stderr, "YYMAXDEPTH is %i\n", maximumDepth);
  throw XMLParseErrorException(xml_lineno);
}

class Parser {
public:
  scheme::SExpression document() {
    if (lookAhead() != OPENTAG) syntaxError();
    scheme::SExpression root = element();
    if (lookAhead() != 0) syntaxError();
    shift();
    return root;
  }

private:
  int depth = 1;
  int token = -1;  // the look-ahead, -1 when none has been read

  int lookAhead() {
    if (token < 0) token = xml_lex();
    return token;
  }

  void push() {
    if (++depth >= maximumDepth) xml_error("parser stack overflow");
  }

  void shift() {
    token = -1;
    push();
  }

  // A reduction by a rule of `length` symbols: they go, its left side comes.
  void reduce(int length) { depth -= length - 1; }

  [[noreturn]] void syntaxError() { xml_error("syntax error"); }

  void expect(int expected) {
    if (lookAhead() != expected) syntaxError();
    shift();
  }

  // A tag's text read as Scheme: anything but a symbol is no tag.
  scheme::SExpression tag() {
    scheme::SExpression value;
    try {
      value = scheme::SExpression(xml_text);
    } catch (scheme::SchemeException const&) {
      syntaxError();
    }
    if (!value.isSymbol()) syntaxError();
    return value;
  }

  static std::string withoutQuotes(std::string const& quoted) {
    return quoted.substr(1, quoted.size() - 2);
  }

  // At the look-ahead OPENTAG.
  scheme::SExpression element() {
    shift();
    scheme::SExpression openTag = tag();
    push();
    scheme::SExpression attributes = scheme::eol;  // reversed
    for (;;) {
      switch (lookAhead()) {
        case SYMBOL: {
          shift();
          scheme::SExpression name = scheme::makeSymbol(xml_text);
          expect(EQUALS);
          expect(STRING);
          scheme::SExpression value = scheme::makeString(withoutQuotes(xml_text));
          reduce(3);
          reduce(2);
          attributes = scheme::cons(scheme::list(name, value), attributes);
          break;
        }
        case CLOSEDENDOFTAG:
          shift();
          reduce(3);
          return scheme::list(openTag, scheme::reverse(attributes));
        case ENDOFTAG: {
          shift();
          scheme::SExpression children = childrenUpToCloseTag();
          shift();
          scheme::SExpression closeTag = tag();
          expect(ENDOFTAG);
          if (!scheme::equal(openTag, closeTag).toBool()) throw XMLUnmatchedTagException(xml_lineno);
          reduce(6);
          return scheme::cons(openTag, scheme::cons(scheme::reverse(attributes), children));
        }
        default:
          syntaxError();
      }
    }
  }

  // Up to the look-ahead CLOSEDTAG, which stays unread.
  scheme::SExpression childrenUpToCloseTag() {
    push();
    scheme::SExpression children = scheme::eol;  // reversed
    for (;;) {
      scheme::SExpression child;
      switch (lookAhead()) {
        case OPENTAG:
          child = element();
          break;
        case NUMBER:
          shift();
          child = scheme::SExpression(xml_text);
          break;
        case STRING:
        case SYMBOL:
          shift();
          child = scheme::makeString(xml_text);
          break;
        case CLOSEDTAG:
          return scheme::reverse(children);
        default:
          syntaxError();
      }
      reduce(2);
      children = scheme::cons(child, children);
    }
  }
};

// Every byte of the stream; false if a read error stopped it early.
bool readAll(FILE* stream, std::string& text) {
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, count);
  return std::ferror(stream) == 0;
}

FILE* openForReading(std::string const& fileName, char const* reader) {
  FILE* file = std::fopen(fileName.c_str(), "r");
  if (file == nullptr) {
    std::fprintf(stderr, "%s(): could not open %s for reading\n", reader, textForTerminal(fileName).c_str());
    throw XMLFileErrorException();
  }
  return file;
}

// The whole file; it is closed also when reading fails.
std::string readAndClose(FILE* file) {
  std::unique_ptr<FILE, int (*)(FILE*)> const closer(file, std::fclose);
  return readWholeStream(file);
}

std::string readFileForXML(std::string const& fileName) {
  return readAndClose(openForReading(fileName, "parseRealXMLFile"));
}

}  // namespace

int xml_parse() {
  parsedElement = Parser().document();
  return 0;
}

std::string readWholeStream(FILE* stream) {
  std::string text;
  if (!readAll(stream, text)) {
    std::fputs("Error in reading.\n", stderr);
    throw XMLFileErrorException();
  }
  return text;
}

scheme::XMLPhrase parseRealXMLText(std::string const& text) {
  startXMLScanner(text);
  xml_parse();
  scheme::XMLPhrase result(parsedElement);
  parsedElement = scheme::eol;
  return result;
}

scheme::XMLPhrase parseSExpressionText(std::string const& text) {
  try {
    return scheme::XMLPhrase(scheme::SExpression(text));
  } catch (scheme::SchemeException const&) {
    throw XMLParseErrorException();
  }
}

scheme::XMLPhrase parseXMLText(std::string const& text) {
  try {
    return parseRealXMLText(text);
  } catch (XMLParseErrorException const&) {
    return parseSExpressionText(text);
  }
}

scheme::XMLPhrase parseRealXMLFile(std::string const& fileName) {
  return parseRealXMLText(readFileForXML(fileName));
}

scheme::XMLPhrase parseXMLFile(std::string const& fileName) {
  return parseXMLText(readFileForXML(fileName));
}

scheme::XMLPhrase parseSExpressionFile(std::string const& fileName) {
  FILE* file = openForReading(fileName, "parseSExpressionFile");
  std::string text;
  try {
    text = readAndClose(file);
  } catch (XMLFileErrorException const&) {
    std::fprintf(stderr, "parseSExpressionFile(): garbage after then end of %s\n",
                 textForTerminal(fileName).c_str());
    throw;
  }
  return parseSExpressionText(text);
}
