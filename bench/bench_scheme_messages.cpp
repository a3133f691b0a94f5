// Reading and printing the world host's per-cycle update message, natively
// and with Guile's own reader and writer (the reference). Target on the
// 15-core development machine: 1000 objects (about 80 KB) read in under
// 5 ms and printed in under 5 ms.
#include "Scheme.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// (update-objects (id x y z orientation state #t) ...) with single-precision
// reals, as the update notifier writes it.
scheme::SExpression updateMessage(int objects) {
  std::mt19937 random(objects);
  std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);
  scheme::SExpression items = scheme::eol;
  for (int id = objects; id > 0; --id) {
    scheme::SExpression const item =
        scheme::list(scheme::SExpression(id), scheme::SExpression(coordinate(random)),
                     scheme::SExpression(coordinate(random)), scheme::SExpression(coordinate(random)),
                     scheme::SExpression(angle(random)), scheme::SExpression(1 << (id % 18)),
                     scheme::SExpression(true));
    items = scheme::cons(item, items);
  }
  return scheme::protectFromGC(scheme::cons(scheme::makeSymbol("update-objects"), items));
}

void setCounters(benchmark::State& state, std::string const& text) {
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void readNative(benchmark::State& state) {
  std::string const text = updateMessage(static_cast<int>(state.range(0))).print();
  for (auto _ : state) benchmark::DoNotOptimize(static_cast<SCM>(scheme::SExpression(text)));
  setCounters(state, text);
}

void readGuile(benchmark::State& state) {
  std::string const text = updateMessage(static_cast<int>(state.range(0))).print();
  for (auto _ : state)
    benchmark::DoNotOptimize(static_cast<SCM>(scheme::parseStringWithGuileReader(text)));
  setCounters(state, text);
}

void printNative(benchmark::State& state) {
  scheme::SExpression const message = updateMessage(static_cast<int>(state.range(0)));
  std::string text;
  for (auto _ : state) benchmark::DoNotOptimize(text = message.print());
  setCounters(state, text);
}

void printGuile(benchmark::State& state) {
  scheme::SExpression const message = updateMessage(static_cast<int>(state.range(0)));
  std::string text;
  for (auto _ : state) benchmark::DoNotOptimize(text = scheme::printWithGuileWriter(message));
  setCounters(state, text);
}

}  // namespace

BENCHMARK(readNative)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(readGuile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(printNative)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(printGuile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
