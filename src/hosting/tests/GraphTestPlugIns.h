// Plug-in types of the graph and host tests: any pin counts up to 8, source,
// sink and host-based flags, a sidechain pin, and instances with a latency
// of their own that remember the input slots they were told and double
// their input when processed. Built on the tests' TestPlugIns.
#pragma once

#include <utility>
#include <vector>

#include "TestPlugIns.h"
#include "hosting/VXOBufferList.h"

namespace test {

class GraphPlugIn : public PlugIn {
 public:
  using PlugIn::PlugIn;
  int32_t QueryProcessLatency() override { return fLatency; }
  void DoConnectNthInputTo(int32_t pin, int32_t slot) override { fInputsHeard.push_back({pin, slot}); }
  // Output j = 2 x input j (or 0 without one).
  int32_t Process(VXOBufferList* in, VXOBufferList* out) override {
    for (int32_t j = 0; j < out->bufferCount; ++j)
      for (int32_t f = 0; f < out->frameCount; ++f)
        out->buffers[j][f] = j < in->bufferCount ? 2.0f * in->buffers[j][f] : 0.0f;
    ++fProcessCount;
    return 100 + fProcessCount;
  }
  int32_t fLatency = 0;
  int fProcessCount = 0;
  std::vector<std::pair<int32_t, int32_t>> fInputsHeard;  // (pin, slot)
};

class GraphType : public Type {
 public:
  GraphType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType signature, int32_t inputs,
            int32_t outputs)
      : Type(group, environment, signature, true) {
    fNumberOfInputs = inputs;
    fNumberOfOutputs = outputs;
    fInputTypes = fPinTypes;
    fOutputTypes = fPinTypes;
    fIOConfigurable = false;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new GraphPlugIn(this, nullptr, QueryPlugInEnvironment()); }
  bool QueryIsHostBased() override { return fHostBased; }
  GraphPlugIn* Make() { return static_cast<GraphPlugIn*>(CreateUninstantiatedPlugIn()); }
  void SetSource(bool on) { fIsSource = on; }
  void SetSink(bool on) { fIsSink = on; }
  void SetInputType(int32_t pin, VXOPlugInIOType type) { fPinTypes[pin] = type; }

  bool fHostBased = false;

 private:
  VXOPlugInIOType fPinTypes[8] = {};
};

}  // namespace test
