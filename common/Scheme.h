// The binding between native code and the embedded Guile interpreter.
//
// The interpreter starts during static initialisation (see Scheme.cpp);
// a unit whose static initialiser uses Scheme calls scheme::startUp() first,
// which is idempotent, so no unit depends on the order of static initialisers.
//
// Rules of the embedding (primitives: see SchemePrimitive.h):
// - An SExpression does not keep its value alive. The collector scans the
//   native stack, Scheme-reachable data, protected values and what native
//   objects mark. A value kept beyond the current call in memory the collector
//   does not scan is either protected (protectFromGC for the life of the
//   process, ProtectedSExpression for a scope or an owner's life) or marked
//   from Smobbable::markSchemeObjects.
// - Every call into Scheme from native code (eval, call, apply, print, read)
//   runs inside a catch and reports an interpreter error as SchemeException.
// - No native exception enters the interpreter and no Scheme error crosses
//   native frames that own resources: primitives go through scheme::primitive.
// - Errors: a SchemeException from an interpreter operation describes the
//   error as ((key . arguments)), the key and arguments of the Scheme error
//   (for errors raised by primitives: (subr message message-arguments rest));
//   a failed conversion or list access carries ((wrong-type-arg)).
// - Free hooks of native objects run on the main thread only: in
//   runFinalizers(), which the programs' loops call once a cycle, and in a
//   Scheme (gc). A native object made since the last runFinalizers() stays
//   reachable, so none is finalised while native code still builds it.
// - Forking: the collector marks on the calling thread only and no
//   finalizer thread is started, so the process has no helper thread, until
//   a Scheme `sigaction` starts Guile's signal-delivery thread, and may fork
//   anywhere outside the interpreter while it has none (forkProcess in
//   ProcessFork.h sees to it); the child goes on using the interpreter (and
//   calls runFinalizers() in its own loop, if it has one).
// - Text: strings and symbols cross as Latin-1, one character per byte, so
//   every byte of a message survives; text is read and printed natively for
//   the common forms and by Guile for the rest, with identical results.
//   Text nested deeper than 1000 levels is refused with a read-error.
#pragma once

#include <libguile.h>

#include <cstddef>
#include <exception>
#include <string>
#include <type_traits>

namespace scheme {

class Smobbable;

// Starts the interpreter and loads utility.scm, once per process.
void startUp();

// Deletes the native objects whose cells the collector found unreachable,
// on the calling thread. The main loops call it once a cycle.
void runFinalizers();

// Throw PrimitiveError (SchemePrimitive.h): wrong-type-arg "wrong type" and
// destroyed-from-c++ "the smob was destroyed from C++".
[[noreturn]] void failWrongClass();
[[noreturn]] void failDestroyed();

class SExpression {
public:
  SExpression();
  SExpression(SCM value);
  SExpression(SExpression const&) = default;
  SExpression& operator=(SExpression const&) = default;

  // The first datum of the text; a read error throws SchemeException.
  // Explicit, so that no text is read as Scheme by accident.
  explicit SExpression(char const* text);
  explicit SExpression(std::string const& text);

  SExpression(int value);
  // Only a bool itself: a text would otherwise become #t through the
  // pointer's conversion to bool.
  template <class Boolean, class = std::enable_if_t<std::is_same_v<Boolean, bool>>>
  SExpression(Boolean value) : content(scm_from_bool(value)) {}
  SExpression(float value);
  SExpression(double value);

  // Procedures that call a native function; every argument is required.
  SExpression(SCM (*function)());
  SExpression(SCM (*function)(SCM));
  SExpression(SCM (*function)(SCM, SCM));
  SExpression(SCM (*function)(SCM, SCM, SCM));
  SExpression(SCM (*function)(SCM, SCM, SCM, SCM));
  SExpression(SCM (*function)(SCM, SCM, SCM, SCM, SCM));
  SExpression(SCM (*function)(SCM, SCM, SCM, SCM, SCM, SCM));
  SExpression(SCM (*function)(SCM, SCM, SCM, SCM, SCM, SCM, SCM));

  int toInt() const;
  float toFloat() const;
  std::string toSymbol() const;
  std::string toString() const;
  bool toBool() const;
  explicit operator bool() const;

  bool isNumber() const;
  bool isInt() const;
  bool isFloat() const;
  bool isBoolean() const;
  bool isSymbol() const;
  bool isString() const;
  bool isCons() const;
  bool isEOL() const;
  bool isUnspecified() const;
  bool isProperList() const;
  bool isSmob() const;
  int length() const;

  bool operator==(SExpression const& other) const;
  bool operator!=(SExpression const& other) const;
  operator SCM() const { return content; }

  // The object of an attached c++-smob cell; a detached cell: failDestroyed;
  // any other value: SchemeException carrying ((wrong-type-arg)).
  Smobbable& toSmobbable() const;
  template <class T> T& toClass() const;

  std::string print() const;
  std::string prettyPrint() const;

protected:
  SCM content;
};

// The error an interpreter operation met; `exception` describes it.
class SchemeException : public std::exception {
public:
  explicit SchemeException(SExpression description);
  SchemeException(SchemeException const&) = default;
  operator SExpression() const { return exception; }
  operator SCM() const { return exception; }

  SExpression exception;
};

// An error met while a file was evaluated: the file, and the line (from 1)
// at which the top-level form being read or evaluated begins; 0 when the
// error came before the first form.
class SchemeFileException : public SchemeException {
public:
  SchemeFileException(SExpression description, std::string fileName, int line);

  std::string fileName;
  int line;
};

// A value protected from collection while this handle lives.
class ProtectedSExpression {
public:
  ProtectedSExpression(SExpression value = SExpression());
  ProtectedSExpression(ProtectedSExpression const& other);
  ProtectedSExpression& operator=(ProtectedSExpression const& other);
  ~ProtectedSExpression();
  operator SExpression() const { return value; }
  operator SCM() const { return value; }
  SExpression const& get() const { return value; }

private:
  SExpression value;
};

extern SExpression eol;
extern SExpression unspecified;

int toInt(SCM value);
float toFloat(SCM value);
std::string toSymbol(SCM value);
std::string toString(SCM value);
bool toBool(SCM value);
bool isNumber(SCM value);
bool isInt(SCM value);
bool isFloat(SCM value);
bool isBoolean(SCM value);
bool isSymbol(SCM value);
bool isString(SCM value);
bool isCons(SCM value);
bool isEOL(SCM value);
bool isUnspecified(SCM value);
bool isProperList(SCM value);
int length(SExpression list);

SExpression eq(SExpression a, SExpression b);
SExpression eqv(SExpression a, SExpression b);
SExpression equal(SExpression a, SExpression b);
bool null(SExpression x);

SExpression cons(SExpression a, SExpression d);
SExpression car(SExpression x);
SExpression cdr(SExpression x);
#define ORVANE_SCHEME_ACCESSOR(name) SExpression name(SExpression x);
#define ORVANE_SCHEME_SETTER(name) void name(SExpression x, SExpression value);
#include "SchemeAccessors.inc"
#undef ORVANE_SCHEME_ACCESSOR
#undef ORVANE_SCHEME_SETTER
void setCar(SExpression x, SExpression value);
void setCdr(SExpression x, SExpression value);

SExpression list();
SExpression list(SExpression a);
SExpression list(SExpression a, SExpression b);
SExpression list(SExpression a, SExpression b, SExpression c);
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d);
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d, SExpression e);
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d, SExpression e,
                 SExpression f);
SExpression list(SExpression a, SExpression b, SExpression c, SExpression d, SExpression e,
                 SExpression f, SExpression g);
SExpression reverse(SCM list);
SExpression append(SExpression a, SExpression b);
// A real number. 0.0, the commonest in the messages and events made each
// cycle, is made once and shared: numbers are never changed in place.
SCM makeReal(double value);
SExpression makeString(std::string const& text);
SExpression makeSymbol(std::string const& name);

SExpression parseString(char const* text);
SExpression parseString(std::string const& text);
SExpression eval(SExpression datum);
SExpression execute(SExpression datum);
// Evaluates the file's forms in order, as `load` does; an error is
// SchemeFileException.
void evalFile(std::string const& fileName);
std::string print(SExpression value);
// The printed value when it takes at most `most` characters; otherwise its
// first `most` characters and "...". Only that much of a list is printed.
std::string printCut(SExpression value, std::size_t most);
std::string prettyPrint(SExpression value);

// The interpreter's own reader (through utility.scm) and writer
// (object->string): the reference that the binding's faster native reader
// and writer of the S-expression text form must match.
SExpression parseStringWithGuileReader(std::string const& text);
std::string printWithGuileWriter(SExpression value);

void define(std::string name, SExpression value);
void set(std::string name, SExpression value);
SExpression call(SExpression f);
SExpression call(SExpression f, SExpression a);
SExpression call(SExpression f, SExpression a, SExpression b);
SExpression call(SExpression f, SExpression a, SExpression b, SExpression c);
SExpression apply(SExpression f, SExpression arguments);

// A run of calls into Scheme, each with two arguments, made inside one
// protected region (one catch, one interpreter stack limit) instead of one
// each: for phases that make many calls in a row. A Scheme error still
// abandons its own call only: it goes to failed() and the run resumes with
// the next call.
class CallSequence {
public:
  virtual ~CallSequence() = default;
  // The next call, or false at the end. It runs while the interpreter runs
  // the sequence: a native exception from it ends the run and is thrown
  // again by callInSequence.
  virtual bool next(SCM& procedure, SCM& first, SCM& second) = 0;
  virtual void failed(SchemeException const& error) = 0;
};
void callInSequence(CallSequence& calls);

SExpression protectFromGC(SExpression value);
[[noreturn]] void repl();

SExpression cplusplusFunctionToSchemeProcedure(SCM (*function)(), int arity);

// These raise a Scheme error and do not return. Call them only while the
// interpreter runs native code, with no native object alive on the frames
// between here and the interpreter (prefer scheme::primitive).
[[noreturn]] void throwExceptionInScheme(SExpression key, std::string message);
[[noreturn]] void throwDestroyedFromCPlusPlusExceptionInScheme(std::string message);
[[noreturn]] void throwTypeExceptionInScheme(std::string message);
[[noreturn]] void throwMiscellaneousExceptionInScheme(std::string message);

// Base of native objects seen from Scheme as `c++-smob` cells.
class Smobbable {
public:
  explicit Smobbable(std::string const& dataTypeName);
  Smobbable();
  Smobbable(Smobbable const&);
  Smobbable& operator=(Smobbable const&) = delete;
  virtual ~Smobbable();
  virtual void markSchemeObjects() const;
  virtual std::string print() const;

  SCM toSCM() const { return smob; }
  operator SCM() const { return smob; }
  SExpression toSExpression() const { return SExpression(smob); }
  operator SExpression() const { return SExpression(smob); }

protected:
  SCM smob;
};

// isAnInstanceOf and toClass report a detached cell (failDestroyed) and,
// toClass, a value of another kind (failWrongClass) with C++ exceptions,
// which scheme::primitive raises as the Scheme errors destroyed-from-c++
// and wrong-type-arg "wrong type".
template <class T> bool isAnInstanceOf(SExpression const& value) {
  return value.isSmob() && dynamic_cast<T*>(&value.toSmobbable()) != nullptr;
}

template <class T> T& toClass(SCM value) {
  SExpression handle(value);
  if (!handle.isSmob()) failWrongClass();
  T* object = dynamic_cast<T*>(&handle.toSmobbable());
  if (object == nullptr) failWrongClass();
  return *object;
}

template <class T> T& SExpression::toClass() const { return scheme::toClass<T>(content); }

}  // namespace scheme
