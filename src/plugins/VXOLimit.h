// The limiter family ('mlmM' one channel, 'mlmS' two, each with a side-chain
// input): its tables, type group, types, instances, the implementation
// proxy with its flags word and the compressor sub-proxy that computes
// block 0, and the box-DSP proxy that reads meters and connects pins. The
// compressor family (VXOComp.h) is built on the same classes. Main thread.
//
// Packets: block 0 the compressor words (10), {1, flags} (0 while bypassed),
// {2} the meter request, {3, input, slot}, {4, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* VXOLimitFactory(VXOPlugInEnvironment* environment);

// Flags word bits.
constexpr int32_t kVXOLimitEnableBit = 4;    // "Enable": the compressor is on
constexpr int32_t kVXOLimitSCSourceBit = 6;  // "SC Source": the side-chain input is chosen
// "SC Source"'s user data: HandleSCSource acts only with it.
constexpr int32_t kVXOSideChainMarker = -2;

constexpr int32_t kVXOLimitParameterCount = 11;
constexpr int32_t kVXOLimitMeterCount = 5;
constexpr int32_t kVXOCompBlockWords = 10;

// Block 0 of the limiter and compressor: the static curve and its time
// constants as single-precision words, recomputed by each setter.
class VXOLimitCompProxy : public VXOImplementationProxyBase {
 public:
  VXOLimitCompProxy(VXOPlugIn* plugin, int32_t blockNumber);

  // Sends the ten words.
  void AssertState() override;
  // Stores the rate and recomputes attack and release in one batch.
  void SetSampleRate(double rate) override;
  // Words 3, 4, 6 and 9 from threshold, ratio, knee, makeup, ceiling, auto gain.
  virtual void ComputeGains();
  virtual void SetEnable(bool on);
  virtual void SetAttack(double seconds);
  virtual void SetRelease(double seconds);
  virtual void SetThreshold(double linear);
  virtual void SetKnee(double k);
  virtual void SetMakeupGain(double linear);
  virtual void SetOutCeiling(double linear);
  virtual void SetRatio(double ratio);
  virtual void SetAutoGain(bool on);

  bool QueryEnable() const { return fEnable; }

 protected:
  // A block of another length for the families that derive their own
  // compressor from this one (the channel strip's).
  VXOLimitCompProxy(VXOPlugIn* plugin, int32_t blockNumber, int32_t words);

  double fAttack = 0.0;
  double fRelease = 0.16;
  double fThreshold = 1.0;
  double fKnee = 0.0;
  double fRatio = 10000.0;
  double fMakeup = 1.0;
  double fCeiling = 1.0;
  bool fAutoGain = true;
  bool fEnable = true;
};
using VXOLimitImplementationProxyBase = VXOImplementationProxyBase;

// Turns the limiter's parameters into its blocks: the compressor sub-proxy's
// block 0 and the flags packet, with two levels of batching (its own count
// around the sub-proxy's).
class VXOLimitImplementationProxy {
 public:
  explicit VXOLimitImplementationProxy(VXOPlugIn* plugin);
  virtual ~VXOLimitImplementationProxy();

  virtual void SetSampleRate(double rate);
  // Makes the compressor sub-proxy (block 0).
  virtual void Initialize();
  // Nothing at this level; the box-DSP proxy reads and connects.
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);
  // Closes one batch of the sub-proxy.
  virtual void FlushComp();
  // {1, flags}, or {1, 0} while bypassed.
  virtual void FlushFlags();
  virtual void HandleMasterBypass(double value);
  virtual void HandleCompEnable(double value);
  virtual void HandleCompThresh(double value);
  virtual void HandleCompRatio(double value);
  virtual void HandleCompAttack(double value);
  virtual void HandleCompRelease(double value);
  virtual void HandleCompKnee(double value);
  virtual void HandleCompMakeup(double value);
  virtual void HandleCompOutCeiling(double value);
  virtual void HandleCompAutoGain(double value);
  virtual void HandleCompSCSource(double value);

  // The plug-in's batch: opening the outermost freezes the sub-proxy;
  // closing it sends the block (when changed) and then the flags. An
  // unpaired close does nothing.
  void AccumulateUpdates();
  void FlushUpdates();
  void SetFlagBitTo(int32_t bit, bool on);

  uint32_t QueryFlags() const { return fFlags; }
  bool QueryBypass() const { return fBypass; }
  VXOLimitCompProxy* QueryComp() const { return fComp; }

 protected:
  // Flags changed: sent now unless a batch is open.
  void FlagsChanged();

  VXOPlugIn* const fPlugIn;
  VXOLimitCompProxy* fComp = nullptr;
  uint32_t fFlags = 0;
  bool fBypass = false;
  int32_t fNesting = 0;
};

// The proxy of the box DSP and the 7k card: meters from the instance's meter
// block and pin connections.
class VXOLimit065Proxy : public VXOLimitImplementationProxy {
 public:
  explicit VXOLimit065Proxy(VXOPlugIn* plugin);
  ~VXOLimit065Proxy() override;

  // {2}, then 4 words (stereo) or 3 into the buffer; a failed read keeps
  // the buffer's last words. Records 0 and 2 follow the compressor when it
  // is on and not bypassed (else 0.0 and 1.0), 3 and 4 the outputs.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;

  const uint32_t* QueryMeterWords() const { return fMeterWords; }

 private:
  uint32_t fMeterWords[4] = {};  // zeroed until the first good read
};

class VXOLimit : public VXOChannelForwardingPlugIn<VXOLimitImplementationProxy> {
 public:
  static VXOParameterDescriptor sVXOLimitParameters[kVXOLimitParameterCount];

  VXOLimit(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);

  // Snapshots of either limiter type.
  bool ValidateSignature(OSType signature) override;

  // The records' handlers: nothing without a proxy, else the proxy's.
  static void HandleCompEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompThresh(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompRatio(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompKnee(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompOutCeiling(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompMakeup(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompAutoGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  // Only with the side-chain marker as user data.
  static void HandleSCSource(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // A box-DSP proxy for instruction sets 1 and 9, initialised; else none.
  VXOLimitImplementationProxy* CreateProxyForISA(int32_t architecture) override;
  // The two signatures this instance's snapshots may carry.
  virtual bool IsOwnSignature(OSType signature);
};

// What distinguishes the limiter's types from the compressor's.
struct VXODynamicsFamily {
  const char* name;            // also the preferences name
  const char* description;
  const char* uiClass;
  const char* uiDescription;
  const VXOParameterDescriptor* parameters;
  const VXOParameterGroupDescriptor* groups;
  const VXOMeterDescriptor* meters;
};

extern const VXOParameterGroupDescriptor sVXOLimitGroups[];
extern const VXOMeterDescriptor sVXOLimitMeters[kVXOLimitMeterCount];

class VXOLimitPlugInType : public VXOBuiltInPlugInType {
 public:
  VXOLimitPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);

  // A VXOLimit without host.
  VXOPlugIn* CreateNewPlugIn() override;
  // "VXOLimitMono065.vxoobj" (1 channel) or "VXOLimitStereo065.vxoobj" (2);
  // an empty path for any other count.
  VXORemoteImplementationPackage* Create065Package() override;

 protected:
  VXOLimitPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature,
                     const VXODynamicsFamily& family);
};

class VXOLimitPlugInTypeGroup : public VXOChannelTypeGroup<VXOLimitPlugInType> {
 public:
  explicit VXOLimitPlugInTypeGroup(VXOPlugInEnvironment* environment);
};
