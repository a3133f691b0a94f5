// A position in space; float everywhere, int for the fill matrix's cells.
#pragma once

template <class T>
class TemplatePoint {
public:
  // The coordinates stay unset until assigned.
  TemplatePoint() {}
  TemplatePoint(T x, T y, T z) : x(x), y(y), z(z) {}
  TemplatePoint(TemplatePoint const& other) = default;
  TemplatePoint& operator=(TemplatePoint other) {
    x = other.x;
    y = other.y;
    z = other.z;
    return *this;
  }

  // Strict lexicographic order by x, then y, then z.
  bool isLessThan(TemplatePoint const& other) const {
    if (x != other.x)
      return x < other.x;
    if (y != other.y)
      return y < other.y;
    return z < other.z;
  }

  T x, y, z;
};
