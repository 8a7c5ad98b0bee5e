// A full design of the partner equaliser's six bands of 4 sections each
// ("Lowpass", "Bandpass", two "Parametric 2-4", "HiShelf 2-4", "LoShelf
// 2-4"), as a rate change makes it: sections taken from the pool, every
// designer run and every section realised; nothing is sent (the equaliser
// proxy has no plug-in). Target: under 100 µs, median of 1000 runs (each
// timed alone, so the timer's own cost is in it). The baseline of the same
// run is the 4-section lowpass alone; the six bands should cost about six
// times that.
// Run by hand: build/bin/bench_iir_design
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plugins/BrisaEq.h"

namespace {

struct Setting {
  uint32_t type;
  float frequency, gain, Q;
};

const Setting kBands[6] = {
    {kBrisaLowpass, 12000, 0, 2},        {kBrisaBandpass, 1000, 0, 2},    {kBrisaParametric2to4, 300, 6, 3},
    {kBrisaParametric2to4, 3000, -9, 1}, {kBrisaHiShelf2to4, 8000, 4, 1}, {kBrisaLoShelf2to4, 100, -5, 1},
};

void Prepare(BrisaEqEqualizerProxy& eq, int32_t bands) {
  set_filter_coeff_sampling_rate(48000.0);
  for (int32_t b = 0; b < bands; b++) {
    changeTarget* t = eq.QueryNthFilterParameters(b);
    t->type = kBands[b].type;
    t->sections = 4;
    t->frequency = kBands[b].frequency;
    t->gain = kBands[b].gain;
    t->Q = kBands[b].Q;
    t->passBandRipple = 0.1f;
    t->stopBandRipple = 60.0f;
    t->enabled = 1;
  }
}

void Design(benchmark::State& state, int32_t bands) {
  BrisaEqEqualizerProxy eq(nullptr, kBrisaEqBands, kBrisaEqSections, 0);
  Prepare(eq, bands);
  for (int32_t b = 0; b < bands; b++) eq.ComputeCoefficients(b);  // the pool is taken once
  for (auto _ : state) {
    uint32_t changed = 0;
    for (int32_t b = 0; b < bands; b++) changed |= eq.ComputeCoefficients(b);
    benchmark::DoNotOptimize(changed);
    benchmark::DoNotOptimize(eq.QuerySections()[0].C1);
  }
  set_filter_coeff_sampling_rate(44100.0);
}

void BM_SixBandDesign(benchmark::State& state) { Design(state, 6); }
void BM_OneBandDesign(benchmark::State& state) { Design(state, 1); }

BENCHMARK(BM_OneBandDesign)
    ->Iterations(1)
    ->Repetitions(1000)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixBandDesign)
    ->Iterations(1)
    ->Repetitions(1000)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Google Benchmark's table, then the two medians with the target.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const double toUs = 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      fMedians[run.benchmark_name()] = run.GetAdjustedRealTime() * toUs;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Print() const {
    double six = -1, one = -1;
    for (const auto& [name, us] : fMedians) {
      if (name.find("BM_SixBandDesign") == 0) six = us;
      if (name.find("BM_OneBandDesign") == 0) one = us;
    }
    if (six < 0 || one < 0) return;
    std::printf(
        "\nsix bands of 4 sections: %.1f us median (target under 100 us%s); "
        "baseline one band: %.1f us, six times that %.1f us\n",
        six, six < 100.0 ? "" : " !", one, 6 * one);
  }

 private:
  std::map<std::string, double> fMedians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Print();
  benchmark::Shutdown();
  return 0;
}
