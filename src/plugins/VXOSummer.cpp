/*
 * Describes each arithmetic plug-in type by one constant row and turns a row into a type, an
 * instance and a DSP proxy. The group builds a type for an index, the type copies its row's tables
 * into the base class's fields, and the row's function pointer makes the instance. The instance
 * picks a proxy for the architecture, and that proxy turns connections into three-word packets.
 * Sample rate and bypass stop in the proxy, whose batch depth decides when the state is asserted.
 */
#include "plugins/VXOSummer.h"

#include <vector>

namespace {

constexpr uint32_t kInputBlock = 0, kOutputBlock = 1;

// Pin kinds of the blocks' outputs.
constexpr VXOPlugInIOType kSumPin = 16, kDiffPin = 17;

// Building Blocks; bit 31 keeps a type out of the mixer strip's insert menu.
constexpr UInt32 kBuildingBlocks = 1u << 20;
constexpr UInt32 kNotInStrips = 1u << 31;

const char* const kInputLabels[] = {"A", "B"};
const char* const kNoLabel = "n/a";

// Same order as the cases of MakeNthPlugInType: index 2 is 'mSDf' here and the sum/difference type
// there. The two must change together.
const OSType kArithmeticSignatures[] = {'mSum', 'mDif', 'mSDf', 'mMlt'};

const char* const kNoSubgroupNames[] = {""};

const VXOMeterDescriptor sVXOSummerMeters[] = {
    {"Input 1", 'inp1', 0, 0, 0}, {"Input 2", 'inp2', 0, 0, 0}, {"Output", 'out1', 0, 0, 0}};
const VXOMeterDescriptor sVXODifferenceMeters[] = {
    {"Input 1", 'inp1', 0, 0, 0}, {"Input 2", 'inp2', 0, 0, 0}, {"Output", 'out1', 0, 0, 0}};
const VXOMeterDescriptor sVXOSumDifMeters[] = {
    {"Input 1", 'inp1', 0, 0, 0}, {"Input 2", 'inp2', 0, 0, 0}, {"Output1", 'out1', 0, 0, 0},
    {"Output2", 'out2', 0, 0, 0}};

}  // namespace

// Defined outside the unnamed namespace because the header declares it at global scope; inside, it
// would be a different type. A plug-in type keeps a reference to its row, so a row must outlive
// the types built from it.
struct VXOArithmeticRow {
  OSType signature;
  const char* name;
  const char* completeName;
  const char* description;
  const char* file;
  std::vector<VXOPlugInIOType> outputs;
  std::vector<const char*> outputLabels;
  const VXOParameterDescriptor* parameters;
  const VXOParameterGroupDescriptor* groups;
  const VXOMeterDescriptor* meters;
  int32_t meterCount;
  UInt32 categories;
  VXOPlugIn* (*make)(VXOPlugInType* type, VXOPlugInEnvironment* environment);
};

// VXODifference and VXOSumDif inherit HandleMasterBypass, so all three tables end up at the one
// static function in VXOSummer.
#define VXO_BYPASS_RECORD(Class)                                                                              \
  {                                                                                                           \
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0, \
     &Class::HandleMasterBypass, 0},                                                                          \
  }
VXOParameterDescriptor VXOSummer::sVXOSummerParameters[1] = VXO_BYPASS_RECORD(VXOSummer);
VXOParameterDescriptor VXODifference::sVXODifferenceParameters[1] = VXO_BYPASS_RECORD(VXODifference);
VXOParameterDescriptor VXOSumDif::sVXOSumDifParameters[1] = VXO_BYPASS_RECORD(VXOSumDif);
#undef VXO_BYPASS_RECORD

const VXOParameterGroupDescriptor sVXOSummerGroups[] = {{"", 1, kNoSubgroupNames}};
const VXOParameterGroupDescriptor sVXODifferenceGroups[] = {{"", 1, kNoSubgroupNames}};
const VXOParameterGroupDescriptor sVXOSumDifGroups[] = {{"", 1, kNoSubgroupNames}};

namespace {

template <class Instance>
VXOPlugIn* Make(VXOPlugInType* type, VXOPlugInEnvironment* environment) {
  return new Instance(type, nullptr, environment);
}

// The rows hold vectors, so they are built during static initialisation; the factory must not be
// called from another file's static initialiser, which could run first. The three meters are two
// inputs and one output.
const VXOArithmeticRow kSummerRow = {
    'mSum', "Summer", "VXO Channel Summer", "Channel Summer", "VXOSummer.vxoobj", {kSumPin}, {"A + B"},
    VXOSummer::sVXOSummerParameters, sVXOSummerGroups, sVXOSummerMeters, 3, kBuildingBlocks | kNotInStrips,
    &Make<VXOSummer>};
const VXOArithmeticRow kDifferenceRow = {
    'mDif', "Difference", "VXO Channel Difference", "Channel Difference", "VXODifference.vxoobj", {kDiffPin},
    {"A - B"}, VXODifference::sVXODifferenceParameters, sVXODifferenceGroups, sVXODifferenceMeters, 3,
    kBuildingBlocks | kNotInStrips, &Make<VXODifference>};
// The only row without kNotInStrips. Its pins and labels run in parallel: output 0 is the sum,
// output 1 the difference, and the second output brings the meter count to 4.
const VXOArithmeticRow kSumDifRow = {
    'mSDf', "Sum/Difference", "VXO Channel Sum/Difference", "Channel Sum/Difference", "VXOSumDif.vxoobj",
    {kSumPin, kDiffPin}, {"A + B", "A - B"}, VXOSumDif::sVXOSumDifParameters, sVXOSumDifGroups, sVXOSumDifMeters, 4,
    kBuildingBlocks, &Make<VXOSumDif>};
// Shares the summer's parameter, group and meter tables, so an edit to those changes this type
// too.
const VXOArithmeticRow kMultiplierRow = {
    'mMlt', "Multiplier", "VXO Channel Multiplier", "Channel Multiplier", "VXOMult.vxoobj", {kSumPin}, {"A * B"},
    VXOSummer::sVXOSummerParameters, sVXOSummerGroups, sVXOSummerMeters, 3, kBuildingBlocks | kNotInStrips,
    &Make<VXOSummer>};

}  // namespace

// --- Implementation proxies ---------------------------------------------

VXOSummerImplementationProxy::VXOSummerImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}
VXOSummerImplementationProxy::~VXOSummerImplementationProxy() = default;

void VXOSummerImplementationProxy::AssertState() {}

void VXOSummerImplementationProxy::SetSampleRate(const double& rate) {
  fSampleRate = rate;
  // Inside a batch the state waits for FlushUpdates. Two opens, a new rate and two closes take the
  // depth through 0, 1, 2, 1, 0 and assert once, at the last close.
  if (fDepth == 0) AssertState();
}

void VXOSummerImplementationProxy::Initialize() {}

void VXOSummerImplementationProxy::HandleMasterBypass(bool on) {
  fBypass = on;
  if (fDepth == 0) AssertState();
}

void VXOSummerImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXOSummerImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}

void VXOSummerImplementationProxy::FlushUpdates() {
  // Without this test an unpaired close would leave the depth at -1; the next open would bring it
  // to 0 and its batch would pass for no batch at all.
  if (fDepth == 0) return;
  if (--fDepth == 0) AssertState();
}

VXOSummer065Proxy::VXOSummer065Proxy(VXOPlugIn* plugin) : VXOSummerImplementationProxy(plugin) {}
VXOSummer065Proxy::~VXOSummer065Proxy() = default;

void VXOSummer065Proxy::AssertState() {}

void VXOSummer065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOSummer065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instances ----------------------------------------------------------

VXOSummer::VXOSummer(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment)
    : VXOForwardingPlugIn(type, host, environment) {}

VXOSummerImplementationProxy* VXOSummer::CreateProxyForISA(int32_t architecture) {
  // Every other architecture gets null, so code that asks for the proxy has to test it, as
  // HandleMasterBypass does.
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  return new VXOSummer065Proxy(this);
}

void VXOSummer::RefreshMeterData() {}

int16_t VXOSummer::QuerySnapshotVersionNumber() { return kVXOSummerSnapshotVersion; }

// Static because the parameter tables hold its address; the instance arrives as an argument. With
// no proxy the change goes no further than here.
void VXOSummer::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOSummerImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(VXOIsOn(value));
}

// --- Types and group ----------------------------------------------------

VXOSummerPlugInType::VXOSummerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment)
    : VXOSummerPlugInType(group, environment, kSummerRow) {}

VXOSummerPlugInType::VXOSummerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                         const VXOArithmeticRow& row)
    : VXOBuiltInPlugInType(group, environment, row.signature, 1), fRow(row) {
  SetPins({kVXOIOMono, kVXOIOMono}, row.outputs);
  // Fixed at one because every row has just the bypass parameter and one group; a row with more
  // would need its own counts, as the meters have.
  fNumberOfParameters = 1;
  fParameters = row.parameters;
  fNumberOfGroups = 1;
  fGroups = row.groups;
  fNumberOfMeters = row.meterCount;
  fMeters = row.meters;
  fName = row.name;
  fSlotName = nullptr;
  fPrefsName = nullptr;
  fCompleteName = row.completeName;
  fDescription = row.description;
  fCategories = row.categories;
}

VXOPlugIn* VXOSummerPlugInType::CreateNewPlugIn() { return fRow.make(this, QueryPlugInEnvironment()); }

VXORemoteImplementationPackage* VXOSummerPlugInType::Create065Package() {
  return CreatePackageFromFile(kVXO21065Architecture, fRow.file);
}

const char* VXOSummerPlugInType::GetNthInputLabel(int32_t i) {
  return i >= 0 && i < 2 ? kInputLabels[i] : kNoLabel;
}

// For the sum/difference row, 0 gives "A + B", 1 gives "A - B", and 2 or -1 gives "n/a".
const char* VXOSummerPlugInType::GetNthOutputLabel(int32_t i) {
  return i >= 0 && size_t(i) < fRow.outputLabels.size() ? fRow.outputLabels[size_t(i)] : kNoLabel;
}

VXODifferencePlugInType::VXODifferencePlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment)
    : VXOSummerPlugInType(group, environment, kDifferenceRow) {}

VXOSumDifPlugInType::VXOSumDifPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment)
    : VXOSummerPlugInType(group, environment, kSumDifRow) {}

VXOMultiplierPlugInType::VXOMultiplierPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment)
    : VXOSummerPlugInType(group, environment, kMultiplierRow) {}

// The 4 is the length of kArithmeticSignatures. A new type needs a row, a signature, a case in
// MakeNthPlugInType and a higher count here.
VXOSummerPlugInTypeGroup::VXOSummerPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOBuiltInPlugInTypeGroup(environment, kArithmeticSignatures, 4) {}

VXOPlugInType* VXOSummerPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  switch (n) {
    case 0:
      return new VXOSummerPlugInType(this, fEnvironment);
    case 1:
      return new VXODifferencePlugInType(this, fEnvironment);
    case 2:
      return new VXOSumDifPlugInType(this, fEnvironment);
    case 3:
      return new VXOMultiplierPlugInType(this, fEnvironment);
    default:
      return nullptr;
  }
}

VXOPlugInTypeGroup* VXOSummerFactory(VXOPlugInEnvironment* environment) {
  return new VXOSummerPlugInTypeGroup(environment);
}
