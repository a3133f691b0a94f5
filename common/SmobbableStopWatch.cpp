/*
 * Lets Scheme code make a stop watch, reset it and read its elapsed seconds. A static object
 * registers the three procedures during static initialization, and each one runs its work inside
 * scheme::primitive.
 */
#include "SmobbableStopWatch.h"

#include "SchemePrimitive.h"

#include <cstdio>
#include <iostream>

namespace scheme {

SmobbableStopWatch::SmobbableStopWatch() : Smobbable("stop-watch") {}

std::string SmobbableStopWatch::print() const {
  char text[64];
  // The address tells one printed watch from another.
  std::snprintf(text, sizeof text, "#<stop-watch at %p>", static_cast<void const*>(this));
  return text;
}

}  // namespace scheme

namespace {

using scheme::SmobbableStopWatch;

SCM make_stop_watch() {
  return scheme::primitive([] { return (new SmobbableStopWatch())->toSExpression(); });
}

SCM reset_stop_watch_x(SCM watch) {
  return scheme::primitive([&] {
    scheme::instanceArgument<SmobbableStopWatch>(watch).reset();
    return scheme::unspecified;
  });
}

SCM stop_watch_to_elapsed_seconds(SCM watch) {
  return scheme::primitive([&] {
    double const seconds = scheme::instanceArgument<SmobbableStopWatch>(watch).elapsedSeconds();
    // Narrowing to float coarsens long readings: near 100000 seconds, neighbouring values are
    // 1/128 second apart.
    return scheme::SExpression(static_cast<float>(seconds));
  });
}

class Initializer {
public:
  Initializer() {
    // Comes before the definitions because the order of static initializers across source files is
    // not fixed.
    scheme::startUp();
    std::cerr << "SmobbableStopWatch initializer: begin\n";
    scheme::definePrimitives({
        {"make-stop-watch", make_stop_watch},
        {"reset-stop-watch!", reset_stop_watch_x},
        {"stop-watch->elapsed-seconds", stop_watch_to_elapsed_seconds},
    });
    std::cerr << "SmobbableStopWatch initializer: end\n";
  }
};

Initializer theInitializer;

}  // namespace
