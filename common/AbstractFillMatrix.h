// A grid of boolean cells, full or empty, addressed by integer coordinates.
#pragma once

#include "TemplatePoint.h"

// A derived class supplies just the getValue and setValue that take three coordinates; the other
// methods all end in those two. No range is checked here, so coordinates outside the grid are the
// derived class's concern.
class AbstractFillMatrix {
public:
  virtual ~AbstractFillMatrix() = default;
  virtual bool getValue(int x, int y, int z) const = 0;
  virtual void setValue(int x, int y, int z, bool value) = 0;

  bool isFull(int x, int y, int z) const { return getValue(x, y, z); }
  bool isEmpty(int x, int y, int z) const { return !getValue(x, y, z); }
  void setFull(int x, int y, int z) { setValue(x, y, z, true); }
  void setEmpty(int x, int y, int z) { setValue(x, y, z, false); }

  // Overriding the three-coordinate form hides this overload in the derived class, unless a using
  // declaration brings it back.
  bool getValue(TemplatePoint<int> const& p) const { return getValue(p.x, p.y, p.z); }
  void setValue(TemplatePoint<int> const& p, bool value) { setValue(p.x, p.y, p.z, value); }
  bool isFull(TemplatePoint<int> const& p) const { return isFull(p.x, p.y, p.z); }
  bool isEmpty(TemplatePoint<int> const& p) const { return isEmpty(p.x, p.y, p.z); }
  void setFull(TemplatePoint<int> const& p) { setFull(p.x, p.y, p.z); }
  void setEmpty(TemplatePoint<int> const& p) { setEmpty(p.x, p.y, p.z); }
};
