// The plain delay lines: a short line of 1024 samples per channel (its
// DSP object keeps it in external memory, 'sDl', or in the box DSP's
// internal memory, 'sDi'), a medium one of 24000 and a long one of 96000,
// each mono and stereo. The delay is set in samples or in milliseconds,
// the two parameters kept in step; the DSP takes the samples plus one (1
// while bypassed). The group keeps one DSP object package per signature.
// Main thread.
//
// Packets: {0, delay + 1}; {1, input, slot}; {2, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"
#include "plugins/VXODelayLineProxy.h"
#include "plugins/VXOSignaturePackages.h"

VXOPlugInTypeGroup* VXOLongDelayFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOLongDelayParameterCount = 3;
constexpr int32_t kVXOLongDelayTypes = 8;

using VXOLongDelayImplementationProxy = VXODelayLineProxy;
using VXOLongDelay065Proxy = VXODelayLine065Proxy;

class VXOLongDelay : public VXOForwardingPlugIn<VXOLongDelayImplementationProxy> {
 public:
  // S = 1023, 23999 and 95999 samples; milliseconds up to S at 44.1 kHz.
  static const VXOParameterDescriptor sVXOShortDelayParameters[kVXOLongDelayParameterCount];
  static const VXOParameterDescriptor sVXOMedDelayParameters[kVXOLongDelayParameterCount];
  static const VXOParameterDescriptor sVXOLongDelayParameters[kVXOLongDelayParameterCount];

  VXOLongDelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
               int32_t channels);

  // Snapshots of any of the eight types.
  bool ValidateSignature(OSType signature) override;
  void RefreshMeterData() override;
  // Keeps "Delay(samp)" and "Delay(ms)" in step at the plug-in's rate: the
  // partner is updated and reported first, then the value set, unchanged.
  // SetParameters does no linking.
  void SetParameter(int32_t index, double value) override;

  virtual int32_t QueryNumChannels();
  virtual bool QueryIsStereoLinked();

  static void HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleDelayTimeInSeconds(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // The box-DSP proxy for instruction sets 1 and 9, initialised; else none.
  VXOLongDelayImplementationProxy* CreateProxyForISA(int32_t architecture) override;

  const int32_t fChannels;
  const bool fStereoLinked;
};

extern const VXOParameterGroupDescriptor sVXOLongDelayGroups[];
extern const VXOMeterDescriptor sVXOLongDelayMeters[];

class VXOLongDelayPlugInType : public VXOBuiltInPlugInType {
 public:
  VXOLongDelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                         OSType signature);

  VXOPlugIn* CreateNewPlugIn() override;
  // The group's package of this signature.
  VXORemoteImplementationPackage* Create065Package() override;
};

class VXOLongDelayPlugInTypeGroup : public VXOBuiltInPlugInTypeGroup {
 public:
  explicit VXOLongDelayPlugInTypeGroup(VXOPlugInEnvironment* environment);

  // Made on the first request and kept; null for a signature not of the
  // family or when none can be made (the next request tries again).
  VXORemoteImplementationPackage* Create065Package(OSType signature);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;

 private:
  VXOSignaturePackages fPackages;
};
