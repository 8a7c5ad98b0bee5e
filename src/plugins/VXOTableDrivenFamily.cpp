/*
 * Builds plug-in types, instances and proxies from table rows, so that a family adds little beyond
 * its table and its DSP packets. The group turns the rows into parallel lists in which one index
 * selects a row, its signature and its package, made on first request. A type copies its row's
 * parameters and points its base at the copy; an instance makes a proxy on the two architectures
 * it accepts. Parameter changes are stored in the proxy and leave through FlushParameters, at once
 * or when the outermost batch closes, while connection packets bypass that batching.
 */
#include "plugins/VXOTableDrivenFamily.h"

#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXORemoteImplementationPackage.h"

const char* const kChannelNameStrings[6] = {" (m/m)", " (s/s)", " (3/3)", " (4/4)", " (5/5)", " (6/6)"};

namespace {

constexpr int32_t kPathBytes = 512;

// Keeps row order, because Create065Package uses a position in this list as the index into fRows
// and fRowPackages.
std::vector<OSType> SignaturesOf(const std::vector<VXOTableRow>& rows) {
  std::vector<OSType> out;
  for (const VXOTableRow& row : rows) out.push_back(row.signature);
  return out;
}

// The signatures and the slot count are taken before the rows are moved; after the move there
// would be nothing left to read or count.
vxo_detail::VXOTableRowsHolder Hold(std::vector<VXOTableRow> rows) {
  vxo_detail::VXOTableRowsHolder held;
  held.fRowSignatures = SignaturesOf(rows);
  held.fRowPackages.resize(rows.size());
  held.fRows = std::move(rows);
  return held;
}

}  // namespace

// --- Group ----------------------------------------------------------------

VXOTableDrivenTypeGroup::VXOTableDrivenTypeGroup(VXOPlugInEnvironment* environment, std::vector<VXOTableRow> rows)
    : VXOTableRowsHolder(Hold(std::move(rows))),
      VXOBuiltInPlugInTypeGroup(environment, fRowSignatures.data(), int32_t(fRowSignatures.size())) {}

// Defined here, where the package header is included, because destroying the unique_ptr slots
// needs the complete package type.
VXOTableDrivenTypeGroup::~VXOTableDrivenTypeGroup() = default;

std::vector<VXOTableRow> VXOTableDrivenTypeGroup::BlockRows(const VXOBlockPluginDescription* rows, int32_t count) {
  std::vector<VXOTableRow> out;
  for (int32_t n = 0; n < count; n++) out.push_back({rows[n].signature, 0, rows[n].objectFile});
  return out;
}

VXORemoteImplementationPackage* VXOTableDrivenTypeGroup::Create065Package(OSType signature) {
  const int32_t index = QueryPluginTypeIndexFromSignature(signature);
  // The unsigned comparison covers both ends of the range: an index of -1 becomes 4294967295 and
  // fails the test just like one past the last row.
  if (uint32_t(index) >= uint32_t(fRows.size())) return nullptr;
  std::unique_ptr<VXORemoteImplementationPackage>& slot = fRowPackages[size_t(index)];
  if (slot) return slot.get();
  char path[kPathBytes] = "";
  VXOQueryPlugInImplementationPath(fRows[size_t(index)].objectFile, path, kPathBytes);
  if (fEnvironment == nullptr) return nullptr;
  slot.reset(fEnvironment->VXORemoteImplementationPackageFactory(kVXO21065Architecture, path));
  return slot.get();
}

// --- Type -----------------------------------------------------------------

VXOTableDrivenPlugInType::VXOTableDrivenPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                                   int32_t channels, int32_t index, const char* name,
                                                   const char* description, const VXOParameterDescriptor* parameters,
                                                   int32_t parameterCount)
    : VXOBuiltInPlugInType(group, environment, group->QueryNthPlugInSignature(index), channels), fRowIndex(index) {
  if (parameters != nullptr && parameterCount > 0) fParameterCopy.assign(parameters, parameters + parameterCount);
  fNumberOfParameters = int32_t(fParameterCopy.size());
  // This points into the vector, so changes made through Parameter() show here too. Resizing
  // fParameterCopy later would leave the pointer dangling.
  fParameters = fParameterCopy.empty() ? nullptr : fParameterCopy.data();
  // One channel gives one Mono pin each way and two give Left and Right; 4 channels give four Mono
  // pins each way. A negative count is clamped to 0 before the cast, which would otherwise turn it
  // into a huge size.
  if (channels == 1)
    SetPins({kVXOIOMono}, {kVXOIOMono});
  else if (channels == 2)
    SetPins({kVXOIOLeft, kVXOIORight}, {kVXOIOLeft, kVXOIORight});
  else
    SetPins(std::vector<VXOPlugInIOType>(size_t(channels > 0 ? channels : 0), kVXOIOMono),
            std::vector<VXOPlugInIOType>(size_t(channels > 0 ? channels : 0), kVXOIOMono));
  fName = name;
  fSlotName = nullptr;
  fPrefsName = nullptr;
  fDescription = description;
  fCompleteNameCopy = name;
  // With 2 channels, entry 1 appends " (s/s)". Counts outside 1 to 6 have no entry and leave the
  // name bare. The c_str() pointer is taken only afterwards, since appending can move the buffer.
  if (channels >= 1 && channels <= 6) fCompleteNameCopy += kChannelNameStrings[channels - 1];
  fCompleteName = fCompleteNameCopy.c_str();
}

VXOTableDrivenPlugInType::VXOTableDrivenPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                                   const VXOBlockPluginDescription& row, int32_t index)
    : VXOBuiltInPlugInType(group, environment, row.signature, 0), fRowIndex(index) {
  if (row.parameters != nullptr && row.parameterCount > 0)
    fParameterCopy.assign(row.parameters, row.parameters + row.parameterCount);
  fNumberOfParameters = int32_t(fParameterCopy.size());
  fParameters = fParameterCopy.empty() ? nullptr : fParameterCopy.data();
  // Inputs and outputs are sized separately here, so a block may have, say, two inputs and one
  // output.
  SetPins(std::vector<VXOPlugInIOType>(size_t(row.inputs > 0 ? row.inputs : 0), kVXOIOMono),
          std::vector<VXOPlugInIOType>(size_t(row.outputs > 0 ? row.outputs : 0), kVXOIOMono));
  fName = row.name;
  fSlotName = nullptr;
  fPrefsName = nullptr;
  fDescription = row.description;
  fCompleteNameCopy = row.name;
  fCompleteName = fCompleteNameCopy.c_str();
}

void VXOTableDrivenPlugInType::SetPlainGroupAndMeters(const VXOMeterDescriptor* meters, int32_t count) {
  static const char* const kNoSubgroupNames[] = {""};
  static const VXOParameterGroupDescriptor kPlainGroups[] = {{"", 1, kNoSubgroupNames}};
  fNumberOfGroups = 1;
  // The table is static so that this pointer stays valid after the call and can be shared between
  // types.
  fGroups = kPlainGroups;
  fNumberOfMeters = count;
  fMeters = meters;
}

void VXOTableDrivenPlugInType::SetPlainGroupAndInputMeter() {
  static const VXOMeterDescriptor kInputMeter[] = {{"Input", 'in  ', 0, 0, 0}};
  SetPlainGroupAndMeters(kInputMeter, 1);
}

// Assigning can reallocate the string, so fCompleteName is renewed; a pointer read from it earlier
// may no longer be valid.
void VXOTableDrivenPlugInType::SetCompleteName(const std::string& name) {
  fCompleteNameCopy = name;
  fCompleteName = fCompleteNameCopy.c_str();
}

VXORemoteImplementationPackage* VXOTableDrivenPlugInType::Create065Package() {
  // The constructors accept any type group, so the cast checks that this one is table-driven;
  // otherwise the result is null.
  auto* group = dynamic_cast<VXOTableDrivenTypeGroup*>(QueryPlugInTypeGroup());
  return group != nullptr ? group->Create065Package(QueryPlugInTypeSignature()) : nullptr;
}

// --- Proxy ----------------------------------------------------------------

VXOTableImplementationProxy::~VXOTableImplementationProxy() = default;

// The rate is stored before Changed(), because a flush may compute its coefficients from it.
void VXOTableImplementationProxy::SetSampleRate(double rate) {
  fSampleRate = rate;
  Changed();
}

void VXOTableImplementationProxy::Initialize() {}
void VXOTableImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXOTableImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXOTableImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}
void VXOTableImplementationProxy::FlushParameters() {}

void VXOTableImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  Changed();
}

// After two AccumulateUpdates() calls, the first close takes the count from 2 to 1 and sends
// nothing; the second reaches 0 and flushes, even if no value changed. The early return keeps the
// count from reaching -1, where Changed() would hold its packets back.
void VXOTableImplementationProxy::FlushUpdates() {
  if (fNesting == 0) return;
  if (--fNesting == 0) FlushParameters();
}

void VXOTableImplementationProxy::SendConnection(uint32_t command, int32_t n, int32_t address) {
  const uint32_t words[3] = {command, uint32_t(n), uint32_t(address)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -------------------------------------------------------------

VXOTableDrivenPlugIn::VXOTableDrivenPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host,
                                           VXOPlugInEnvironment* environment, int32_t channels, int32_t rowIndex,
                                           int32_t genericColumns)
    : VXOForwardingPlugIn(type, host, environment),
      fChannels(channels),
      fStereoLinked(channels == 2),
      fRowIndex(rowIndex),
      fGenericColumns(genericColumns) {}

// Thus a mono instance of a channel family accepts the signature of its stereo row, provided the
// group finds it. Zero is refused before the lookup.
bool VXOTableDrivenPlugIn::ValidateSignature(OSType signature) {
  if (fChannels <= 0) return signature == fType->QueryPlugInTypeSignature();
  VXOPlugInTypeGroup* group = fType->QueryPlugInTypeGroup();
  return group != nullptr && signature != 0 && group->QueryPluginTypeIndexFromSignature(signature) >= 0;
}

void VXOTableDrivenPlugIn::RefreshMeterData() {
  // The records are allocated on the first refresh; without a proxy they are left as they are.
  if (!fMeterData) AllocateMeters();
  if (QueryProxy() != nullptr) QueryProxy()->RefreshMeterData(fNumberOfMeters, fMeterData.get());
}

int32_t VXOTableDrivenPlugIn::QueryNumChannels() { return fChannels; }
bool VXOTableDrivenPlugIn::QueryIsStereoLinked() { return fStereoLinked; }

VXOTableImplementationProxy* VXOTableDrivenPlugIn::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  VXOTableImplementationProxy* proxy = MakeBoxDSPProxy();
  // Initialize() runs after construction so that a family's override is reached, which a virtual
  // call from the base constructor would not do. MakeBoxDSPProxy() must therefore return a
  // non-null proxy.
  proxy->Initialize();
  return proxy;
}
