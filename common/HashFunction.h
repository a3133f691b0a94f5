// The decimal password digest that the viewer sends for god mode and the
// world host compares, and small number helpers.
#pragma once

#include <cstdint>
#include <string>

// The sum over the bytes b at 0-based positions i of (b + 1)^(i + 1), in
// unsigned 32-bit arithmetic, written in decimal. Both ends must compute the
// same value, so this form is fixed by the protocol.
std::string hashFunction(std::string const& text);

// base^exponent modulo 2^32; exponent 0 gives 1.
std::uint32_t integer_power(unsigned long base, unsigned long exponent);

std::string integerToString(int value);
