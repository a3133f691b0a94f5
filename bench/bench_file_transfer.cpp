// Fetching files from the file server over loopback through updateFile:
// one 100 MB file and 1000 files of 1 KB, each beside a plain TCP copy of
// the same bytes in the same run. Counters give the peak memory of the
// client and of the server's connection process.
#include "bench_net_common.h"

#include "FileServerSocket.h"
#include "FileSocket.h"
#include "Filesystem.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>

#include <memory>
#include <vector>

using namespace benchnet;

namespace {

constexpr std::size_t bigFileSize = 100u * 1000 * 1000;
constexpr int smallFileCount = 1000;
constexpr std::size_t smallFileSize = 1000;
constexpr std::size_t piece = 256 * 1024;

struct Directories {
  std::string world = makeTemporaryDirectory();
  std::string cache = makeTemporaryDirectory();
  Directories() {
    // Written in pieces: the benchmark itself never holds the whole file.
    std::vector<char> bytes(piece);
    unsigned state = 7;
    int big = open((world + "/big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    for (std::size_t done = 0; done < bigFileSize; done += piece) {
      for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      std::size_t length = std::min(piece, bigFileSize - done);
      if (write(big, bytes.data(), length) != ssize_t(length)) throw std::runtime_error("write failed");
    }
    close(big);
    std::string small(smallFileSize, 's');
    for (int i = 0; i < smallFileCount; ++i) std::ofstream(world + "/small-" + std::to_string(i)) << small;
  }
  ~Directories() {
    removeTemporaryDirectory(world);
    removeTemporaryDirectory(cache);
  }
};

Directories& directories() {
  static Directories* theDirectories = new Directories;
  return *theDirectories;
}

// The server's only connection process.
pid_t connectionProcessOf(pid_t server) {
  DIR* entries = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = readdir(entries)) {
    if (std::string(entry->d_name).find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t afterName = text.rfind(')');
    if (afterName == std::string::npos) continue;
    char state;
    int parent = 0;
    std::sscanf(text.c_str() + afterName + 2, "%c %d", &state, &parent);
    if (parent == server) found = static_cast<pid_t>(std::atoi(entry->d_name));
  }
  closedir(entries);
  return found;
}

class Running {
public:
  Running() : port(freePort()), server([this] {
                if (chdir(directories().world.c_str()) != 0) return;
                FileServerSocket fileServer(port);
              }) {
    close(connectRaw(port));  // waits until it listens
    if (chdir(directories().cache.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  int port;
  Peer server;
};

void BM_UpdateFile100MB(benchmark::State& state) {
  directories();  // made here, before the file server forks
  Running running;
  double clientPeak = 0;
  double connectionPeak = 0;
  for (auto _ : state) {
    // Connecting (listing, connection process) and removing the previous
    // copy are not part of the transfer.
    state.PauseTiming();
    unlink("big.bin");
    auto files = std::make_unique<FileSocket>("localhost", running.port);
    pid_t connection = connectionProcessOf(running.server.id());
    resetPeakMemory(getpid());
    state.ResumeTiming();
    files->updateFile("big.bin");
    state.PauseTiming();
    clientPeak = std::max(clientPeak, peakMemoryMiB(getpid()));
    connectionPeak = std::max(connectionPeak, peakMemoryMiB(connection));
    files.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bigFileSize);
  state.counters["client_peak_MiB"] = clientPeak;
  state.counters["connection_process_peak_MiB"] = connectionPeak;
}

void BM_UpdateFile1000SmallFiles(benchmark::State& state) {
  directories();  // made here, before the file server forks
  Running running;
  std::vector<std::string> names;
  for (int i = 0; i < smallFileCount; ++i) names.push_back("small-" + std::to_string(i));
  for (auto _ : state) {
    state.PauseTiming();
    for (std::string const& name : names) unlink(name.c_str());
    auto files = std::make_unique<FileSocket>("localhost", running.port);
    state.ResumeTiming();
    for (std::string const& name : names) files->updateFile(name);
  }
  state.SetItemsProcessed(state.iterations() * smallFileCount);
  state.SetBytesProcessed(state.iterations() * smallFileCount * smallFileSize);
}

// The same bytes over a plain stream: the sender reads the file and writes
// it, the receiver reads and writes a file, both in 256 KiB pieces.
void BM_PlainTcpCopy100MB(benchmark::State& state) {
  Directories& d = directories();
  int port = freePort();
  Peer sender([port, &d] {
    int descriptor = connectRaw(port);
    std::vector<char> bytes(piece);
    char request;
    while (readAll(descriptor, &request, 1)) {
      int file = open((d.world + "/big.bin").c_str(), O_RDONLY);
      ssize_t got;
      while ((got = read(file, bytes.data(), bytes.size())) > 0) writeAll(descriptor, bytes.data(), std::size_t(got));
      close(file);
    }
  });
  int descriptor = acceptRaw(port);
  std::vector<char> bytes(piece);
  std::string copy = d.cache + "/plain-copy.bin";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(copy.c_str());
    state.ResumeTiming();
    writeAll(descriptor, "g", 1);
    int file = open(copy.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    std::size_t received = 0;
    while (received < bigFileSize) {
      ssize_t got = recv(descriptor, bytes.data(), std::min(piece, bigFileSize - received), 0);
      if (got <= 0) break;
      if (write(file, bytes.data(), std::size_t(got)) != got) break;
      received += std::size_t(got);
    }
    close(file);
  }
  close(descriptor);
  state.SetBytesProcessed(state.iterations() * bigFileSize);
}

// The small files over a plain stream: one byte asks for the next file, the
// sender reads it and writes it, the receiver writes it to a new file.
void BM_PlainTcpCopy1000SmallFiles(benchmark::State& state) {
  Directories& d = directories();
  int port = freePort();
  Peer sender([port, &d] {
    int descriptor = connectRaw(port);
    char bytes[smallFileSize];
    for (int i = 0;; i = (i + 1) % smallFileCount) {
      char request;
      if (!readAll(descriptor, &request, 1)) break;
      int file = open((d.world + "/small-" + std::to_string(i)).c_str(), O_RDONLY);
      if (read(file, bytes, smallFileSize) != ssize_t(smallFileSize)) break;
      close(file);
      writeAll(descriptor, bytes, smallFileSize);
    }
  });
  int descriptor = acceptRaw(port);
  std::vector<std::string> copies;
  for (int i = 0; i < smallFileCount; ++i) copies.push_back(d.cache + "/plain-small-" + std::to_string(i));
  char bytes[smallFileSize];
  for (auto _ : state) {
    state.PauseTiming();
    for (std::string const& copy : copies) unlink(copy.c_str());
    state.ResumeTiming();
    for (std::string const& copy : copies) {
      writeAll(descriptor, "g", 1);
      readAll(descriptor, bytes, smallFileSize);
      int file = open(copy.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (write(file, bytes, smallFileSize) != ssize_t(smallFileSize)) break;
      close(file);
    }
  }
  close(descriptor);
  state.SetItemsProcessed(state.iterations() * smallFileCount);
  state.SetBytesProcessed(state.iterations() * smallFileCount * smallFileSize);
}

}  // namespace

BENCHMARK(BM_PlainTcpCopy100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_UpdateFile100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainTcpCopy1000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateFile1000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
