/*
 * Keeps a box as two corners with x1 <= x2, y1 <= y2 and z1 <= z2, which contains and
 * intersectsWith rely on when they compare bounds directly. The public six-value constructor and
 * the setters restore that order axis by axis; translation adds the same offset to both ends and
 * skips the step.
 */
#include "Parallelepiped.h"

namespace {

void swap(float& a, float& b) {
  float const kept = a;
  a = b;
  b = kept;
}

// Closed ranges [low1, high1] and [low2, high2] share a point.
bool rangesOverlap(float low1, float high1, float low2, float high2) {
  // [0, 1] and [1, 2] overlap, since 0 <= 2 and 1 <= 1; [0, 1] and [2, 3] do not, since 2 <= 1
  // fails.
  return low1 <= high2 && low2 <= high1;
}

}  // namespace

Parallelepiped::Parallelepiped() : x1(0), y1(0), z1(0), x2(0), y2(0), z2(0) {}

Parallelepiped::Parallelepiped(float x1, float y1, float z1, float x2, float y2, float z2)
    : x1(x1), y1(y1), z1(z1), x2(x2), y2(y2), z2(z2) {
  normalize();
}

// The unnamed int only selects this constructor over the public one; the caller must pass ordered
// corners.
Parallelepiped::Parallelepiped(float x1, float y1, float z1, float x2, float y2, float z2, int)
    : x1(x1), y1(y1), z1(z1), x2(x2), y2(y2), z2(z2) {}

// On x from 0 to 5, setX1(8) gives 5 to 8, and a following setX2(10) gives 5 to 10; setting x2
// first gives 8 to 10.
void Parallelepiped::setX1(float value) {
  x1 = value;
  normalizeX();
}

void Parallelepiped::setY1(float value) {
  y1 = value;
  normalizeY();
}

void Parallelepiped::setZ1(float value) {
  z1 = value;
  normalizeZ();
}

void Parallelepiped::setX2(float value) {
  x2 = value;
  normalizeX();
}

void Parallelepiped::setY2(float value) {
  y2 = value;
  normalizeY();
}

void Parallelepiped::setZ2(float value) {
  z2 = value;
  normalizeZ();
}

bool Parallelepiped::operator==(Parallelepiped const& other) const {
  return x1 == other.x1 && y1 == other.y1 && z1 == other.z1 && x2 == other.x2 &&
         y2 == other.y2 && z2 == other.z2;
}

Parallelepiped Parallelepiped::operator+(TemplateVector<float> const& v) const {
  return Parallelepiped(x1 + v.dx, y1 + v.dy, z1 + v.dz, x2 + v.dx, y2 + v.dy, z2 + v.dz, 0);
}

Parallelepiped operator+(TemplateVector<float> const& v, Parallelepiped const& box) {
  return box + v;
}

Parallelepiped operator-(Parallelepiped const& box, TemplateVector<float> const& v) {
  return box + -v;
}

bool Parallelepiped::contains(TemplatePoint<float> const& point) const {
  return x1 <= point.x && point.x <= x2 && y1 <= point.y && point.y <= y2 && z1 <= point.z &&
         point.z <= z2;
}

bool Parallelepiped::intersectsWith(Parallelepiped const& other) const {
  return rangesOverlap(x1, x2, other.x1, other.x2) && rangesOverlap(y1, y2, other.y1, other.y2) &&
         rangesOverlap(z1, z2, other.z1, other.z2);
}

void Parallelepiped::normalizeX() {
  if (x1 > x2)
    swap(x1, x2);
}

void Parallelepiped::normalizeY() {
  if (y1 > y2)
    swap(y1, y2);
}

void Parallelepiped::normalizeZ() {
  if (z1 > z2)
    swap(z1, z2);
}

void Parallelepiped::normalize() {
  normalizeX();
  normalizeY();
  normalizeZ();
}
