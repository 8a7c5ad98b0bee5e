// What the analyser tests share: a driver of their own that runs one I/O
// cycle when asked, an audio hub around it (gAudioInterface for the life of
// the object), the Python checks' runner and a per-run stream name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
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
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    lines.push_back(s);
  }
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << command << (lines.empty() ? "" : "\n" + lines.back());
  return lines;
}

}  // namespace analyser_test
