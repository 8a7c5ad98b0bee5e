// What every floor benchmark prints after Google Benchmark's own table: for
// each pair, our time, the floor's time measured in the same run, their
// ratio and the target. Times are CPU times (the machine is shared, so CPU
// time is the steadier figure), the median over --benchmark_repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// ratio = ours / (floor × floorScale); a floorScale of 4 compares the time
// per element of a run four times larger with that of the floor's.
struct Ratio {
  std::string ours;
  std::string floor;
  double floorScale = 1.0;
  double target = 0.0;  // 0: printed, no target
  std::string what;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      fTimes[run.run_name.str()].push_back(run.GetAdjustedCPUTime() * toNs);
    }
    ConsoleReporter::ReportRuns(runs);
    std::fflush(stdout);
  }

  // The median CPU time per iteration in nanoseconds, or -1 when it did not run.
  double Median(const std::string& name) const {
    auto it = fTimes.find(name);
    if (it == fTimes.end() || it->second.empty()) return -1.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
  }

  void PrintRatios(const std::vector<Ratio>& ratios) const {
    std::printf("\n%-44s %12s %12s %8s %8s\n", "ours / floor", "ours (us)", "floor (us)", "ratio", "target");
    for (const Ratio& r : ratios) {
      const double ours = Median(r.ours), floor = Median(r.floor);
      if (ours < 0 || floor < 0) continue;  // filtered out
      const double ratio = ours / (floor * r.floorScale);
      char target[32] = "-";
      if (r.target > 0) std::snprintf(target, sizeof target, "%.2f%s", r.target, ratio <= r.target ? "" : " !");
      std::printf("%-44s %12.1f %12.1f %8.2f %8s\n", r.what.c_str(), ours / 1e3, floor / 1e3, ratio, target);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::vector<double>> fTimes;
};

// Runs the benchmarks chosen on the command line and prints the ratios.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(ratios);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
