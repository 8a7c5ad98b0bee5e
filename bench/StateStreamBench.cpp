// The console's state stream of 1, 4 and 8 emulated boxes on the simulated
// bus (the model tests' world): WriteModelToStream and ReadModelFromStream
// in the box snapshot's form (binary archive with the DSP layout) and the
// state file's (text archive), beside the floor of the same run: copying
// the same bytes. No target; the ratio shows what a change costs.
// Run by hand: build/bin/bench_state_stream [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "SystemModelFixture.h"

namespace {

// The model tests' fixture, driven by hand: one world of boxes at a time.
class World : public modeltest::SystemModelTest {
 public:
  explicit World(int boxes) : fBoxes(boxes) {
    SetUp();
    std::string list;
    for (int i = 1; i <= boxes; ++i) list += (list.empty() ? "" : ",") + std::string("TRV-8:") + std::to_string(i);
    Arrive(list.c_str());
    model->CancelDefereredSystemStateSave();
  }
  ~World() override { TearDown(); }
  void TestBody() override {}

  std::vector<UInt8> Stream(bool layout) {
    QVMemoryStream s(4096);
    if (!model->WriteModelToStream(s, false, layout)) return {};
    return modeltest::Written(s);
  }
  VXOSystemModel* Model() { return model; }
  int fBoxes;

 private:
  modeltest::FactoryLookup fLookup;
};

std::unique_ptr<World> gWorld;

World& WorldOf(int boxes) {
  if (!gWorld || gWorld->fBoxes != boxes) {
    gWorld.reset();
    gWorld = std::make_unique<World>(boxes);
  }
  return *gWorld;
}

void Write(benchmark::State& state, bool layout) {
  World& world = WorldOf(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    QVMemoryStream s(4096);
    if (!world.Model()->WriteModelToStream(s, false, layout)) {
      state.SkipWithError("the stream was not written");
      break;
    }
    bytes = size_t(s.GetStreamLength());
  }
  state.counters["bytes"] = double(bytes);
}

void Read(benchmark::State& state, bool layout) {
  World& world = WorldOf(int(state.range(0)));
  std::vector<UInt8> bytes = world.Stream(layout);
  for (auto _ : state) {
    QVMemoryStream s(bytes.data(), long(bytes.size()));
    if (!world.Model()->ReadModelFromStream(s, false)) {
      state.SkipWithError("the stream was not read");
      break;
    }
  }
  world.Model()->CancelDefereredSystemStateSave();
}

void Copy(benchmark::State& state, bool layout) {
  const std::vector<UInt8> bytes = WorldOf(int(state.range(0))).Stream(layout);
  std::vector<UInt8> copy;
  for (auto _ : state) {
    copy.assign(bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["bytes"] = double(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  // Box-major, so that each world is made once.
  for (int boxes : {1, 4, 8}) {
    const std::string n = "/" + std::to_string(boxes), label = std::to_string(boxes) + " boxes";
    for (bool layout : {true, false}) {
      const std::string form = layout ? "Snapshot" : "File";
      benchmark::RegisterBenchmark(("BM_Write" + form).c_str(), [layout](benchmark::State& s) { Write(s, layout); })
          ->Arg(boxes)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_Read" + form).c_str(), [layout](benchmark::State& s) { Read(s, layout); })
          ->Arg(boxes)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_Copy" + form).c_str(), [layout](benchmark::State& s) { Copy(s, layout); })
          ->Arg(boxes)->Unit(benchmark::kMicrosecond);
      const std::string& suffix = n;
      const std::string what = layout ? "snapshot form" : "file form";
      ratios.push_back({"BM_Write" + form + suffix, "BM_Copy" + form + suffix, 1.0, 0.0, "write / copy, " + what + ", " + label});
      ratios.push_back({"BM_Read" + form + suffix, "BM_Copy" + form + suffix, 1.0, 0.0, "read / copy, " + what + ", " + label});
    }
  }
  const int result = bench::RunWithRatios(argc, argv, ratios);
  gWorld.reset();
  return result;
}
