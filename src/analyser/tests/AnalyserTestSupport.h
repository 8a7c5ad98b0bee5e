// What the analyser tests share: a driver of their own that runs one I/O
// cycle when asked, an audio hub around it (gAudioInterface for the life of
// the object), the Python checks' runner and a per-run stream name.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "analyser/KDXAudioDriver.h"
#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXRingBuffer.h"

namespace analyser_test {

class FakeDriver : public KDXAudioDriver {
 public:
  int available = 1;
  int twos = 1;
  long frames = 512;
  float rate = 44100.0f;
  bool connectsOutput = false;
  OSErr stopError = noErr;
  int starts = 0;
  SPB spb{};

  int QueryIsDeviceAvailable() override { return available; }
  OSErr OpenDevice() override {
    fLastError = noErr;
    if (connectsOutput) ConnectOutputComponent();
    return noErr;
  }
  OSErr CloseDevice() override {
    if (connectsOutput) DisconnectOutputComponent();
    return noErr;
  }
  void SetSampleRate(float r) override { rate = r; }
  float QuerySampleRate() override { return rate; }
  long QueryFramesPerBuffer() override { return frames; }
  long QueryBytesPerBuffer() override { return frames * 8; }
  long QueryChannelsPerFrame() override { return 2; }
  long QueryBitsPerSample() override { return 32; }
  int QueryIsTwosComplement() override { return twos; }
  void Start(long value) override {
    spb.userLong = value;
    starts++;
  }
  void Stop() override { fLastError = stopError; }

  // One I/O cycle of the driver contract with an interleaved float block of
  // `frames` frames; true when the callback was called.
  bool Cycle(float* block, long channels) {
    ServiceMixBuffer();
    const bool called = DeliverInput(&spb, block, frames * channels * 4);
    ConsumeMixBuffer(frames);
    return called;
  }
};

// A hub with an opened fake driver, as gAudioInterface.
struct Hub {
  KDXAudioInputOutputInterface* io = new KDXAudioInputOutputInterface();
  FakeDriver* driver = new FakeDriver();
  Hub() {
    driver->OpenDevice();
    io->SetActiveAudioDriver(driver);
    gAudioInterface = io;
  }
  ~Hub() {
    delete io;
    gAudioInterface = nullptr;
  }
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;
};

// Runs /usr/bin/python3 with a script of this folder and its arguments;
// the lines it printed, or a failure.
inline std::vector<std::string> RunPython(const std::string& script, const std::string& arguments) {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  const std::string command = "/usr/bin/python3 " + std::string(root ? root : ".") + "/src/analyser/tests/" +
                              script + " " + arguments + " 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return lines;
  std::string all;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) all.append(chunk, n);
  for (size_t start = 0; start < all.size();) {
    const size_t end = std::min(all.find('\n', start), all.size());
    lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << command << (lines.empty() ? "" : "\n" + lines.back());
  return lines;
}

// "key value" lines (the Python checks' reports) as a map.
inline std::map<std::string, std::string> KeyValues(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> out;
  for (const std::string& l : lines) {
    const size_t blank = l.find(' ');
    if (blank != std::string::npos) out[l.substr(0, blank)] = l.substr(blank + 1);
  }
  return out;
}

// Single-precision values to a file, double-precision ones back (the
// Python checks' exchange).
inline void WriteFloats(const std::string& path, const std::vector<float>& values) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}
inline std::vector<double> ReadDoubles(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> values(bytes.size() / sizeof(double));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

// Seeded uniform samples in [-1, 1).
inline std::vector<float> RandomSamples(size_t n, unsigned seed) {
  std::mt19937 random{seed};
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

// The largest absolute difference between two sequences, over the
// largest magnitude of the expected one.
template <class A>
double RelativeError(const A& got, const std::vector<double>& want) {
  double largest = 0, error = 0;
  for (double v : want) largest = std::max(largest, std::fabs(v));
  for (size_t i = 0; i < want.size(); i++) error = std::max(error, std::fabs(double(got[i]) - want[i]));
  return largest > 0 ? error / largest : error;
}

// The display tick as the trace sees it: its Fourier server.
struct Processor : KDXActiveProcessorServices {
  KDXVComplexFourierSink* server = nullptr;
  void SetTrackerSampleRate(float) override {}
  void RefreshClients() override {}
  long QueryAnalysisDepth() override { return 2; }
  void SetFourierAnalysisDepth(long) override {}
  KDXVComplexFourierSink* QueryFourierServer() override { return server; }
};

}  // namespace analyser_test
