// The DSP mixer family ('mMix'): the matrix mixer of a mix bus on one DSP,
// up to 48 inputs into up to 8 outputs, every crosspoint and every output's
// master a parameter (number 49 x output + input, the master at input 48).
// Its one implementation proxy serves the box DSP and the 7k card (with the
// card's interleaved word layout), keeps the crosspoints last sent and
// sends the changed ones in as few state packets as the host allows. Main
// thread.
//
// Packets: {0, n, n x {DSP word, gain}} state; {1, input, slot}; {2, output,
// slot}; {3, mix width, bus width} size; {4} the meter query.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* VXOMixerFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOMixerInputs = 48;
constexpr int32_t kVXOMixerOutputs = 8;
constexpr int32_t kVXOMixerStride = 49;  // crosspoints of one output, its master last
constexpr int32_t kVXOMixerCrosspoints = kVXOMixerStride * kVXOMixerOutputs;  // 392
constexpr int32_t kVXOMixerWidthParameter = 392;
constexpr int32_t kVXOMixerBusWidthParameter = 393;
constexpr int32_t kVXOMixerBypassParameter = 394;
constexpr int32_t kVXOMixerParameterCount = 395;
constexpr int32_t kVXOMixerMeterCount = kVXOMixerOutputs + kVXOMixerInputs;  // 56
constexpr int32_t kVXOMixerGenericColumns = 49;

class VXOMixerImplementationProxy {
 public:
  // interleaved: the 7k card's word layout. capacity: crosspoints per state
  // packet, at least 1.
  VXOMixerImplementationProxy(VXOPlugIn* plugin, bool interleaved, int32_t capacity);
  virtual ~VXOMixerImplementationProxy();

  // Sends every changed crosspoint in ascending order, capacity a packet,
  // and empties the changed set; failed sends are not repeated.
  virtual void AssertState();
  virtual void SetSampleRate(const double& rate);
  virtual void Initialize();
  // A value equal to the one last taken changes nothing.
  virtual void HandleCrosspoint(int32_t output, int32_t input, double value);
  virtual void HandleMasterBypass(bool on);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);
  // Kept within 0..48 (0..8); a change sends the size packet.
  virtual void SetMixerWidth(int32_t width);
  virtual void SetBusWidth(int32_t width);
  // Query {4}; outputs from meter word 0, inputs from word 8; a failed step
  // shows silence.
  virtual void RefreshMeterData(int32_t meterCount, VXOMeterData* meters);
  void SendMixerSizePacket();

  // The collection: changes only gather while it is open; the outermost
  // close sends them. An unpaired close does nothing.
  void AccumulateUpdates() { fDepth++; }
  void FlushUpdates();

  // The DSP word of a crosspoint in either layout.
  static int32_t WordIndex(int32_t crosspoint, bool interleaved);
  // The largest packet a host takes gives the crosspoints per state
  // packet: (words - 2) / 2.
  static int32_t CapacityFor(int32_t maxPacketWords) { return (maxPacketWords - 2) / 2; }

  int32_t QueryCapacity() const { return fCapacity; }
  bool QueryIsInterleaved() const { return fInterleaved; }
  int32_t QueryMixerWidth() const { return fMixWidth; }
  int32_t QueryBusWidth() const { return fBusWidth; }
  bool QueryMasterBypass() const { return fBypass; }
  double QueryCachedCrosspoint(int32_t x) const { return x >= 0 && x < kVXOMixerCrosspoints ? fCache[x] : 0.0; }

 private:
  static int32_t ClampWidth(int32_t width, int32_t most) { return width < 0 ? 0 : width > most ? most : width; }
  // Reads count levels from the meter word offset; true when nothing had to be read.
  bool ReadLevels(int32_t offset, int32_t count, float* levels);

  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  int32_t fDepth = 0;
  bool fBypass = false;
  double fCache[kVXOMixerCrosspoints] = {};
  std::set<int32_t> fChanged;
  float fOutputLevels[kVXOMixerOutputs] = {};
  float fInputLevels[kVXOMixerInputs] = {};
  const bool fInterleaved;
  const int32_t fCapacity;
  std::vector<uint32_t> fPacket;  // 2 + 2 x capacity words
  int32_t fMixWidth = 1;
  int32_t fBusWidth = 1;
};

class VXOMixerPlugIn : public VXOProxiedPlugIn<VXOMixerImplementationProxy> {
 public:
  VXOMixerPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment);

  void DoConnectNthInputTo(int32_t n, int32_t slot) override;
  void DoConnectNthOutputTo(int32_t n, int32_t slot) override;
  // One row of the generic grid is one output.
  int32_t QueryGenericParamColumns() override;
  void SetPlugInSampleRate(double rate) override;
  void RefreshMeterData() override;
  void AccumulateParameterUpdates() override;
  void FlushParameterUpdates() override;
  int16_t QuerySnapshotVersionNumber() override;

  static void HandleCrosspoint(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void SetMixerWidth(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void SetBusWidth(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // For instruction sets 1 and 9 on a host whose packets hold a crosspoint;
  // else none.
  VXOMixerImplementationProxy* CreateProxyForISA(int32_t architecture) override;
};

extern const VXOParameterGroupDescriptor sVXOMixerGroups[];
extern const VXOMeterDescriptor* const sVXOMixerMeters;  // kVXOMixerMeterCount records

class VXOMixerPlugInType : public VXOBuiltInPlugInType {
 public:
  // Builds its 395 parameter records.
  VXOMixerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, OSType signature);
  ~VXOMixerPlugInType() override;

  VXOPlugIn* CreateNewPlugIn() override;
  // "VXOMixer.vxoobj" for the box DSP.
  VXORemoteImplementationPackage* Create065Package() override;
  // "VXOMixer36x.vxoobj" for the 7k card.
  VXORemoteImplementationPackage* Create36xPackage() override;

 private:
  std::vector<VXOParameterDescriptor> fTable;
  std::vector<std::string> fNames;  // of the first 394 records
};

class VXOMixerPlugInTypeGroup : public VXOChannelTypeGroup<VXOMixerPlugInType> {
 public:
  explicit VXOMixerPlugInTypeGroup(VXOPlugInEnvironment* environment);
};
