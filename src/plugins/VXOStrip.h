// The channel strip ('mstM' one channel, 'mstS' a linked pair, each with a
// side-chain input): a gate, a compressor and a six-band equaliser in one
// DSP object, the gate and the compressor each with a one-band equaliser
// in its detector path. Its tables, type group, types, instances, and the
// implementation proxy with its five sub-proxies, each keeping its own
// block. Main thread.
//
// Packets: {0, 0, section, G} and {1, 0, section, G} the side-chain
// equalisers, {2, band, section, G} the main equaliser (sections as the
// parametric equalisers send them, VXOEq.h), {3, ...} the gate (5 words),
// {4, ...} the compressor (9), {6, flags} (0 while bypassed), {7} the meter
// request, {8, input, slot}, {9, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"
#include "plugins/VXOEq.h"
#include "plugins/VXOLimit.h"

VXOPlugInTypeGroup* VXOStripFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOStripParameterCount = 58;
constexpr int32_t kVXOStripGroupCount = 4;
constexpr int32_t kVXOStripMeterCount = 10;
constexpr int32_t kVXOStripGateWords = 5;
constexpr int32_t kVXOStripCompWords = 9;
constexpr long kVXOStripBands = 6;

// Flags word bits.
enum : int32_t {
  kVXOStripGateBit = 0,          // the gate is on
  kVXOStripGateSCEQBit = 1,      // the gate's side-chain equaliser is on
  kVXOStripGateSCSourceBit = 2,  // the gate listens to the side-chain input
  kVXOStripCompLastBit = 3,      // "Comp First" is 0
  kVXOStripCompBit = 4,          // the compressor is on
  kVXOStripCompSCEQBit = 5,      // the compressor's side-chain equaliser is on
  kVXOStripCompSCSourceBit = 6,  // the compressor listens to the side-chain input
  kVXOStripEQBit = 7,            // the main equaliser is on
};

// The equalisers of the strip: 0 the gate's side chain, 1 the
// compressor's, 2 the main one; also their block numbers.
enum : long { kVXOStripGateSCEQ = 0, kVXOStripCompSCEQ = 1, kVXOStripMainEQ = 2 };

// One of the strip's equalisers: the parametric equalisers' proxy, whose
// bands start at 44100 Hz, which sends nothing without a plug-in and has
// no bypass or enable of its own.
class VXOStripEqualizerProxy : public VXOEqEqualizerProxy {
 public:
  VXOStripEqualizerProxy(long bands, int32_t blockNumber, VXOPlugIn* plugin);

  // Nothing.
  void SetBypass(int on) override;
  void SetEnable(int on) override;
  // Nothing without a plug-in; otherwise the parametric equalisers'.
  void SetNthBandFilterParameters(long n, KDXFilterBand& band, int design) override;
  // The rate into every band, then every band designed and sent again.
  void SetSampleRate(const double& rate) override;
};

// Block 3: {3, release coefficient, threshold, 1/threshold, attack
// coefficient}. A coefficient is 1/(t·fs) below 1.0, else 0.999999; a
// negative time (the attack's default) gives a negative coefficient, sent
// as it is.
class VXOStripGateProxy : public VXOImplementationProxyBase {
 public:
  VXOStripGateProxy(VXOPlugIn* plugin, int32_t blockNumber);

  // Sends the five words.
  void AssertState() override;
  // Stores the rate and recomputes every word in one batch.
  void SetSampleRate(double rate) override;
  // Stored only (no word carries it); the block is sent again.
  virtual void SetEnable(bool on);
  virtual void SetAttack(double seconds);
  virtual void SetRelease(double seconds);
  virtual void SetThreshold(double linear);

  bool QueryEnable() const { return fEnable; }

 private:
  double fAttack = -0.000001;
  double fRelease = 0.4;
  double fThreshold = 0.001;
  bool fEnable = false;
};

// Block 4: the limiter's compressor block without the output ceiling (nine
// words), with coefficients of 2/(t·fs): attack min(1.0, ...), release
// below 1.0 or 0.999999.
class VXOStripCompProxy : public VXOLimitCompProxy {
 public:
  VXOStripCompProxy(VXOPlugIn* plugin, int32_t blockNumber);

  // Words 3, 4 and 6; with auto gain the makeup restores full scale to 1.0.
  void ComputeGains() override;
  void SetAttack(double seconds) override;
  void SetRelease(double seconds) override;
};

// Turns the strip's parameters into its blocks: the five sub-proxies' and
// the flags packet, which closes every outermost batch.
class VXOStripImplementationProxy {
 public:
  explicit VXOStripImplementationProxy(VXOPlugIn* plugin);
  // Deletes the sub-proxies.
  virtual ~VXOStripImplementationProxy();

  // The three equalisers', then the gate's and the compressor's.
  virtual void SetSampleRate(const double& rate);
  // Makes the sub-proxies: equalisers 0 and 1 (one band, blocks 0 and 1),
  // equaliser 2 (six bands, block 2), the gate (3), the compressor (4).
  virtual void Initialize();
  // Nothing at this level; the box-DSP proxy reads and connects.
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(long n, long slot);
  virtual void ConnectNthInputTo(long n, long slot);
  // Each closes one batch of its sub-proxy.
  virtual void FlushGateSC();
  virtual void FlushCompSC();
  virtual void FlushEQ();
  virtual void FlushGate();
  virtual void FlushComp();
  // {6, flags}, or {6, 0} while bypassed.
  virtual void FlushFlags();
  virtual void HandleMasterBypass(double value);
  virtual void HandleGateEnable(double value);
  virtual void HandleGateThresh(double value);
  virtual void HandleGateAttack(double value);
  virtual void HandleGateRelease(double value);
  virtual void HandleCompEnable(double value);
  virtual void HandleCompThresh(double value);
  virtual void HandleCompRatio(double value);
  virtual void HandleCompAttack(double value);
  virtual void HandleCompRelease(double value);
  virtual void HandleCompKnee(double value);
  virtual void HandleCompMakeup(double value);
  virtual void HandleCompAutoGain(double value);
  virtual void HandleCompFirst(double value);
  virtual void HandleGateSCSource(double value);
  virtual void HandleCompSCSource(double value);
  virtual void HandleEQEnable(double value);
  virtual void HandleEQGain(double value);
  // Band b of equaliser e (0 to 2): the value into its record, then
  // designed and sent (or marked while a batch is open). The enables of
  // the side-chain bands also set their flag bits.
  virtual void HandleBandFrequency(long equalizer, long band, double value);
  virtual void HandleBandGain(long equalizer, long band, double value);
  virtual void HandleBandBW(long equalizer, long band, double value);
  virtual void HandleBandType(long equalizer, long band, double value);
  virtual void HandleBandEnable(long equalizer, long band, double value);

  // The plug-in's batch: the outermost open defers the equalisers and
  // batches the gate and the compressor; the outermost close sends what
  // changed, then the flags. An unpaired close does nothing.
  void FreezeUpdates();
  void AccumulateUpdates() { FreezeUpdates(); }
  void FlushUpdates();
  void SetFlagBitTo(long bit, bool on);

  uint32_t QueryFlags() const { return fFlags; }
  bool QueryBypass() const { return fBypass; }
  VXOStripEqualizerProxy* QueryEqualizer(long e) const { return e >= 0 && e < 3 ? fEqualizers[e] : nullptr; }
  VXOStripGateProxy* QueryGate() const { return fGate; }
  VXOStripCompProxy* QueryComp() const { return fComp; }

 protected:
  // Flags changed: sent now unless a batch is open.
  void FlagsChanged();
  // Band b's record of equaliser e, or null.
  KDXFilterBand* Band(long equalizer, long band);

  VXOPlugIn* const fPlugIn;
  VXOStripEqualizerProxy* fEqualizers[3] = {};
  VXOStripGateProxy* fGate = nullptr;
  VXOStripCompProxy* fComp = nullptr;
  uint32_t fFlags = 0;
  bool fBypass = false;
  int32_t fNesting = 0;
};

// The proxy of the box DSP and the 7k card: meters and pin connections.
class VXOStrip065Proxy : public VXOStripImplementationProxy {
 public:
  explicit VXOStrip065Proxy(VXOPlugIn* plugin);
  ~VXOStrip065Proxy() override;

  // {7}, then 7 words (stereo-linked) or 6; a failed read keeps the last
  // words. Gate and compressor input and reduction come squared while
  // their stage is on and not bypassed (else 0.0 and 1.0), "EQ Input"
  // likewise but plain; "Main Output 2" is word 6, or word 5 for one channel.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(long n, long slot) override;
  void ConnectNthInputTo(long n, long slot) override;

  const uint32_t* QueryMeterWords() const { return fMeterWords; }

 private:
  uint32_t fMeterWords[7] = {};  // zeroed until the first good read
};

class VXOStrip : public VXOChannelForwardingPlugIn<VXOStripImplementationProxy> {
 public:
  static VXOParameterDescriptor sVXOStripParameters[kVXOStripParameterCount];

  VXOStrip(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);

  // Snapshots of the mono and the stereo strip.
  bool ValidateSignature(OSType signature) override;

  // The records' handlers: nothing without a proxy, else the proxy's.
  static void HandleGateEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGateThresh(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGateAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGateRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompThresh(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompRatio(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompKnee(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompMakeup(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompAutoGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCompFirst(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  // User data -1: the gate's; -2: the compressor's; any other: nothing.
  static void HandleSCSource(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleEQEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleEQGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  // The band from the user data: 1 to 6 band - 1 of the main equaliser,
  // -1 the gate's side-chain band, -2 the compressor's; any other: nothing.
  static void HandleBandEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandBW(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandType(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // A box-DSP proxy for instruction sets 1 and 9, initialised; else none.
  VXOStripImplementationProxy* CreateProxyForISA(int32_t architecture) override;
};

// "Type": the name of the filter type of the truncated value ("" outside 0 to 6).
void VXOStripFilterTypeToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                                int32_t length);

extern const VXOParameterGroupDescriptor sVXOStripGroups[kVXOStripGroupCount];
extern const VXOMeterDescriptor sVXOStripMeters[kVXOStripMeterCount];

class VXOStripPlugInType : public VXOBuiltInPlugInType {
 public:
  VXOStripPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);

  // A VXOStrip without host.
  VXOPlugIn* CreateNewPlugIn() override;
  // "VXOStripMono065.vxoobj" (1 channel) or "VXOStripStereo065.vxoobj" (2);
  // an empty path for any other count.
  VXORemoteImplementationPackage* Create065Package() override;
};

class VXOStripPlugInTypeGroup : public VXOChannelTypeGroup<VXOStripPlugInType> {
 public:
  explicit VXOStripPlugInTypeGroup(VXOPlugInEnvironment* environment);
};
