// The start of a preferences store over a large file: the application
// object reads "VXO Console Prefs" with N records of 4 bytes (12-byte
// header each). Target: 80,000 records (960 KB) start in under a second.
// The baseline of the same run is the start over 1,000 records; the time
// per record of the two should stay about equal (a linear reader).
// Run by hand: build/bin/bench_preferences_start
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"

namespace {

std::string gHome;

void WritePrefs(int records) {
  const std::string folder = gHome + "/.config/VXOConsole/VXOConsole Preferences";
  std::filesystem::create_directories(folder);
  std::vector<unsigned char> bytes{0x00, 0x01};
  for (int i = 0; i < records; ++i) {
    const unsigned int key = 'bnch', subKey = unsigned(i);
    for (unsigned int word : {key, subKey, 4u, unsigned(i)})
      for (int s = 24; s >= 0; s -= 8) bytes.push_back((unsigned char)(word >> s));
  }
  std::ofstream(folder + "/VXO Console Prefs", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BM_PreferencesStart(benchmark::State& state) {
  const int records = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    WritePrefs(records);
    state.ResumeTiming();
    auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
    benchmark::DoNotOptimize(app->QueryPrefs()->CountPreference('bnch'));
    state.PauseTiming();
    delete app;  // its flush is not part of the start
    state.ResumeTiming();
  }
  state.counters["records"] = records;
  state.counters["ns_per_record"] =
      benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreferencesStart)->Arg(1000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char templ[] = "/tmp/vxo-prefs-bench-XXXXXX";
  gHome = mkdtemp(templ);
  setenv("HOME", gHome.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  std::printf("target: 80000 records start in under 1000 ms; baseline: 1000 records, same ns per record\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(gHome, ignored);
  return 0;
}
