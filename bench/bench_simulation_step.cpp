// One simulation step of a world full of moving, collidable objects: motion,
// zones, collision scheduling and delivery, and the update message built.
#include "MetaData.h"
#include "Object.h"
#include "SimulationStep.h"
#include "UpdateNotifier.h"
#include "World.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

float const worldSide = 400;
float const cycleLength = 1.0f / 45.0f;

metadata::Type typeRecord(std::string name, int id, TemplateVector<float> size) {
  metadata::Type type;
  type.name = std::move(name);
  type.id = id;
  type.size = size;
  return type;
}

struct Universe {
  Universe() {
    world = new World(worldSide, 20, worldSide);
    notifier = new UpdateNotifier;
    worldType = new ObjectType(typeRecord("world", ObjectType::worldObjectTypeId,
                                          TemplateVector<float>(worldSide, 20, worldSide)));
    new ObjectType(typeRecord("light", ObjectType::lightObjectTypeId, TemplateVector<float>(0, 0, 0)));
    new ObjectType(typeRecord("camera", ObjectType::cameraObjectTypeId, TemplateVector<float>(0, 0, 0)));
    makeObjectInstance(*worldType, TemplatePoint<float>(0, 0, 0), 0);
    // Crates count the collide events they receive.
    scheme::eval(scheme::SExpression("(define collide-events 0)"));
    metadata::Type crateRecord = typeRecord("crate", 3, TemplateVector<float>(0.25f, 0.25f, 0.25f));
    crateRecord.slots.push_front(
        metadata::Slot("collide", "(lambda (o other velocity) (set! collide-events (+ collide-events 1)))"));
    crate = new ObjectType(crateRecord);
  }
  World* world;
  UpdateNotifier* notifier;
  ObjectType* worldType;
  ObjectType* crate;
};

Universe& universe() {
  static Universe* const theUniverse = new Universe;
  return *theUniverse;
}

// N objects at random places of a square, each moving at up to 1 unit/s.
std::vector<ObjectInstance*> populate(int n, float low, float high) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> place(low, high);
  std::uniform_real_distribution<float> speed(-1, 1);
  std::vector<ObjectInstance*> objects;
  for (int i = 0; i < n; ++i) {
    ObjectInstance& o = makeObjectInstance(*universe().crate, TemplatePoint<float>(place(random), 0, place(random)), 0);
    o.setVelocity(TemplateVector<float>(speed(random), 0, speed(random)));
    objects.push_back(&o);
  }
  return objects;
}

void clear(std::vector<ObjectInstance*> const& objects) {
  for (ObjectInstance* o : objects) o->destroy();
  simulationStep(0, *universe().notifier);
}

void runSteps(benchmark::State& state, std::vector<ObjectInstance*> const& objects) {
  UpdateNotifier& notifier = *universe().notifier;
  simulationStep(0, notifier);
  // Forward and back again, so the objects stay where they were spread.
  float dt = cycleLength;
  scheme::eval(scheme::SExpression("(set! collide-events 0)"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulationStep(dt, notifier));
    dt = -dt;
  }
  state.counters["objects"] = static_cast<double>(objects.size());
  state.counters["collide-events/step"] =
      scheme::eval(scheme::SExpression("collide-events")).toInt() / static_cast<double>(state.iterations());
  clear(objects);
}

void BM_SpreadObjects(benchmark::State& state) {
  runSteps(state, populate(static_cast<int>(state.range(0)), 10, worldSide - 10));
}

void BM_CrowdedZone(benchmark::State& state) {
  // All inside the zone from (200, 200) to (204, 204).
  runSteps(state, populate(static_cast<int>(state.range(0)), 200.2f, 203.8f));
}

BENCHMARK(BM_SpreadObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdedZone)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
