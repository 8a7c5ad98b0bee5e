// The short sample delay ('DlyM' one channel, 'DlyS' two): 0 to 255
// samples. The DSP takes the delay plus one (1 while bypassed), whatever
// the sample rate. Main thread.
//
// Packets: {0, delay + 1}; {1, input, slot}; {2, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* VXODelayFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXODelayParameterCount = 2;

class VXODelayImplementationProxy {
 public:
  explicit VXODelayImplementationProxy(VXOPlugIn* plugin);
  virtual ~VXODelayImplementationProxy();

  // Only recorded: the delay is in samples.
  virtual void SetSampleRate(const double& rate);
  virtual void Initialize();
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);
  // Sends the delay word; nothing at this level.
  virtual void SetDelay(double words);
  // The word: 1 while bypassed, else the delay plus one.
  virtual void FlushDelay();
  virtual void FlushFlags();
  virtual void HandleMasterBypass(double value);
  virtual void HandleDelay(double samples);
  // No parameter is in seconds; nothing.
  virtual void HandleDelayTimeInSeconds(double seconds);
  // Truncated toward zero, saturated to 32 bits.
  virtual void HandleDelayTimeInSamples(double samples);

  // The plug-in's batch; the outermost close flushes the delay and the
  // flags, changed or not. An unpaired close does nothing.
  void AccumulateUpdates() { fDepth++; }
  void FlushUpdates();

  int32_t QueryDelay() const { return fDelay; }
  bool QueryBypass() const { return fBypass; }

 protected:
  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  bool fBypass = false;
  int32_t fDelay = 0;
  int32_t fDepth = 0;
};

class VXODelay065Proxy : public VXODelayImplementationProxy {
 public:
  explicit VXODelay065Proxy(VXOPlugIn* plugin);
  ~VXODelay065Proxy() override;
  // No meter is read.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;
  void SetDelay(double words) override;
};

class VXODelay : public VXOForwardingPlugIn<VXODelayImplementationProxy> {
 public:
  static VXOParameterDescriptor sVXODelayParameters[kVXODelayParameterCount];

  VXODelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);

  // Snapshots of either channel count.
  bool ValidateSignature(OSType signature) override;
  void RefreshMeterData() override;

  virtual int32_t QueryNumChannels();
  virtual bool QueryIsStereoLinked();

  static void HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // The box-DSP proxy for instruction sets 1 and 9, initialised; else none.
  VXODelayImplementationProxy* CreateProxyForISA(int32_t architecture) override;

  const int32_t fChannels;
  const bool fStereoLinked;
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
