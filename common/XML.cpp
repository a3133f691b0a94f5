/*
 * Treats Scheme lists of the form (tag ((name value) ...) child ...) as XML elements that C++ can
 * read, edit and write. Accessors first check that the value is an element, then take the list
 * apart; edits change the list in place. Searches by tag or attribute leave their criteria in the
 * file-level strings, where the predicate reads them. Writing first asks whether the whole phrase
 * is writable, then walks it recursively.
 */
#include "XML.h"

#include "Filesystem.h"

#include <climits>
#include <cstdlib>

namespace scheme {

// The search predicate is a plain function pointer and cannot carry data, so getIncludedObject
// puts the criteria here before it starts.
std::string tagNameForSearch;
std::string attributeNameForSearch;
std::string attributeValueForSearch;

namespace {

// The predicates live in utility.scm; each is looked up once and kept.
SExpression schemeProcedure(char const* name) {
  // Protected from collection because the callers keep the result in static variables for the rest
  // of the run.
  return protectFromGC(eval(makeSymbol(name)));
}

bool answersTrue(SExpression const& predicate, SExpression value) {
  return call(predicate, value).toBool();
}

}  // namespace

bool isXMLable(SExpression value) {
  // Initialised at the first call, not at program start, so the Scheme definition must be loaded
  // by then.
  static SExpression const xmlAble = schemeProcedure("xml-able?");
  return answersTrue(xmlAble, value);
}

XMLPhrase::XMLPhrase(SExpression value) : SExpression(value) {}
XMLPhrase::XMLPhrase(std::string const& text) : SExpression(text) {}
XMLPhrase::XMLPhrase(char const* text) : SExpression(text) {}

XMLPhrase& XMLPhrase::operator=(SExpression value) {
  content = value;
  return *this;
}

// Only the reference is replaced: both phrases then share one list, and an attribute set through
// one shows in the other.
XMLPhrase& XMLPhrase::operator=(XMLPhrase const& other) {
  content = other.content;
  return *this;
}

XMLPhrase& XMLPhrase::operator=(std::string const& text) { return *this = SExpression(text); }
XMLPhrase& XMLPhrase::operator=(char const* text) { return *this = SExpression(text); }

bool XMLPhrase::operator==(XMLPhrase const& other) const { return eq(*this, other).toBool(); }
bool XMLPhrase::operator!=(XMLPhrase const& other) const { return !(*this == other); }

// The qualifier is needed because the member hides the free function of the same name.
bool XMLPhrase::isXMLable() const { return scheme::isXMLable(*this); }

bool XMLPhrase::isElement() const {
  static SExpression const xmlElement = schemeProcedure("xml-element?");
  return answersTrue(xmlElement, *this);
}

bool XMLPhrase::isElement(std::string const& tag) const {
  // The order matters: tagName raises for anything that is not an element, while this test should
  // just answer false.
  return isElement() && tagName() == tag;
}

void XMLPhrase::requireElement() const {
  if (!isElement()) throw XMLNotAnElementException();
}

std::string XMLPhrase::tagName() const {
  requireElement();
  return car(*this).toSymbol();
}

SExpression XMLPhrase::getAttributes() const {
  requireElement();
  // The second item of the element: (a ((x "1")) "text") gives ((x "1")).
  return cadr(*this);
}

namespace {

// The first (name value) pair of the list whose name is the symbol, or the
// empty list.
SExpression findAttribute(SExpression attributes, std::string const& name) {
  SExpression symbol = makeSymbol(name);
  // Stops at the first match, so of two attributes with the same name the earlier one counts.
  for (SExpression rest = attributes; !rest.isEOL(); rest = cdr(rest)) {
    if (eq(caar(rest), symbol).toBool()) return car(rest);
  }
  return eol;
}

}  // namespace

bool XMLPhrase::isAttributeSet(std::string const& name) const {
  return !findAttribute(getAttributes(), name).isEOL();
}

std::string XMLPhrase::getAttribute(std::string const& name) const {
  SExpression attribute = findAttribute(getAttributes(), name);
  if (attribute.isEOL()) throw XMLUnboundAttributeException();
  return cadr(attribute).toString();
}

void XMLPhrase::setAttribute(std::string const& name, std::string const& value) {
  SExpression attributes = getAttributes();
  SExpression attribute = findAttribute(attributes, name);
  if (attribute.isEOL()) {
    // A new attribute goes to the front: setting y to 2 on (a ((x "1"))) gives (a ((y "2") (x
    // "1"))).
    setCadr(*this, cons(list(makeSymbol(name), makeString(value)), attributes));
  } else {
    // Overwrites the value inside the existing pair, so the attribute keeps its place in the list.
    setCadr(attribute, makeString(value));
  }
}

void XMLPhrase::setAttribute(std::string const& name, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%i", value);
  setAttribute(name, std::string(text));
}

void XMLPhrase::setAttribute(std::string const& name, float value) {
  char text[64];
  // The largest float needs 39 digits, a sign, seven characters from the decimal point on and the
  // final zero, 48 in all, so the buffer suffices. 0.5 becomes 0.500000.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  setAttribute(name, std::string(text));
}

// Copies the pairs before the match and shares the rest of the list: taking y out of ((x "1") (y
// "2") (z "3")) puts a new cell for x in front of the old z cell. Only the first match goes.
// Reaching the end raises the exception before removeAttribute has changed the element.
SExpression XMLPhrase::removeFromList(SExpression name, SExpression attributes) {
  if (attributes.isEOL()) throw XMLUnboundAttributeException();
  if (eq(caar(attributes), name).toBool()) return cdr(attributes);
  return cons(car(attributes), removeFromList(name, cdr(attributes)));
}

void XMLPhrase::removeAttribute(std::string const& name) {
  SExpression attributes = getAttributes();
  setCadr(*this, removeFromList(makeSymbol(name), attributes));
}

SExpression XMLPhrase::getIncludedObjects() const {
  requireElement();
  // Everything after the tag and the attribute list; the empty list when there are no children.
  return cddr(*this);
}

void XMLPhrase::setIncludedObjects(SExpression children) const {
  requireElement();
  // Replaces what follows the attribute list's cell, so tag and attributes stay as they are.
  setCdr(cdr(*this), children);
}

void XMLPhrase::addIncludedObject(SExpression child) {
  requireElement();
  // Starting at the element itself means there is a cell to append to even without children; the
  // walk then ends at the attribute list's cell.
  SExpression last = *this;
  while (!cdr(last).isEOL()) last = cdr(last);
  setCdr(last, list(child));
}

XMLPhrase XMLPhrase::getIncludedObject(bool (*predicate)(XMLPhrase)) {
  for (SExpression rest = getIncludedObjects(); !rest.isEOL(); rest = cdr(rest)) {
    XMLPhrase child(car(rest));
    // Text and number children are passed over here, so the predicate may call tagName without
    // raising.
    if (child.isElement() && predicate(child)) return child;
  }
  throw XMLNotFoundException();
}

XMLPhrase XMLPhrase::getIncludedObject(std::string const& tag) {
  tagNameForSearch = tag;
  // An empty attribute name tells the predicate to compare the tag alone.
  attributeNameForSearch.clear();
  return getIncludedObject(isTheElementWeAreSearchingFor);
}

XMLPhrase XMLPhrase::getIncludedObject(std::string const& tag, std::string const& attributeName,
                                       std::string const& attributeValue) {
  tagNameForSearch = tag;
  attributeNameForSearch = attributeName;
  attributeValueForSearch = attributeValue;
  return getIncludedObject(isTheElementWeAreSearchingFor);
}

void XMLPhrase::removeIncludedObjects(bool (*predicate)(XMLPhrase)) {
  SExpression kept = eol;
  for (SExpression rest = getIncludedObjects(); !rest.isEOL(); rest = cdr(rest)) {
    XMLPhrase child(car(rest));
    if (child.isElement() && !predicate(child)) kept = cons(child, kept);
  }
  // The loop puts each kept child in front of the earlier ones, so the list must be turned round
  // to restore document order.
  setIncludedObjects(reverse(kept));
}

bool isTheElementWeAreSearchingFor(XMLPhrase phrase) {
  if (phrase.tagName() != tagNameForSearch) return false;
  if (attributeNameForSearch.empty()) return true;
  // A child without the attribute is simply no match; the exception must not end the search among
  // its siblings.
  try {
    return phrase.getAttribute(attributeNameForSearch) == attributeValueForSearch;
  } catch (XMLUnboundAttributeException const&) {
    return false;
  }
}

// The writer.

void XMLPhrase::reportDump(bool append) const {
  std::string directory;
  try {
    directory = getCurrentWorkingDirectory();
  } catch (WorkingDirectoryUnknownException const&) {
    // Only the progress line needs it; the file name may well be absolute.
  }
  std::string line = "About to dump " + print() + " to an XML file" +
                     (append ? " appending" : " without appending") +
                     ", from the directory \"" + directory + "\".\n";
  // Written as plain bytes, so percent signs in the printed phrase are not taken for format
  // directives.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void XMLPhrase::dumpToXMLFile(std::string fileName, bool append) {
  reportDump(append);
  // Comes before fopen because mode "w" empties an existing file; a refused phrase leaves the file
  // untouched.
  if (!isXMLable()) throw XMLNotWritableException();
  FILE* file = std::fopen(fileName.c_str(), append ? "a" : "w");
  if (file == nullptr) {
    std::fputs("Failed while opeing XML file for writing\n", stderr);
    throw XMLFileErrorException();
  }
  dumpDocument(file);
  // The error flag must be read while the stream is still open. fclose can fail by itself when it
  // writes out the last buffered bytes, so both results count, and the file is closed either way.
  bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) throw XMLFileErrorException();
}

void XMLPhrase::dumpToXMLFile(std::string fileName) { dumpToXMLFile(fileName, false); }

void XMLPhrase::dumpToXMLStream(FILE* stream) {
  reportDump(false);
  if (!isXMLable()) throw XMLNotWritableException();
  dumpDocument(stream);
  // The stream belongs to the caller and stays open; flushing brings out write errors that
  // buffering would otherwise hide.
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) throw XMLFileErrorException();
}

void XMLPhrase::dumpDocument(FILE* file) {
  std::fputs("<?xml version=\"1.0\"?>\n", file);
  dumpToOpenedXMLFile(file, 0);
}

void XMLPhrase::dumpSpaces(FILE* file, int count) {
  for (int i = 0; i < count; ++i) std::fputc(' ', file);
}

//   <tag name="value" ... >      an element with children: the open tag,
//     child                      each child two spaces deeper,
//   </tag>                       the close tag at the element's depth
//   <tag name="value" ... />     an element without children
//   text                         a string child, on a line of its own
//   5 0.500000                   numbers, each followed by one space only
void XMLPhrase::dumpToOpenedXMLFile(FILE* file, int depth) {
  // Indentation is written before the kind of value is known, so numbers get it too: a 5 at depth
  // 1 comes out as two spaces, the digit and one space.
  dumpSpaces(file, 2 * depth);
  // The range limits this branch to integers that scm_to_int can return as an int.
  if (scm_is_signed_integer(content, INT_MIN, INT_MAX)) {
    std::fprintf(file, "%i ", scm_to_int(content));
  } else if (isFloat()) {
    std::fprintf(file, "%f ", scm_to_double(content));
  } else if (isString()) {
    dumpStringToOpenedXMLFile(file, toString());
    std::fputc('\n', file);
  } else if (isElement()) {
    std::string tag = tagName();
    std::fputc('<', file);
    dumpStringToOpenedXMLFile(file, tag);
    std::fputc(' ', file);
    for (SExpression rest = getAttributes(); !rest.isEOL(); rest = cdr(rest)) {
      dumpStringToOpenedXMLFile(file, caar(rest).toSymbol());
      std::fputs("=\"", file);
      dumpStringToOpenedXMLFile(file, cadar(rest).toString());
      std::fputs("\" ", file);
    }
    SExpression children = getIncludedObjects();
    if (children.isEOL()) {
      std::fputs("/>\n", file);
      return;
    }
    std::fputs(">\n", file);
    for (; !children.isEOL(); children = cdr(children)) {
      // Each child is wrapped as a phrase and chooses its own branch, so elements nest to the
      // depth of the list.
      XMLPhrase(car(children)).dumpToOpenedXMLFile(file, depth + 1);
    }
    dumpSpaces(file, 2 * depth);
    std::fputs("</", file);
    dumpStringToOpenedXMLFile(file, tag);
    std::fputs(">\n", file);
  } else {
    // dumpToXMLFile refuses what xml-able? refuses, so this is a fault
    // between the two, not bad input.
    std::fputs("You don't reach this point, do you?\n", stderr);
    std::abort();
  }
}

// Looks at each source character once, so the ampersand of an entity just written is not escaped
// again. Tags, attribute names, values and text all pass through here. Bytes of multi-byte UTF-8
// characters match no case and go out unchanged.
void XMLPhrase::dumpStringToOpenedXMLFile(FILE* file, std::string text) {
  for (char c : text) {
    switch (c) {
      case '"': std::fputs("&quot;", file); break;
      case '&': std::fputs("&amp;", file); break;
      case '\'': std::fputs("&apos;", file); break;
      case '<': std::fputs("&lt;", file); break;
      case '>': std::fputs("&gt;", file); break;
      default: std::fputc(c, file); break;
    }
  }
}

}  // namespace scheme
