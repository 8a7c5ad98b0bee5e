// The parametric equalisers: the 6-band family ('eq6M' one channel, 'eq6S'
// two) and the 12-band family ('eqcM', 'eqcS'), one design with N bands.
// The console designs every band (KDXFilterBand.h) at the first box's rate
// and sends each as one section; the equaliser proxy here is also the base
// of the channel strip's equalisers and, without a plug-in, a designer
// that keeps its bands and sends nothing. Main thread.
//
// Packets: {0, band, -a2, -a1, b2/b0, b1/b0, G} with G the master gain
// times the b0 of every band, {1, flags} (0 while bypassed), {2, gain},
// {3} the meter request, {4, input, slot}, {5, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"
#include "plugins/KDXNBandEqualizerProxy.h"

VXOPlugInTypeGroup* VXOEqFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOEq12Factory(VXOPlugInEnvironment* environment);

constexpr long kVXOEqBands = 6;
constexpr long kVXOEq_12Bands = 12;
constexpr int32_t kVXOEqParameterCount = 5 * kVXOEqBands + 3;        // 33
constexpr int32_t kVXOEq_12ParameterCount = 5 * kVXOEq_12Bands + 3;  // 63
constexpr int32_t kVXOEqMeterCount = 3;
// Flags word bit: the equaliser is on ("Enable").
constexpr int32_t kVXOEqEnableBit = 7;

// A band type from an unchecked parameter value: truncated toward zero
// and held to 0 .. 4294967295, NaN as 0.
KDXBandType VXOBandTypeFromValue(double value);
// A band enable from an unchecked value: truncated toward zero and held
// to the 32-bit range, NaN as 0.
int32_t VXOBandEnableFromValue(double value);

// The bands of one equaliser and their section packets. Outside a
// deferral a band change is designed and sent at once; inside one the band
// is only marked, and the outermost FlushUpdates designs every marked band
// and then sends them, in band order, so that each packet's G already holds
// every new b0.
class VXOEqEqualizerProxy : public KDXNBandEqualizerProxy {
 public:
  // Bands at 1000 Hz, gain 1, one octave, disabled peaking; blockNumber is
  // word 0 of its packets. Without a plug-in it sends nothing.
  VXOEqEqualizerProxy(long bands, int32_t blockNumber, VXOPlugIn* plugin);

  // Stores the gain and sends band 0 again, which carries the new G.
  void SetMasterGain(double gain) override;
  // Deferred: marks band n. Otherwise the base's (design when asked, the
  // parameters into band n), then the design itself into band n, then band
  // n's packet built from the record. Nothing for n outside the bands.
  void SetNthBandFilterParameters(long n, KDXFilterBand& band, int design) override;
  // Every band is designed and sent again (when no outer deferral is open;
  // else when it closes). The design's rate stays the first box's.
  virtual void SetSampleRate(const double& rate);

  // Opens one deferral level.
  void DeferUpdates() { fDeferral++; }
  // Closes one (an unpaired close does nothing); see the class comment.
  void FlushUpdates();

  uint32_t QueryMarkedBands() const { return fMarkedBands; }
  int32_t QueryBlockNumber() const { return fBlockNumber; }

 protected:
  void MarkAllBands();
  // G: the master gain times b0 of every stored band.
  double QueryOverallGain() const;
  void SendBand(long n, const KDXFilterBand& band);

  VXOPlugIn* const fPlugIn;
  const int32_t fBlockNumber;
  uint32_t fMarkedBands = 0;  // bit n: band n waits
  int32_t fDeferral = 0;
};
using VXOEq_12EqualizerProxy = VXOEqEqualizerProxy;

// Turns the equaliser's parameters into its packets: the bands through the
// equaliser proxy, the flags and the master gain, with two levels of
// batching (its own depth around the equaliser's deferral).
class VXOEqImplementationProxy {
 public:
  VXOEqImplementationProxy(VXOPlugIn* plugin, long bands);
  // Deletes the equaliser proxy.
  virtual ~VXOEqImplementationProxy();

  virtual void SetSampleRate(const double& rate);
  // Makes the equaliser proxy (N bands, block 0).
  virtual void Initialize();
  // Nothing at this level; the box-DSP proxy reads and connects.
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(long n, long slot);
  virtual void ConnectNthInputTo(long n, long slot);
  // Closes one deferral of the equaliser proxy.
  virtual void FlushEQ();
  // {1, flags}, or {1, 0} while bypassed.
  virtual void FlushFlags();
  // {2, master gain}.
  virtual void FlushMasterGain();
  virtual void HandleMasterBypass(double value);
  virtual void HandleEQEnable(double value);
  virtual void HandleEQGain(double value);
  // Band b of equaliser e (only 0 here): the value into its record, then
  // designed and sent (or marked while a batch is open).
  virtual void HandleBandFrequency(long equalizer, long band, double value);
  virtual void HandleBandGain(long equalizer, long band, double value);
  virtual void HandleBandBW(long equalizer, long band, double value);
  virtual void HandleBandType(long equalizer, long band, double value);
  virtual void HandleBandEnable(long equalizer, long band, double value);

  // The plug-in's batch: the outermost open defers the equaliser; the
  // outermost close sends the marked bands, then the flags and the gain
  // when they changed. An unpaired close does nothing.
  void AccumulateUpdates();
  void FlushUpdates();
  void SetFlagBitTo(long bit, bool on);

  uint32_t QueryFlags() const { return fFlags; }
  bool QueryBypass() const { return fBypass; }
  VXOEqEqualizerProxy* QueryEqualizer() const { return fEqualizer; }

 protected:
  // A dirty bit: sent now outside a batch, else when it closes.
  void Changed(uint32_t dirtyBit);
  // Band b's record of equaliser e, or null.
  KDXFilterBand* Band(long equalizer, long band);
  void SetBand(long band);

  VXOPlugIn* const fPlugIn;
  const long fBands;
  VXOEqEqualizerProxy* fEqualizer = nullptr;
  uint32_t fFlags = 0;
  bool fBypass = false;
  int32_t fDepth = 0;
  uint32_t fDirty = 0;  // kDirtyFlags, kDirtyGain
  double fMasterGain = 1.0;
};
using VXOEq_12ImplementationProxy = VXOEqImplementationProxy;

// The proxy of the box DSP and the 7k card: meters and pin connections.
class VXOEq065Proxy : public VXOEqImplementationProxy {
 public:
  VXOEq065Proxy(VXOPlugIn* plugin, long bands);
  ~VXOEq065Proxy() override;

  // {3}, then 3 words (stereo) or 2; a failed read keeps the last words.
  // "EQ Input" follows word 0 while the equaliser is on and not bypassed
  // (else 0.0), the outputs words 1 and 2; a mono instance leaves meter 2.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(long n, long slot) override;
  void ConnectNthInputTo(long n, long slot) override;

  const uint32_t* QueryMeterWords() const { return fMeterWords; }

 private:
  uint32_t fMeterWords[3] = {};  // zeroed until the first good read
};
using VXOEq_12065Proxy = VXOEq065Proxy;

class VXOEq : public VXOChannelForwardingPlugIn<VXOEqImplementationProxy> {
 public:
  static VXOParameterDescriptor sVXOEqParameters[kVXOEqParameterCount];

  VXOEq(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);

  // Snapshots of either type of the family.
  bool ValidateSignature(OSType signature) override;

  // The records' handlers: nothing without a proxy, else the proxy's; the
  // band handlers with equaliser 0 and band user data - 1.
  static void HandleEQEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleEQGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandBW(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandType(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOEq(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels,
        long bands);
  // A box-DSP proxy for instruction sets 1 and 9, initialised; else none.
  VXOEqImplementationProxy* CreateProxyForISA(int32_t architecture) override;
  virtual bool IsOwnSignature(OSType signature);

  const long fBands;
};

class VXOEq_12 : public VXOEq {
 public:
  static VXOParameterDescriptor sVXOEq_12Parameters[kVXOEq_12ParameterCount];

  VXOEq_12(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);

 protected:
  bool IsOwnSignature(OSType signature) override;
};

// "Type": the name of the filter type of the truncated value ("" outside 0 to 6).
void VXOEqFilterTypeToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                             int32_t length);
void VXOEq_12FilterTypeToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                                int32_t length);

extern const VXOParameterGroupDescriptor sVXOEqGroups[];
extern const VXOParameterGroupDescriptor sVXOEq_12Groups[];
extern const VXOMeterDescriptor sVXOEqMeters[kVXOEqMeterCount];
extern const VXOMeterDescriptor sVXOEq_12Meters[kVXOEqMeterCount];

// What distinguishes the 6-band types from the 12-band ones.
struct VXOEqFamily {
  long bands;
  const char* name;
  const char* slotName;
  const char* prefsName;
  const char* description;
  const char* uiClass;
  const char* uiDescription;
  const char* monoObject;
  const char* stereoObject;
  const VXOParameterDescriptor* parameters;
  const VXOParameterGroupDescriptor* groups;
  const VXOMeterDescriptor* meters;
};

class VXOEqPlugInType : public VXOBuiltInPlugInType {
 public:
  VXOEqPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);

  // A VXOEq without host.
  VXOPlugIn* CreateNewPlugIn() override;
  // The family's mono or stereo object; an empty path for any other count.
  VXORemoteImplementationPackage* Create065Package() override;

 protected:
  VXOEqPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature,
                  const VXOEqFamily& family);

  const VXOEqFamily& fFamily;
};

class VXOEq_12PlugInType : public VXOEqPlugInType {
 public:
  VXOEq_12PlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);
  // A VXOEq_12 without host.
  VXOPlugIn* CreateNewPlugIn() override;
};

class VXOEqPlugInTypeGroup : public VXOChannelTypeGroup<VXOEqPlugInType> {
 public:
  explicit VXOEqPlugInTypeGroup(VXOPlugInEnvironment* environment);
};

class VXOEq_12PlugInTypeGroup : public VXOChannelTypeGroup<VXOEq_12PlugInType> {
 public:
  explicit VXOEq_12PlugInTypeGroup(VXOPlugInEnvironment* environment);
};
