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

// A group over types made elsewhere, so that the environment finds them by
// manufacturer and signature (the graph's stream reader does). Add every
// type before the group is registered.
class ListGroup : public VXOPlugInTypeGroup {
 public:
  ListGroup(VXOPlugInEnvironment* environment, OSType manufacturer)
      : VXOPlugInTypeGroup(environment), fManufacturer(manufacturer) {}
  void Add(VXOPlugInType* type) { fTypes.push_back(type); }
  int32_t QueryNumberOfPlugInTypes() override { return int32_t(fTypes.size()); }
  OSType QueryNthPlugInSignature(int32_t n) override { return fTypes[size_t(n)]->QueryPlugInTypeSignature(); }
  int32_t QueryPluginTypeIndexFromSignature(OSType signature) override {
    for (size_t i = 0; i < fTypes.size(); ++i)
      if (fTypes[i]->QueryPlugInTypeSignature() == signature) return int32_t(i);
    return -1;
  }
  VXOPlugInType* QueryNthPlugInType(int32_t n) override {
    return n >= 0 && size_t(n) < fTypes.size() ? fTypes[size_t(n)] : nullptr;
  }
  OSType QueryManufacturerSignature() override { return fManufacturer; }

 private:
  OSType fManufacturer;
  std::vector<VXOPlugInType*> fTypes;
};

// The A/B switch of a macro's bypass: 2N inputs, N outputs; remembers every
// parameter set on it.
class ABPlugIn : public GraphPlugIn {
 public:
  using GraphPlugIn::GraphPlugIn;
  void SetParameter(int32_t i, double v) override { fSets.push_back({i, v}); }
  std::vector<std::pair<int32_t, double>> fSets;
};

class ABType : public GraphType {
 public:
  ABType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels)
      : GraphType(group, environment, OSType('abi0' + channels), 2 * channels, channels) {}
  VXOPlugIn* CreateNewPlugIn() override { return new ABPlugIn(this, nullptr, QueryPlugInEnvironment()); }
};

}  // namespace test
