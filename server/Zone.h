// The ground of the world cut into square zones, so that collision, support
// and point questions about an object look only at its own zone and the up
// to eight zones around it.
#pragma once

#include "TemplatePoint.h"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

class ObjectInstance;
class World;
class Zones;

// Side of a zone on the ground, in world units.
constexpr float zoneBaseSideLength = 4.0f;

// A position outside the world box (or outside the grid of zones).
class PositionOutOfWorldException : public std::exception {
public:
  explicit PositionOutOfWorldException(TemplatePoint<float> const& position_) : position(position_) {}
  char const* what() const noexcept override { return "position out of the world"; }

  TemplatePoint<float> const position;
};

// An object's bounding box as six floats, as ObjectInstance::getBoundingBox
// computes it; a zone keeps one beside each object so that collision scans
// stay inside the zone's own memory.
struct Extent {
  Extent() = default;
  explicit Extent(ObjectInstance const& o);
  // The boxes meet, faces and corners included, whichever is the larger.
  // Without branches: a collision scan tests many boxes, most of which miss.
  bool meets(Extent const& other) const {
    return (x1 <= other.x2) & (other.x1 <= x2) & (y1 <= other.y2) & (other.y1 <= y2) & (z1 <= other.z2) &
           (other.z1 <= z2);
  }
  // Grows to cover the other box too.
  void cover(Extent const& other) {
    x1 = std::min(x1, other.x1);
    y1 = std::min(y1, other.y1);
    z1 = std::min(z1, other.z1);
    x2 = std::max(x2, other.x2);
    y2 = std::max(y2, other.y2);
    z2 = std::max(z2, other.z2);
  }
  bool contains(TemplatePoint<float> const& p) const {
    return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2 && z1 <= p.z && p.z <= z2;
  }
  float x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
};

// One cache line: a collision scan reads the zone and its eight neighbours.
class alignas(64) Zone {
public:
  // The zone (i, j) of the grid: [4i, 4i + 4) x [4j, 4j + 4) on the ground.
  Zone(Zones const& grid, int i, int j);
  Zone(Zone const&) = delete;
  Zone& operator=(Zone const&) = delete;
  // Only while the grid is built.
  Zone(Zone&&) = default;

  void add(ObjectInstance& object);
  void remove(ObjectInstance& object);
  bool has(ObjectInstance const& object) const;
  // The object registered here has moved inside the zone.
  void refresh(ObjectInstance const& object);

  // Whether a position lies in the zone on the ground (y is not looked at).
  bool shouldHave(TemplatePoint<float> const& p) const;
  bool shouldHave(ObjectInstance const& object) const;

  // Schedules a collision for every object of this zone and its neighbours
  // whose box meets o's, as (lower id, higher id).
  void reactToCollisionsWith(ObjectInstance& o);
  // The id of the object that o stands on: 0 (the world object) on the
  // ground, -1 when nothing supports it.
  int supportingObjectOf(ObjectInstance& o);
  // The objects of this zone and its neighbours whose box contains p.
  std::set<ObjectInstance*> collidingObjects(TemplatePoint<float> const& p);

  // The same questions for this zone alone.
  void reactToCollisionsWithinThisZone(ObjectInstance& o, Extent const& box);
  int supportingObjectOfInZone(ObjectInstance& o);
  void collidingObjectsInThisZone(TemplatePoint<float> const& p, std::set<ObjectInstance*>& found);

  // Asks the processor to bring the zone's memory into its cache: stage 1
  // the zone itself, stage 0 its registrations (the zone read at stage 1).
  void prefetch(int stage) const;

  float getMinimumX() const { return i * zoneBaseSideLength; }
  float getMinimumZ() const { return j * zoneBaseSideLength; }
  float getMaximumX() const { return (i + 1) * zoneBaseSideLength; }
  float getMaximumZ() const { return (j + 1) * zoneBaseSideLength; }
  // Neighbours of the zone, those inside the grid, in the order
  // (i-1, j), (i, j-1), (i+1, j), (i, j+1), (i-1, j-1), (i+1, j-1), (i-1, j+1), (i+1, j+1).
  int getNeighbourZonesNo() const;
  Zone* getNeighbourZone(int index) const;
  std::size_t getObjectsNo() const { return objects.size(); }

private:
  struct Registered {
    ObjectInstance* object;
    Extent box;
  };
  // The object's place in objects, or nullptr when it is not registered here.
  Registered* find(ObjectInstance const& object);
  Registered const* find(ObjectInstance const& object) const;

  void cover(Extent const& box);
  // Calls f with each neighbour, in their order.
  template <class F> void forEachNeighbour(F&& f) const;

  // In no particular order; each object knows its place (its zone slot),
  // so finding, refreshing and removing it need no search.
  std::vector<Registered> objects;
  // Holds the boxes of every object registered since the zone last held
  // one object or none: a box that misses it meets none of the zone's objects.
  Extent reach;
  Zones const* grid;
  int i, j;
};

// The grid of zones over the world's ground; owns its zones.
class Zones {
public:
  explicit Zones(World const& world);
  ~Zones();
  Zones(Zones const&) = delete;
  Zones& operator=(Zones const&) = delete;

  // The zone of a position; PositionOutOfWorldException outside the box,
  // which holds 0 <= x < width, 0 <= y < height and 0 <= z < depth. The
  // grid may reach past the box; what lies there is outside.
  Zone& positionToZone(TemplatePoint<float> const& p) const;

  int getXZonesNo() const { return xZonesNo; }
  int getZZonesNo() const { return zZonesNo; }
  Zone& zoneAt(int i, int j) const { return const_cast<Zone&>(zonesMatrix[i * zZonesNo + j]); }

private:
  int xZonesNo;
  int zZonesNo;
  float width, height, depth;
  // Row by row along x, in one block: neighbouring zones lie close in memory.
  std::vector<Zone> zonesMatrix;
};
