// Reading the errors that the Scheme binding raises, for the tests.
#pragma once

#include "Scheme.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace schemeerrors {

// The key of the error a SchemeException describes: the car of ((key . arguments)).
inline std::string errorKey(scheme::SchemeException const& error) {
  return scheme::caar(error.exception).toSymbol();
}

// The message of an error in the usual (subr message arguments rest) form.
inline std::string errorMessage(scheme::SchemeException const& error) {
  return scheme::caddr(scheme::car(error.exception)).toString();
}

// The SchemeException that `operation` raises; a test failure if none.
inline scheme::SchemeException caught(std::function<void()> const& operation) {
  try {
    operation();
  } catch (scheme::SchemeException const& error) {
    return error;
  }
  ADD_FAILURE() << "no SchemeException";
  return scheme::SchemeException(scheme::SExpression());
}

}  // namespace schemeerrors
