// One simulation step of a world full of moving, collidable objects: motion,
// zones, collision scheduling and delivery, and the update message built;
// and the delivery of due agenda events.
#include "Agenda.h"
#include "MetaData.h"
#include "Object.h"
#include "SimulationStep.h"
#include "UpdateNotifier.h"
#include "World.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

// Wide enough for the largest spread world below.
float const worldSide = 900;
// The spread worlds keep 10,000 objects on a square of 380 x 380.
float const objectsPerSquareUnit = 10000.0f / (380.0f * 380.0f);
float const margin = 10;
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
    // Crates count the collide and tick events they receive.
    scheme::eval(scheme::SExpression("(define collide-events 0)"));
    scheme::eval(scheme::SExpression("(define tick-events 0)"));
    metadata::Type crateRecord = typeRecord("crate", 3, TemplateVector<float>(0.25f, 0.25f, 0.25f));
    crateRecord.slots.push_front(
        metadata::Slot("collide", "(lambda (o other velocity) (set! collide-events (+ collide-events 1)))"));
    crateRecord.slots.push_front(metadata::Slot("tick", "(lambda (o) (set! tick-events (+ tick-events 1)))"));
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

int collections() { return scheme::eval(scheme::SExpression("(assq-ref (gc-stats) 'gc-times)")).toInt(); }

void runSteps(benchmark::State& state, std::vector<ObjectInstance*> const& objects) {
  UpdateNotifier& notifier = *universe().notifier;
  simulationStep(0, notifier);
  // Forward and back again, so the objects stay where they were spread.
  float dt = cycleLength;
  scheme::eval(scheme::SExpression("(set! collide-events 0)"));
  int const collectionsBefore = collections();
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulationStep(dt, notifier));
    dt = -dt;
  }
  state.counters["heap-MB"] = scheme::eval(scheme::SExpression("(assq-ref (gc-stats) 'heap-size)")).toFloat() / 1e6;
  state.counters["collections/step"] =
      (collections() - collectionsBefore) / static_cast<double>(state.iterations());
  state.counters["objects"] = static_cast<double>(objects.size());
  state.counters["collide-events/step"] =
      scheme::eval(scheme::SExpression("collide-events")).toInt() / static_cast<double>(state.iterations());
  clear(objects);
}

// N objects at the same density whatever N: the side of their square grows
// with the square root of N, so collisions per object stay the same.
void BM_ConstantDensity(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  float const side = std::sqrt(n / objectsPerSquareUnit);
  runSteps(state, populate(n, margin, margin + side));
}

void BM_CrowdedZone(benchmark::State& state) {
  // All inside the zone from (200, 200) to (204, 204).
  runSteps(state, populate(static_cast<int>(state.range(0)), 200.2f, 203.8f));
}

// N agenda events due at once, delivered by one agenda phase.
void BM_AgendaEvents(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  std::vector<ObjectInstance*> const objects = populate(n, margin, worldSide - margin);
  for (ObjectInstance* o : objects) o->setVelocity(TemplateVector<float>(0, 0, 0));
  scheme::SExpression const tick = scheme::protectFromGC(scheme::SExpression("(tick)"));
  Agenda& agenda = theAgenda();
  scheme::eval(scheme::SExpression("(set! tick-events 0)"));
  for (auto _ : state) {
    state.PauseTiming();
    for (ObjectInstance* o : objects) agenda.schedule(o->getId(), tick, 0, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    state.ResumeTiming();
    sendDelayedEventsScheduledForNow();
  }
  state.counters["events/phase"] =
      scheme::eval(scheme::SExpression("tick-events")).toInt() / static_cast<double>(state.iterations());
  clear(objects);
}

BENCHMARK(BM_ConstantDensity)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdedZone)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaEvents)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
