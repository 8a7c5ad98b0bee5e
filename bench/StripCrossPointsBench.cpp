// One fader change of a 7.1 strip on a 7.1 bus (the mixer's hottest path):
// the strip stores the gain, computes its 64 crosspoints and hands them to
// the bus's proxy inside an open batch, so they are queued in the mixer
// instance on the emulated 7k card and nothing is sent. Beside it, the
// floor of the same run: the same 64 values handed to the proxy as eight
// ready vectors. Each figure is the median of 10000 single changes.
// Target: the fader change under 20 us.
// Run by hand: build/bin/bench_strip_crosspoints
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "StripCardFixture.h"

namespace {

constexpr int kRuns = 10000;
constexpr double kTargetMicroseconds = 20.0;

// The model tests' card world, driven by hand: a 7.1 bus and a strip on
// box inputs 0 to 7 signed in to its proxy, one batch held open.
class World : public striptest::StripCardTest {
 public:
  World() {
    SetUp();
    bus = mixer->NewBus(KDXString("Surround"), kVXOPath71, 0, -1);
    strip = NewStrip(0, 8, bus);
    proxy = strip->QueryTargetMixerProxy();
    model->CancelDefereredSystemStateSave();
    if (proxy != nullptr) proxy->AccumulateCrosspointChanges();
  }
  ~World() override {
    if (proxy != nullptr) proxy->FlushCrosspointChanges();
    TearDown();
  }
  void TestBody() override {}
  bool Ready() const {
    return proxy != nullptr && proxy->QueryMixerPlugin() != nullptr && strip->QueryStripWidth() == 8;
  }

  VXOMixerBus* bus = nullptr;
  VXOAbstractChannelStrip* strip = nullptr;
  VXOMixerProxy* proxy = nullptr;
};

std::unique_ptr<World> gWorld;
std::vector<double> gFader, gFloor;  // microseconds a run

double Median(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

template <class F>
void Timed(benchmark::State& state, std::vector<double>& runs, F&& run) {
  if (!gWorld || !gWorld->Ready()) {
    state.SkipWithError("no strip signed in to a mixer on the card");
    return;
  }
  runs.clear();
  runs.reserve(kRuns);
  long i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run(i++);
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    runs.push_back(seconds * 1e6);
  }
  state.counters["median_us"] = Median(runs);
}

void BM_FaderChange(benchmark::State& state) {
  // Two values in turn: every run is a change.
  Timed(state, gFader, [](long i) { gWorld->strip->SetFaderGain(i % 2 ? 0.5 : 0.6); });
}

void BM_QueueReadyVectors(benchmark::State& state) {
  double vectors[2][8][8] = {};
  for (int v = 0; v < 2; v++)
    for (int c = 0; c < 8; c++) vectors[v][c][c] = v ? 0.25 : 0.3;
  Timed(state, gFloor, [&](long i) {
    VXOMixerProxy* proxy = gWorld->proxy;
    proxy->AccumulateCrosspointChanges();
    for (long c = 0; c < 8; c++) proxy->SetGainsForChannel(gWorld->strip->QueryMixerInput(c), 8, vectors[i % 2][c]);
    proxy->FlushCrosspointChanges();
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gWorld = std::make_unique<World>();
  benchmark::RegisterBenchmark("BM_FaderChange", BM_FaderChange)
      ->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_QueueReadyVectors", BM_QueueReadyVectors)
      ->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  const double ours = Median(gFader), floor = Median(gFloor);
  if (ours >= 0 && floor > 0) {
    std::printf("\n%-52s %12s %12s %8s %10s\n", "median of 10000 runs", "ours (us)", "floor (us)", "ratio",
                "target");
    std::printf("%-52s %12.2f %12.2f %8.2f %7.0f us%s\n", "fader change, 7.1 strip on 7.1 bus (64 crosspoints)", ours,
                floor, ours / floor, kTargetMicroseconds, ours <= kTargetMicroseconds ? "" : " !");
  }
  gWorld.reset();
  benchmark::Shutdown();
  return 0;
}
