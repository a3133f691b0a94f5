/*
 * Keeps a queue of children in document order and a map from each name to its first child, both in
 * step with the list inside the document. Adding appends to all three; forgetting removes from all
 * three and then tells the owner.
 */
#include "NamedElements.h"

#include <algorithm>

NamedElements::NamedElements(scheme::XMLPhrase parent_, std::string tag_, std::size_t most_,
                             std::function<void(scheme::SExpression)> forgotten_)
    : parent(parent_), tag(std::move(tag_)), most(most_), forgotten(std::move(forgotten_)) {
  for (scheme::SExpression rest = parent_.getIncludedObjects(); !rest.isEOL(); rest = scheme::cdr(rest)) {
    scheme::XMLPhrase const child(scheme::car(rest));
    if (!child.isElement(tag) || !child.isAttributeSet("name")) continue;
    std::string const name = child.getAttribute("name");
    children.push_back({name, child});
    // emplace leaves an existing entry alone, so the earliest child of a repeated name stays the
    // one found.
    firstByName.emplace(name, child);
  }
}

scheme::SExpression NamedElements::find(std::string const& name) const {
  auto const found = firstByName.find(name);
  return found == firstByName.end() ? scheme::eol : found->second;
}

// The constructor indexes children past the limit too, and the trimming happens here: with a limit
// of 3 and 5 children read, three are forgotten before the new one makes 3.
scheme::SExpression NamedElements::add(std::string const& name, std::string const& text) {
  while (!children.empty() && children.size() >= most) forgetTheFirst();
  scheme::SExpression const element(text);
  scheme::XMLPhrase(parent).addIncludedObject(element);
  children.push_back({name, element});
  firstByName.emplace(name, element);
  return element;
}

void NamedElements::forgetTheFirst() {
  Child const first = children.front();
  children.pop_front();
  // The pair whose cdr is the children, then the one before the element.
  scheme::SExpression before = scheme::cdr(parent);
  while (!scheme::eq(scheme::cadr(before), first.element).toBool()) before = scheme::cdr(before);
  // Unlinks the element from the document itself by making the pair before it skip to the one
  // after.
  scheme::setCdr(before, scheme::cddr(before));
  if (scheme::eq(firstByName[first.name], first.element).toBool()) {
    firstByName.erase(first.name);
    // A later child of the same name now becomes the first, so the name must lead to it.
    auto const next = std::find_if(children.begin(), children.end(),
                                   [&](Child const& child) { return child.name == first.name; });
    if (next != children.end()) firstByName.emplace(first.name, next->element);
  }
  if (forgotten) forgotten(first.element);
}
