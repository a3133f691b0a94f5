// How native functions become Scheme primitives.
//
// A Guile error is a non-local jump: raised from inside native frames it
// skips their destructors. So a primitive's body is native code that reports
// failure with C++ exceptions, and scheme::primitive turns them into the
// Scheme error only after every frame of the body has unwound:
//
//   SCM reset_stop_watch_x(SCM watch) {
//     return scheme::primitive([&] {
//       scheme::argument<SmobbableStopWatch>(watch).reset();
//       return scheme::unspecified;
//     });
//   }
//
// Argument checks come first and change nothing: the argument helpers below
// throw PrimitiveError, which becomes
//   wrong-type-arg "error caught from Lisp"   a value of the wrong kind
//   wrong-type-arg "wrong type"               a native object of another class
//   destroyed-from-c++ "the smob was destroyed from C++"
// A SchemeException from a nested call into Scheme is raised again with its
// description; any other std::exception becomes misc-error with its what().
//
// Registration: each unit has one file-scope `theInitializer` whose
// constructor calls scheme::startUp() and then definePrimitives with a table:
//
//   scheme::definePrimitives({
//       {"make-stop-watch", make_stop_watch},
//       {"reset-stop-watch!", reset_stop_watch_x},
//   });
#pragma once

#include "Scheme.h"

#include <cmath>
#include <initializer_list>
#include <string>

namespace scheme {

// A Scheme error that a primitive's body wants raised.
class PrimitiveError : public std::exception {
public:
  PrimitiveError(std::string keyName, std::string message)
      : keyName(std::move(keyName)), message(std::move(message)) {}
  char const* what() const noexcept override { return message.c_str(); }

  std::string keyName;
  std::string message;
};

[[noreturn]] void failWrongType();          // wrong-type-arg "error caught from Lisp"
[[noreturn]] void failWrongClass();         // wrong-type-arg "wrong type"
[[noreturn]] void failDestroyed();          // destroyed-from-c++
[[noreturn]] void failMiscellaneous(std::string const& message);  // misc-error

// Inside a catch block: describes the exception being handled as the key
// and message of a Scheme error (Scheme values, found by the collector on
// the stack). Then raiseInScheme, outside the catch block, raises it.
void describeCurrentException(SCM& key, SCM& message) noexcept;
[[noreturn]] void raiseInScheme(SCM key, SCM message);

template <class Body> SCM primitive(Body&& body) noexcept {
  SCM key = SCM_BOOL_F;
  SCM message = SCM_BOOL_F;
  try {
    return SExpression(body());
  } catch (...) {
    describeCurrentException(key, message);
  }
  raiseInScheme(key, message);
}

// Argument helpers: each checks and converts one argument of a primitive.
int intArgument(SCM value);
float floatArgument(SCM value);        // any real; refuses NaN and infinities
std::string stringArgument(SCM value);
std::string symbolArgument(SCM value);
bool booleanArgument(SCM value);
Smobbable& smobArgument(SCM value);    // an attached c++-smob cell

template <class T> T& argument(SCM value) {
  T* object = dynamic_cast<T*>(&smobArgument(value));
  if (object == nullptr) failWrongClass();
  return *object;
}

// Like argument<T>, but a value of another class is "error caught from Lisp".
template <class T> T& instanceArgument(SCM value) {
  T* object = dynamic_cast<T*>(&smobArgument(value));
  if (object == nullptr) failWrongType();
  return *object;
}

struct PrimitiveDefinition {
  char const* name;
  SExpression procedure;
};

// Binds each procedure under its name, in table order, through scheme::define.
void definePrimitives(std::initializer_list<PrimitiveDefinition> table);

}  // namespace scheme
