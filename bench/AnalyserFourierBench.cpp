// One channel's spectrum from a vector Fourier sink (capture from a float
// ring, window, transform, copy-out) at N = 16384 (depth 16) and 65536
// (depth 64), against FFTW's own real transform of the same size in the
// same run. Target: under 4 times the transform alone.
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXRingBuffer.h"

namespace {

// Blocks of 512 frames of float, as a driver of 512-frame buffers gives.
class BlockDriver : public KDXAudioDriver {
 public:
  OSErr OpenDevice() override { return fLastError = noErr; }
  float QuerySampleRate() override { return 44100.0f; }
  long QueryFramesPerBuffer() override { return 512; }
  long QueryBytesPerBuffer() override { return 512 * 4; }
  int QueryIsTwosComplement() override { return 1; }
};

void BM_SinkSpectrum(benchmark::State& state) {
  const long depth = state.range(0);
  auto* io = new KDXAudioInputOutputInterface();
  auto* driver = new BlockDriver();
  driver->OpenDevice();
  io->SetActiveAudioDriver(driver);
  gAudioInterface = io;
  auto* ring = new KDXRingBuffer(kRealSample, depth * 4, 1L, 0);
  io->SetRingBuffers(ring, nullptr);
  std::vector<float> block(512);
  {
    KDXComplexFourierSink sink(io, depth, 1, 0, 8);
    for (long b = 0; b < depth * 4; b++) {
      for (long f = 0; f < 512; f++) block[size_t(f)] = float(std::sin(0.01 * double(b * 512 + f)));
      ring->AddBuffer(block.data(), 1);
      sink.Sink(ring);
    }
    float* bufs[1] = {nullptr};
    long count = 0;
    sink.CopyCurrentBuffers(bufs, 1, count);  // the arrays and the record, once
    for (auto _ : state) {
      sink.CopyCurrentBuffers(bufs, 1, count);
      benchmark::DoNotOptimize(bufs[0][7]);
    }
    delete[] bufs[0];
  }
  delete io;
  gAudioInterface = nullptr;
}

void BM_FFTWOnly(benchmark::State& state) {
  const int n = int(state.range(0));
  float* in = fftwf_alloc_real(size_t(n));
  fftwf_complex* out = fftwf_alloc_complex(size_t(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  for (int i = 0; i < n; i++) in[i] = float(std::sin(0.01 * i));
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out[7][0]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

BENCHMARK(BM_SinkSpectrum)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTWOnly)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_SinkSpectrum/16", "BM_FFTWOnly/16384", 1.0, 4.0, "one channel's spectrum, N = 16384"},
                               {"BM_SinkSpectrum/64", "BM_FFTWOnly/65536", 1.0, 4.0, "one channel's spectrum, N = 65536"}});
}
