// The frame of the families that describe their types in a static table,
// one row per type (new long delay, reverb, envelope detector, transient
// controller, math blocks, envelope generators, band split): the three row
// kinds, the group that keeps one package per row for both hosts, the type
// that takes its names, pins and a heap copy of its parameters from its row,
// the instance with its channel count or row index, and the proxy base with
// its batched updates and the connection packets. Main thread.
//
// Connection packets of every family: {1, input, address}, {2, output, address}.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

// A control signal pin.
constexpr VXOPlugInIOType kVXOIOControl = 18;

// Channel-suffix table, indexed by channel count - 1.
extern const char* const kChannelNameStrings[6];

// Category bits (bit n stands for category name n + 1).
constexpr UInt32 kVXOCategoryDynamics = 1u << 1;
constexpr UInt32 kVXOCategoryDelay = 1u << 2;
constexpr UInt32 kVXOCategoryReverb = 1u << 4;
constexpr UInt32 kVXOCategoryBuildingBlocks = 1u << 20;
constexpr UInt32 kVXOCategoryMath = 1u << 21;
// Keeps a type out of the mixer strip's insert menu.
constexpr UInt32 kVXOCategoryNotInStrip = 1u << 31;

// The row kinds.
struct VXODelayPluginDescription {
  OSType signature;
  int32_t channels;
  const char* objectFile;
  const char* name;
  const char* description;
  double maxDelaySamples;
};

struct VXOPluginDescription {
  OSType signature;
  int32_t channels;
  const char* objectFile;
  const char* name;
  const char* description;
};

struct VXOBlockPluginDescription {
  OSType signature;
  int32_t inputs;
  int32_t outputs;
  const char* objectFile;
  const char* name;
  const char* description;
  int32_t parameterCount;
  const VXOParameterDescriptor* parameters;  // null when the count is 0
};

// What the group needs of a row, whatever its kind.
struct VXOTableRow {
  OSType signature;
  int32_t channels;  // 0 for block rows
  const char* objectFile;
};

namespace vxo_detail {
// Held before the type-group base so that the signature table exists when
// the base takes it, and the packages outlive the types the base destroys.
struct VXOTableRowsHolder {
  std::vector<VXOTableRow> fRows;
  std::vector<OSType> fRowSignatures;
  std::vector<std::unique_ptr<VXORemoteImplementationPackage>> fRowPackages;
};
}  // namespace vxo_detail

class VXOTableDrivenTypeGroup : private vxo_detail::VXOTableRowsHolder, public VXOBuiltInPlugInTypeGroup {
 public:
  VXOTableDrivenTypeGroup(VXOPlugInEnvironment* environment, std::vector<VXOTableRow> rows);
  ~VXOTableDrivenTypeGroup() override;

  // The package of the row with that signature, made once and shared by
  // both hosts; null for a signature no row has. A null result from the
  // environment leaves the slot empty, so the next request tries again.
  VXORemoteImplementationPackage* Create065Package(OSType signature);

  const VXOTableRow& QueryRow(int32_t n) const { return fRows[size_t(n)]; }

  template <class Row>
  static std::vector<VXOTableRow> ChannelRows(const Row* rows, int32_t count) {
    std::vector<VXOTableRow> out;
    for (int32_t n = 0; n < count; n++) out.push_back({rows[n].signature, rows[n].channels, rows[n].objectFile});
    return out;
  }
  static std::vector<VXOTableRow> BlockRows(const VXOBlockPluginDescription* rows, int32_t count);
};

// The type of a table row. Channel rows: channels 1 or more; block rows:
// channels 0 and the row's own counts and table.
class VXOTableDrivenPlugInType : public VXOBuiltInPlugInType {
 public:
  // The row's package through the group.
  VXORemoteImplementationPackage* Create065Package() override;
  int32_t QueryRowIndex() const { return fRowIndex; }

 protected:
  // A channel row: both pin counts the channel count (Mono, or Left and
  // Right), the complete name with its channel suffix, the family's
  // template copied.
  VXOTableDrivenPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                           int32_t index, const char* name, const char* description,
                           const VXOParameterDescriptor* parameters, int32_t parameterCount);
  // A block row: the row's pins (all Mono until the family says otherwise)
  // and table, the complete name a copy of the name.
  VXOTableDrivenPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                           const VXOBlockPluginDescription& row, int32_t index);

  // The heap copy the type may change.
  VXOParameterDescriptor& Parameter(int32_t i) { return fParameterCopy[size_t(i)]; }
  // One group with one subgroup, both unnamed, and the family's meters.
  void SetPlainGroupAndMeters(const VXOMeterDescriptor* meters, int32_t count);
  // The same with the one unrefreshed "Input" meter most families have.
  void SetPlainGroupAndInputMeter();
  // A complete name the type keeps itself.
  void SetCompleteName(const std::string& name);

  const int32_t fRowIndex;

 private:
  std::vector<VXOParameterDescriptor> fParameterCopy;
  std::string fCompleteNameCopy;
};

// The proxy base of every table family: the batched update and the flush
// rule. Handlers store their value and call Changed(): the packet goes at
// once outside a batch; the last close of a batch sends it once.
class VXOTableImplementationProxy {
 public:
  explicit VXOTableImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}
  virtual ~VXOTableImplementationProxy();

  // Records the rate, then Changed().
  virtual void SetSampleRate(double rate);
  virtual void Initialize();
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(int32_t n, int32_t address);
  virtual void ConnectNthInputTo(int32_t n, int32_t address);
  virtual void FlushParameters();
  virtual void HandleMasterBypass(double value);

  void AccumulateUpdates() { fNesting++; }
  // An unpaired close does nothing.
  void FlushUpdates();

  double QuerySampleRate() const { return fSampleRate; }
  bool QueryBypass() const { return fBypass; }

 protected:
  void Changed() {
    if (fNesting == 0) FlushParameters();
  }
  bool QueryIsBatching() const { return fNesting != 0; }
  // The connection packets of the box-DSP proxies.
  void SendConnection(uint32_t command, int32_t n, int32_t address);

  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  bool fBypass = false;
  int32_t fNesting = 0;
};

// The box-DSP proxy of a family: its implementation proxy with the
// connection packets.
template <class Base>
class VXOTable065Proxy : public Base {
 public:
  using Base::Base;
  void ConnectNthOutputTo(int32_t n, int32_t address) override { this->SendConnection(2, n, address); }
  void ConnectNthInputTo(int32_t n, int32_t address) override { this->SendConnection(1, n, address); }
};

// The instance of a table family: channel count and stereo link (channel
// rows) or row index (block rows), every parameter at its default, a box-DSP
// proxy on instruction sets 1 and 9.
class VXOTableDrivenPlugIn : public VXOForwardingPlugIn<VXOTableImplementationProxy> {
 public:
  // Channel families accept a snapshot of any of their rows, block
  // families only their own row's.
  bool ValidateSignature(OSType signature) override;
  void RefreshMeterData() override;
  int32_t QueryGenericParamColumns() override { return fGenericColumns; }

  // Channel families only.
  virtual int32_t QueryNumChannels();
  virtual bool QueryIsStereoLinked();

  int32_t QueryRowIndex() const { return fRowIndex; }

 protected:
  // channels > 0: a channel family; else a block family of that row.
  VXOTableDrivenPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                       int32_t channels, int32_t rowIndex, int32_t genericColumns);

  VXOTableImplementationProxy* CreateProxyForISA(int32_t architecture) override;
  // The family's box-DSP proxy.
  virtual VXOTableImplementationProxy* MakeBoxDSPProxy() = 0;

  template <class Proxy>
  static Proxy* FamilyProxy(VXOPlugIn* plugin) {
    return static_cast<Proxy*>(ProxyOf(plugin));
  }

  const int32_t fChannels;
  const bool fStereoLinked;
  const int32_t fRowIndex;
  const int32_t fGenericColumns;
};

// A static parameter handler that scales and calls the proxy operation of
// the same name; nothing while the plug-in has no proxy.
#define VXO_TABLE_HANDLER(Family, Proxy, Name, scale)                                       \
  void Family::Name(VXOPlugIn* plugin, int32_t, int32_t, double value) {                   \
    if (Proxy* proxy = FamilyProxy<Proxy>(plugin)) proxy->Name(value * (scale));          \
  }
