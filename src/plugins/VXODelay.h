// The short sample delay ('DlyM' one channel, 'DlyS' two): 0 to 255
// samples. The DSP takes the delay plus one (1 while bypassed), whatever
// the sample rate. Main thread.
//
// Packets: {0, delay + 1}; {1, input, slot}; {2, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"
#include "plugins/VXODelayLineProxy.h"

VXOPlugInTypeGroup* VXODelayFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXODelayParameterCount = 2;

// The sample delay has no parameter in milliseconds; otherwise its DSP side
// is a delay line's.
using VXODelayImplementationProxy = VXODelayLineProxy;
using VXODelay065Proxy = VXODelayLine065Proxy;

class VXODelay : public VXOChannelForwardingPlugIn<VXODelayImplementationProxy> {
 public:
  static VXOParameterDescriptor sVXODelayParameters[kVXODelayParameterCount];

  VXODelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);

  // Snapshots of either channel count.
  bool ValidateSignature(OSType signature) override;

  static void HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // The box-DSP proxy for instruction sets 1 and 9, initialised; else none.
  VXODelayImplementationProxy* CreateProxyForISA(int32_t architecture) override;
};

extern const VXOParameterGroupDescriptor sVXODelayGroups[];
extern const VXOMeterDescriptor sVXODelayMeters[];

class VXODelayPlugInType : public VXOBuiltInPlugInType {
 public:
  VXODelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);

  VXOPlugIn* CreateNewPlugIn() override;
  // "VXODelayMono065.vxoobj" or "VXODelayStereo065.vxoobj"; an empty path
  // for another count.
  VXORemoteImplementationPackage* Create065Package() override;
};

class VXODelayPlugInTypeGroup : public VXOChannelTypeGroup<VXODelayPlugInType> {
 public:
  explicit VXODelayPlugInTypeGroup(VXOPlugInEnvironment* environment);
};
