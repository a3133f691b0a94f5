// Scheme values, conversions, lists, evaluation, definitions and errors,
// through the real interpreter.
#include "Scheme.h"
#include "SchemePrimitive.h"
#include "SchemeErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

using namespace scheme;
using namespace schemeerrors;

namespace {

// Compares the printed data, so the exception must carry exactly this one nested list: the key
// alone, without a message or the wrong value.
bool isTypeExceptionData(SchemeException const& error) {
  return error.exception.print() == "((wrong-type-arg))";
}

}  // namespace

TEST(SchemeValues, DefaultHandleIsTheEmptyList) {
  EXPECT_TRUE(SExpression().isEOL());
  EXPECT_TRUE(eol.isEOL());
  EXPECT_TRUE(unspecified.isUnspecified());
}

// The cases fill the fields by position, so their order must match the columns of the table. Two
// exchanged bools would still compile.
struct PredicateCase {
  char const* text;
  bool number, isInt, isFloat, boolean, symbol, string, cons, isEol, properList, truth;
};

TEST(SchemeValues, PredicatesOfValuesOfEveryKind) {
  // isInt means that the value fits an int, not that it is a whole number: 2147483648 is a number
  // but neither int nor float, as is 1/2. For truth only #f counts as false, so 0 and () are true.
  PredicateCase const cases[] = {
      // text               num    int    float  bool   sym    str    cons   eol    list   true
      {"3", true, true, false, false, false, false, false, false, false, true},
      {"0", true, true, false, false, false, false, false, false, false, true},
      {"3.0", true, false, true, false, false, false, false, false, false, true},
      {"2147483647", true, true, false, false, false, false, false, false, false, true},
      {"2147483648", true, false, false, false, false, false, false, false, false, true},
      {"-2147483649", true, false, false, false, false, false, false, false, false, true},
      {"123456789012345678901234", true, false, false, false, false, false, false, false, false, true},
      {"1/2", true, false, false, false, false, false, false, false, false, true},
      {"#t", false, false, false, true, false, false, false, false, false, true},
      {"#f", false, false, false, true, false, false, false, false, false, false},
      {"abc", false, false, false, false, true, false, false, false, false, true},
      {"\"abc\"", false, false, false, false, false, true, false, false, false, true},
      {"()", false, false, false, false, false, false, false, true, true, true},
      {"(1 2)", false, false, false, false, false, false, true, false, true, true},
      {"(1 . 2)", false, false, false, false, false, false, true, false, false, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    SExpression const value(c.text);
    EXPECT_EQ(value.isNumber(), c.number);
    EXPECT_EQ(value.isInt(), c.isInt);
    EXPECT_EQ(value.isFloat(), c.isFloat);
    EXPECT_EQ(value.isBoolean(), c.boolean);
    EXPECT_EQ(value.isSymbol(), c.symbol);
    EXPECT_EQ(value.isString(), c.string);
    EXPECT_EQ(value.isCons(), c.cons);
    EXPECT_EQ(value.isEOL(), c.isEol);
    EXPECT_EQ(value.isProperList(), c.properList);
    EXPECT_EQ(value.toBool(), c.truth);
    EXPECT_EQ(static_cast<bool>(value), c.truth);
    EXPECT_FALSE(value.isSmob());
    EXPECT_FALSE(value.isUnspecified());
    // The free forms agree with the members.
    EXPECT_EQ(isInt(value), c.isInt);
    EXPECT_EQ(isFloat(value), c.isFloat);
    EXPECT_EQ(isProperList(value), c.properList);
  }
}

TEST(SchemeValues, IntConversionStaysInsideTheIntRange) {
  EXPECT_EQ(SExpression("2147483647").toInt(), INT_MAX);
  EXPECT_EQ(SExpression("-2147483648").toInt(), INT_MIN);
  EXPECT_EQ(SExpression(-7).toInt(), -7);
  // Fixnums are 62 bits wide here: these must not be cut down to an int.
  for (char const* text : {"2147483648", "-2147483649", "4294967296", "1152921504606846975",
                           "123456789012345678901234", "3.0", "x", "\"3\""}) {
    SCOPED_TRACE(text);
    // 4294967296 is 2 to the 32nd, whose low 32 bits are zero, so a plain cast would turn it into
    // 0 without an error. 3.0 is refused as well, though it has no fraction.
    SExpression const value(text);
    EXPECT_TRUE(isTypeExceptionData(caught([&] { value.toInt(); })));
    EXPECT_TRUE(isTypeExceptionData(caught([&] { toInt(value); })));
  }
}

TEST(SchemeValues, FloatConversions) {
  EXPECT_FLOAT_EQ(SExpression("3").toFloat(), 3.0f);
  EXPECT_FLOAT_EQ(SExpression("-2.5").toFloat(), -2.5f);
  EXPECT_EQ(SExpression("1e300").toFloat(), std::numeric_limits<float>::infinity());
  // Big integers and fractions are numbers in Scheme, yet toFloat() takes them no more than it
  // takes a symbol.
  for (char const* text : {"123456789012345678901234", "1/2", "#t", "a"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(isTypeExceptionData(caught([&] { SExpression(text).toFloat(); })));
  }
  // The float is widened first: 0.1f prints with the digits of that double.
  EXPECT_EQ(SExpression(0.1f).print(), "0.10000000149011612");
  EXPECT_TRUE(SExpression(0.1f).isFloat());
  EXPECT_EQ(SExpression(0.25).print(), "0.25");
}

TEST(SchemeValues, SymbolAndStringConversions) {
  EXPECT_EQ(SExpression("Hello").toSymbol(), "Hello");
  EXPECT_EQ(SExpression("\"two words\"").toString(), "two words");
  EXPECT_TRUE(isTypeExceptionData(caught([] { SExpression("\"s\"").toSymbol(); })));
  EXPECT_TRUE(isTypeExceptionData(caught([] { SExpression("s").toString(); })));
  EXPECT_EQ(makeSymbol("MixedCase").print(), "MixedCase");
  // The string has five characters with a null in the middle, and toString() yields the part
  // before it. This is why the byte test below starts at 1.
  EXPECT_EQ(makeString(std::string("ab\0cd", 5)).toString(), "ab");
}

TEST(SchemeValues, StringsCarryEveryByteUnchanged) {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  SExpression const string = makeString(bytes);
  EXPECT_EQ(string.toString(), bytes);
  // Counted by Guile, each of the 255 bytes is one character; decoding them as UTF-8 would merge
  // or reject some.
  EXPECT_EQ(length(eval(list(makeSymbol("string->list"), string))), 255);
  // Written and read back, as messages travel.
  EXPECT_EQ(SExpression(string.print()).toString(), bytes);
  EXPECT_EQ(parseStringWithGuileReader(string.print()).toString(), bytes);
  EXPECT_EQ(makeSymbol(bytes).toSymbol(), bytes);
}

TEST(SchemeValues, ReadingTakesTheFirstDatum) {
  struct {
    char const* text;
    char const* printed;
  } const cases[] = {
      {"two words", "two"},
      {"\"a string\" more", "\"a string\""},
      {"(a (b . c) \"d\") (e)", "(a (b . c) \"d\")"},
      {"  ; a comment\n 42 ", "42"},
      {"#t", "#t"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SExpression(c.text).print(), c.printed);
    EXPECT_EQ(parseString(std::string(c.text)).print(), c.printed);
  }
}

TEST(SchemeValues, ReadErrorsBecomeExceptions) {
  // Text without any datum, empty or blank, is an error too, not an empty list.
  for (char const* text : {"(unbalanced", ")", "\"open string", "", "   ", "#<procedure>"}) {
    SCOPED_TRACE(text);
    // The braces matter: SExpression(text); would declare a variable named text and read nothing.
    SchemeException const error = caught([&] { SExpression{text}; });
    EXPECT_EQ(errorKey(error), "read-error");
  }
}

TEST(SchemeValues, DeepNestingIsRefusedBeforeTheReaderCrashes) {
  // 1001 is one past the permitted depth, as the 1000 at the end of this test shows; the larger
  // depths could exhaust the stack of a recursive reader.
  for (std::size_t depth : {1001u, 50000u, 1000000u}) {
    SCOPED_TRACE(depth);
    std::string const lists = std::string(depth, '(') + std::string(depth, ')');
    std::string const quotes = std::string(depth, '\'') + "a";
    std::string const vectors = [&] {
      std::string text;
      for (std::size_t i = 0; i < depth; ++i) text += "#(";
      return text + std::string(depth, ')');
    }();
    // Forms that only Guile's reader knows take the same check.
    std::string const commented = "#| |# " + lists;
    for (std::string const* text : {&lists, &quotes, &vectors, &commented}) {
      SchemeException const error = caught([&] { SExpression{*text}; });
      EXPECT_EQ(errorKey(error), "read-error");
    }
    // Scheme code that calls the reader procedure is protected too.
    SExpression const reader = eval(makeSymbol("parse-s-expression-from-string"));
    // Here the error starts in Scheme code and must come out of call() as a native exception with
    // the same key.
    EXPECT_EQ(errorKey(caught([&] { call(reader, makeString(lists)); })), "read-error");
  }
  // Reading every datum checks every datum.
  std::string const deep = std::string(50000, '(') + std::string(50000, ')');
  SExpression const readAll = eval(makeSymbol("parse-s-expressions-from-string"));
  // The first datum, a, has no depth at all, so a check that stopped there, as for a single read,
  // would miss the deep one after it.
  EXPECT_EQ(errorKey(caught([&] { call(readAll, makeString("a " + deep)); })), "read-error");
  std::string const deepest = std::string(1000, '(') + std::string(1000, ')');
  EXPECT_TRUE(SExpression(deepest).isCons());
  EXPECT_TRUE(parseStringWithGuileReader(deepest).isCons());
}

TEST(SchemeValues, EvaluationAndItsErrors) {
  EXPECT_EQ(eval(SExpression("(+ 1 2)")).toInt(), 3);
  EXPECT_EQ(execute(SExpression("(* 2 3)")).toInt(), 6);
  EXPECT_EQ(errorKey(caught([] { eval(SExpression("(car 5)")); })), "wrong-type-arg");
  EXPECT_EQ(errorKey(caught([] { eval(SExpression("undefined-variable-here")); })),
            "unbound-variable");
  EXPECT_EQ(errorKey(caught([] { eval(SExpression("(error \"boom\")")); })), "misc-error");
  // The raised object is a bare symbol, not an exception object, and comes out under the key
  // %exception.
  EXPECT_EQ(errorKey(caught([] { eval(SExpression("(raise-exception 'custom)")); })), "%exception");
  // A value shaped like an exception record is taken as one.
  SchemeException const record = caught([] { eval(SExpression("'(exception my description)")); });
  // The leading word exception is taken off and the rest of the list becomes the data.
  EXPECT_EQ(record.exception.print(), "(my description)");
  EXPECT_EQ(SExpression(record).print(), "(my description)");
}

namespace {

// Each turn puts one Scheme call and one native call on the stack and passes the procedure to
// itself, so nothing ends the descent but the stack limit.
SCM callItselfBack(SCM procedure) {
  return primitive([&] { return call(SExpression(procedure), SExpression(procedure)); });
}

}  // namespace

TEST(SchemeValues, RunawayRecursionEndsWithAnException) {
  // Through native code: Scheme calls a primitive that calls Scheme again.
  SExpression const callBack(callItselfBack);
  EXPECT_EQ(errorKey(caught([&] { call(callBack, callBack); })), "stack-overflow");
  // The pending (+ 1 ...) keeps loop from being a tail call, so every turn needs a frame. As a
  // tail call it would run for ever in constant space.
  SchemeException const error =
      caught([] { eval(SExpression("(let loop ((i 0)) (+ 1 (loop (+ i 1))))")); });
  EXPECT_EQ(errorKey(error), "stack-overflow");
  // The interpreter is still fine afterwards, also for deep but bounded work.
  EXPECT_EQ(eval(SExpression("(let loop ((i 0)) (if (= i 100000) 0 (+ 1 (loop (+ i 1)))))")).toInt(),
            100000);
  SExpression const recursive = eval(SExpression("(lambda (f) (+ 1 (f f)))"));
  EXPECT_EQ(errorKey(caught([&] { call(recursive, recursive); })), "stack-overflow");
}

TEST(SchemeValues, ConversionsAndListAccessOfWrongValuesCarryTheTypeData) {
  SExpression const one("(1)");
  SExpression const improper("(1 2 . 3)");
  // The lists fail at different points: (1) has no second element, and (1 2 . 3) ends in 3 instead
  // of (), which stops both length and cadddr. The data is the same whatever step met the wrong
  // value.
  std::function<void()> const operations[] = {
      [] { car(SExpression(5)); },  [] { cdr(eol); },
      [&] { cadr(one); },           [&] { length(improper); },
      [&] { improper.length(); },   [&] { cadddr(improper); },
      [&] { setCar(eol, one); },
  };
  for (auto const& operation : operations) EXPECT_TRUE(isTypeExceptionData(caught(operation)));
}

TEST(SchemeValues, ComposedAccessorsAndSetters) {
  // The letters of a name apply from right to left. cadadr drops (a b), takes (c d), drops c and
  // takes d.
  SExpression const data("((a b) (c d) e f g)");
  EXPECT_EQ(caar(data).print(), "a");
  EXPECT_EQ(cdar(data).print(), "(b)");
  EXPECT_EQ(cadr(data).print(), "(c d)");
  EXPECT_EQ(caadr(data).print(), "c");
  EXPECT_EQ(cadadr(data).print(), "d");
  EXPECT_EQ(caddr(data).print(), "e");
  EXPECT_EQ(cadddr(data).print(), "f");
  EXPECT_EQ(cddddr(data).print(), "(g)");
  EXPECT_EQ(length(data), 5);
  EXPECT_EQ(length(eol), 0);

  // The setters change this one list in place. setCddddr replaces what follows the fourth pair, so
  // (6) becomes (end), and setCdr last cuts off all but the first element.
  SExpression const target("(1 (2 3) 4 5 6)");
  setCaddr(target, makeSymbol("third"));
  setCadadr(target, makeSymbol("inner"));
  setCddddr(target, SExpression("(end)"));
  setCar(target, makeSymbol("first"));
  EXPECT_EQ(target.print(), "(first (2 inner) third 5 end)");
  setCdr(target, eol);
  EXPECT_EQ(target.print(), "(first)");
}

TEST(SchemeValues, ListsAndEquality) {
  EXPECT_EQ(list().print(), "()");
  EXPECT_EQ(list(SExpression(1), SExpression(2), SExpression(3), SExpression(4), SExpression(5),
                 SExpression(6), SExpression(7))
                .print(),
            "(1 2 3 4 5 6 7)");
  EXPECT_EQ(cons(SExpression(1), SExpression(2)).print(), "(1 . 2)");
  EXPECT_EQ(reverse(SExpression("(1 2 3)")).print(), "(3 2 1)");
  EXPECT_EQ(append(SExpression("(1 2)"), SExpression("(3)")).print(), "(1 2 3)");

  // The two lists are read separately: equal in structure, which == and equal test, but different
  // objects, which eq tells apart.
  SExpression const a("(x y)");
  SExpression const b("(x y)");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(eq(a, b).toBool());
  EXPECT_TRUE(equal(a, b).toBool());
  EXPECT_TRUE(eqv(SExpression(2), SExpression(2)).toBool());
  // Copying a handle shares the list. Assigning to the copy afterwards only points it elsewhere,
  // so a still prints (x y).
  SExpression copy = a;
  EXPECT_TRUE(eq(copy, a).toBool());
  copy = SExpression(5);
  EXPECT_EQ(a.print(), "(x y)");
  EXPECT_TRUE(null(eol));
  EXPECT_FALSE(null(a));
}

TEST(SchemeValues, Printing) {
  struct {
    SExpression value;
    char const* printed;
  } const cases[] = {
      {makeString("say \"hi\"\\"), "\"say \\\"hi\\\"\\\\\""},
      {makeSymbol("plain"), "plain"},
      {eol, "()"},
      {SExpression(true), "#t"},
      {SExpression(-12), "-12"},
      {unspecified, "#<unspecified>"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.value.print(), c.printed);
    EXPECT_EQ(print(c.value), c.printed);
  }
  EXPECT_EQ(SExpression("(a (b c))").prettyPrint(), "(a (b c))\n");
  EXPECT_EQ(prettyPrint(makeString("s")), "\"s\"\n");
}

TEST(SchemeValues, DefineLowerCasesTheName) {
  // Guile's symbols are case-sensitive and define() lowers just the name it binds, so code must
  // refer to gl_quads. makeSymbol() does not change case, and GL_QUADS stays unbound.
  define("GL_QUADS", SExpression(7));
  EXPECT_EQ(eval(makeSymbol("gl_quads")).toInt(), 7);
  EXPECT_EQ(errorKey(caught([] { eval(makeSymbol("GL_QUADS")); })), "unbound-variable");
  set("Gl_Quads", SExpression(8));
  EXPECT_EQ(eval(makeSymbol("gl_quads")).toInt(), 8);
  // Other characters stay as they are.
  define("MAKE-THING!?", SExpression(1));
  EXPECT_EQ(eval(makeSymbol("make-thing!?")).toInt(), 1);
}

namespace {

SCM addTwo(SCM a, SCM b) { return scm_sum(a, b); }
SCM seven() { return scm_from_int(7); }
SCM firstOfSeven(SCM a, SCM, SCM, SCM, SCM, SCM, SCM) { return a; }

}  // namespace

TEST(SchemeValues, ProceduresFromNativeFunctions) {
  // No number of arguments is given: it follows from the signature of the function pointer, which
  // here makes a procedure of exactly two.
  SExpression const add(addTwo);
  define("add-two", add);
  EXPECT_EQ(eval(SExpression("(add-two 2 3)")).toInt(), 5);
  EXPECT_EQ(call(add, SExpression(1), SExpression(2)).toInt(), 3);
  EXPECT_EQ(call(SExpression(seven)).toInt(), 7);
  EXPECT_EQ(apply(SExpression(firstOfSeven), SExpression("(1 2 3 4 5 6 7)")).toInt(), 1);
  // Every argument is required, and the interpreter names the procedure
  // temporary-name in its errors.
  SchemeException const error = caught([] { eval(SExpression("(add-two 1)")); });
  EXPECT_EQ(errorKey(error), "wrong-number-of-args");
  EXPECT_NE(error.exception.print().find("temporary-name"), std::string::npos);
  EXPECT_EQ(eval(SExpression("(procedure-name add-two)")).print(), "temporary-name");
}

TEST(SchemeValues, CallAndApplyPassValuesWithoutEvaluatingThem) {
  SExpression const identity = eval(SExpression("(lambda (x) x)"));
  // Evaluated, this list would raise misc-error, so getting it back unchanged shows that arguments
  // are passed as data. The unbound symbol below tests the same for names.
  SExpression const code = SExpression("(error \"this list must not run\")");
  EXPECT_TRUE(call(identity, code) == code);
  EXPECT_EQ(call(identity, makeSymbol("unbound-symbol-as-data")).toSymbol(), "unbound-symbol-as-data");
  SExpression const listOf = eval(SExpression("list"));
  EXPECT_EQ(apply(listOf, list(code, makeSymbol("x"))).print(),
            "((error \"this list must not run\") x)");
  EXPECT_EQ(call(eval(SExpression("+")), SExpression(1), SExpression(2), SExpression(3)).toInt(), 6);
  EXPECT_EQ(errorKey(caught([&] { call(SExpression(5)); })), "wrong-type-arg");
  EXPECT_EQ(errorKey(caught([] { call(eval(SExpression("(lambda () (car '()))"))); })),
            "wrong-type-arg");
}

namespace {

// Calls (record! n) for n = 1 .. count, failing where (record! n) raises;
// a native exception from next() at throwAt.
class Recording : public CallSequence {
public:
  // n starts at 0 and is raised before it is compared, so the first call is number 1 and a throwAt
  // of 0 never applies.
  explicit Recording(int count_, int throwAt_ = 0) : count(count_), throwAt(throwAt_) {}
  bool next(SCM& procedure, SCM& first, SCM& second) override {
    if (++n > count) return false;
    if (n == throwAt) throw std::runtime_error("native");
    procedure = eval(SExpression("record!"));
    first = SCM(SExpression(n));
    second = SCM(SExpression(n));
    return true;
  }
  // n is still the number of the call that failed, as long as the failure is reported before
  // next() is called again.
  void failed(SchemeException const& error) override { failures.push_back(errorKey(error) + " at " + std::to_string(n)); }

  int const count, throwAt;
  int n = 0;
  std::vector<std::string> failures;
};

}  // namespace

TEST(SchemeValues, RealsKeepTheirSignAndValue) {
  // Printed forms are compared because they show the sign of zero, which == on doubles would
  // ignore: 0.0 == -0.0 is true.
  for (double const value : {0.0, -0.0, 1.5, -2.25, 1e-30})
    EXPECT_EQ(SExpression(makeReal(value)).print(), SExpression(value).print()) << value;
  EXPECT_TRUE(isFloat(makeReal(0.0)));
}

TEST(SchemeValues, ACallSequenceGoesOnAfterAnErrorAndReportsEachOnce) {
  eval(SExpression("(define recorded '())"));
  // n is recorded before anything can fail, so the list shows the failed calls too. Number 2
  // raises a type error, 4 recurses until the stack limit, and 5 calls error; the second argument
  // goes unused.
  eval(SExpression("(define (record! n m) (set! recorded (cons n recorded))"
                   " (cond ((= n 2) (car '())) ((= n 4) (let loop ((i 0)) (+ 1 (loop i)))) ((= n 5) (error \"five\"))))"));
  Recording calls(7);
  callInSequence(calls);
  EXPECT_EQ(eval(SExpression("(reverse recorded)")).print(), "(1 2 3 4 5 6 7)");
  EXPECT_EQ(calls.failures,
            (std::vector<std::string>{"wrong-type-arg at 2", "stack-overflow at 4", "misc-error at 5"}));
  // A native exception ends the run where it was thrown.
  eval(SExpression("(set! recorded '())"));
  // next() throws before it hands over call 3, so 1 and 2 have run and the failure of 2 has been
  // reported by then.
  Recording interrupted(7, 3);
  EXPECT_THROW(callInSequence(interrupted), std::runtime_error);
  EXPECT_EQ(eval(SExpression("(reverse recorded)")).print(), "(1 2)");
  EXPECT_EQ(interrupted.failures, std::vector<std::string>{"wrong-type-arg at 2"});
}

TEST(SchemeValues, ProtectedValuesStayDefined) {
  SExpression const value = protectFromGC(list(makeString("kept")));
  eval(SExpression("(gc)"));
  EXPECT_EQ(value.print(), "(\"kept\")");
  ProtectedSExpression const guarded(list(makeString("scoped")));
  ProtectedSExpression copy = guarded;
  // Assignment must drop the copy's own protection and take up the new value's, while guarded
  // keeps its list through the next collection.
  copy = ProtectedSExpression(makeString("other"));
  eval(SExpression("(gc)"));
  EXPECT_EQ(guarded.get().print(), "(\"scoped\")");
  EXPECT_EQ(SExpression(copy).print(), "\"other\"");
}

namespace {

// Raises a Scheme error from a native procedure, as primitives do.
SCM raiseWithQuotes() {
  // The text contains what careless handling would spoil: quotes and a backslash for a message
  // pasted into source, and ~a for one taken as a format.
  throwExceptionInScheme(makeSymbol("my-key"), "a \"quoted\" back\\slash ~a");
}
SCM raiseTyped() { throwTypeExceptionInScheme("typed"); }
SCM raiseDestroyed() { throwDestroyedFromCPlusPlusExceptionInScheme("gone"); }
SCM raiseMiscellaneous() { throwMiscellaneousExceptionInScheme("misc"); }

}  // namespace

TEST(SchemeValues, ErrorsRaisedFromNativeCode) {
  struct {
    SExpression procedure;
    char const* key;
    char const* message;
  } const cases[] = {
      {SExpression(raiseWithQuotes), "my-key", "a \"quoted\" back\\slash ~a"},
      {SExpression(raiseTyped), "wrong-type-arg", "typed"},
      {SExpression(raiseDestroyed), "destroyed-from-c++", "gone"},
      {SExpression(raiseMiscellaneous), "misc-error", "misc"},
  };
  for (auto const& c : cases) {
    SchemeException const error = caught([&] { call(c.procedure); });
    EXPECT_EQ(errorKey(error), c.key);
    EXPECT_EQ(errorMessage(error), c.message);
  }
}

TEST(SchemeValues, EvalFileLoadsRelativeToTheWorkingDirectory) {
  // mkdtemp() writes the real name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char directory[] = "/tmp/scheme-values-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string const file = std::string(directory) + "/loaded file.scm";
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // evalFile() reads it.
  std::ofstream(file) << "(define loaded-value (list 1 2))\n";
  char previous[4096];
  // The working directory belongs to the whole process, so it is kept here and restored below for
  // the tests that follow.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(directory), 0);
  evalFile("loaded file.scm");
  EXPECT_EQ(eval(makeSymbol("loaded-value")).print(), "(1 2)");
  EXPECT_EQ(errorKey(caught([] { evalFile("missing.scm"); })), "system-error");
  std::ofstream("broken.scm") << "(car 1)\n";
  EXPECT_EQ(errorKey(caught([] { evalFile("broken.scm"); })), "wrong-type-arg");
  ASSERT_EQ(chdir(previous), 0);
  std::remove(file.c_str());
  std::remove((std::string(directory) + "/broken.scm").c_str());
  // rmdir() removes only an empty directory, so both files have to go first.
  rmdir(directory);
}

TEST(SchemeValues, EvalFileErrorsTellTheFileAndTheLineOfTheirForm) {
  char directory[] = "/tmp/scheme-values-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string const file = std::string(directory) + "/broken.scm";
  struct Case {
    char const* text;
    int line;
    char const* key;
  };
  for (Case const& c : {Case{"; first\n\n(define a 1)\n(car 1)\n(define b 2)\n", 4, "wrong-type-arg"},
                        Case{"(define a 1)\n  (define (f)\n  (car\n", 2, "read-error"},
                        Case{"(if)", 1, "syntax-error"}, Case{"(define a 1) (car a)", 1, "wrong-type-arg"}}) {
    std::ofstream(file) << c.text;
    try {
      evalFile(file);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (SchemeFileException const& error) {
      EXPECT_EQ(error.fileName, file);
      EXPECT_EQ(error.line, c.line) << c.text;
      EXPECT_EQ(errorKey(error), c.key) << c.text;
    }
  }
  std::remove(file.c_str());
  try {
    evalFile(file);
    ADD_FAILURE() << "no error for a missing file";
  } catch (SchemeFileException const& error) {
    // No form was reached, so there is no line to tell and 0 stands for that.
    EXPECT_EQ(error.line, 0);
  }
  rmdir(directory);
}

TEST(SchemeValues, EvalFileLoadsFilesThatItNamesFromBesideIt) {
  char directory[] = "/tmp/scheme-values-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string const outer = std::string(directory) + "/outer.scm";
  std::string const inner = std::string(directory) + "/inner.scm";
  // The working directory stays where it was, so inner.scm has to be found by looking beside the
  // file that loads it.
  std::ofstream(outer) << "(load \"inner.scm\")\n";
  std::ofstream(inner) << "(define inner-value 7)\n";
  evalFile(outer);
  EXPECT_EQ(eval(makeSymbol("inner-value")).toInt(), 7);
  std::remove(outer.c_str());
  std::remove(inner.c_str());
  rmdir(directory);
}

TEST(SchemeValues, UtilityProceduresForTheOtherUnits) {
  EXPECT_EQ(eval(SExpression("(is-in? 'b '(a b c))")).toBool(), true);
  EXPECT_EQ(eval(SExpression("(is-in? 'd '(a b c))")).toBool(), false);
  EXPECT_EQ(eval(SExpression("(without 'b '(a b c b))")).print(), "(a c)");
  EXPECT_EQ(eval(SExpression("(without 'z '(a))")).print(), "(a)");
  EXPECT_EQ(eval(SExpression("(list stand-state run-state death3-state crpain-state)")).print(),
            "(1 2 131072 8192)");
  EXPECT_EQ(eval(SExpression("(parse-s-expressions-from-string \"a (b) 3\")")).print(), "(a (b) 3)");
  // An element needs a symbol as its tag and strings as attribute values; its contents are not
  // looked at, so (tag ((name "v")) x) is one. To be xml-able the contents must fit as well:
  // strings, integers within the int range, reals such as 2.5 or further elements. Plain text and
  // numbers are xml-able without being elements.
  struct {
    char const* datum;
    bool element, xmlAble;
  } const cases[] = {
      {"(tag ())", true, true},
      {"(tag ((name \"v\")) \"text\" 3 2.5 (child ()))", true, true},
      {"(tag ((name 5)))", false, false},
      {"(tag ((name \"v\")) x)", true, false},
      {"(tag ((name \"v\")) 1/2)", true, false},
      {"\"text\"", false, true},
      {"7", false, true},
      {"2147483647", false, true},
      {"-2147483648", false, true},
      {"2147483648", false, false},
      {"(tag () -2147483649)", true, false},
      {"(7 ())", false, false},
      {"sym", false, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.datum);
    SExpression const datum(c.datum);
    // Passed through call(), the datum stays data; within an evaluated form (tag ()) would be run
    // as a call of tag.
    EXPECT_EQ(call(eval(makeSymbol("xml-element?")), datum).toBool(), c.element);
    EXPECT_EQ(call(eval(makeSymbol("xml-able?")), datum).toBool(), c.xmlAble);
  }
}
