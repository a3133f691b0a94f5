// A table from message keywords to the member functions that handle them,
// each taking the message's arguments (the list after the keyword).
#pragma once

#include "Scheme.h"

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

template <class Handler>
class KeywordTable {
public:
  using Effect = void (Handler::*)(scheme::SExpression arguments);

  KeywordTable(std::initializer_list<std::pair<std::string const, Effect>> rows) : effects(rows) {}

  // Runs the keyword's effect; false when the table has no such keyword.
  bool run(Handler& handler, std::string const& keyword, scheme::SExpression arguments) const {
    auto row = effects.find(keyword);
    if (row == effects.end()) return false;
    (handler.*(row->second))(arguments);
    return true;
  }

private:
  std::unordered_map<std::string, Effect> effects;
};
