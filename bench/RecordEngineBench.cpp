// The record engine at full size: 16 emulated boxes x 19 channels, 304
// tracks of 24-bit Broadcast WAV, the virtual clock advanced as fast as
// the devices and the disk thread follow. Its real-time factor (seconds
// recorded per second of real time) beside the floor's, measured in the
// same run: plain write() of the same bytes into the same files,
// 32768-frame chunks. Prints both factors, their ratio, the buffers
// dropped, the tracks whose test tones came out broken, and where the
// recording's real time went.
// Each step of the clock brings in at most 4096 frames: the driver's
// input rings hold 8192, and a step longer than that would overwrite
// frames before the devices' cycles read them.
// The bus carries as many boxes as its bandwidth allows at the rate; a box
// beyond that does not stream and records nothing (the take says so).
// Target: 10x real time and half the floor's factor or more, none dropped.
// Run by hand: build/bin/bench_record_engine [--rate=192000] [--seconds=10] [--boxes=16]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "RecordEngineFixture.h"

namespace {

UInt32 gRate = 48000;
double gSeconds = 10;
long kBoxes = 16;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Real time of the recording by phase.
struct Phases {
  double clock = 0;    // moving the clock and the kernel timers due
  double cycles = 0;   // the bus's cycles, the driver, the devices' I/O cycles
  double disk = 0;     // waiting for the disk thread to drain
  double start = 0, stop = 0;
  long steps = 0;
};

class World : public recordtest::RecordEngineFixture {
 public:
  World() {
    SetUp();
    std::string list;
    // Four-times rates need the option bit.
    for (int i = 1; i <= kBoxes; ++i) list += (list.empty() ? "" : ",") + std::string("TRV-8:") + std::to_string(i) + ":opt=0x200";
    Boxes(list.c_str(), gRate);
  }
  // The takes live only in the fixture's temporary folder, gone at the end
  // even when a check failed (a test would keep it to be looked at).
  ~World() override {
    TearDown();
    if (root) std::filesystem::remove_all(root->Path());
  }
  void TestBody() override {}

  // Records for seconds of the clock, in steps of at most 4096 frames.
  void RecordTimed(double seconds, Phases* phases) {
    auto t = std::chrono::steady_clock::now();
    engine->StartRecording();
    phases->start = Seconds(t);
    if (!engine->QueryIsRunning()) return;
    // Steps of 4096 frames that end halfway into a device buffer (the
    // buffers lie at multiples of 1024 frames of the box's clock, which is
    // host time): a buffer that ended at the step's end would be read
    // before its last packets have come (they travel a cycle or two
    // behind), and wait for them moving the clock by small sleeps.
    const uint64_t end = vxo::clock::Now() + uint64_t(seconds * vxo::clock::kNanosPerSecond);
    for (uint64_t now = vxo::clock::Now(); now < end; now = vxo::clock::Now(), phases->steps++) {
      const uint64_t frame = (now * gRate / vxo::clock::kNanosPerSecond / 1024 + 4) * 1024 + 512;
      const uint64_t to = std::min(end, (frame * vxo::clock::kNanosPerSecond + gRate - 1) / gRate);
      t = std::chrono::steady_clock::now();
      AdvanceKernel(to - now);
      phases->clock += Seconds(t);
      t = std::chrono::steady_clock::now();
      if (!vxo::coreaudio::WaitForIOCycles()) break;
      vxo::coreaudio::FlushNotifications();
      phases->cycles += Seconds(t);
      // The disk thread drains what it is behind by; asleep on the clock
      // meanwhile, it wakes when the clock moves on a little.
      t = std::chrono::steady_clock::now();
      UInt64 written = engine->QueryFramesWritten();
      int still = 0;
      for (vxo::test::Patience p; p.Left();) {
        const SInt64 behind = engine->QueryLiveFrames() - SInt64(engine->QueryFramesWritten());
        if (behind < 65536 || !engine->QueryIsRunning()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (engine->QueryFramesWritten() != written) {
          written = engine->QueryFramesWritten(), still = 0;
        } else if (++still == 100) {
          AdvanceKernel(5 * 1000000ull), still = 0;
        }
      }
      phases->disk += Seconds(t);
    }
    t = std::chrono::steady_clock::now();
    engine->StopRecording();
    phases->stop = Seconds(t);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(takesPath))
      if (e.path().extension() == ".wav") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  void Clear() {
    std::filesystem::remove_all(takesPath);
    std::filesystem::create_directories(takesPath);
  }
};

// The 24-bit samples of a WAV file's data chunk.
std::vector<int32_t> Samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto le32 = [&](size_t at) {
    return UInt32(UInt8(b[at])) | UInt32(UInt8(b[at + 1])) << 8 | UInt32(UInt8(b[at + 2])) << 16 |
           UInt32(UInt8(b[at + 3])) << 24;
  };
  std::vector<int32_t> out;
  for (size_t at = 12; at + 8 <= b.size();) {
    const UInt32 size = le32(at + 4);
    if (b.compare(at, 4, "data") == 0) {
      for (size_t i = at + 8; i + 3 <= std::min(b.size(), at + 8 + size); i += 3)
        out.push_back(int32_t(UInt32(UInt8(b[i])) << 8 | UInt32(UInt8(b[i + 1])) << 16 | UInt32(UInt8(b[i + 2])) << 24) >> 8);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// Places where a track's test tone (a sine, or silence) breaks: each
// sample of a sine is 2 cos(w) times the one before less the one before
// that, to a few steps of rounding; a lost or repeated stretch is not.
// cos(w) is the median of that ratio over the track's larger samples.
UInt64 Breaks(const std::vector<int32_t>& x) {
  int32_t peak = 0;
  for (int32_t v : x) peak = std::max(peak, v < 0 ? -v : v);
  if (peak == 0) return 0;
  std::vector<double> ratios;
  for (size_t i = 1; i + 1 < x.size(); i++)
    if (std::abs(x[i]) > peak / 2) ratios.push_back((double(x[i - 1]) + double(x[i + 1])) / (2.0 * double(x[i])));
  if (ratios.empty()) return 0;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  const double c = ratios[ratios.size() / 2];
  UInt64 breaks = 0;
  size_t last = 0;
  for (size_t i = 1; i + 1 < x.size(); i++) {
    if (std::fabs(double(x[i + 1]) - 2.0 * c * double(x[i]) + double(x[i - 1])) <= 64) continue;
    if (breaks == 0 || i > last + 2) breaks++;  // one break upsets two or three samples
    last = i;
  }
  return breaks;
}

double gEngineFactor = 0, gFloorFactor = 0;
UInt64 gDropped = 0, gFrames = 0, gBrokenTracks = 0, gBreaks = 0;
size_t gTracks = 0;
Phases gPhases;
std::string gAbsent;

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
    gPhases = {};
    const auto start = std::chrono::steady_clock::now();
    world.RecordTimed(gSeconds, &gPhases);
    const double wall = Seconds(start);
    state.SetIterationTime(wall);
    gFrames = world.engine->QueryFramesWritten();
    gEngineFactor = double(gFrames) / gRate / wall;
    const KDXRecordTakeReport report = world.engine->QueryTakeReport();
    gDropped = (report.lostFrames + kKDXRecordBufferFrames - 1) / kKDXRecordBufferFrames;
    gAbsent.clear();
    for (const auto& u : report.unstarted) gAbsent += (gAbsent.empty() ? "" : ", ") + u.box;

    // The files that hold audio (a box that did not stream leaves its
    // files empty).
    std::vector<std::string> files;
    gBrokenTracks = gBreaks = 0;
    for (const std::string& f : world.Files()) {
      const std::vector<int32_t> samples = Samples(f);
      if (samples.empty()) continue;
      files.push_back(f);
      const UInt64 breaks = Breaks(samples);
      gBreaks += breaks;
      if (breaks > 0) gBrokenTracks++;
    }
    gTracks = files.size();

    // The floor: the same bytes into the same files by plain write().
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
  std::printf("\n%ld boxes x 19 tracks, %u Hz, %.0f s: %zu track files of %llu frames\n", kBoxes, gRate, gSeconds,
              gTracks, (unsigned long long)gFrames);
  if (!gAbsent.empty()) std::printf("not streaming (the bus carries no more at this rate): %s\n", gAbsent.c_str());
  const double ratio = gFloorFactor > 0 ? gEngineFactor / gFloorFactor : 0.0;
  std::printf("%-28s %10s %10s %8s %8s\n", "", "engine", "floor", "ratio", "target");
  std::printf("%-28s %9.1fx %9.1fx %8.2f %8s%s\n", "real-time factor", gEngineFactor, gFloorFactor, ratio,
              "10x/0.5", gEngineFactor >= 10 && ratio >= 0.5 ? "" : " !");
  std::printf("%-28s %10llu %10s %8s %8s%s\n", "dropped buffers", (unsigned long long)gDropped, "-", "-", "0",
              gDropped == 0 ? "" : " !");
  std::printf("%-28s %10llu %10s %8s %8s%s\n", "tracks with broken tones", (unsigned long long)gBrokenTracks, "-",
              "-", "0", gBrokenTracks == 0 ? "" : " !");
  const double all = gPhases.start + gPhases.clock + gPhases.cycles + gPhases.disk + gPhases.stop;
  if (all > 0) {
    std::printf("where the take's %.2f s went (%ld clock steps): start %.0f%%, clock and timers %.0f%%,\n"
                "  bus cycles, driver and device I/O %.0f%%, disk drain %.0f%%, stop %.0f%%\n",
                all, gPhases.steps, 100 * gPhases.start / all, 100 * gPhases.clock / all, 100 * gPhases.cycles / all,
                100 * gPhases.disk / all, 100 * gPhases.stop / all);
  }
  return 0;
}
