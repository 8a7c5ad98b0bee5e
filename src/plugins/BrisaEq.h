// The partner equaliser ('bq6M', manufacturer 'BrSt'): six bands of the
// sixteen filter types (BrisaFilterDesign.h), sharing a pool of 24
// second-order sections that run on the DSP as one cascade; sections no
// band holds pass the signal. Its type group, type, instance, the
// implementation proxy (the instruction-set-0 host) with the box-DSP proxy
// (box DSP and 7k card) and the equaliser proxy that owns the bands and the
// pool. Main thread.
//
// Packets: {channel 0, k, A11, A12, B1, A21, B2, C1, C2, D} section k,
// {1, bypass}, {2, highest section in use + 1}, {3} the meter request,
// {4, input, slot}, {5, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/BrisaFilterDesign.h"
#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* BrisaEqFactory(VXOPlugInEnvironment* environment);

constexpr OSType kBrisaSignature = 'BrSt';
constexpr int32_t kBrisaEqBands = 6;
constexpr int32_t kBrisaEqSections = 24;
constexpr int32_t kBrisaEqParameterCount = 8 * kBrisaEqBands + 1;  // 49
constexpr int32_t kBrisaEqMeterCount = 3;

// A filter type from an unchecked value: truncated toward zero and held to
// 0 .. 4294967295, NaN as 0.
uint32_t BrisaEqTypeFromValue(double value);
// A section count from an unchecked value: truncated toward zero and held
// to the 16-bit range, NaN as 0 (the type's limits apply after).
int32_t BrisaEqSectionsFromValue(double value);

// The bands and the section pool of one channel. A band change designs the
// band (taking sections from the pool or giving them back as unity
// sections) and sends every section that changed, then the active count
// when it moved; inside a collection the band is only marked, and closing
// the outermost one designs every marked band in band order.
class BrisaEqEqualizerProxy {
 public:
  // Bands zero (type 0, no sections, disabled), the pool numbered 0 to
  // sections - 1 and free in order; every section is sent as a unity
  // section. Without a plug-in it sends nothing (and designs nothing).
  BrisaEqEqualizerProxy(VXOPlugIn* plugin, int32_t bands, int32_t sections, int32_t channel);
  virtual ~BrisaEqEqualizerProxy();

  // The design rate of every equaliser; then every band again.
  virtual void SetSampleRate(double rate);
  // See the class comment; nothing for a band outside the bands.
  virtual void UpdateNthBandFilterParameters(int32_t band, int32_t compute);
  // Band n's description, or null outside the bands.
  virtual changeTarget* QueryNthFilterParameters(int32_t band);
  virtual int32_t QueryNumberOfBands();

  // Takes and returns pool sections for the band and runs its type's
  // designer; the mask of pool sections that changed (0 for a type past
  // the table, which changes nothing).
  uint32_t ComputeCoefficients(int32_t band);
  // Opens one collection level.
  void AccumulateUpdates() { fDepth++; }
  // Closes one (an unpaired close does nothing).
  void FlushUpdates();
  // D = b0 = 1, everything else 0.
  static void UnityGainSOS(coefficients* section);

  coefficients* QuerySections() { return fSOS; }
  int32_t QueryNumberOfSections() const { return fNumberOfSections; }
  int32_t QueryFreeSections() const { return fFreeCount; }
  // The last active count sent (0 before any).
  int32_t QueryActiveCount() const { return fLastActive; }
  uint32_t QueryChangeMask() const { return fChangeMask; }

 private:
  void SendSection(int32_t k);
  int32_t ActiveCount() const;
  // Section s to the front of the free list, as a unity section.
  void Release(coefficients* s);

  VXOPlugIn* const fPlugIn;
  const int32_t fChannel;
  uint32_t fChangeMask = 0;  // bit n: band n waits
  int32_t fDepth = 0;
  int32_t fNumberOfBands;
  int32_t fNumberOfSections;
  int32_t fFreeCount = 0;
  int32_t fLastActive = 0;
  changeTarget* fBands = nullptr;
  coefficients* fSOS = nullptr;
  coefficients* fFree = nullptr;
};

// Turns the instance's parameters into its packets through the equaliser
// proxy of channel 0, with the flags packet and two levels of collection
// (its own depth around the equaliser's). The proxy of the
// instruction-set-0 host: it designs, and reads no meters.
class BrisaEqImplementationProxy {
 public:
  explicit BrisaEqImplementationProxy(VXOPlugIn* plugin);
  // Deletes the equaliser proxy.
  virtual ~BrisaEqImplementationProxy();

  virtual void SetSampleRate(double rate);
  // Makes the equaliser proxy (6 bands, 24 sections, channel 0), which
  // sends the 24 unity sections.
  virtual void Initialize();
  // Nothing at this level; the box-DSP proxy reads and connects.
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(long n, long slot);
  virtual void ConnectNthInputTo(long n, long slot);
  // Closes one collection of the equaliser proxy.
  virtual void FlushEQ();
  // {1, bypass}.
  virtual void FlushFlags();
  // Outside a collection the flags packet goes at once.
  virtual void HandleMasterBypass(double value);
  // The value into band b's description of channel c (only 0 here), then
  // the band's update.
  virtual void HandleBandFrequency(long channel, long band, double value);
  virtual void HandleBandGain(long channel, long band, double value);
  virtual void HandleBandBW(long channel, long band, double value);
  // A type past the table is ignored: the band keeps its type and
  // sections. Otherwise the section count is held to the new type's limits.
  virtual void HandleBandType(long channel, long band, double value);
  virtual void HandleBandEnable(long channel, long band, double value);
  virtual void HandlePassBandRipple(long channel, long band, double value);
  virtual void HandleStopBandRipple(long channel, long band, double value);
  // The section count, held to the type's limits.
  virtual void HandleBandOrder(long channel, long band, double value);

  // The instance's collection: the outermost open opens the equaliser's;
  // the outermost close closes it and then sends the flags when anything
  // changed inside. An unpaired close does nothing.
  void AccumulateUpdates();
  void FlushUpdates();

  BrisaEqEqualizerProxy* QueryEqualizer() const { return fEqualizer; }
  bool QueryBypass() const { return fBypass; }

 protected:
  // Band b's description of channel c, or null.
  changeTarget* Band(long channel, long band);
  // After a band's value changed.
  void BandChanged(long channel, long band);

  VXOPlugIn* const fPlugIn;
  BrisaEqEqualizerProxy* fEqualizer = nullptr;
  bool fBypass = false;
  int32_t fDepth = 0;
  uint32_t fChangeFlags = 0;  // bit 0: something changed inside a collection
  float fLevels[3] = {};
  uint32_t fPacket[2] = {};
};

// The proxy of the box DSP and the 7k card: meters and pin connections.
class BrisaEq065Proxy : public BrisaEqImplementationProxy {
 public:
  explicit BrisaEq065Proxy(VXOPlugIn* plugin);
  ~BrisaEq065Proxy() override;

  // {3}, then 2 words (3 when stereo-linked) from meter 0: "EQ Input" the
  // first, "Main Output 1" the second; "Main Output 2" is left.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(long n, long slot) override;
  void ConnectNthInputTo(long n, long slot) override;
};

class BrisaEq : public VXOChannelForwardingPlugIn<BrisaEqImplementationProxy> {
 public:
  static VXOParameterDescriptor sBrisaEqParameters[kBrisaEqParameterCount];

  BrisaEq(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels);
  // Deletes the filter set; the base deletes the proxy.
  ~BrisaEq() override;

  // A change of host drops the filter set with the proxy; a new proxy gets
  // a new one over its pool.
  void DoSetImplementationForHost(VXOPlugInProcessingHost* host) override;
  // Snapshots of 'bq6M' and 'bq6S'.
  bool ValidateSignature(OSType signature) override;

  // The curve's set over the pool's 24 sections (not owned by it); null
  // without a proxy.
  BrisaFilterSet* QueryFilterSet();

  // The records' handlers: nothing without a proxy, else the proxy's with
  // channel 0 and band user data - 1; the order handler adds 1 first.
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandEnable(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandBW(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandType(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBandOrder(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandlePassBandRipple(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleStopBandRipple(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // 1 or 9: the box-DSP proxy; 0: the design-only proxy; else none.
  BrisaEqImplementationProxy* CreateProxyForISA(int32_t architecture) override;

  BrisaFilterSet* fFilterSet = nullptr;
};

// "Type": 0 to 5 "Peaking/Parametric" .. "Band Pass", 6 to 15 the type
// table's names "Hipass" .. "RIAA", "" past it. "Order": "1" to "4".
void BrisaEqFilterTypeToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                               int32_t length);
void BrisaEqFilterOrderToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                                int32_t length);

extern const VXOParameterGroupDescriptor sBrisaEqGroups[];
extern const VXOMeterDescriptor sBrisaEqMeters[kBrisaEqMeterCount];

class BrisaEqPlugInType : public VXOBuiltInPlugInType {
 public:
  BrisaEqPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);

  // A BrisaEq without host.
  VXOPlugIn* CreateNewPlugIn() override;
  // "BrisaEqMono065.vxoobj"; the 7k card takes the same object.
  VXORemoteImplementationPackage* Create065Package() override;
};

class BrisaEqPlugInTypeGroup : public VXOChannelTypeGroup<BrisaEqPlugInType> {
 public:
  explicit BrisaEqPlugInTypeGroup(VXOPlugInEnvironment* environment);
};
