// A displacement, velocity or size, and the arithmetic between points and
// vectors. Points and vectors are distinct types: only the operators below
// mix them.
#pragma once

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "TemplatePoint.h"

// Holds three components and, with the free operators below, does arithmetic component by
// component. Moving a point by a vector gives a point, and subtracting two points gives a vector.
// Results are stored in T, so with an integer T the scaled components lose their fractions.
template <class T>
class TemplateVector {
public:
  TemplateVector() : dx(0), dy(0), dz(0) {}
  TemplateVector(T dx, T dy, T dz) : dx(dx), dy(dy), dz(dz) {}
  TemplateVector(TemplateVector const& other) = default;
  TemplateVector& operator=(TemplateVector const& other) = default;

  T squaredLength() const { return dx * dx + dy * dy + dz * dz; }

  // The squares are summed in T and the root is taken in float, so an integer vector still gets a
  // fractional length: (1, 1, 0) gives about 1.414.
  float length() const { return std::sqrt(static_cast<float>(squaredLength())); }

  // A zero vector has no direction: it warns and gives the x axis.
  TemplateVector toNormalized() const {
    float const currentLength = length();
    if (currentLength == 0) {
      std::fputs("Warning: normalizing a (0, 0, 0) vector!\n", stderr);
      return TemplateVector(1, 0, 0);
    }
    // One division serves all three components: (3, 0, 4) has length 5, factor 0.2 and result
    // (0.6, 0, 0.8).
    float const factor = 1 / currentLength;
    return TemplateVector(static_cast<T>(dx * factor), static_cast<T>(dy * factor),
                          static_cast<T>(dz * factor));
  }

  bool isZero() const { return dx == 0 && dy == 0 && dz == 0; }

  T dx, dy, dz;
};

template <class T>
TemplatePoint<T> operator+(TemplatePoint<T> const& p, TemplateVector<T> const& v) {
  return TemplatePoint<T>(p.x + v.dx, p.y + v.dy, p.z + v.dz);
}

template <class T>
TemplatePoint<T> operator-(TemplatePoint<T> const& p, TemplateVector<T> const& v) {
  return TemplatePoint<T>(p.x - v.dx, p.y - v.dy, p.z - v.dz);
}

// The vector from `b` to `a`.
template <class T>
TemplateVector<T> operator-(TemplatePoint<T> const& a, TemplatePoint<T> const& b) {
  return TemplateVector<T>(a.x - b.x, a.y - b.y, a.z - b.z);
}

template <class T>
TemplateVector<T> operator+(TemplateVector<T> const& a, TemplateVector<T> const& b) {
  return TemplateVector<T>(a.dx + b.dx, a.dy + b.dy, a.dz + b.dz);
}

// The condition admits only numbers as k; without it a product of two vectors would match as well.
// The multiplication runs in the common type of k and T before the cast: 0.5 times an int
// component 3 is 1.5, stored as 1.
template <class T, class N, class = typename std::enable_if<std::is_arithmetic<N>::value>::type>
TemplateVector<T> operator*(N k, TemplateVector<T> const& v) {
  return TemplateVector<T>(static_cast<T>(k * v.dx), static_cast<T>(k * v.dy),
                           static_cast<T>(k * v.dz));
}

template <class T, class N, class = typename std::enable_if<std::is_arithmetic<N>::value>::type>
TemplateVector<T> operator*(TemplateVector<T> const& v, N k) {
  // Swaps the operands, so both orders convert in the same way.
  return k * v;
}

template <class T>
TemplateVector<T> operator-(TemplateVector<T> const& v) {
  return TemplateVector<T>(-v.dx, -v.dy, -v.dz);
}
