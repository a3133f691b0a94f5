// The world box: one corner at the origin, y up, and its grid of zones.
#pragma once

#include "Zone.h"

class World {
public:
  // Only one world is ever made; it becomes theWorld.
  World(float dx, float dy, float dz);
  World(World const&) = delete;
  World& operator=(World const&) = delete;

  float getDx() const { return dx; }
  float getDy() const { return dy; }
  float getDz() const { return dz; }
  Zones& getZones() { return zones; }
  Zones const& getZones() const { return zones; }

private:
  float dx, dy, dz;
  Zones zones;
};

extern World* theWorld;
