#include "SchemePrimitive.h"

#include <cmath>
#include <limits>

namespace scheme {

void failWrongType() { throw PrimitiveError("wrong-type-arg", "error caught from Lisp"); }
void failWrongClass() { throw PrimitiveError("wrong-type-arg", "wrong type"); }
void failDestroyed() { throw PrimitiveError("destroyed-from-c++", "the smob was destroyed from C++"); }
void failMiscellaneous(std::string const& message) { throw PrimitiveError("misc-error", message); }

namespace {

SCM latin1String(std::string const& text) { return scm_from_latin1_stringn(text.data(), text.size()); }

SCM symbolNamed(std::string const& name) { return scm_from_latin1_symboln(name.data(), name.size()); }

}  // namespace

// A SchemeException carries ((key . arguments)); it is raised again with
// the same key and arguments, so Scheme sees the error that native code met.
// The bare ((wrong-type-arg)) of a failed conversion becomes the usual
// wrong-type-arg error of a primitive.
void describeCurrentException(SCM& key, SCM& message) noexcept {
  try {
    throw;
  } catch (PrimitiveError const& error) {
    key = symbolNamed(error.keyName);
    message = latin1String(error.message);
  } catch (SchemeException const& error) {
    SCM const description = error.exception;
    SCM const first = scm_is_pair(description) ? SCM_CAR(description) : SCM_BOOL_F;
    if (scm_is_pair(first) && scm_is_symbol(SCM_CAR(first))) {
      key = SCM_CAR(first);
      message = SCM_CDR(first);
      if (scm_is_null(message)) message = scm_from_latin1_string("error caught from Lisp");
    } else {
      key = scm_from_latin1_symbol("misc-error");
      message = scm_list_4(SCM_BOOL_F, scm_from_latin1_string("~S"), scm_list_1(description),
                           SCM_BOOL_F);
    }
  } catch (std::exception const& error) {
    key = scm_from_latin1_symbol("misc-error");
    message = scm_from_latin1_string(error.what());
  } catch (...) {
    key = scm_from_latin1_symbol("misc-error");
    message = scm_from_latin1_string("unknown native exception");
  }
}

// A string message makes an error in the usual form (#f message #f #f);
// a list is the arguments of an error raised again unchanged.
void raiseInScheme(SCM key, SCM message) {
  if (scm_is_string(message)) scm_error_scm(key, SCM_BOOL_F, message, SCM_BOOL_F, SCM_BOOL_F);
  scm_throw(key, message);
  abort();
}

int intArgument(SCM value) {
  if (!isInt(value)) failWrongType();
  return toInt(value);
}

float floatArgument(SCM value) {
  if (!scm_is_real(value)) failWrongType();
  double const number = scm_to_double(value);
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
    failWrongType();
  return static_cast<float>(number);
}

std::string stringArgument(SCM value) {
  if (!isString(value)) failWrongType();
  return toString(value);
}

std::string symbolArgument(SCM value) {
  if (!isSymbol(value)) failWrongType();
  return toSymbol(value);
}

bool booleanArgument(SCM value) {
  if (!isBoolean(value)) failWrongType();
  return scm_is_true(value);
}

Smobbable& smobArgument(SCM value) {
  SExpression const handle(value);
  if (!handle.isSmob()) failWrongType();
  return handle.toSmobbable();
}

void definePrimitives(std::initializer_list<PrimitiveDefinition> table) {
  for (PrimitiveDefinition const& definition : table) define(definition.name, definition.procedure);
}

}  // namespace scheme
