// Framed messages between two processes over loopback: throughput of
// 100-byte frames and request/reply round trips, each beside the same
// traffic over a plain TCP stream (one write per frame, reads of exactly a
// frame) measured in the same run.
#include "bench_net_common.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace benchnet;

namespace {

constexpr std::size_t payloadSize = 100;
// The plain stream moves 104 bytes for each payload of 100.
constexpr std::size_t frameSize = 4 + payloadSize;
constexpr int batch = 10000;

// The peer sends `batch` frames whenever it is asked for them.
void BM_FramedMessagesPerSecond(benchmark::State& state) {
  int port = freePort();
  Peer sender([port] {
    Socket socket("127.0.0.1", port);
    std::string const payload(payloadSize, 'm');
    while (true) {
      // Waits for a request before each batch, so frames never pile up from one iteration to the
      // next.
      socket.blockingReceive();
      for (int i = 0; i < batch; ++i) socket.send(payload);
    }
  });
  ServerSocket listener(port);
  Socket socket = listener.blockingAccept();
  for (auto _ : state) {
    // The text does not matter: any message releases one batch.
    socket.send("more");
    // As the world host and the viewer read: poll, then take what waits.
    for (int received = 0; received < batch;) {
      while (socket.hasAMessage(0)) {
        benchmark::DoNotOptimize(socket.blockingReceive());
        ++received;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_PlainTcpMessagesPerSecond(benchmark::State& state) {
  int port = freePort();
  // connectRaw keeps retrying, so the peer may start before acceptRaw listens.
  Peer sender([port] {
    int descriptor = connectRaw(port);
    std::string const frame(frameSize, 'm');
    char request[4];
    while (readAll(descriptor, request, sizeof request))
      for (int i = 0; i < batch; ++i) writeAll(descriptor, frame.data(), frame.size());
  });
  int descriptor = acceptRaw(port);
  char frame[frameSize];
  for (auto _ : state) {
    writeAll(descriptor, "more", 4);
    for (int received = 0; received < batch; ++received) readAll(descriptor, frame, frameSize);
  }
  // Closing the stream makes the peer's readAll return false, which ends its loop.
  close(descriptor);
  state.SetItemsProcessed(state.iterations() * batch);
}

// Sorts the caller's times in place and needs at least one. With 20000 of them, the median is
// element 10000 and the 99th percentile element 19800.
void reportRoundTrips(benchmark::State& state, std::vector<double>& microseconds) {
  std::sort(microseconds.begin(), microseconds.end());
  state.counters["median_us"] = microseconds[microseconds.size() / 2];
  state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
}

void BM_FramedRoundTrip(benchmark::State& state) {
  int port = freePort();
  // The echo loop has no end of its own; Peer's destructor kills the process.
  Peer echo([port] {
    Socket socket("127.0.0.1", port);
    while (true) socket.send(socket.blockingReceive());
  });
  ServerSocket listener(port);
  Socket socket = listener.blockingAccept();
  std::string const request(payloadSize, 'r');
  std::vector<double> microseconds;
  for (auto _ : state) {
    // Each trip is timed on its own, because the library's timing gives an average and no
    // percentiles.
    auto start = std::chrono::steady_clock::now();
    socket.send(request);
    benchmark::DoNotOptimize(socket.blockingReceive());
    microseconds.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportRoundTrips(state, microseconds);
}

void BM_PlainTcpRoundTrip(benchmark::State& state) {
  int port = freePort();
  Peer echo([port] {
    int descriptor = connectRaw(port);
    char frame[frameSize];
    while (readAll(descriptor, frame, frameSize)) writeAll(descriptor, frame, frameSize);
  });
  int descriptor = acceptRaw(port);
  char frame[frameSize] = {};
  std::vector<double> microseconds;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    writeAll(descriptor, frame, frameSize);
    // The reply overwrites the frame with the same bytes, so it serves as the next request.
    readAll(descriptor, frame, frameSize);
    microseconds.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  close(descriptor);
  reportRoundTrips(state, microseconds);
}

}  // namespace

// Real time is what counts here: much of the work is done in the peer, and this process's CPU time
// would miss it.
BENCHMARK(BM_FramedMessagesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpMessagesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed count gives both round-trip benchmarks the same number of samples for their percentiles.
BENCHMARK(BM_FramedRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
BENCHMARK(BM_PlainTcpRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);

BENCHMARK_MAIN();
