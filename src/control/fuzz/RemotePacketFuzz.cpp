// Fuzz target: bytes a remote sends, into the packet handler, with a
// delegate that records each call and checks the values it is handed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "control/VXOServerPacketHandler.h"

namespace {

struct Recorder : VXOServerPacketHandlerDelegate {
  unsigned calls = 0;
  void play() override { ++calls; }
  void stop() override { ++calls; }
  void record() override { ++calls; }
  void setMonitorInputSource(int32_t) override { ++calls; }
  void setMonitorOutputDestination(int32_t) override { ++calls; }
  void setMonitorVolume(float dB) override {
    // Only finite volumes inside the knob's range get through.
    if (!std::isfinite(dB) || dB < kVXORemoteMinVolume || dB > kVXORemoteMaxVolume) std::abort();
    ++calls;
  }
  void setMonitorMute(uint8_t) override { ++calls; }
  void setMonitorDim(uint8_t) override { ++calls; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Recorder recorder;
  VXOServerPacketHandler handler;
  handler.setDelegate(&recorder);
  handler.handlePacketBytes(data, size);
  if (recorder.calls > 1) std::abort();  // one datagram, one command at most
  return 0;
}
