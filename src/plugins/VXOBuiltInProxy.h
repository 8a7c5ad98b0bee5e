// The frame every built-in plug-in family is made of, its running side: the
// instance base that owns the family's implementation proxy while it sits
// on a host the family serves, the sub-proxy base that keeps one DSP block
// of packet words with its batched updates, and the packet and meter calls
// through the instance's processing host. A family derives its instance and
// proxies from these and adds its handlers, words and meters. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInProcessingHost.h"

// Packet words. A float word is the value rounded to single precision (to
// nearest), as its bit pattern; an integer word is truncated toward zero,
// NaN as 0 and values past the 32-bit range at its ends.
uint32_t VXOSingleWord(double value);
float VXOWordSingle(uint32_t word);
int32_t VXOTruncate(double value);
// 10^(dB/20): the linear amplitude ratio the dB parameters store.
double VXOdBToLinear(double dB);
// A value counts as on when it is not 0.0 (a NaN counts as on).
inline bool VXOIsOn(double value) { return value != 0.0; }

// Through the instance's host, with its instance data; the host's result,
// or 6 (no host) when the instance has none. Families ignore the results
// of packets; a failed read leaves the buffer to the host.
int32_t VXOSendPlugInPacket(VXOPlugIn* plugin, const uint32_t* words, int32_t count);
int32_t VXOSendPlugInQuery(VXOPlugIn* plugin, uint32_t* words, int32_t count);
int32_t VXOReadPlugInMeters(VXOPlugIn* plugin, int32_t offset, int32_t count, uint32_t* buffer);

// The meter record values the proxies write (the first three of a record):
// gain-reduction meters take their value in the first, level meters in the
// third.
inline void VXOSetMeterGainReduction(VXOMeterData& record, double value) { record.peak = value; }
inline void VXOSetMeterLevel(VXOMeterData& record, double value) { record.rms = value; }

// One DSP block kept up to date by a sub-proxy: word 0 is the block number,
// the others the family's. Setters follow one rule (Changed): inside a batch
// they only mark the block dirty, outside one they send it at once; the
// outermost FlushUpdates sends a dirty block once.
class VXOImplementationProxyBase {
 public:
  VXOImplementationProxyBase(VXOPlugIn* plugin, int32_t blockNumber, int32_t words);
  virtual ~VXOImplementationProxyBase();

  // Sends the block; nothing in the base.
  virtual void AssertState();
  virtual void FreezeUpdates();
  // An unpaired flush does nothing.
  virtual void FlushUpdates();
  virtual void SetSampleRate(double rate);

  const std::vector<uint32_t>& QueryWords() const { return fWords; }
  double QuerySampleRate() const { return fSampleRate; }
  bool QueryIsBatching() const { return fNesting != 0; }

 protected:
  // The setter rule, after the words changed.
  void Changed();
  void SetFloatWord(size_t i, double value) { fWords[i] = VXOSingleWord(value); }
  void SetIntWord(size_t i, int32_t value) { fWords[i] = uint32_t(value); }
  // Sends all words of the block.
  void SendBlock();

  VXOPlugIn* const fPlugIn;
  int32_t fNesting = 0;
  bool fDirty = false;
  double fSampleRate = 44100.0;
  std::vector<uint32_t> fWords;
};

// An instance that owns its family's implementation proxy while it sits on
// a host the family serves (CreateProxyForISA gives one for the host's
// instruction set, or none), and loses it when it leaves that host.
template <class Proxy>
class VXOProxiedPlugIn : public VXOPlugIn {
 public:
  using VXOPlugIn::VXOPlugIn;
  ~VXOProxiedPlugIn() override { DeleteProxy(); }

  // A proxy made for another host, or a null host, goes; then, on a host,
  // a new proxy for its instruction set and the whole state sent at once.
  void DoSetImplementationForHost(VXOPlugInProcessingHost* host) override {
    if (fProxy != nullptr && (host == nullptr || host != fProxyHost)) DeleteProxy();
    if (fProxy == nullptr && host != nullptr) {
      fProxy = CreateProxyForISA(host->QueryRuntimeArchitecture());
      fProxyHost = fProxy != nullptr ? host : nullptr;
      InitializeImplementation();
    }
  }

  Proxy* QueryProxy() const { return fProxy; }
  // The proxy of an instance of this family, or null.
  static Proxy* ProxyOf(VXOPlugIn* plugin) {
    return plugin != nullptr ? static_cast<VXOProxiedPlugIn*>(plugin)->fProxy : nullptr;
  }

 protected:
  // The family's proxy for an instruction set, or null when it serves none there.
  virtual Proxy* CreateProxyForISA(int32_t architecture) = 0;

 private:
  void DeleteProxy() {
    delete fProxy;
    fProxy = nullptr;
    fProxyHost = nullptr;
  }

  Proxy* fProxy = nullptr;
  VXOPlugInProcessingHost* fProxyHost = nullptr;  // the host the proxy was made for
};

// The instance of most families: connections, the sample rate and the
// batched updates go straight to the family's proxy (nothing without one).
template <class Proxy>
class VXOForwardingPlugIn : public VXOProxiedPlugIn<Proxy> {
 public:
  using VXOProxiedPlugIn<Proxy>::VXOProxiedPlugIn;

  void DoConnectNthInputTo(int32_t n, int32_t slot) override {
    if (Proxy* proxy = this->QueryProxy()) proxy->ConnectNthInputTo(n, slot);
  }
  void DoConnectNthOutputTo(int32_t n, int32_t slot) override {
    if (Proxy* proxy = this->QueryProxy()) proxy->ConnectNthOutputTo(n, slot);
  }
  void SetPlugInSampleRate(double rate) override {
    VXOPlugIn::SetPlugInSampleRate(rate);
    if (Proxy* proxy = this->QueryProxy()) proxy->SetSampleRate(rate);
  }
  void AccumulateParameterUpdates() override {
    if (Proxy* proxy = this->QueryProxy()) proxy->AccumulateUpdates();
  }
  void FlushParameterUpdates() override {
    if (Proxy* proxy = this->QueryProxy()) proxy->FlushUpdates();
  }
};

// A forwarding plug-in of one channel or two (two: stereo-linked) whose
// proxy fills its meter records.
template <class Proxy>
class VXOChannelForwardingPlugIn : public VXOForwardingPlugIn<Proxy> {
 public:
  VXOChannelForwardingPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                             int32_t channels)
      : VXOForwardingPlugIn<Proxy>(type, host, environment), fChannels(channels), fStereoLinked(channels == 2) {}

  void RefreshMeterData() override {
    if (!this->fMeterData) this->AllocateMeters();
    if (this->QueryProxy() != nullptr)
      this->QueryProxy()->RefreshMeterData(this->fNumberOfMeters, this->fMeterData.get());
  }

  virtual int32_t QueryNumChannels() { return fChannels; }
  virtual bool QueryIsStereoLinked() { return fStereoLinked; }

 protected:
  const int32_t fChannels;
  const bool fStereoLinked;
};
