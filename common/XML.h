// Data files as one tree of Scheme values, and the handle that looks at it
// as XML.
//
// An element is the list (tag ((name "value") ...) child ...): the tag a
// symbol, the attribute list of (symbol string) pairs in document order,
// then the children (elements, strings, exact integers, reals). The reader
// (XMLParser.cpp, XMLScanner.cpp) builds that shape from the XML subset or
// from S-expression text; XMLPhrase edits it in place and writes it as XML.
#pragma once

#include "Scheme.h"

#include <cstdio>
#include <exception>
#include <string>

namespace scheme {

class XMLNotFoundException : public std::exception {};
class XMLNotAnElementException : public std::exception {};
class XMLUnboundAttributeException : public std::exception {};
// The writer was given a value that xml-able? refuses; nothing was written.
class XMLNotWritableException : public std::exception {};

// The Scheme predicate xml-able? of the value: true unless it answers #f.
bool isXMLable(SExpression value);

class XMLPhrase : public SExpression {
public:
  XMLPhrase(SExpression value);
  // The first datum of the text; a read error throws SchemeException.
  explicit XMLPhrase(std::string const& text);
  explicit XMLPhrase(char const* text);
  XMLPhrase(XMLPhrase const& other) = default;

  XMLPhrase& operator=(SExpression value);
  XMLPhrase& operator=(XMLPhrase const& other);
  XMLPhrase& operator=(std::string const& text);
  XMLPhrase& operator=(char const* text);

  // Identity of the two values (eq?), not equal?.
  bool operator==(XMLPhrase const& other) const;
  bool operator!=(XMLPhrase const& other) const;

  bool isXMLable() const;
  bool isElement() const;
  bool isElement(std::string const& tag) const;

  // Each of the following throws XMLNotAnElementException on a non-element.
  std::string tagName() const;

  // The attribute list itself: changes to it are changes of the element.
  SExpression getAttributes() const;
  bool isAttributeSet(std::string const& name) const;
  // Throws XMLUnboundAttributeException when there is no such attribute.
  std::string getAttribute(std::string const& name) const;
  // Changes the first attribute of that name, or puts a new one first.
  void setAttribute(std::string const& name, std::string const& value);
  void setAttribute(std::string const& name, int value);
  void setAttribute(std::string const& name, float value);
  // Removes the first attribute of that name; throws
  // XMLUnboundAttributeException, changing nothing, when there is none.
  void removeAttribute(std::string const& name);

  // The children list itself.
  SExpression getIncludedObjects() const;
  void setIncludedObjects(SExpression children) const;
  void addIncludedObject(SExpression child);

  // The first child element for which the predicate holds; throws
  // XMLNotFoundException when there is none.
  XMLPhrase getIncludedObject(bool (*predicate)(XMLPhrase));
  XMLPhrase getIncludedObject(std::string const& tag);
  // An empty attribute name searches by tag alone.
  XMLPhrase getIncludedObject(std::string const& tag, std::string const& attributeName,
                              std::string const& attributeValue);
  // Keeps only the child elements for which the predicate is false; every
  // string and number child goes too.
  void removeIncludedObjects(bool (*predicate)(XMLPhrase));

  // Writes the XML declaration and the element. A value that is not
  // XML-able throws XMLNotWritableException before the file is opened; a
  // file that cannot be opened or written throws XMLFileErrorException.
  void dumpToXMLFile(std::string fileName, bool append);
  void dumpToXMLFile(std::string fileName);
  // The same on a stream that is already open (standard output, say); the
  // stream is flushed, not closed.
  void dumpToXMLStream(FILE* stream);

private:
  void requireElement() const;
  void reportDump(bool append) const;
  void dumpDocument(FILE* file);
  void dumpSpaces(FILE* file, int count);
  void dumpToOpenedXMLFile(FILE* file, int depth);
  void dumpStringToOpenedXMLFile(FILE* file, std::string text);
  static SExpression removeFromList(SExpression name, SExpression attributes);
};

// Criteria of the two text searches of getIncludedObject, read by
// isTheElementWeAreSearchingFor. Not re-entrant.
extern std::string tagNameForSearch;
extern std::string attributeNameForSearch;
extern std::string attributeValueForSearch;

bool isTheElementWeAreSearchingFor(XMLPhrase phrase);

}  // namespace scheme

// A data file cannot be opened, read or written.
class XMLFileErrorException : public std::exception {};
// The text is neither in the XML subset nor (where tried) S-expression text.
// `line` is the line at which the XML reading failed; 0 when the error is
// the S-expression reading's.
class XMLParseErrorException : public std::exception {
public:
  explicit XMLParseErrorException(int line_ = 0) : line(line_) {}
  int line;
};
// A close tag differs from its open tag; `line` is the close tag's.
class XMLUnmatchedTagException : public std::exception {
public:
  explicit XMLUnmatchedTagException(int line_) : line(line_) {}
  int line;
};

// The file as XML; if that is a parse error, the same bytes as S-expression
// text. The file is read once, so a pipe works like a regular file.
scheme::XMLPhrase parseXMLFile(std::string const& fileName);
// The file as the XML subset.
scheme::XMLPhrase parseRealXMLFile(std::string const& fileName);
// The first S-expression of the file.
scheme::XMLPhrase parseSExpressionFile(std::string const& fileName);

// The same three readers on text already in memory.
scheme::XMLPhrase parseXMLText(std::string const& text);
scheme::XMLPhrase parseRealXMLText(std::string const& text);
scheme::XMLPhrase parseSExpressionText(std::string const& text);

// Every byte of an open stream up to its end, read once. A read error
// prints "Error in reading.\n" and throws XMLFileErrorException.
std::string readWholeStream(FILE* stream);
