// The children of one element of a settings document that have one tag,
// looked up by their name attribute without walking the document: the
// first child of a name is the one found, as a search in document order
// finds it. At most `most` are kept: adding one more forgets the first.
#pragma once

#include "Scheme.h"
#include "XML.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

class NamedElements {
public:
  NamedElements() = default;
  // Indexes the children of `parent` with the tag; `forgotten` hears of
  // each child that add() forgets.
  NamedElements(scheme::XMLPhrase parent, std::string tag, std::size_t most,
                std::function<void(scheme::SExpression)> forgotten = {});

  // The first child named `name`, or the empty list.
  scheme::SExpression find(std::string const& name) const;
  // Appends the element that `text` reads as, which is named `name`.
  scheme::SExpression add(std::string const& name, std::string const& text);

private:
  struct Child {
    std::string name;
    scheme::SExpression element;
  };

  void forgetTheFirst();

  // The document keeps these values reachable while they are indexed.
  scheme::SExpression parent;
  std::string tag;
  std::size_t most = 0;
  std::function<void(scheme::SExpression)> forgotten;
  std::deque<Child> children;  // in document order
  std::map<std::string, scheme::SExpression> firstByName;
};
