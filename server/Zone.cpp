/*
 * Registers objects in square ground zones and answers collision, support and point questions from
 * one zone and its neighbours. Zones lays out the grid and turns a position into a zone, whose
 * methods scan its own array and then the neighbouring ones. Each entry pairs an object with a
 * copy of its box, and the object's zoneSlot holds the entry's index. Collision and point scans
 * read the copied box, so a moved object needs refresh before they see its new place; the support
 * question asks the objects themselves.
 */
#include "Zone.h"

#include "Object.h"
#include "World.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this height an object stands on the ground; also the depth by which
// an object is lowered to find what it stands on.
constexpr float epsilon = 0.001f;

// BoxTester reads an extent as raw floats, four from x1 and four from z1, the second load ending
// exactly at z2. Padding would put wrong coordinates in its lanes.
static_assert(sizeof(Extent) == 6 * sizeof(float), "an extent is six floats in a row");

// Tests many boxes against one, with Extent::meets's answers (NaN included).
#if defined(__SSE2__)
class BoxTester {
public:
  // The infinities fill the two lanes that have nothing to compare. They hold for every number and
  // fail for NaN, where a real lane fails too: a NaN x2 also fails X1 <= x2.
  explicit BoxTester(Extent const& box)
      : upper(_mm_setr_ps(box.x2, box.y2, box.z2, infinity)), lower(_mm_setr_ps(-infinity, box.x1, box.y1, box.z1)) {}
  // Four comparisons at a time: (x1 y1 z1 x2) <= (X2 Y2 Z2 inf) and
  // (-inf X1 Y1 Z1) <= (z1 x2 y2 z2).
  bool meets(Extent const& other) const {
    __m128 const low = _mm_loadu_ps(&other.x1);
    __m128 const high = _mm_loadu_ps(&other.z1);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(low, upper), _mm_cmple_ps(lower, high))) == 0xF;
  }

private:
  static constexpr float infinity = std::numeric_limits<float>::infinity();
  __m128 upper, lower;
};
#else
class BoxTester {
public:
  explicit BoxTester(Extent const& box_) : box(box_) {}
  bool meets(Extent const& other) const { return box.meets(other); }

private:
  Extent box;
};
#endif

}  // namespace

// The position is the middle of the box in x and z, but one end of it in y. Min and max keep the
// corners ordered for a negative size: y 5 with dy -2 gives 3 to 5.
Extent::Extent(ObjectInstance const& o) {
  TemplatePoint<float> const p = o.getPosition();
  TemplateVector<float> const& size = o.getType().size;
  float const halfWidth = size.dx / 2;
  float const halfDepth = size.dz / 2;
  x1 = std::min(p.x - halfWidth, p.x + halfWidth);
  x2 = std::max(p.x - halfWidth, p.x + halfWidth);
  y1 = std::min(p.y, p.y + size.dy);
  y2 = std::max(p.y, p.y + size.dy);
  z1 = std::min(p.z - halfDepth, p.z + halfDepth);
  z2 = std::max(p.z - halfDepth, p.z + halfDepth);
}

Zone::Zone(Zones const& grid_, int i_, int j_) : grid(&grid_), i(i_), j(j_) {}

// In a grid at least two zones wide each way a corner zone has three neighbours. Side neighbours
// come before diagonal ones, and supportingObjectOf keeps the first answer, so this order affects
// its result.
template <class F> void Zone::forEachNeighbour(F&& f) const {
  static int const offsets[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (auto const& offset : offsets) {
    int const ni = i + offset[0];
    int const nj = j + offset[1];
    if (ni >= 0 && ni < grid->getXZonesNo() && nj >= 0 && nj < grid->getZZonesNo()) f(grid->zoneAt(ni, nj));
  }
}

int Zone::getNeighbourZonesNo() const {
  int count = 0;
  forEachNeighbour([&count](Zone&) { ++count; });
  return count;
}

// Counts index down over the neighbours; a negative index or one past the last neighbour matches
// none and gives nullptr.
Zone* Zone::getNeighbourZone(int index) const {
  Zone* found = nullptr;
  forEachNeighbour([&](Zone& neighbour) {
    if (index-- == 0) found = &neighbour;
  });
  return found;
}

// The slot may be left over from another registration, so it counts only when it is in range and
// the entry there points back to this object.
Zone::Registered* Zone::find(ObjectInstance const& object) {
  std::size_t const slot = object.zoneSlot;
  return slot < objects.size() && objects[slot].object == &object ? &objects[slot] : nullptr;
}

Zone::Registered const* Zone::find(ObjectInstance const& object) const {
  return const_cast<Zone*>(this)->find(object);
}

// Must run before the new entry is pushed: the empty test is what discards the old reach of a zone
// that has emptied.
void Zone::cover(Extent const& box) {
  if (objects.empty())
    reach = box;
  else
    reach.cover(box);
}

void Zone::add(ObjectInstance& object) {
  Extent const box(object);
  cover(box);
  if (Registered* registered = find(object)) {
    registered->box = box;
    return;
  }
  object.zoneSlot = objects.size();
  objects.push_back(Registered{&object, box});
}

void Zone::remove(ObjectInstance& object) {
  Registered* registered = find(object);
  if (registered == nullptr) return;
  // The last object takes the place of the one that leaves.
  *registered = objects.back();
  // With A, B, C registered, removing A leaves C, B and gives C slot 0. If the leaving object is
  // the last one, its slot is rewritten with the same value.
  registered->object->zoneSlot = object.zoneSlot;
  objects.pop_back();
  // With more objects left, reach may stay too wide, which costs a scan but hides no collision.
  if (objects.size() == 1) reach = objects.front().box;
}

void Zone::prefetch(int stage) const {
  if (stage == 1) {
    __builtin_prefetch(this);
  } else if (!objects.empty()) {
    __builtin_prefetch(objects.data());
  }
}

bool Zone::has(ObjectInstance const& object) const { return find(object) != nullptr; }

void Zone::refresh(ObjectInstance const& object) {
  Registered* registered = find(object);
  if (registered == nullptr) return;
  registered->box = Extent(object);
  if (objects.size() == 1)
    reach = registered->box;
  else
    reach.cover(registered->box);
}

// The upper edges are excluded, so x = 4 belongs to zone 1 and not to zone 0, which agrees with
// the division in positionToZone.
bool Zone::shouldHave(TemplatePoint<float> const& p) const {
  return getMinimumX() <= p.x && p.x < getMaximumX() && getMinimumZ() <= p.z && p.z < getMaximumZ();
}

bool Zone::shouldHave(ObjectInstance const& object) const { return shouldHave(object.getPosition()); }

void Zone::reactToCollisionsWith(ObjectInstance& o) {
  Extent const box(o);
  reactToCollisionsWithinThisZone(o, box);
  forEachNeighbour([&](Zone& neighbour) { neighbour.reactToCollisionsWithinThisZone(o, box); });
}

void Zone::reactToCollisionsWithinThisZone(ObjectInstance& o, Extent const& box) {
  if (objects.empty() || !box.meets(reach)) return;
  int const id = o.getId();
  BoxTester const tester(box);
  for (Registered const& other : objects) {
    if (tester.meets(other.box) && other.object != &o) {  // an object is not tested against itself
      int const otherId = other.object->getId();
      // Ordering the ids gives one pair whichever object asked: 7 meeting 3 and 3 meeting 7 both
      // schedule (3, 7).
      if (id < otherId)
        scheduleAsColliding(id, otherId);
      else
        scheduleAsColliding(otherId, id);
    }
  }
}

int Zone::supportingObjectOf(ObjectInstance& o) {
  if (o.getPosition().y < epsilon) return 0;
  int found = supportingObjectOfInZone(o);
  forEachNeighbour([&](Zone& neighbour) {
    if (found == -1) found = neighbour.supportingObjectOfInZone(o);
  });
  return found;
}

int Zone::supportingObjectOfInZone(ObjectInstance& o) {
  TemplatePoint<float> const position = o.getPosition();
  // The object is really moved down for the test, so the loop leaves by break, not return, to
  // reach the line that puts it back.
  o.placeAt(TemplatePoint<float>(position.x, position.y - epsilon, position.z));
  int found = -1;
  for (Registered const& other : objects)
    if (other.object != &o && o.collidesWith(*other.object)) {
      found = other.object->getId();
      break;
    }
  o.placeAt(position);
  return found;
}

std::set<ObjectInstance*> Zone::collidingObjects(TemplatePoint<float> const& p) {
  std::set<ObjectInstance*> found;
  collidingObjectsInThisZone(p, found);
  forEachNeighbour([&](Zone& neighbour) { neighbour.collidingObjectsInThisZone(p, found); });
  return found;
}

void Zone::collidingObjectsInThisZone(TemplatePoint<float> const& p, std::set<ObjectInstance*>& found) {
  for (Registered const& registered : objects)
    if (registered.box.contains(p)) found.insert(registered.object);
}

Zones::Zones(World const& world)
    : xZonesNo(static_cast<int>(std::ceil(world.getDx() / zoneBaseSideLength))),
      zZonesNo(static_cast<int>(std::ceil(world.getDz() / zoneBaseSideLength))),
      width(world.getDx()),
      height(world.getDy()),
      depth(world.getDz()) {
  std::cerr << "Zones are " << xZonesNo << " x " << zZonesNo << "\n";
  // Each zone keeps the address of this grid. The loops below run j fastest, which zoneAt relies
  // on when it computes i * zZonesNo + j.
  zonesMatrix.reserve(static_cast<std::size_t>(xZonesNo) * zZonesNo);
  for (int i = 0; i < xZonesNo; ++i)
    for (int j = 0; j < zZonesNo; ++j) zonesMatrix.emplace_back(*this, i, j);
}

Zones::~Zones() {
  std::size_t objectsNo = 0;
  for (Zone const& zone : zonesMatrix) objectsNo += zone.getObjectsNo();
  zonesMatrix.clear();
  int const zonesNo = xZonesNo * zZonesNo;
  std::cerr << "the instance of Zones was destroyed\n"
            << "* Average objects no. per zone: " << (zonesNo > 0 ? float(objectsNo) / zonesNo : 0.0f) << "\n";
}

Zone& Zones::positionToZone(TemplatePoint<float> const& p) const {
  // Written so that NaN lies outside.
  if (!(p.x >= 0 && p.x < width && p.y >= 0 && p.y < height && p.z >= 0 && p.z < depth))
    throw PositionOutOfWorldException(p);
  // Truncation rounds down here because negative values were refused above: x = 9.5 and z = 3 give
  // zone (2, 0).
  return zoneAt(static_cast<int>(p.x / zoneBaseSideLength), static_cast<int>(p.z / zoneBaseSideLength));
}
