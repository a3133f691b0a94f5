// The viewer's handling of the world host's update-objects message: reading
// its text and applying every item to the scene model, for 10 to 5,000
// objects. Target: 1,000 items in under 1 ms.
#include "Object.h"
#include "Scheme.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// The text as the world host prints it: single-precision reals, ids in
// descending order.
std::string updateObjectsText(int objects) {
  std::mt19937 random(objects);
  std::uniform_real_distribution<float> coordinate(0.0f, 500.0f);
  std::string text = "(update-objects";
  char item[200];
  for (int id = objects; id > 0; --id) {
    std::snprintf(item, sizeof item, " (%d %.9g %.9g %.9g %.9g %d #t)", id, coordinate(random), 0.0f,
                  coordinate(random), coordinate(random) / 80.0f, 1 << (id % 2));
    text += item;
  }
  return text + ")";
}

void makeObjects(int objects) {
  static ObjectType* type = new ObjectType(3, "box", "", 1.0f, nullptr);
  for (int id = 1; id <= objects; ++id)
    if (!idToObjectInstanceStarMap.isDefinedOn(id)) new ObjectInstance(id, *type);
}

void readAndApplyUpdateObjects(benchmark::State& state) {
  int const objects = static_cast<int>(state.range(0));
  makeObjects(objects);
  std::string const text = updateObjectsText(objects);
  for (auto _ : state) {
    scheme::SExpression const message(text);
    for (scheme::SExpression items = scheme::cdr(message); !items.isEOL(); items = scheme::cdr(items))
      updateObjectFromItem(scheme::car(items));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetItemsProcessed(state.iterations() * objects);
}

BENCHMARK(readAndApplyUpdateObjects)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
