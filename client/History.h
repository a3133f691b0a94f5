// The lines typed at the console, one history per request prefix, walked
// with the Up and Down keys.
#pragma once

#include <list>
#include <map>
#include <string>

class History {
public:
  History();
  // currentLine points into the history's own list.
  History(History const&) = delete;
  History& operator=(History const&) = delete;

  // An empty line is not stored; any other goes last and the walk restarts
  // past the newest line.
  void insert(std::string const& line);
  // One line older, stopping at the oldest; "" when there is none.
  std::string goUp();
  // One line newer; "" past the newest.
  std::string goDown();

private:
  std::list<std::string> lines;
  std::list<std::string>::iterator currentLine;
};

class Histories {
public:
  void insert(std::string const& prefix, std::string const& line);
  std::string goUp(std::string const& prefix);
  std::string goDown(std::string const& prefix);

private:
  std::map<std::string, History> histories;
};
