/*
 * Sums one power per byte in wrapping 32-bit arithmetic, each power found by repeated squaring,
 * and prints numbers in decimal through small stack buffers. For "ab" the sum is 98^1 + 99^2 = 98
 * + 9801 = 9899.
 */
#include "HashFunction.h"

#include <cstdio>

std::string hashFunction(std::string const& text) {
  std::uint32_t sum = 0;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    // The cast keeps bytes above 127 positive: 0xE9 counts as 233, also where char is signed.
    unsigned long const byte = static_cast<unsigned char>(text[i]);
    sum += integer_power(byte + 1, i + 1);
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(sum));
  return digits;
}

// By squaring: the same value as repeated multiplication, since every
// product is reduced modulo 2^32 either way.
std::uint32_t integer_power(unsigned long base, unsigned long exponent) {
  std::uint32_t result = 1;
  std::uint32_t factor = static_cast<std::uint32_t>(base);
  while (exponent != 0) {
    if (exponent & 1)
      result *= factor;
    factor *= factor;
    exponent >>= 1;
  }
  return result;
}

std::string integerToString(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%i", value);
  return digits;
}
