// Names of files that come from a world host: each must name a file of the
// cache directory itself, so nothing outside it is ever read or written.
#pragma once

#include "Scheme.h"

#include <exception>
#include <string>

class UnsafeFileNameException : public std::exception {
public:
  explicit UnsafeFileNameException(std::string const& name);
  char const* what() const noexcept override { return description.c_str(); }

private:
  std::string description;
};

// The string's text when it is a plain file name (not empty, no "/", not
// "." or "..", no NUL); UnsafeFileNameException otherwise, and
// SchemeException for a value that is not a string.
std::string worldFileName(scheme::SExpression value);
// The same for a name already taken out of a message.
std::string checkedWorldFileName(std::string const& name);
