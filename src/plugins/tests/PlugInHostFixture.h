// What the plug-in families' tests share: a float's DSP word, the hardware
// host brought online on the first box of the simulated bus, and a host of
// the box DSP's instruction set that keeps the meter reads it is asked for.
// Test thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/tests/BoxHostFixture.h"

namespace test {

// The bits of f, as a DSP word holds it.
inline uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

template <class Host>
class PlugInHostFixture : public BoxHostFixture<Host, VXOPlugInType> {
 protected:
  // Starts the boxes (their bus transactions written to trace when given)
  // and brings the host online on DSP dsp of the first.
  void StartHost(const char* boxes, int32_t dsp, const char* trace = nullptr) {
    this->Start(boxes, trace);
    box = this->machine.boxes[0].get();
    const UInt32 uid = UInt32(VXOGetUniqueID(this->connection, 0));
    this->host = std::make_unique<Host>(&this->env, uid, dsp);
    this->host->BringOnline();
  }

  vxo::sim::Box* box = nullptr;
};

// Answers the meter word at index i with word(i).
class MeterRecordingHost : public VXOPlugInProcessingHost {
 public:
  MeterRecordingHost(VXOPlugInEnvironment* env, std::function<uint32_t(int32_t)> word)
      : VXOPlugInProcessingHost(env), fWord(std::move(word)) {
    mMaxPacketSize = 256;
  }
  int32_t QueryRuntimeArchitecture() override { return 1; }
  int32_t SendQueryCommandPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, void*) override { return 0; }
  int32_t QueryMeterData(VXOPlugIn*, VXOOpaqueInstanceData*, int32_t offset, int32_t words, void* buffer) override {
    reads.push_back({offset, words});
    auto* w = static_cast<uint32_t*>(buffer);
    for (int32_t i = 0; i < words; ++i) w[i] = fWord(offset + i);
    return 0;
  }
  std::vector<std::pair<int32_t, int32_t>> reads;  // (offset, words)

 private:
  std::function<uint32_t(int32_t)> fWord;
};

}  // namespace test
