// Reading the arguments of a world host's message: each failed access or
// conversion raises SchemeException, so the message is reported and skipped.
#pragma once

#include "Scheme.h"

namespace messages {

scheme::SExpression argument(scheme::SExpression arguments, int index);
bool hasArgument(scheme::SExpression arguments, int index);
// A real that a float holds finitely: infinities, NaN and reals beyond the
// float's range raise SchemeException, so that none reaches the viewer's state.
float realArgument(scheme::SExpression arguments, int index);
// An angle in radians; one that is not finite is taken as 0.
float angleArgument(scheme::SExpression arguments, int index);
int intArgument(scheme::SExpression arguments, int index);
// An int from 0 to largest; SchemeException otherwise.
int boundedIntArgument(scheme::SExpression arguments, int index, int largest);

template <class Each>
void forEach(scheme::SExpression list, Each each) {
  for (; !list.isEOL(); list = scheme::cdr(list)) each(scheme::car(list));
}

// A role's command list, ((name pretty-name type) ...) with a symbol, a
// string and one of the four command types; SchemeException otherwise.
void checkRoleCommands(scheme::SExpression commands);

}  // namespace messages
