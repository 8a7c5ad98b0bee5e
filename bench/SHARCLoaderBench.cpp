// The DSP object loader on the largest object file the tree builds (the
// bundle's resources), beside its floor: reading the same file into memory.
// Target: the loader within 10 times the read. The relocation and the
// implementation package of the same file are shown beside the read too.
// Run by hand: build/bin/bench_sharc_loader [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "hosting/VXOSHARCLoader.h"

namespace {

std::string gPath;

void BM_FileRead(benchmark::State& state) {
  std::vector<UInt8> bytes;
  for (auto _ : state) {
    bytes.clear();
    const int fd = open(gPath.c_str(), O_RDONLY);
    UInt8 chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = double(bytes.size());
}

void BM_LoaderCreate(benchmark::State& state) {
  for (auto _ : state) {
    VXOSHARCLoader* loader = VXOSHARCLoader::CreateWithPath(gPath.c_str());
    if (loader == nullptr) {
      state.SkipWithError("the object file does not load");
      break;
    }
    state.PauseTiming();
    state.counters["relocations"] = double(loader->Relocations().size());
    state.counters["symbols"] = double(loader->Symbols().size());
    delete loader;
    state.ResumeTiming();
  }
}

void BM_LoaderPackage(benchmark::State& state) {
  VXOSHARCLoader* loader = VXOSHARCLoader::CreateWithPath(gPath.c_str());
  if (loader == nullptr) {
    state.SkipWithError("the object file does not load");
    return;
  }
  for (auto _ : state) {
    VXOSHARCLoader::VXOUploadPackage* package = loader->QueryUploadPackage(0x9000, 0x8000, 0xA000, 0, true);
    benchmark::DoNotOptimize(package);
    VXOSHARCLoader::ReleaseUploadPackage(package);
  }
  delete loader;
}

BENCHMARK(BM_FileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoaderCreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoaderPackage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::uintmax_t largest = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(VXO_DSP_RESOURCES_DIR, error))
    if (entry.path().extension() == ".vxoobj" && entry.file_size() > largest) {
      largest = entry.file_size();
      gPath = entry.path().string();
    }
  if (gPath.empty()) {
    std::fprintf(stderr, "bench_sharc_loader: no object file in %s (build the tree first)\n", VXO_DSP_RESOURCES_DIR);
    return 1;
  }
  std::printf("object file: %s (%ju bytes)\n", gPath.c_str(), largest);
  return bench::RunWithRatios(argc, argv,
                              {{"BM_LoaderCreate", "BM_FileRead", 1.0, 10.0, "loader / file read"},
                               {"BM_LoaderPackage", "BM_FileRead", 1.0, 0.0, "relocation and package / file read"}});
}
