// One display frame of the live trace window at N = 8192: the tracker's
// copy of channel 1, its power against a full-scale sine and RefreshTrace
// of the 4097 points over the cached background, against the floor of
// copying that background alone (TargetCurrentPort, Flush, BoundedFlush)
// in the same run. Target: under 3 times the floor (CPU time per frame).
#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXLiveTraceWidget.h"
#include "analyser/KDXLiveTraceWindow.h"
#include "analyser/KDXRingBuffer.h"
#include "framework/KDXFastOffscreen.h"

namespace {

class BlockDriver : public KDXAudioDriver {
 public:
  OSErr OpenDevice() override { return fLastError = noErr; }
  float QuerySampleRate() override { return 44100.0f; }
  long QueryFramesPerBuffer() override { return 1024; }
  long QueryBytesPerBuffer() override { return 1024 * 4; }
  int QueryIsTwosComplement() override { return 1; }
};

struct Processor : KDXActiveProcessorServices {
  KDXVComplexFourierSink* server = nullptr;
  void SetTrackerSampleRate(float) override {}
  void RefreshClients() override {}
  long QueryAnalysisDepth() override { return 8; }
  void SetFourierAnalysisDepth(long) override {}
  KDXVComplexFourierSink* QueryFourierServer() override { return server; }
};

// The analyser with a 1 kHz tone in its ring and the window shown.
struct World {
  KDXAudioInputOutputInterface* io = new KDXAudioInputOutputInterface();
  KDXComplexFourierSink* tracker;
  Processor processor;
  KDXLiveTraceWindow* window;
  World() {
    auto* driver = new BlockDriver();
    driver->OpenDevice();
    io->SetActiveAudioDriver(driver);
    gAudioInterface = io;
    auto* ring = new KDXRingBuffer(kRealSample, 16L, 1L, 0);
    io->SetRingBuffers(ring, nullptr);
    tracker = new KDXComplexFourierSink(io, 8, 1, 0, 8);  // N = 8192
    std::vector<float> block(1024);
    for (long b = 0; b < 16; b++) {
      for (long f = 0; f < 1024; f++) block[size_t(f)] = float(0.5 * std::sin(2 * M_PI * 1000 * (b * 1024 + f) / 44100.0));
      ring->AddBuffer(block.data(), 1);
      tracker->Sink(ring);
    }
    processor.server = tracker;
    gActiveProcessor = &processor;
    window = new KDXLiveTraceWindow(KDXRect(60, 60, 900, 560));
    window->Show();
    window->Draw();
    window->Tick();  // the arrays, once
  }
  ~World() {
    delete window;
    delete tracker;
    delete io;
    gActiveProcessor = nullptr;
    gAudioInterface = nullptr;
  }
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

void BM_TraceFrame(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) w.window->Tick();
}

void BM_BackgroundCopy(benchmark::State& state) {
  World& w = TheWorld();
  KDXLiveTraceWidget* trace = w.window->QueryTrace();
  for (auto _ : state) {
    w.window->FocusBacking();
    trace->QueryTraceOffscreen()->TargetCurrentPort();
    trace->QueryTraceOffscreen()->Flush();
    w.window->UnfocusBacking();
    w.window->BoundedFlush(trace->QueryTraceRect());
  }
}

BENCHMARK(BM_TraceFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_TraceFrame", "BM_BackgroundCopy", 1.0, 3.0, "a live trace frame, 4097 points"}});
}
