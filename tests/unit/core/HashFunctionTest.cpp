/*
 * Pins a polynomial string hash that is returned as decimal text, its 32-bit power function and
 * the integer-to-text conversion to values worked out by hand or by a second calculation.
 */
#include "HashFunction.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(HashFunction, DigestValues) {
  // Each byte plus one is raised to its position, counted from 1. For "zzzzz" the base is 123, and
  // 123 + 15129 + 1860867 + 228886641 + 2383253067 gives 2614015827.
  struct Case {
    std::string text;
    char const* digest;
  } const cases[] = {
      {"", "0"},
      {"A", "66"},
      {"abc", "1009899"},           // 98 + 99^2 + 100^3
      {"zzzzz", "2614015827"},      // the fifth power wraps
      {"\xff", "256"},              // bytes count as unsigned
      {std::string(1, '\0'), "1"},  // a zero byte still counts
      {"\x80\x80", "16770"},        // 129 + 129^2
      {"ba", "9703"},               // 99 + 98^2: the order matters
  };
  for (auto const& c : cases)
    EXPECT_EQ(hashFunction(c.text), c.digest) << c.text;
}

TEST(HashFunction, LongTextWrapsModulo2To32) {
  // 20 bytes of 6: the sum of 7^1 .. 7^20, modulo 2^32.
  unsigned long long expected = 0, power = 1;
  // Reducing at every step keeps `power * 7` far below the 64-bit limit.
  for (int i = 0; i < 20; ++i) {
    power = power * 7 % 4294967296ull;
    expected = (expected + power) % 4294967296ull;
  }
  EXPECT_EQ(hashFunction(std::string(20, '\x06')), std::to_string(expected));
}

TEST(IntegerPower, ProductsWrapAt32Bits) {
  // The last case needs a 64-bit `unsigned long`: (2^32 + 3)^2 leaves 9 once reduced modulo 2^32.
  struct Case {
    unsigned long base, exponent;
    std::uint32_t power;
  } const cases[] = {
      {0, 0, 1},       {2, 0, 1},          {0, 3, 0},
      {2, 10, 1024},   {2, 31, 2147483648u}, {2, 32, 0},
      {123, 5, 2383253067u}, {7, 20, 3095271137u},
      {4294967296ul + 3, 2, 9},
  };
  for (auto const& c : cases)
    EXPECT_EQ(integer_power(c.base, c.exponent), c.power) << c.base << "^" << c.exponent;
}

TEST(IntegerToString, WritesDecimal) {
  EXPECT_EQ(integerToString(0), "0");
  EXPECT_EQ(integerToString(-42), "-42");
  EXPECT_EQ(integerToString(INT_MAX), "2147483647");
  EXPECT_EQ(integerToString(INT_MIN), "-2147483648");
}

}  // namespace
