// The binding's native reader and writer of the S-expression text form
// against Guile's own reader and object->string, on a corpus and on random
// values and texts.
#include "Scheme.h"
#include "SchemeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace scheme;

namespace {

bool sameValue(SExpression a, SExpression b) {
  // equal? compares numbers with eqv?: exactness and the sign of zero count.
  return equal(a, b).toBool();
}

// Reads the text both ways: either both fail or both give the same value.
void expectSameReading(std::string const& text) {
  SCOPED_TRACE(text);
  // Each reader has its own flag, so a text that only one of them refuses shows up in the
  // ASSERT_EQ below. That check returns on a mismatch, and values are compared only after both
  // reads succeed, since a failed read leaves its handle at the empty list.
  bool nativeFailed = false, guileFailed = false;
  SExpression native, guile;
  try {
    native = SExpression(text);
  } catch (SchemeException const&) {
    nativeFailed = true;
  }
  try {
    guile = parseStringWithGuileReader(text);
  } catch (SchemeException const&) {
    guileFailed = true;
  }
  ASSERT_EQ(nativeFailed, guileFailed);
  if (!nativeFailed) {
    EXPECT_TRUE(sameValue(native, guile)) << printWithGuileWriter(native) << " vs "
                                          << printWithGuileWriter(guile);
  }
}

void expectSamePrinting(SExpression value) {
  std::string const reference = printWithGuileWriter(value);
  EXPECT_EQ(print(value), reference);
}

// No expected values stand here, because Guile's own result is the reference. Malformed texts such
// as (a . ) are therefore useful too: they pass when both readers fail.
char const* const corpus[] = {
    "(update-objects (1 1.5 2.25 -3.0 0.10000000149011612 1 #t) (2 0.0 -0.0 1e21 1e-4 0 #f))",
    "(begin (create-objects (3 \"name\" 2 1.0 2.0 3.0)) (destroy-objects 4 5))",
    "()", "(())", "((()))", "(a . b)", "(a b . c)", "(1 (2 (3 (4 . 5))))", "( a  b\n\tc )",
    "0", "-0", "+17", "00012", "123456789012345678", "1234567890123456789", "-1152921504606846976",
    "1152921504606846975", "1152921504606846976", "99999999999999999999999",
    "1.", ".5", "-.5", "+.5", "1e3", "1E3", "-1e-3", "1.5e+10", "1e400", "-1e400", "1e-400",
    "0.1", "0.3333333333333333", "123456.789", "1e7", "1.5e7", "12345678.0", "1e20", "1e21",
    "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308", "1d3", "1.5f", "#x1F",
    "#e1.5", "1/2", "-3/4", "+i", "1+2i", "+inf.0", "-inf.0", "+nan.0",
    "abc", "ABC", "a-b", "a.b", "x->y", "set-car!", "null?", "a@b", "<=>", "*star*", "$%&", "_",
    "+", "-", "...", ".a", "1+", "-1a", "+a", "a'b", "a|b", "a#b", "é", "#{weird symbol}#",
    "#t", "#f", "#true", "#false", "#T", "#\\a", "#\\space", "#\\(", "#(1 2)", "#vu8(1 2)", "#:key",
    "\"\"", "\"plain\"", "\"quote\\\" backslash\\\\ newline\\n tab\\t return\\r\"",
    "\"\\a\\b\\v\\f\\0\"", "\"\\x41;\"", "\"\\x41b\"", "\"line\\\n   continued\"", "\"bad \\q\"",
    "\"caf\xe9\"", "\"\x01\x7f\x80\xa0\xad\xff\"",
    "'a", "`(a ,b ,@c)", "(quote a)", "#'a", "[a b]", "(a [b] c)", "{a}",
    "; comment\n(a)", "(a ; inner\n b)", "#;(skipped) kept", "#| block |# (x)", "#!fold-case ABC",
    "(a . b c)", "(. a)", "(a .)", "(a . )", "( . )", "(a", ")", "(a))", "\"open", "", " ", ";only",
    "a(b)", "a\"b\"", "(a\"b\")", "(1.5.5)", "(--1)", "(1e)", "(e1)", "(.)", "(..)", "(a . (b c))",
    "(a . 1.5)", "(a . \"s\")", "(a . #t)",
};

}  // namespace

TEST(SchemeText, ReadsTheCorpusAsGuileDoes) {
  for (char const* text : corpus) expectSameReading(text);
}

TEST(SchemeText, PrintsTheCorpusAsGuileDoes) {
  for (char const* text : corpus) {
    SExpression value;
    try {
      // Guile reads the text here, so a fault in the native reader cannot hide or cause a
      // difference in printing. What Guile refuses has no value to print.
      value = parseStringWithGuileReader(text);
    } catch (SchemeException const&) {
      continue;
    }
    SCOPED_TRACE(text);
    expectSamePrinting(value);
  }
}

TEST(SchemeText, PrintsValuesOfEveryKindAsGuileDoes) {
  // These values come from evaluation, as many of them, such as ports and lists that contain
  // themselves, have no text to read them from. Both writers get the same object, so an address
  // within its printed form is the same in both.
  char const* const expressions[] = {
      "(if #f #f)", "car", "(lambda (x) x)", "(make-vector 2 'v)", "(current-output-port)",
      "(make-hash-table)", "(string->symbol \"\")", "(string->symbol \"A b\")",
      "(string->symbol \"1\")", "(string->symbol \"#foo\")", "(string #\\x100 #\\a)",
      "(list (string->symbol \"x y\") \"\\x3bb;\" 1/3 (expt 2 100) (sqrt -1))",
      "(let ((l (list 1 2 3))) (set-cdr! (cddr l) l) l)",
      "(let ((l (list 1 2))) (set-cdr! (cdr l) l) (list 'head l))",
      "(let ((l (list 1))) (set-cdr! l l) l)",
      "(make-stop-watch)", "(list 'a (make-stop-watch))",
  };
  for (char const* expression : expressions) {
    SCOPED_TRACE(expression);
    expectSamePrinting(eval(SExpression(expression)));
  }
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  // The length is passed on its own because the first byte is 0, which would end a C string at
  // once.
  SExpression const everyByte(scm_from_latin1_stringn(bytes.data(), bytes.size()));
  expectSamePrinting(everyByte);
  // A symbol's quoting can depend on where a character stands: 1 alone would read back as a
  // number, while a1b is a plain symbol. So each byte is tried alone and between two letters.
  for (int c = 0; c < 256; ++c) {
    char const character = static_cast<char>(c);
    expectSamePrinting(SExpression(scm_from_latin1_stringn(&character, 1)));
    expectSamePrinting(SExpression(scm_from_latin1_symboln(&character, 1)));
    std::string const name = std::string("a") + character + "b";
    expectSamePrinting(SExpression(scm_from_latin1_symboln(name.data(), name.size())));
  }
}

TEST(SchemeText, RefusesToPrintBeyondTheNestingLimit) {
  SExpression deep = eol;
  for (std::size_t i = 0; i < text::maximumWriteNesting + 1; ++i) deep = list(deep);
  EXPECT_THROW(print(deep), SchemeException);
  // The list is its own first element, so a writer would descend for ever; the nesting limit ends
  // that. A cycle through the cdr adds no depth and is printed in the test before.
  SExpression const cyclicThroughCar = eval(SExpression("(let ((l (list 1))) (set-car! l l) l)"));
  EXPECT_THROW(print(cyclicThroughCar), SchemeException);
}

namespace {

// Draws values and texts from one seeded generator, so the same build repeats a failing run
// exactly. Every draw advances that generator: an added or reordered pick() changes all that
// follows.
class RandomValues {
public:
  explicit RandomValues(unsigned seed) : random(seed) {}

  double anyDouble() {
    switch (pick(5)) {
      case 0: {  // every bit pattern but NaNs
        // Copying the bits with memcpy avoids reading an integer through a double pointer, which
        // is undefined. Infinities, subnormals and -0.0 can come out; a NaN is replaced.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return std::isnan(value) ? 0.5 : value;
      }
      case 1: {  // single precision, as the messages carry
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return std::isnan(value) ? 0.25 : static_cast<double>(value);
      }
      case 2:  // short decimals around every exponent
        return static_cast<double>(pick(100000)) * std::pow(10.0, static_cast<int>(pick(50)) - 25);
      case 3:
        return static_cast<double>(static_cast<float>(std::ldexp(static_cast<double>(pick(1 << 24)), static_cast<int>(pick(60)) - 30)));
      default:
        // Eighths are exact in binary and range from -124.875 to 124.875. A negative sign with a
        // pick of 0 gives -0.0.
        return (pick(2) ? -1.0 : 1.0) * static_cast<double>(pick(1000)) / 8.0;
    }
  }

  std::string anyBytes(std::size_t maximum) {
    std::string bytes;
    for (std::size_t i = pick(maximum + 1); i > 0; --i) bytes += static_cast<char>(pick(256));
    return bytes;
  }

  SExpression atom() {
    switch (pick(7)) {
      case 0: return SExpression(scm_from_double(anyDouble()));
      // Shifting by 0 to 63 bits spreads the magnitudes: a large shift leaves small numbers, and
      // 63 leaves just 0 or -1.
      case 1: return SExpression(scm_from_int64(static_cast<std::int64_t>(random()) >> pick(64)));
      case 2: return SExpression(static_cast<int>(pick(2000)) - 1000);
      case 3: {
        static char const alphabet[] = "abcXYZ019-+.!?*<>=/_@#|'\"; ()\\\x01\xe9";
        std::string name;
        // sizeof counts the closing null of the alphabet, hence the - 1. A name has 1 to 6
        // characters and may look like a number or contain spaces and parentheses, which the
        // writer must quote.
        for (std::size_t i = pick(6) + 1; i > 0; --i) name += alphabet[pick(sizeof alphabet - 1)];
        return makeSymbol(name);
      }
      case 4: {
        std::string const bytes = anyBytes(12);
        return SExpression(scm_from_latin1_stringn(bytes.data(), bytes.size()));
      }
      case 5: return SExpression(pick(2) == 0);
      default: return eol;
    }
  }

  // Every level passes depth - 1 and depth 0 gives an atom, so the recursion ends; value(4) nests
  // at most four levels of pairs.
  SExpression value(int depth) {
    if (depth == 0 || pick(3) == 0) return atom();
    // One list in four starts from an atom as its tail. With a tail 5 and elements drawn as b,
    // then a, cons builds (a b . 5); with no elements the atom itself is the result.
    SExpression result = pick(4) == 0 ? atom() : eol;
    for (std::size_t i = pick(6); i > 0; --i) result = cons(value(depth - 1), result);
    return result;
  }

  // Texts built from pieces that are or look like tokens, with the odd
  // broken piece.
  std::string text() {
    static char const* const pieces[] = {
        "(", ")", " ", "\n", "a", "b-c", "1", "-2", "+3", ".", "..", "1.5", ".5", "5.", "1e5",
        "1e-5", "-0.0", "#t", "#f", "#x", "\"s\"", "\"\\n\"", "\"\\\\\"", "\"\\\"\"", "\"",
        ";c\n", "'", "9999999999999999999", "1e999", "x.y", "|", "[", "]", "#(", "é", "\t",
    };
    std::string result;
    // The 1 to 12 pieces are joined without separators, so neighbours merge into new tokens: 1 and
    // .5 become 1.5.
    for (std::size_t i = pick(12) + 1; i > 0; --i) result += pieces[pick(std::size(pieces))];
    return result;
  }

  // Gives 0 .. count - 1. count must not be 0, as the remainder would be undefined.
  std::size_t pick(std::size_t count) { return static_cast<std::size_t>(random() % count); }

private:
  std::mt19937_64 random;
};

}  // namespace

TEST(SchemeText, RandomValuesPrintAsGuilePrintsThem) {
  RandomValues random(20261219);
  for (int i = 0; i < 20000; ++i) {
    SExpression const value = random.value(4);
    std::string const reference = printWithGuileWriter(value);
    ASSERT_EQ(print(value), reference);
    // And what Guile wrote reads back natively as Guile reads it.
    expectSameReading(reference);
  }
}

TEST(SchemeText, CutPrintingIsTheStartOfThePrintedValue) {
  RandomValues random(99);
  for (int i = 0; i < 2000; ++i) {
    SExpression const value = random.value(4);
    std::string const whole = print(value);
    // Every value prints as at least one character, so whole.size() - 1 cannot wrap round. The
    // lengths lie on both sides of the limit: (a b) has 5 characters, so 5 returns it whole and 4
    // gives (a b followed by the dots.
    for (std::size_t most : {std::size_t(0), std::size_t(1), std::size_t(7), whole.size() - 1, whole.size(),
                             whole.size() + 1}) {
      std::string const expected = whole.size() > most ? whole.substr(0, most) + "..." : whole;
      ASSERT_EQ(printCut(value, most), expected) << whole << " " << most;
    }
  }
  SExpression const vector = eval(SExpression("(make-vector 3 'v)"));
  // The cut falls inside the vector: the five characters (a #( are kept, and neither the vector's
  // elements nor b appear.
  EXPECT_EQ(printCut(list(makeSymbol("a"), vector, makeSymbol("b")), 5), "(a #(...");
}

TEST(SchemeText, RandomRealsPrintAndReadAsGuileDoes) {
  RandomValues random(45);
  for (int i = 0; i < 200000; ++i) {
    SExpression const value(scm_from_double(random.anyDouble()));
    std::string const reference = printWithGuileWriter(value);
    ASSERT_EQ(print(value), reference);
    SExpression const native(reference);
    // Reading back must give the very value that was printed, so the digits have to identify the
    // double and keep its sign.
    ASSERT_TRUE(sameValue(native, value)) << reference;
  }
}

TEST(SchemeText, RandomTextsReadAsGuileReadsThem) {
  RandomValues random(7);
  for (int i = 0; i < 20000; ++i) expectSameReading(random.text());
}

TEST(SchemeText, NestingCheck) {
  auto nested = [](std::size_t depth) { return std::string(depth, '(') + std::string(depth, ')'); };
  std::string const deep = nested(text::maximumReadNesting + 1);
  // A quote counts as a level just as a list does: the quote, the list and the maximumReadNesting
  // - 1 levels inside make one too many. Parentheses in strings, comments and character literals
  // do not count, unless the text holds a form such as #| or #; that switches to the stricter
  // count.
  struct {
    std::string text;
    bool acceptable;
  } const cases[] = {
      {nested(text::maximumReadNesting), true},
      {deep, false},
      {std::string(text::maximumReadNesting, '\'') + "a", true},
      {std::string(text::maximumReadNesting + 1, '\'') + "a", false},
      {"'(" + nested(text::maximumReadNesting - 1) + ")", false},
      // Only the first datum is read.
      {"(a) " + deep, true},
      {"a " + deep, true},
      // Parentheses that the reader does not see as nesting.
      {"(\"" + std::string(5000, '(') + "\")", true},
      {"(; " + std::string(5000, '(') + "\n)", true},
      {"(" + std::string(5000, '#') + ")", true},
      {"(#\\( #\\) x)", true},
      {"(" + [] { std::string s; for (int i = 0; i < 5000; ++i) s += "#\\( "; return s; }() + ")", true},
      {"\"\\\"" + std::string(5000, '(') + "\"", true},
      // Text that hides parentheses from a plain scan counts every one.
      {"#| )))) |# " + deep, false},
      {"#| \" |# " + deep + " \"", false},
      {"#;" + deep + " a", false},
      {"#{ ))) }# " + deep, false},
      {"|\"| " + deep + " \"", false},
      {"(#\\\" " + deep + ")", false},
      {"(a . " + deep + ")", false},
      {"#(" + nested(text::maximumReadNesting) + ")", false},
      {std::string(text::maximumReadNesting + 1, '[') + std::string(text::maximumReadNesting + 1, ']'), false},
      {")" + deep, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(text::readRefusal(c.text.data(), c.text.size()) == text::ReadRefusal::none, c.acceptable);
  }
}

TEST(SchemeText, BoundsOfArraysAndNumbers) {
  using text::ReadRefusal;
  // One string is exactly as long as permitted and the other one character longer, to pin both
  // sides of the limit.
  std::string const digits(text::maximumNumberLength, '7');
  std::string const tooMany = digits + "7";
  // A digit right after the # that opens a token marks an array with a rank, as in #2( or #1u8(. A
  // # inside a symbol, a vector's #( and the 8 of #u8( do not.
  struct {
    std::string text;
    ReadRefusal refusal;
  } const cases[] = {
      {"(echo #30000000a())", ReadRefusal::arrayWithRank},
      {"#2((1 2) (3 4))", ReadRefusal::arrayWithRank},
      {"(a #1u8(1))", ReadRefusal::arrayWithRank},
      {"(a #(1 2) #u8(1) #vu8(2) #*0101 #\\3 a#3 \"#3a\")", ReadRefusal::none},
      {"(a " + digits + ")", ReadRefusal::none},
      {"(a " + tooMany + ")", ReadRefusal::numberTooLong},
      {"(a -" + tooMany + ")", ReadRefusal::numberTooLong},
      {"(a ." + tooMany + ")", ReadRefusal::numberTooLong},
      {"(a 1." + tooMany + ")", ReadRefusal::numberTooLong},
      {"(a 1/" + tooMany + ")", ReadRefusal::numberTooLong},
      {"(a " + tooMany + "x)", ReadRefusal::numberTooLong},
      {"(a #x" + tooMany + ")", ReadRefusal::numberTooLong},
      {"(a #e" + tooMany + ")", ReadRefusal::numberTooLong},
      // Long tokens that do not begin as numbers, and long digit strings.
      {"(a x" + tooMany + " -x" + tooMany + ")", ReadRefusal::none},
      {"(a \"" + tooMany + "\" ; " + tooMany + "\n)", ReadRefusal::none},
      // Only the first datum is read.
      {"(a) #2() " + tooMany, ReadRefusal::none},
      // Careful text measures everything, strings included.
      {"(#{x}# \"" + tooMany + "\")", ReadRefusal::numberTooLong},
      {"(#{x}# \"#3a()\")", ReadRefusal::arrayWithRank},
      {"(#{x}# \"" + digits + "\")", ReadRefusal::none},
      {"(#| |# '" + tooMany + ")", ReadRefusal::numberTooLong},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(text::readRefusal(c.text.data(), c.text.size()), c.refusal);
  }
}

TEST(SchemeText, RefusedTextsFailToReadWithTheirReason) {
  struct {
    std::string text;
    std::string reason;
  } const cases[] = {
      {"(echo #30000000a())", "an array with a rank"},
      {"(echo " + std::string(1000000, '1') + ")", "a number of more than 100 characters"},
      {"(echo 1." + std::string(1000000, '1') + ")", "a number of more than 100 characters"},
      {std::string(text::maximumReadNesting + 1, '(') + ")", "nesting too deep"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    for (bool guileReader : {false, true}) {
      try {
        if (guileReader)
          parseStringWithGuileReader(c.text);
        else
          SExpression{c.text};
        ADD_FAILURE() << "read";
      } catch (SchemeException const& e) {
        // The reason is searched with its quotes, so it must be a whole string in the exception
        // data and not part of a longer message.
        EXPECT_NE(e.exception.print().find("\"" + c.reason + "\""), std::string::npos) << e.exception.print();
      }
    }
  }
}
