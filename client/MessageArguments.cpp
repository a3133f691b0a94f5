/*
 * Takes a message's argument list apart by position. The typed readers all fetch their element
 * through argument() and then convert it, so one call covers both the walk and the conversion.
 * hasArgument() probes for optional elements and stops at the end of the list. checkRoleCommands()
 * checks a whole nested list before it is used.
 */
#include "MessageArguments.h"

#include <cmath>

namespace messages {

namespace {

[[noreturn]] void failMalformed(scheme::SExpression what) {
  throw scheme::SchemeException(scheme::list(scheme::makeSymbol("malformed-role-commands"), what));
}

bool isACommandType(scheme::SExpression type) {
  if (!type.isSymbol()) return false;
  std::string const name = type.toSymbol();
  return name == "nullary" || name == "string" || name == "slow-toggle" || name == "fast-toggle";
}

[[noreturn]] void failOutOfRange(char const* why, scheme::SExpression value) {
  throw scheme::SchemeException(scheme::list(scheme::makeSymbol(why), value));
}

}  // namespace

scheme::SExpression argument(scheme::SExpression arguments, int index) {
  // Index 0 is the first element: for (a b c), index 2 takes two cdrs and returns c.
  for (int i = 0; i < index; ++i) arguments = scheme::cdr(arguments);
  return scheme::car(arguments);
}

bool hasArgument(scheme::SExpression arguments, int index) {
  for (int i = 0; i < index; ++i) {
    if (!arguments.isCons()) return false;
    arguments = scheme::cdr(arguments);
  }
  return arguments.isCons();
}

float realArgument(scheme::SExpression arguments, int index) {
  scheme::SExpression const value = argument(arguments, index);
  float const real = value.toFloat();
  // The check follows the conversion to float, so a large real that became infinite there is
  // caught too; the exception carries the value as sent.
  if (!std::isfinite(real)) failOutOfRange("not-a-finite-number", value);
  return real;
}

float angleArgument(scheme::SExpression arguments, int index) {
  float const angle = argument(arguments, index).toFloat();
  // A replacement value instead of an exception lets the rest of the message take effect.
  return std::isfinite(angle) ? angle : 0.0f;
}

int intArgument(scheme::SExpression arguments, int index) { return argument(arguments, index).toInt(); }

int boundedIntArgument(scheme::SExpression arguments, int index, int largest) {
  scheme::SExpression const value = argument(arguments, index);
  int const number = value.toInt();
  if (number < 0 || number > largest) failOutOfRange("out-of-range", value);
  return number;
}

void checkRoleCommands(scheme::SExpression commands) {
  if (!commands.isProperList()) failMalformed(commands);
  forEach(commands, [](scheme::SExpression item) {
    // The order matters: argument() may walk to element 2 only once the length is known to reach
    // 3. Elements after the third are accepted.
    if (!item.isProperList() || item.length() < 3 || !argument(item, 0).isSymbol() || !argument(item, 1).isString() ||
        !isACommandType(argument(item, 2)))
      failMalformed(item);
  });
}

}  // namespace messages
