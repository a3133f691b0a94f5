/*
 * Publishes the one World; dx, dy and dz are set before zones receives the reference.
 */
#include "World.h"

#include <cassert>

World* theWorld = nullptr;

World::World(float dx_, float dy_, float dz_) : dx(dx_), dy(dy_), dz(dz_), zones(*this) {
  assert(theWorld == nullptr);
  theWorld = this;
}
