/*
 * Walks each prefix's lines by an iterator whose end position means that no old line is chosen.
 */
#include "History.h"

History::History() : currentLine(lines.end()) {}

void History::insert(std::string const& line) {
  if (line.empty())
    return;
  lines.push_back(line);
  currentLine = lines.end();
}

// After inserting a and b, successive calls give b, a, a; goDown() then gives b and an empty
// string.
std::string History::goUp() {
  if (lines.empty())
    return "";
  if (currentLine != lines.begin())
    --currentLine;
  return *currentLine;
}

std::string History::goDown() {
  if (lines.empty())
    return "";
  if (currentLine != lines.end())
    ++currentLine;
  return currentLine == lines.end() ? "" : *currentLine;
}

void Histories::insert(std::string const& prefix, std::string const& line) {
  histories[prefix].insert(line);
}

std::string Histories::goUp(std::string const& prefix) { return histories[prefix].goUp(); }

std::string Histories::goDown(std::string const& prefix) { return histories[prefix].goDown(); }
