// The multi-tap delays ('sMDM' 1024 samples, 'mMDM' 24000, 'lMDM' 96000):
// one mono line with eight taps, each with its enable, delay in samples,
// gain in dB and polarity; each tap has an output of its own and a ninth
// carries their sum. Every flush sends all eight taps, in as few packets as
// the host's largest packet allows (taken when the proxy is made), then the
// number of active taps. The group keeps one DSP object package per
// signature. Main thread.
//
// Packets: {0, c, c x {tap, delay (float), gain (float)}}; {1, active
// taps}; {2, input, slot}; {3, output, slot}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"
#include "plugins/VXOSignaturePackages.h"

VXOPlugInTypeGroup* VXOMultiDelayFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOMultiDelayTaps = 8;
constexpr int32_t kVXOMultiDelayParameterCount = 4 * kVXOMultiDelayTaps + 1;  // 33
constexpr int32_t kVXOMultiDelayBypassParameter = 32;
constexpr int32_t kVXOMultiDelayOutputs = kVXOMultiDelayTaps + 1;

class VXOMultiDelayImplementationProxy {
 public:
  // tapsPerPacket: how many taps one tap packet of the host holds, at least 1.
  VXOMultiDelayImplementationProxy(VXOPlugIn* plugin, int32_t tapsPerPacket);

  // Sends every tap and the active count; nothing at this level.
  virtual void FlushTaps();
  virtual ~VXOMultiDelayImplementationProxy();
  // Only recorded.
  virtual void SetSampleRate(double rate);
  virtual void Initialize();
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);
  virtual void HandleMasterBypass(double value);
  // Taps outside 0 to 7 are ignored.
  virtual void HandleTapEnable(int32_t tap, double value);
  // A linear gain, kept in single precision.
  virtual void HandleTapGain(int32_t tap, double linear);
  virtual void HandleTapInvert(int32_t tap, double value);
  // Truncated toward zero, saturated to 32 bits.
  virtual void HandleTapDelayInSamples(int32_t tap, double samples);
  // {1, n} with n held to 1 to 8.
  virtual void SetNumActiveTaps(int32_t n);

  // The taps one packet of the host holds.
  int32_t QueryMaxTapsPerPacket() const { return fTapsPerPacket; }
  // A zeroed buffer for a packet of that many taps (3 x taps + 2 words).
  static std::vector<uint32_t> AllocateMultiTapCommandPacket(int32_t taps);
  // The taps a packet of that many words holds: (words - 2) / 3, 0 below 5.
  static int32_t TapsPerPacketFor(int32_t maxPacketWords) { return maxPacketWords >= 5 ? (maxPacketWords - 2) / 3 : 0; }

  // The plug-in's batch; the outermost close flushes the taps, changed or
  // not. An unpaired close does nothing.
  void AccumulateUpdates() { fNesting++; }
  void FlushUpdates();

  int32_t QueryTapDelay(int32_t tap) const { return IsTap(tap) ? fDelay[tap] : 0; }
  float QueryTapGain(int32_t tap) const { return IsTap(tap) ? fGain[tap] : 0.0f; }
  // The gain word: the gain while the tap is on and nothing bypasses it,
  // else 0.0; negated when the tap is inverted.
  float QueryTapGainWord(int32_t tap) const;

 protected:
  static bool IsTap(int32_t tap) { return tap >= 0 && tap < kVXOMultiDelayTaps; }
  // Flushes at once outside a batch.
  void Changed();

  VXOPlugIn* const fPlugIn;
  const int32_t fTapsPerPacket;
  double fSampleRate = 44100.0;
  bool fBypass = false;
  int32_t fDelay[kVXOMultiDelayTaps] = {};
  float fGain[kVXOMultiDelayTaps] = {};
  bool fEnable[kVXOMultiDelayTaps] = {};
  bool fInvert[kVXOMultiDelayTaps] = {};
  int32_t fNesting = 0;
  uint32_t fChanged = 0;  // bit 0: a tap or the bypass
};

class VXOMultiDelay065Proxy : public VXOMultiDelayImplementationProxy {
 public:
  VXOMultiDelay065Proxy(VXOPlugIn* plugin, int32_t tapsPerPacket);
  ~VXOMultiDelay065Proxy() override;
  void FlushTaps() override;
  // No meter is read.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;
};

class VXOMultiDelay : public VXOForwardingPlugIn<VXOMultiDelayImplementationProxy> {
 public:
  // S = 1023, 23999 and 95999 samples; the gain limits (-160 to 10 dB,
  // default 0) are written when the program starts.
  static VXOParameterDescriptor sVXOShortDelayParameters[kVXOMultiDelayParameterCount];
  static VXOParameterDescriptor sVXOMedDelayParameters[kVXOMultiDelayParameterCount];
  static VXOParameterDescriptor sVXOMultiDelayParameters[kVXOMultiDelayParameterCount];

  VXOMultiDelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                int32_t channels);

  // Snapshots of any of the three sizes.
  bool ValidateSignature(OSType signature) override;
  void RefreshMeterData() override;

  virtual int32_t QueryNumChannels();
  virtual bool QueryIsStereoLinked();

  // The tap from the user data k (1 to 8), passed as k - 1.
  static void HandleTapEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleTapDelayInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  // The dB value as a linear gain.
  static void HandleTapGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleTapInvert(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // For instruction sets 1 and 9 on a host whose packets hold a tap,
  // initialised; else none.
  VXOMultiDelayImplementationProxy* CreateProxyForISA(int32_t architecture) override;

  const int32_t fChannels;
};

extern const VXOParameterGroupDescriptor sVXOMultiDelayGroups[];
extern const VXOMeterDescriptor sVXOMultiDelayMeters[];

class VXOMultiDelayPlugInType : public VXOBuiltInPlugInType {
 public:
  VXOMultiDelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                          OSType signature);

  VXOPlugIn* CreateNewPlugIn() override;
  // The group's package of this signature.
  VXORemoteImplementationPackage* Create065Package() override;
  // "Tap 1" to "Tap 8", then the summation sign; "n/a" past them.
  const char* GetNthOutputLabel(int32_t n) override;

 private:
  std::string fTapLabels[kVXOMultiDelayTaps];
};

class VXOMultiDelayPlugInTypeGroup : public VXOBuiltInPlugInTypeGroup {
 public:
  explicit VXOMultiDelayPlugInTypeGroup(VXOPlugInEnvironment* environment);

  // Made on the first request and kept; null for a signature not of the
  // family or when none can be made (the next request tries again).
  VXORemoteImplementationPackage* Create065Package(OSType signature);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;

 private:
  VXOSignaturePackages fPackages;
};
