// A full redesign of an equaliser's bands, as a rate change makes it: every
// band's coefficients designed and its packet words built (the sections and
// the overall gain G), on a host of the box DSP's instruction set that
// drops the packets. Targets: the 12 bands of an 'eqcS' and the 8 bands of
// an 'mstS' (with its gate and compressor blocks) each in under 50 µs,
// median of 1000 runs (each timed alone, so the timer's own cost is in
// it). The baseline of the same run is the design of one band alone; a
// redesign should cost about its band count times that.
// Run by hand: build/bin/bench_eq_design
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "plugins/VXOEq.h"
#include "plugins/VXOStrip.h"

namespace {

// Instruction set 1, so the families make their box-DSP proxies; every
// packet is taken and dropped.
class DroppingHost : public VXOPlugInProcessingHost {
 public:
  using VXOPlugInProcessingHost::VXOPlugInProcessingHost;
  int32_t QueryRuntimeArchitecture() override { return 1; }
  int32_t SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, const void*) override { return 0; }
};

// Every band enabled with a type of its own, so that no design is the identity.
void EnableEveryBand(VXOPlugIn* plugin, int32_t firstBandRecord, int32_t bands) {
  plugin->AccumulateParameterUpdates();
  for (int32_t k = 0; k < bands; k++) {
    const int32_t record = firstBandRecord + 5 * k;
    plugin->SetParameter(record, 1.0);                 // Enable
    plugin->SetParameter(record + 1, 1.5 + 0.25 * k);  // Gain
    plugin->SetParameter(record + 4, double(k % 7));   // Type
  }
  plugin->FlushParameterUpdates();
}

void Redesign(benchmark::State& state, VXOPlugInTypeGroup* (*factory)(VXOPlugInEnvironment*), int32_t firstBandRecord,
              int32_t bands) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(factory(&env));
  DroppingHost host(&env);
  VXOPlugIn* plugin = group->QueryNthPlugInType(1)->CreateUninstantiatedPlugIn();
  plugin->SetPlugInHost(&host);
  EnableEveryBand(plugin, firstBandRecord, bands);
  double rate = 44100.0;
  for (auto _ : state) {
    rate = rate == 44100.0 ? 48000.0 : 44100.0;
    plugin->SetPlugInSampleRate(rate);
  }
  plugin->SetPlugInHost(nullptr);
  plugin->Delete();
}

void BM_Eq12StereoRedesign(benchmark::State& state) { Redesign(state, VXOEq12Factory, 2, 12); }
void BM_StripStereoRedesign(benchmark::State& state) {
  // The main equaliser's six bands; the two side-chain bands are designed
  // with every rate change as well.
  Redesign(state, VXOStripFactory, 27, 6);
}

void BM_OneBandDesign(benchmark::State& state) {
  KDXFilterBand band{};
  band.type = kKDXLowShelfBand;
  band.frequency = 200;
  band.gain = 2.0;
  band.bandwidth = 1.0;
  band.enable = 1;
  for (auto _ : state) {
    KDXStandardComputeFilterCoefficents(band);
    benchmark::DoNotOptimize(band.b0);
  }
}

// Many designs a run: the cost of one without the timer's.
BENCHMARK(BM_OneBandDesign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Eq12StereoRedesign)
    ->Iterations(1)
    ->Repetitions(1000)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripStereoRedesign)
    ->Iterations(1)
    ->Repetitions(1000)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf(
      "target: median redesign of the 12 bands of an 'eqcS' and of the 8 bands of an 'mstS' under 50 us each; "
      "baseline: one band's design, times the band count\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
