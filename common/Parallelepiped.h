// An axis-aligned box of floats, kept normalised (each low corner value at
// most the high one): bounding boxes, collisions and zones.
#pragma once

#include "TemplatePoint.h"
#include "TemplateVector.h"

class Parallelepiped {
public:
  Parallelepiped();
  Parallelepiped(float x1, float y1, float z1, float x2, float y2, float z2);

  // Each setter normalises its own axis: a low value set above the high one
  // swaps them.
  void setX1(float value);
  void setY1(float value);
  void setZ1(float value);
  void setX2(float value);
  void setY2(float value);
  void setZ2(float value);

  float getX1() const { return x1; }
  float getY1() const { return y1; }
  float getZ1() const { return z1; }
  float getX2() const { return x2; }
  float getY2() const { return y2; }
  float getZ2() const { return z2; }

  float getDx() const { return x2 - x1; }
  float getDy() const { return y2 - y1; }
  float getDz() const { return z2 - z1; }

  Parallelepiped& operator=(Parallelepiped const& other) = default;
  Parallelepiped(Parallelepiped const& other) = default;
  bool operator==(Parallelepiped const& other) const;

  Parallelepiped operator+(TemplateVector<float> const& v) const;
  friend Parallelepiped operator+(TemplateVector<float> const& v, Parallelepiped const& box);
  friend Parallelepiped operator-(Parallelepiped const& box, TemplateVector<float> const& v);

  // Bounds included.
  bool contains(TemplatePoint<float> const& point) const;
  // True when the boxes overlap on every axis, touching faces included;
  // symmetric in the two boxes.
  bool intersectsWith(Parallelepiped const& other) const;

private:
  // Stores the corners as given: a translated normalised box stays normalised.
  Parallelepiped(float x1, float y1, float z1, float x2, float y2, float z2, int);

  void normalizeX();
  void normalizeY();
  void normalizeZ();
  void normalize();

  float x1, y1, z1, x2, y2, z2;
};
