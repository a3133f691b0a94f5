/*
 * Walks Scheme lists to fetch arguments by position, counted from 0, and checks the shape of a
 * role's command list before it is used.
 */
#include "MessageArguments.h"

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

}  // namespace

scheme::SExpression argument(scheme::SExpression arguments, int index) {
  for (int i = 0; i < index; ++i) arguments = scheme::cdr(arguments);
  return scheme::car(arguments);
}

// Tests each cell before stepping, so a short list gives false instead of an exception: for (5),
// index 0 is true and index 1 false.
bool hasArgument(scheme::SExpression arguments, int index) {
  for (int i = 0; i < index; ++i) {
    if (!arguments.isCons()) return false;
    arguments = scheme::cdr(arguments);
  }
  return arguments.isCons();
}

float realArgument(scheme::SExpression arguments, int index) { return argument(arguments, index).toFloat(); }

int intArgument(scheme::SExpression arguments, int index) { return argument(arguments, index).toInt(); }

void checkRoleCommands(scheme::SExpression commands) {
  if (!commands.isProperList()) failMalformed(commands);
  forEach(commands, [](scheme::SExpression item) {
    // The list and length tests come first because argument needs three elements to read. Elements
    // after the third are accepted, and an empty command list passes.
    if (!item.isProperList() || item.length() < 3 || !argument(item, 0).isSymbol() || !argument(item, 1).isString() ||
        !isACommandType(argument(item, 2)))
      failMalformed(item);
  });
}

}  // namespace messages
