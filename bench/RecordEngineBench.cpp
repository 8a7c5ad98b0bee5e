// The record engine at full size: 16 emulated boxes x 19 channels, 304
// tracks of 24-bit Broadcast WAV, the virtual clock advanced as fast as
// the disk thread drains. Its real-time factor (seconds recorded per
// second of real time) beside the floor's, measured in the same run:
// plain write() of the same bytes into the same files, 32768-frame
// chunks. Prints both factors, their ratio and the buffers dropped.
// Target: 20x real time or more, none dropped.
// Run by hand: build/bin/bench_record_engine [--rate=192000] [--seconds=10] [--boxes=16]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "RecordEngineFixture.h"

namespace {

UInt32 gRate = 48000;
double gSeconds = 10;
long kBoxes = 16;

class World : public recordtest::RecordEngineFixture {
 public:
  World() {
    SetUp();
    std::string list;
    // Four-times rates need the option bit.
    for (int i = 1; i <= kBoxes; ++i) list += (list.empty() ? "" : ",") + std::string("TRV-8:") + std::to_string(i) + ":opt=0x200";
    Boxes(list.c_str(), gRate);
  }
  ~World() override { TearDown(); }
  void TestBody() override {}

  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(takesPath))
      if (e.path().extension() == ".wav") out.push_back(e.path().string());
    return out;
  }
  void Clear() {
    std::filesystem::remove_all(takesPath);
    std::filesystem::create_directories(takesPath);
  }
};

double gEngineFactor = 0, gFloorFactor = 0;
UInt64 gDropped = 0, gFrames = 0;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_RecordEngine(benchmark::State& state) {
  World world;
  if (world.HasFatalFailure()) {
    state.SkipWithError("the boxes did not come up");
    return;
  }
  std::vector<long> tracks;
  for (long t = 0; t < kBoxes * 19; t++) tracks.push_back(t);
  for (auto _ : state) {
    world.Clear();
    world.Engine(tracks);
    const auto start = std::chrono::steady_clock::now();
    world.Record(gSeconds);
    const double wall = Seconds(start);
    state.SetIterationTime(wall);
    gFrames = world.engine->QueryFramesWritten();
    gEngineFactor = double(gFrames) / gRate / wall;
    const KDXRecordTakeReport report = world.engine->QueryTakeReport();
    gDropped = (report.lostFrames + kKDXRecordBufferFrames - 1) / kKDXRecordBufferFrames;

    // The floor: the same bytes into the same files by plain write().
    const std::vector<std::string> files = world.Files();
    std::vector<int> fds;
    for (const std::string& f : files) fds.push_back(open(f.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    std::vector<char> chunk(size_t(kKDXRecordChunkFrames) * 3, 1);
    const auto floorStart = std::chrono::steady_clock::now();
    for (UInt64 done = 0; done < gFrames; done += kKDXRecordChunkFrames) {
      const size_t bytes = size_t(std::min<UInt64>(kKDXRecordChunkFrames, gFrames - done)) * 3;
      for (int fd : fds)
        if (fd >= 0 && write(fd, chunk.data(), bytes) < 0) break;
    }
    for (int fd : fds)
      if (fd >= 0) close(fd);
    sync();
    gFloorFactor = double(gFrames) / gRate / Seconds(floorStart);
    world.engine.reset();
    world.Clear();
  }
  state.counters["x_real_time"] = gEngineFactor;
  state.counters["floor_x_real_time"] = gFloorFactor;
  state.counters["dropped_buffers"] = double(gDropped);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "--rate=", 7) == 0) gRate = UInt32(std::atoi(argv[i] + 7));
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) gSeconds = std::atof(argv[i] + 10);
    if (std::strncmp(argv[i], "--boxes=", 8) == 0) kBoxes = std::max(1, std::min(16, std::atoi(argv[i] + 8)));
  }
  benchmark::RegisterBenchmark("BM_RecordEngine", BM_RecordEngine)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%ld boxes x 19 tracks, %u Hz, %.0f s: %llu frames a track\n", kBoxes, gRate, gSeconds,
              (unsigned long long)gFrames);
  std::printf("%-28s %10s %10s %8s %8s\n", "", "engine", "floor", "ratio", "target");
  std::printf("%-28s %9.1fx %9.1fx %8.2f %7s%s\n", "real-time factor", gEngineFactor, gFloorFactor,
              gFloorFactor > 0 ? gEngineFactor / gFloorFactor : 0.0, "20x", gEngineFactor >= 20 ? "" : " !");
  std::printf("%-28s %10llu %10s %8s %8s%s\n", "dropped buffers", (unsigned long long)gDropped, "-", "-", "0",
              gDropped == 0 ? "" : " !");
  return 0;
}
