#include "Scheme.h"

#include "CommonCompileTimeParameters.h"
#include "SchemePrimitive.h"
#include "SchemeText.h"
#include "TerminalText.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <optional>

namespace scheme {

namespace {

// What the binding fetches once at start-up. Plain SCM fields without a
// constructor: the object is zero-initialised before any dynamic
// initialiser, so a unit that starts the interpreter first loses nothing.
struct Scheme {
  SCM parseSExpressionFromString;
  SCM objectToString;
  SCM safeEval;
  SCM typeExceptionData;
  SCM applyWithStackLimit;
  SCM loadReportingLine;
  SCM smobTypeSetter;
  // Cells made since the last runFinalizers(), kept reachable so that a
  // native object under construction is never finalised.
  SCM nursery;
};

Scheme theScheme;
bool started;
// Zero until startUp registers the smob type; isSmob tests for that.
scm_t_bits tag;

// --- Calls into the interpreter inside a catch --------------------------

// The body of a guarded call. It runs under a Guile catch, so it must not
// own anything with a destructor: it only passes SCM values to libguile.
struct GuardedCall {
  SCM (*body)(void*);
  void* data;
};

struct CaughtError {
  bool caught = false;
  SCM key = SCM_BOOL_F;
  SCM arguments = SCM_EOL;
};

// Guile calls this after unwinding to the catch, when the body's frames are gone; guarded reads
// the stored fields afterwards.
SCM recordError(void* data, SCM key, SCM arguments) {
  auto* error = static_cast<CaughtError*>(data);
  error->caught = true;
  error->key = key;
  error->arguments = arguments;
  return SCM_BOOL_F;
}

// Runs the body under a catch for all keys and throws only after scm_internal_catch has returned,
// so the C++ exception passes through no interpreter frame. The exception value is a list holding
// one (key . arguments) pair.
template <class Body> SCM guarded(Body body) {
  CaughtError error;
  SCM result = scm_internal_catch(
      SCM_BOOL_T, [](void* data) -> SCM { return (*static_cast<Body*>(data))(); }, &body,
      recordError, &error);
  if (error.caught)
    throw SchemeException(SExpression(scm_list_1(scm_cons(error.key, error.arguments))));
  return result;
}

SCM checked(SCM result);

std::string latin1(SCM string) {
  size_t length = 0;
  // Characters outside Latin-1 come back as question marks instead of an error. The length keeps
  // NUL bytes inside the text, and the buffer comes from malloc, hence std::free.
  char* bytes = scm_to_stringn(string, &length, "ISO-8859-1", SCM_FAILED_CONVERSION_QUESTION_MARK);
  std::string result(bytes, length);
  std::free(bytes);
  return result;
}

// --- The native-object type --------------------------------------------

Smobbable* objectOf(SCM cell) { return reinterpret_cast<Smobbable*>(SCM_SMOB_DATA(cell)); }

// Made once and kept for good; startUp calls this so that printASmob finds the key ready instead
// of defining it in the middle of printing.
SCM destroyedKey() {
  static SCM const key = protectFromGC(makeSymbol("destroyed-from-c++"));
  return key;
}

char const destroyedMessage[] = "the smob was destroyed from C++";

}  // namespace

// The three hooks are called by the collector and the printer, never by
// native code; they let no C++ exception escape.
SCM markASmob(SCM cell) {
  // Data 0 marks a cell whose native object is already gone.
  if (Smobbable* object = objectOf(cell)) object->markSchemeObjects();
  return SCM_BOOL_F;
}

size_t freeASmob(SCM cell) {
  // Deleting runs ~Smobbable, which also clears the data word when the cell still has the smob
  // type.
  if (Smobbable* object = objectOf(cell)) delete object;
  return 0;
}

int printASmob(SCM cell, SCM port, scm_print_state*) {
  SCM text = SCM_BOOL_F;
  if (Smobbable* object = objectOf(cell)) {
    try {
      std::string const printed = object->print();
      text = scm_from_latin1_stringn(printed.data(), printed.size());
    } catch (...) {
      text = scm_from_latin1_string("#<c++-smob>");
    }
  }
  // Raised outside the try block and after the std::string is gone, because the error jumps out of
  // this function and does not return.
  if (scm_is_false(text))
    scm_error_scm(destroyedKey(), SCM_BOOL_F, scm_from_latin1_string(destroyedMessage),
                  SCM_BOOL_F, SCM_BOOL_F);
  scm_display(text, port);
  return 1;
}

SCM cPlusPlusSmobP(SCM value) { return scm_from_bool(SCM_SMOB_PREDICATE(tag, value)); }

namespace {

// Guile's reader recurses once per level of nesting (and crashes on very
// deep text), takes time quadratic in a number's digits and allocates by an
// array's rank; its callers in utility.scm ask this first.
// (s-expression-text-refusal text [every-datum?]): #f, or why the text is not read.
SCM s_expression_text_refusal(SCM text, SCM everyDatum) {
  if (!scm_is_string(text)) return SCM_BOOL_F;
  std::string const bytes = latin1(text);
  text::ReadRefusal const refusal =
      text::readRefusal(bytes.data(), bytes.size(), !SCM_UNBNDP(everyDatum) && scm_is_true(everyDatum));
  if (refusal == text::ReadRefusal::none) return SCM_BOOL_F;
  std::string const why = text::describe(refusal);
  return scm_from_latin1_stringn(why.data(), why.size());
}

// Kept protected: a later redefinition in Scheme must not free what the
// binding calls.
// The value of a top-level name. Looked up rather than evaluated from text:
// evaluating text loads the compiler, a third of a start-up.
SCM valueOfName(char const* name) {
  return scm_gc_protect_object(guarded([name] { return scm_variable_ref(scm_c_lookup(name)); }));
}

// Fatal start-up failures: the program cannot run without its Scheme side.
[[noreturn]] void failStartUp(std::string const& what, SchemeException const& error) {
  std::string description = "(unprintable error)";
  SCM const value = error.exception;
  try {
    // Uses Guile's own printer, since the failure may come before objectToString is fetched; if
    // printing fails as well, the placeholder stays.
    description = latin1(guarded([value] { return scm_object_to_string(value, SCM_UNDEFINED); }));
  } catch (...) {
  }
  std::cerr << "FATAL: scheme::startUp: " << what << ": " << description << std::endl;
  std::exit(1);
}

// The collector reads its settings from the environment when the
// interpreter starts; they are set for that moment only and the caller's
// environment is given back.
//   GC_MARKERS=1: marking stays on the calling thread, so mark hooks run on
//     the main thread and no helper thread can hold a lock when a program
//     forks.
//   GC_INITIAL_HEAP_SIZE: the world host allocates its update message anew
//     every cycle; a small first heap made it collect several times a cycle
//     (a third of a 10,000-object step). Untouched pages cost no memory.
void startInterpreterSingleThreaded() {
  struct Setting {
    char const* name;
    char const* value;
    bool hadValue;
    std::string previous;
  };
  Setting settings[] = {{"GC_MARKERS", "1", false, ""}, {"GC_INITIAL_HEAP_SIZE", "64M", false, ""}};
  for (Setting& setting : settings) {
    char const* const previous = std::getenv(setting.name);
    setting.hadValue = previous != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv.
    if (previous) setting.previous = previous;
    setenv(setting.name, setting.value, 1);
  }
  // Finalisers now wait for runFinalizers, so native destructors run when the program asks and not
  // in the middle of other work.
  scm_set_automatic_finalization_enabled(0);
  scm_init_guile();
  for (Setting const& setting : settings) {
    if (setting.hadValue)
      setenv(setting.name, setting.previous.c_str(), 1);
    else
      unsetenv(setting.name);
  }
}

}  // namespace

void startUp() {
  if (started) return;
  started = true;
  startInterpreterSingleThreaded();
  std::string const utilityFile = std::string(sharedDataDirectory) + "/utility.scm";
  try {
    // `load` must never compile: no ";;; compiling" lines, nothing in ~/.cache.
    guarded([] { return scm_variable_set_x(scm_c_lookup("%load-should-auto-compile"), SCM_BOOL_F); });
    theScheme.nursery = scm_gc_protect_object(scm_cons(SCM_EOL, SCM_EOL));
    scm_c_define_gsubr("s-expression-text-refusal", 1, 1, 0,
                       reinterpret_cast<scm_t_subr>(s_expression_text_refusal));
    guarded([&utilityFile] { return scm_c_primitive_load(utilityFile.c_str()); });
  } catch (SchemeException const& error) {
    failStartUp("could not load " + utilityFile, error);
  }
  try {
    theScheme.parseSExpressionFromString = valueOfName("parse-s-expression-from-string");
    theScheme.objectToString = valueOfName("object->string");
    theScheme.safeEval = valueOfName("safe-eval");
    theScheme.applyWithStackLimit = valueOfName("apply-with-stack-limit");
    theScheme.loadReportingLine = valueOfName("load-reporting-line");
    theScheme.smobTypeSetter = scm_gc_protect_object(scm_setter(valueOfName("c++-smob-type")));
    theScheme.typeExceptionData =
        scm_gc_protect_object(scm_list_1(scm_list_1(scm_from_latin1_symbol("wrong-type-arg"))));
  } catch (SchemeException const& error) {
    failStartUp("utility.scm lacks a procedure", error);
  }
  eol = SExpression(SCM_EOL);
  unspecified = SExpression(SCM_UNSPECIFIED);
  tag = scm_make_smob_type("c++-smob", 0);
  scm_set_smob_mark(tag, markASmob);
  scm_set_smob_free(tag, freeASmob);
  scm_set_smob_print(tag, printASmob);
  destroyedKey();
  define("c++-smob?", SExpression(cPlusPlusSmobP));
}

void runFinalizers() {
  if (!started) return;
  // From here a new object lives on only if something else refers to its cell, so store or protect
  // it before this runs. The finalisers run next are those of cells the collector has already
  // found unreachable.
  SCM_SETCAR(theScheme.nursery, SCM_EOL);
  scm_run_finalizers();
}

SExpression eol(SCM_EOL);
SExpression unspecified(SCM_UNSPECIFIED);

namespace {

[[noreturn]] void throwTypeException() { throw SchemeException(SExpression(theScheme.typeExceptionData)); }

SCM exceptionSymbol() {
  static SCM const symbol = protectFromGC(makeSymbol("exception"));
  return symbol;
}

// A result of utility.scm: an exception record becomes SchemeException.
SCM checked(SCM result) {
  // (exception (misc-error "x")) has the symbol as its car; its cdr, ((misc-error "x")), becomes
  // the exception value, in the shape guarded builds.
  if (scm_is_pair(result) && scm_is_eq(SCM_CAR(result), exceptionSymbol()))
    throw SchemeException(SExpression(SCM_CDR(result)));
  return result;
}

// Calls from native code into Scheme that are running now, one inside the
// other. Each gets its own interpreter stack limit, so recursion that passes
// through primitives is bounded here, before it exhausts the native stack.
int nestedCalls;
// With 200 calls running, the next one throws a stack-overflow exception.
constexpr int maximumNestedCalls = 200;

class NestedCall {
public:
  NestedCall() {
    // Throwing before the increment keeps the count right: an object whose constructor throws gets
    // no destructor call. Otherwise the destructor lowers the count on return and on exceptions
    // alike.
    if (nestedCalls >= maximumNestedCalls)
      throw SchemeException(list(list(makeSymbol("stack-overflow"), SExpression(false),
                                      makeString("Stack overflow"), eol, SExpression(false))));
    ++nestedCalls;
  }
  ~NestedCall() { --nestedCalls; }
  NestedCall(NestedCall const&) = delete;
};

SCM callChecked(SCM procedure, SCM argument) {
  NestedCall const nesting;
  // guarded turns a raised error into SchemeException, checked a returned one.
  return checked(guarded([procedure, argument] { return scm_call_1(procedure, argument); }));
}

SCM schemeString(std::string const& text) {
  startUp();
  // Counts up to the first NUL byte, so text after one is dropped.
  return scm_from_latin1_stringn(text.data(), std::strlen(text.c_str()));
}

// The value reached from x by the letters of an accessor name, right to
// left: "ad" of cadr takes the cdr, then the car.
SCM walk(SCM x, char const* letters, size_t count) {
  // The unsigned index is tested before it is lowered, so a count of 0 gives back x itself. Each
  // step needs a pair; meeting the empty list throws the type exception.
  for (size_t i = count; i-- > 0;) {
    if (!scm_is_pair(x)) throwTypeException();
    x = letters[i] == 'a' ? SCM_CAR(x) : SCM_CDR(x);
  }
  return x;
}

// For caddr, name + 1 is addr and the count 5 - 2 = 3 leaves off the final r: walk takes cdr, cdr,
// car.
SCM accessor(SCM x, char const* name) { return walk(x, name + 1, std::strlen(name) - 2); }

void setter(SCM x, SCM value, char const* name) {
  // "setCaddr": the first letter after "setC" picks car or cdr, the rest
  // lead to the pair.
  char const* letters = name + 4;
  // For setCaddr, letters is addr and count is 3; walk takes the two steps dd, and the leading a
  // then chooses setCar on the pair reached.
  size_t const count = std::strlen(letters) - 1;
  SCM pair = walk(x, letters + 1, count - 1);
  if (letters[0] == 'a')
    setCar(SExpression(pair), SExpression(value));
  else
    setCdr(SExpression(pair), SExpression(value));
}

}  // namespace

// --- SExpression --------------------------------------------------------

namespace {

// Guile keeps every native function as SCM (*)(); the arity says how it is called.
template <class Function> SCM (*genericFunction(Function function))() {
  return reinterpret_cast<SCM (*)()>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

SExpression::SExpression() : content(SCM_EOL) {}
SExpression::SExpression(SCM value) : content(value) {}
SExpression::SExpression(char const* text) : content(parseString(text)) {}
SExpression::SExpression(std::string const& text) : content(parseString(text)) {}
SExpression::SExpression(int value) : content(scm_from_int(value)) {}
SExpression::SExpression(float value) : content((startUp(), scm_from_double(value))) {}
SExpression::SExpression(double value) : content((startUp(), scm_from_double(value))) {}

SExpression::SExpression(SCM (*function)())
    : content(cplusplusFunctionToSchemeProcedure(function, 0)) {}
SExpression::SExpression(SCM (*function)(SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 1)) {}
SExpression::SExpression(SCM (*function)(SCM, SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 2)) {}
SExpression::SExpression(SCM (*function)(SCM, SCM, SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 3)) {}
SExpression::SExpression(SCM (*function)(SCM, SCM, SCM, SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 4)) {}
SExpression::SExpression(SCM (*function)(SCM, SCM, SCM, SCM, SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 5)) {}
SExpression::SExpression(SCM (*function)(SCM, SCM, SCM, SCM, SCM, SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 6)) {}
SExpression::SExpression(SCM (*function)(SCM, SCM, SCM, SCM, SCM, SCM, SCM))
    : content(cplusplusFunctionToSchemeProcedure(genericFunction(function), 7)) {}

int SExpression::toInt() const { return scheme::toInt(content); }
float SExpression::toFloat() const { return scheme::toFloat(content); }
std::string SExpression::toSymbol() const { return scheme::toSymbol(content); }
std::string SExpression::toString() const { return scheme::toString(content); }
bool SExpression::toBool() const { return scheme::toBool(content); }
SExpression::operator bool() const { return scheme::toBool(content); }
bool SExpression::isNumber() const { return scheme::isNumber(content); }
bool SExpression::isInt() const { return scheme::isInt(content); }
bool SExpression::isFloat() const { return scheme::isFloat(content); }
bool SExpression::isBoolean() const { return scheme::isBoolean(content); }
bool SExpression::isSymbol() const { return scheme::isSymbol(content); }
bool SExpression::isString() const { return scheme::isString(content); }
bool SExpression::isCons() const { return scheme::isCons(content); }
bool SExpression::isEOL() const { return scheme::isEOL(content); }
bool SExpression::isUnspecified() const { return scheme::isUnspecified(content); }
bool SExpression::isProperList() const { return scheme::isProperList(content); }
bool SExpression::isSmob() const { return tag != 0 && SCM_SMOB_PREDICATE(tag, content); }
int SExpression::length() const { return scheme::length(*this); }

bool SExpression::operator==(SExpression const& other) const {
  SCM const same = equal(*this, other);
  return scm_is_true(same);
}
bool SExpression::operator!=(SExpression const& other) const { return !(*this == other); }

Smobbable& SExpression::toSmobbable() const {
  // Two failures are kept apart: a value of another type, and a smob whose native object has been
  // destroyed.
  if (!isSmob()) throwTypeException();
  Smobbable* object = objectOf(content);
  if (object == nullptr) failDestroyed();
  return *object;
}

std::string SExpression::print() const { return scheme::print(*this); }
std::string SExpression::prettyPrint() const { return scheme::prettyPrint(*this); }

SchemeException::SchemeException(SExpression description) : exception(description) {}

SchemeFileException::SchemeFileException(SExpression description, std::string fileName_, int line_)
    : SchemeException(description), fileName(std::move(fileName_)), line(line_) {}

// --- Protection ------------------------------------------------------------

ProtectedSExpression::ProtectedSExpression(SExpression value) : value(value) {
  startUp();
  // Guile counts protections per object, so copies of one value each add one and take one away.
  scm_gc_protect_object(value);
}
ProtectedSExpression::ProtectedSExpression(ProtectedSExpression const& other) : value(other.value) {
  scm_gc_protect_object(value);
}
ProtectedSExpression& ProtectedSExpression::operator=(ProtectedSExpression const& other) {
  // Protecting first keeps the count above zero in a self-assignment, where both calls hit the
  // same object.
  scm_gc_protect_object(other.value);
  scm_gc_unprotect_object(value);
  value = other.value;
  return *this;
}
ProtectedSExpression::~ProtectedSExpression() { scm_gc_unprotect_object(value); }

SExpression protectFromGC(SExpression value) {
  startUp();
  // Binds the value to a fresh generated name, which keeps it reachable for the rest of the run.
  // Nothing here undoes it, so it suits one-time values such as cached symbols.
  guarded([value] { return scm_define(scm_gensym(SCM_UNDEFINED), value); });
  return value;
}

// --- Conversions and predicates -------------------------------------------

bool isInt(SCM value) {
  // Guile's small exact integers exceed the range of int on 64-bit platforms, so 2147483648 passes
  // this test there and fails the next; 3.0 already fails here.
  if (!SCM_I_INUMP(value)) return false;
  scm_t_signed_bits const number = SCM_I_INUM(value);
  return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

int toInt(SCM value) {
  if (!isInt(value)) throwTypeException();
  return static_cast<int>(SCM_I_INUM(value));
}

float toFloat(SCM value) {
  // Exact integers beyond int, and fractions such as 1/3, fit neither case and throw the type
  // exception.
  if (isInt(value)) return static_cast<float>(SCM_I_INUM(value));
  if (!isFloat(value)) throwTypeException();
  double const number = SCM_REAL_VALUE(value);
  // Casting a finite double beyond float's range is undefined in C++, so 1e39 becomes infinity and
  // -1e39 minus infinity.
  if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
    return std::copysign(std::numeric_limits<float>::infinity(), number);
  return static_cast<float>(number);
}

std::string toSymbol(SCM value) {
  if (!isSymbol(value)) throwTypeException();
  return latin1(scm_symbol_to_string(value));
}

std::string toString(SCM value) {
  if (!isString(value)) throwTypeException();
  return latin1(value);
}

// In Scheme only #f is false: 0 and the empty list count as true.
bool toBool(SCM value) { return scm_is_true(value); }
bool isNumber(SCM value) { return SCM_NUMBERP(value); }
bool isFloat(SCM value) { return SCM_REALP(value); }
bool isBoolean(SCM value) { return scm_is_bool(value); }
bool isSymbol(SCM value) { return scm_is_symbol(value); }
bool isString(SCM value) { return scm_is_string(value); }
bool isCons(SCM value) { return scm_is_pair(value); }
bool isEOL(SCM value) { return scm_is_null(value); }
bool isUnspecified(SCM value) { return scm_is_eq(value, SCM_UNSPECIFIED); }
// scm_ilength gives -1 for a circular or improper list and for a value that is no list.
bool isProperList(SCM value) { return scm_ilength(value) >= 0; }

int length(SExpression list) {
  long const count = scm_ilength(list);
  if (count < 0 || count > std::numeric_limits<int>::max()) throwTypeException();
  return static_cast<int>(count);
}

// --- Lists -----------------------------------------------------------------

SExpression eq(SExpression a, SExpression b) { return SExpression(scm_eq_p(a, b)); }
SExpression eqv(SExpression a, SExpression b) { return SExpression(scm_eqv_p(a, b)); }
SExpression equal(SExpression a, SExpression b) {
  return SExpression(guarded([a, b] { return scm_equal_p(a, b); }));
}
bool null(SExpression x) { return isEOL(x); }

SExpression cons(SExpression a, SExpression d) {
  startUp();
  return SExpression(scm_cons(a, d));
}

SExpression car(SExpression x) {
  SCM const pair = x;
  if (!scm_is_pair(pair)) throwTypeException();
  return SExpression(SCM_CAR(pair));
}

SExpression cdr(SExpression x) {
  SCM const pair = x;
  if (!scm_is_pair(pair)) throwTypeException();
  return SExpression(SCM_CDR(pair));
}

// #name passes the function's own spelling at run time, so cadr both names the function and spells
// the path to walk.
#define ORVANE_SCHEME_ACCESSOR(name) \
  SExpression name(SExpression x) { return SExpression(accessor(x, #name)); }
#define ORVANE_SCHEME_SETTER(name) \
  void name(SExpression x, SExpression value) { setter(x, value, #name); }
#include "SchemeAccessors.inc"
#undef ORVANE_SCHEME_ACCESSOR
#undef ORVANE_SCHEME_SETTER

void setCar(SExpression x, SExpression value) {
  if (!scm_is_pair(x)) throwTypeException();
  guarded([x, value] { return scm_set_car_x(x, value); });
}

void setCdr(SExpression x, SExpression value) {
  if (!scm_is_pair(x)) throwTypeException();
  guarded([x, value] { return scm_set_cdr_x(x, value); });
}

SExpression list() { return SExpression(SCM_EOL); }
// The overloads build from the back: each puts its first argument before the next shorter list,
// down to eol.
SExpression list(SExpression a) { return cons(a, eol); }
SExpression list(SExpression a, SExpression b) { return cons(a, list(b)); }
SExpression list(SExpression a, SExpression b, SExpression c) { return cons(a, list(b, c)); }
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d) {
  return cons(a, list(b, c, d));
}
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d, SExpression e) {
  return cons(a, list(b, c, d, e));
}
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d, SExpression e,
                 SExpression f) {
  return cons(a, list(b, c, d, e, f));
}
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d, SExpression e,
                 SExpression f, SExpression g) {
  return cons(a, list(b, c, d, e, f, g));
}

SExpression reverse(SCM list) {
  return SExpression(guarded([list] { return scm_reverse(list); }));
}

SExpression append(SExpression a, SExpression b) {
  // The result copies a but shares b's cells, so a later setCar on b shows in it.
  return SExpression(guarded([a, b] { return scm_append(scm_list_2(a, b)); }));
}

SExpression makeString(std::string const& text) { return SExpression(schemeString(text)); }

SExpression makeSymbol(std::string const& name) {
  startUp();
  return SExpression(scm_from_latin1_symboln(name.data(), name.size()));
}

// --- Reading, evaluation, printing ------------------------------------------

namespace {

SExpression parseText(char const* text, size_t length) {
  startUp();
  if (std::optional<SCM> datum = text::readFirstDatum(text, length)) return SExpression(*datum);
  SCM const string = scm_from_latin1_stringn(text, length);
  return SExpression(callChecked(theScheme.parseSExpressionFromString, string));
}

}  // namespace

SExpression parseString(char const* text) { return parseText(text, std::strlen(text)); }

// All of the text: a zero byte inside a string literal is one character of it.
SExpression parseString(std::string const& text) { return parseText(text.data(), text.size()); }

SExpression eval(SExpression datum) {
  startUp();
  return SExpression(callChecked(theScheme.safeEval, datum));
}

SExpression execute(SExpression datum) { return eval(datum); }

void evalFile(std::string const& fileName) {
  startUp();
  SCM const outcome = callChecked(theScheme.loadReportingLine, makeString(fileName));
  if (!scm_is_pair(outcome)) return;
  SCM const line = SCM_CAR(outcome);
  throw SchemeFileException(SExpression(SCM_CDR(outcome)), fileName, scm_is_integer(line) ? scm_to_int(line) : 0);
}

namespace {

void printWithGuile(SCM value, std::string& out) {
  out += latin1(guarded([value] { return scm_call_1(theScheme.objectToString, value); }));
}

}  // namespace

std::string print(SExpression value) {
  startUp();
  std::string out;
  text::write(value, out, printWithGuile);
  return out;
}

std::string printCut(SExpression value, std::size_t most) {
  startUp();
  std::string out;
  text::write(value, out, printWithGuile, most);
  return cutToLength(out, most);
}

std::string printWithGuileWriter(SExpression value) {
  startUp();
  std::string out;
  printWithGuile(value, out);
  return out;
}

SExpression parseStringWithGuileReader(std::string const& text) {
  SCM const string = schemeString(text);
  return SExpression(callChecked(theScheme.parseSExpressionFromString, string));
}

std::string prettyPrint(SExpression value) {
  startUp();
  static SCM const prettyPrinter = protectFromGC(eval(makeSymbol("pretty-print-to-string")));
  // Through apply: the printer recurses in Scheme and must meet the stack limit.
  return toString(apply(SExpression(prettyPrinter), list(value)));
}

// --- Definitions and calls ------------------------------------------------------

void define(std::string name, SExpression value) {
  startUp();
  // Defined names are lowered: Foo-Bar is bound as foo-bar, which Scheme code must write. The cast
  // matters because tolower is undefined for negative chars.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  SCM const symbol = scm_from_latin1_symboln(name.data(), name.size());
  guarded([symbol, value] { return scm_define(symbol, value); });
}

void set(std::string name, SExpression value) { define(std::move(name), value); }

// Procedures get their argument values as they are: the arguments are
// never turned into code and evaluated. The native catch takes the errors;
// Scheme adds the stack limit only.
SExpression apply(SExpression f, SExpression arguments) {
  startUp();
  SCM const procedure = theScheme.applyWithStackLimit;
  // Counted for the whole call, so Scheme code that calls back into C++ and on to apply again adds
  // one level each time.
  NestedCall const nesting;
  return SExpression(checked(guarded([procedure, f, arguments] {
    return scm_call_2(procedure, f, arguments);
  })));
}

namespace {

struct SequenceRun {
  CallSequence* calls;
  std::exception_ptr nativeError;
};

// The body of a run, called by the interpreter inside the protected region.
// A Scheme error leaves it through its scm_call_2, where it owns nothing.
SCM runSequence(SCM run) {
  auto* state = static_cast<SequenceRun*>(scm_to_pointer(run));
  SCM procedure, first, second;
  for (;;) {
    bool more;
    // A C++ exception must not pass through the interpreter's frames, so it is stored, the run
    // ends normally and callInSequence rethrows it.
    try {
      more = state->calls->next(procedure, first, second);
    } catch (...) {
      state->nativeError = std::current_exception();
      return SCM_UNSPECIFIED;
    }
    if (!more) return SCM_UNSPECIFIED;
    scm_call_2(procedure, first, second);
  }
}

}  // namespace

// Runs many calls inside one protected region instead of entering one per call. A Scheme error
// ends the region: failed is told, and the loop enters a new one that goes on with whatever next
// gives, so next must have moved past the failed call or it runs again.
void callInSequence(CallSequence& calls) {
  startUp();
  static SExpression const body = protectFromGC(SExpression(runSequence));
  SequenceRun run{&calls, nullptr};
  // No finaliser goes with the pointer: run is a local that outlives the apply calls.
  SExpression const arguments = list(SExpression(scm_from_pointer(&run, nullptr)));
  for (;;) {
    try {
      apply(body, arguments);
      break;
    } catch (SchemeException const& error) {
      calls.failed(error);
    }
  }
  if (run.nativeError) std::rethrow_exception(run.nativeError);
}

SCM makeReal(double value) {
  startUp();
  static SCM const zero = scm_gc_protect_object(scm_from_double(0.0));
  // 0.0 == -0.0 holds, so the sign bit is checked too; otherwise -0.0 would turn into the shared
  // positive zero. Sharing saves a heap cell per zero.
  if (value == 0.0 && !std::signbit(value)) return zero;
  return scm_from_double(value);
}

SExpression call(SExpression f) { return apply(f, list()); }
SExpression call(SExpression f, SExpression a) { return apply(f, list(a)); }
SExpression call(SExpression f, SExpression a, SExpression b) { return apply(f, list(a, b)); }
SExpression call(SExpression f, SExpression a, SExpression b, SExpression c) {
  return apply(f, list(a, b, c));
}

void repl() {
  startUp();
  static char programName[] = "executable-for-this-program";
  char* arguments[] = {programName, nullptr};
  scm_shell(1, arguments);
  std::exit(0);
}

SExpression cplusplusFunctionToSchemeProcedure(SCM (*function)(), int arity) {
  startUp();
  return SExpression(guarded([function, arity] {
    // The arity counts required arguments, with no optional ones and no rest list. Each call
    // defines temporary-name anew; procedures returned earlier stay usable through their values.
    return scm_c_define_gsubr("temporary-name", arity, 0, 0, reinterpret_cast<scm_t_subr>(function));
  }));
}

// --- Raising Scheme errors ---------------------------------------------------------

void throwExceptionInScheme(SExpression key, std::string message) {
  SCM const text = scm_from_latin1_stringn(message.data(), message.size());
  raiseInScheme(key, text);
}

void throwDestroyedFromCPlusPlusExceptionInScheme(std::string message) {
  throwExceptionInScheme(SExpression(destroyedKey()), std::move(message));
}

void throwTypeExceptionInScheme(std::string message) {
  static SCM const key = protectFromGC(makeSymbol("wrong-type-arg"));
  throwExceptionInScheme(SExpression(key), std::move(message));
}

void throwMiscellaneousExceptionInScheme(std::string message) {
  static SCM const key = protectFromGC(makeSymbol("misc-error"));
  throwExceptionInScheme(SExpression(key), std::move(message));
}

// --- Native objects -------------------------------------------------------------------

Smobbable::Smobbable(std::string const& dataTypeName) {
  startUp();
  // The data word holds this as a Smobbable pointer, the type objectOf casts back to.
  smob = scm_new_smob(tag, reinterpret_cast<scm_t_bits>(this));
  SCM const cell = smob;
  SCM const nursery = theScheme.nursery;
  // The new cell goes to the front of the nursery list, because the smob field may sit in native
  // memory that the collector does not scan.
  SCM_SETCAR(nursery, scm_cons(cell, SCM_CAR(nursery)));
  SCM const type = makeSymbol(dataTypeName);
  SCM const typeSetter = theScheme.smobTypeSetter;
  try {
    guarded([typeSetter, cell, type] { return scm_call_2(typeSetter, cell, type); });
  } catch (...) {
    // The constructor is about to throw, so ~Smobbable will not run; clearing the data by hand
    // keeps freeASmob from deleting an object that was never finished.
    SCM_SET_SMOB_DATA(cell, 0);
    throw;
  }
  scm_remember_upto_here_1(cell);
}

Smobbable::Smobbable() : smob(SCM_BOOL_F) {
  std::cerr << "You don't reach this point, do you?\n";
  assert(false);
  std::abort();
}

// A cell points to one object only, so a copy would have no cell through which Scheme could see
// it.
Smobbable::Smobbable(Smobbable const&) : smob(SCM_BOOL_F) {
  std::cerr << "FATAL: scheme::Smobbable: a native object seen from Scheme cannot be copied"
            << std::endl;
  std::exit(1);
}

Smobbable::~Smobbable() {
  // The cell may live on in Scheme with data 0, which the hooks and toSmobbable take as destroyed.
  // The tag is tested first because the cell may no longer have this type.
  if (SCM_SMOB_PREDICATE(tag, smob)) SCM_SET_SMOB_DATA(smob, 0);
}

void Smobbable::markSchemeObjects() const {}

std::string Smobbable::print() const {
  char text[64];
  std::snprintf(text, sizeof text, "#<c++-smob %p>", static_cast<void const*>(this));
  return text;
}

}  // namespace scheme

namespace {

class Initializer {
public:
  // Starts the interpreter during static initialisation, so it is ready when main begins.
  // Initialisers of other units may run sooner; the functions that call startUp themselves cover
  // that case.
  Initializer() { scheme::startUp(); }
};

Initializer theInitializer;

}  // namespace
