/*
 * Supplies the base behaviour of a plug-in type: answers about names, channels, parameters and
 * meters come from descriptor tables and fields, with a neutral result where an index or table is
 * missing. Calls through the API reach these methods by a server table whose entries forward to
 * the object. The type also keeps the list of its instances: CreateUninstantiatedPlugIn enters a
 * plug-in, InstantiateOn accepts only one that is listed, and RemovePlugIn takes it out.
 * Implementation packages and nickname indexes are built on first use and kept.
 */
#include "hosting/VXOPlugInType.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXOPlugInTypeGroup.h"

namespace {

// The position is the value QueryPlugInIOTypeName looks up, so an entry inserted in the middle
// renames all those after it.
const char* const kIOTypeNames[] = {
    "Mono", "Left", "Right", "Center", "Left Surround", "Right Surround", "Sub", "Sub Left", "Sub Right",
    "Left Center", "Right Center", "Overhead", "Rear Center", "Mid", "Side", "SC", "Sum", "Diff", "Cntl",
    "Physical Input", "Physical Output",
};

// Indexed by category number in QueryPlugInCategoryName, so the order must be kept here as well.
const char* const kCategoryNames[] = {
    "None", "EQ", "Dynamics", "Delay", "Delay Effect", "Reverb", "Channel Strip", "Mastering",
    "Metering", "Signal Generator", "Synth", "Synth Effect", "MIDI", "Mixer", "Phase EQ", "Distortion",
    "Guitar", "Signal Switch", "Dither", "Linear Phase EQ", "Spatial", "Building Blocks", "Math",
};

// One maker shared by all types; while it is null, CreateNthUITypeForPlugIn yields no UI.
VXOGenericUIMaker sGenericUIMaker = nullptr;

char* Copy(char* buffer, const char* text, int32_t length) {
  return VXOSmartSafe_strcpy(buffer, text, length, kVXOShortenSafe);
}

}  // namespace

const char* QueryPlugInIOTypeName(VXOPlugInIOType ioType) {
  if (ioType < 0 || ioType >= int32_t(std::size(kIOTypeNames))) return "";
  return kIOTypeNames[ioType];
}

const char* QueryPlugInCategoryName(int32_t n) {
  if (n < 0 || n >= int32_t(std::size(kCategoryNames))) return "";
  return kCategoryNames[n];
}

void VXOSetGenericUIMaker(VXOGenericUIMaker maker) { sGenericUIMaker = maker; }

// Builds the documentation file name by keeping only ASCII letters, digits, parentheses and
// hyphens, then adding the extension. "EQ 3 (Mono)" becomes "EQ3(Mono).dox". Null or a name
// without such characters gives just ".dox".
char* VXODoxFileName(const char* completeName, char* buffer, int32_t length) {
  if (buffer == nullptr || length < 1) return buffer;
  // At most 127 characters are kept; with the extension and its terminator that is 127 + 5 = 132
  // bytes, exactly this array.
  char name[128 + 4];
  size_t n = 0;
  for (const char* c = completeName ? completeName : ""; *c != '\0' && n < 127; c++) {
    const char ch = *c;
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '(' ||
        ch == ')' || ch == '-')
      name[n++] = ch;
  }
  std::memcpy(name + n, ".dox", 5);
  return Copy(buffer, name, length);
}

// The table and the entry functions below expand the same list, so each slot has its function and
// the two cannot get out of step.
const VXOPlugInTypeServerTable VXOPlugInType::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugInType::entry,
    VXO_PLUGIN_TYPE_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

// Each entry is a plain forwarding function: it calls op on the object o it is given.
#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugInType::entry params { return o->op args; }
VXO_PLUGIN_TYPE_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_DEFINE_ENTRY)
#undef VXO_DEFINE_ENTRY

VXOPlugInType::VXOPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType typeSignature)
    : VXOPlugInAPIObject(&gServerTable), fTypeSignature(typeSignature), fGroup(group), fEnvironment(environment) {}

VXOPlugInType::~VXOPlugInType() = default;

// The base makes no plug-in; CreateUninstantiatedPlugIn then registers nothing and returns null.
VXOPlugIn* VXOPlugInType::CreateNewPlugIn() { return nullptr; }

// Takes the plug-in off the list without deleting it. Later instances move down by one, so indexes
// for QueryNthInstance held from before are stale.
int32_t VXOPlugInType::RemovePlugIn(VXOPlugIn* plugin) {
  auto it = std::find(fInstances.begin(), fInstances.end(), plugin);
  if (it == fInstances.end()) return kVXONoSuchPlugIn;
  fInstances.erase(it);
  return kVXONoError;
}

VXORemoteImplementationPackage* VXOPlugInType::Create065Package() { return nullptr; }
// A type with only a 065 package answers with that one for the 36x architecture too.
VXORemoteImplementationPackage* VXOPlugInType::Create36xPackage() { return Create065Package(); }

// Makes a package at each call and keeps none; QueryImplementation does the caching. An
// architecture other than these two gives null.
VXORemoteImplementationPackage* VXOPlugInType::CreatePackageForISA(int32_t isa) {
  if (isa == kVXO21065Architecture) return Create065Package();
  if (isa == kVXO2136xArchitecture) return Create36xPackage();
  return nullptr;
}

VXOPlugIn* VXOPlugInType::CreateUninstantiatedPlugIn() {
  VXOPlugIn* plugin = CreateNewPlugIn();
  // Entered before any host is involved, because InstantiateOn refuses a plug-in it does not find
  // in this list.
  if (plugin != nullptr) fInstances.push_back(plugin);
  return plugin;
}

// The plug-in is checked before the host, so an unknown plug-in with a null host reports
// kVXONoSuchPlugIn. A failure is logged and returned, and the plug-in stays listed until
// RemovePlugIn is called.
int32_t VXOPlugInType::InstantiateOn(VXOPlugIn* plugin, VXOPlugInProcessingHost* host) {
  int32_t err;
  // Searched from the newest: a plug-in is instantiated soon after it is made.
  if (plugin == nullptr || std::find(fInstances.rbegin(), fInstances.rend(), plugin) == fInstances.rend())
    err = kVXONoSuchPlugIn;
  else if (host == nullptr)
    err = kVXONoHostAvailable;
  else
    err = host->InstantiatePlugin(plugin);
  if (err != kVXONoError)
    dprintf_level(0, "VPIT[%p]: Encountered err=%d [%s] while instantiating plug.\n", static_cast<void*>(this),
                  int(err), VXOGetErrorString(err));
  return err;
}

int32_t VXOPlugInType::QueryNumberOfInstances() { return int32_t(fInstances.size()); }

// An index outside the list gives null, so a caller can walk up from 0 until it meets one.
VXOPlugIn* VXOPlugInType::QueryNthInstance(int32_t n) {
  return n >= 0 && size_t(n) < fInstances.size() ? fInstances[size_t(n)] : nullptr;
}

int32_t VXOPlugInType::QueryNumberOfVendorSuppliedUIs() { return 0; }
const char* VXOPlugInType::QueryNthUIDescription(int32_t) { return "n/a"; }

// The UI number is ignored: every number gets the generic UI, if a maker has been set.
VXOPlugInUI* VXOPlugInType::CreateNthUITypeForPlugIn(int32_t, VXOPlugIn* plugin) {
  return sGenericUIMaker != nullptr ? sGenericUIMaker(plugin, fEnvironment) : nullptr;
}

VXOPlugInUI* VXOPlugInType::CreateNthUITypeForPlugInWithHost(int32_t, VXOPlugIn*, VXOPlugInUIHost*) {
  return nullptr;
}

int32_t VXOPlugInType::QueryPluginTypeNumber() { return fTypeNumber; }
void VXOPlugInType::SetPluginTypeNumber(int32_t n) { fTypeNumber = n; }
bool VXOPlugInType::QueryIsHostBased() { return false; }
bool VXOPlugInType::QueryIsIOConfigurable() { return fIOConfigurable; }

// A configurable type treats its channel counts as upper limits, a fixed one as the only choice.
// With 2 in and 2 out, a request for 1 in and 2 out succeeds only when configurable.
bool VXOPlugInType::QuerySupportsIOConfiguration(int32_t inputs, int32_t outputs) {
  if (QueryIsIOConfigurable()) return inputs <= fNumberOfInputs && outputs <= fNumberOfOutputs;
  return inputs == fNumberOfInputs && outputs == fNumberOfOutputs;
}

// The manufacturer belongs to the group; a type without a group answers 0 here and an empty name
// below.
OSType VXOPlugInType::QueryManufacturerSignature() {
  return fGroup != nullptr ? fGroup->QueryManufacturerSignature() : 0;
}

OSType VXOPlugInType::QueryPlugInTypeSignature() { return fTypeSignature; }

char* VXOPlugInType::QueryManufacturerName(char* buffer, int32_t length) {
  if (fGroup != nullptr) return fGroup->QueryManufacturerName(buffer, length);
  return Copy(buffer, "", length);
}

char* VXOPlugInType::QueryPlugInName(char* buffer, int32_t length) {
  // A buffer of exactly 9 bytes, 8 characters and the terminator, is taken as a request for the
  // slot name. Any other length, even a shorter one, gets the plain name.
  if (length == 9) return QueryPlugInNameForSlot(buffer, 9);
  return Copy(buffer, fName, length);
}

char* VXOPlugInType::QueryPlugInNameForSlot(char* buffer, int32_t length) {
  return Copy(buffer, fSlotName != nullptr ? fSlotName : fName, length);
}

char* VXOPlugInType::QueryPlugInPrefsName(char* buffer, int32_t length) {
  // The fallback goes through QueryPlugInName, so the 9-byte rule applies here as well.
  if (fPrefsName == nullptr) return QueryPlugInName(buffer, length);
  return Copy(buffer, fPrefsName, length);
}

char* VXOPlugInType::QueryPlugInCompleteName(char* buffer, int32_t length) {
  return Copy(buffer, fCompleteName != nullptr ? fCompleteName : fName, length);
}

char* VXOPlugInType::QueryPlugInDescription(char* buffer, int32_t length) {
  return Copy(buffer, fDescription, length);
}

// Returns the package for an architecture, making it on the first request and then giving out the
// same pointer, so callers share it.
VXORemoteImplementationPackage* VXOPlugInType::QueryImplementation(int32_t isa) {
  if (IsISA(isa)) {
    // The size is brought to the number of architectures before indexing, with null marking a
    // package not yet made.
    if (fImplementationCache.size() != size_t(fISACount)) fImplementationCache.resize(size_t(fISACount), nullptr);
    VXORemoteImplementationPackage*& cached = fImplementationCache[size_t(isa)];
    // A failed creation leaves null in the slot, so the next request tries again and logs again if
    // it fails.
    if (cached == nullptr) cached = CreatePackageForISA(isa);
    if (cached != nullptr) return cached;
  }
  char name[256];
  QueryPlugInName(name, sizeof name);
  dprintf_level(0, "VXOPlugInType::QueryImplementation for isa %d in '%s' not implemented!\n", int(isa), name);
  return nullptr;
}

int32_t VXOPlugInType::GetNumberOfDSPCycles(int32_t isa) { return PerISA(fDSPCycles, IsISA(isa), isa); }
int32_t VXOPlugInType::GetRequiredNarrowMemory(int32_t isa) { return PerISA(fNarrowMemory, IsISA(isa), isa); }
int32_t VXOPlugInType::GetRequiredWideMemory(int32_t isa) { return PerISA(fWideMemory, IsISA(isa), isa); }
int32_t VXOPlugInType::GetRequiredCodeMemory(int32_t isa) { return PerISA(fCodeMemory, IsISA(isa), isa); }
// Any nonzero table entry counts as support.
bool VXOPlugInType::QuerySupportsISA(int32_t isa) { return PerISA(fSupportsISA, IsISA(isa), isa) != 0; }

int32_t VXOPlugInType::GetNumberOfInputs() { return fNumberOfInputs; }
int32_t VXOPlugInType::GetNumberOfOutputs() { return fNumberOfOutputs; }

// A missing table or an index out of range reads as mono, so the result alone does not show
// whether the input exists; check against GetNumberOfInputs for that.
VXOPlugInIOType VXOPlugInType::GetNthInputType(int32_t i) {
  return fInputTypes != nullptr && i >= 0 && i < fNumberOfInputs ? fInputTypes[i] : kVXOIOMono;
}

VXOPlugInIOType VXOPlugInType::GetNthOutputType(int32_t i) {
  return fOutputTypes != nullptr && i >= 0 && i < fNumberOfOutputs ? fOutputTypes[i] : kVXOIOMono;
}

// Because the type falls back to mono, an index out of range gets the mono label and not an empty
// one.
const char* VXOPlugInType::GetNthInputLabel(int32_t i) { return QueryPlugInIOTypeName(GetNthInputType(i)); }
const char* VXOPlugInType::GetNthOutputLabel(int32_t i) { return QueryPlugInIOTypeName(GetNthOutputType(i)); }
bool VXOPlugInType::QueryIsSource() { return fIsSource; }
bool VXOPlugInType::QueryIsSink() { return fIsSink; }
UInt32 VXOPlugInType::QueryCategories() { return fCategories; }
int32_t VXOPlugInType::GetNumberOfParameters() { return fNumberOfParameters; }

char* VXOPlugInType::QueryNthGroupName(int32_t g, char* buffer, int32_t length) {
  const bool ok = fGroups != nullptr && g >= 0 && g < fNumberOfGroups;
  return Copy(buffer, ok ? fGroups[g].name : "", length);
}

// The group is checked before its subgroup table is touched; any index or table that is missing
// gives an empty name.
char* VXOPlugInType::QueryNthSubGroupName(int32_t g, int32_t s, char* buffer, int32_t length) {
  const char* name = "";
  if (fGroups != nullptr && g >= 0 && g < fNumberOfGroups && fGroups[g].subgroupNames != nullptr && s >= 0 &&
      s < fGroups[g].numberOfSubgroups)
    name = fGroups[g].subgroupNames[s];
  return Copy(buffer, name, length);
}

char* VXOPlugInType::QueryNthParameterName(int32_t i, char* buffer, int32_t length) {
  return Copy(buffer, IsParameter(i) ? fParameters[i].name : "", length);
}

// Joins group, subgroup and parameter name with single spaces, leaving out an empty subgroup:
// "Band 1", "High" and "Gain" give "Band 1 High Gain". Unlike QueryNthParameterName, it makes the
// name understandable outside its group.
char* VXOPlugInType::QueryNthParameterFullName(int32_t i, char* buffer, int32_t length) {
  if (!IsParameter(i)) return Copy(buffer, "", length);
  const VXOParameterDescriptor& d = fParameters[i];
  const char* name = d.name ? d.name : "";
  // Without a group table (or with a group number outside it) the name
  // stands alone; a subgroup outside the group counts as empty.
  if (fGroups == nullptr || d.group < 0 || d.group >= fNumberOfGroups) return Copy(buffer, name, length);
  const VXOParameterGroupDescriptor& g = fGroups[d.group];
  const char* groupName = g.name ? g.name : "";
  const char* subName = "";
  if (g.subgroupNames != nullptr && d.subgroup >= 0 && d.subgroup < g.numberOfSubgroups && g.subgroupNames[d.subgroup])
    subName = g.subgroupNames[d.subgroup];
  // A group with an empty name drops its subgroup as well, leaving only the parameter's own name.
  if (groupName[0] == '\0') return Copy(buffer, name, length);
  const bool withSub = subName[0] != '\0';
  // Counts a space after each leading part and the final terminator: 6 + 1 + 4 + 1 + 4 + 1 = 17
  // for the example above. The full text is built first, so any shortening to the caller's length
  // happens once, in Copy.
  const size_t needed = std::strlen(groupName) + 1 + (withSub ? std::strlen(subName) + 1 : 0) + std::strlen(name) + 1;
  char* text = static_cast<char*>(std::malloc(needed));
  // Without memory the buffer is returned as it was, not emptied.
  if (text == nullptr) return buffer;
  if (withSub)
    std::snprintf(text, needed, "%s %s %s", groupName, subName, name);
  else
    std::snprintf(text, needed, "%s %s", groupName, name);
  Copy(buffer, text, length);
  std::free(text);
  return buffer;
}

char* VXOPlugInType::QueryNthParameterUnits(int32_t i, char* buffer, int32_t length) {
  return Copy(buffer, IsParameter(i) ? fParameters[i].units : "", length);
}

// The descriptor's function does the formatting and gets null in place of a plug-in, since a type
// has no instance to offer; such functions must cope with that. With no function or a bad index
// the buffer is left unwritten, so callers should initialize it.
char* VXOPlugInType::QueryNthParameterValueString(int32_t i, double value, char* buffer, int32_t length) {
  if (IsParameter(i) && fParameters[i].toString != nullptr)
    fParameters[i].toString(this, nullptr, i, value, buffer, length);
  return buffer;
}

char* VXOPlugInType::QueryNthParameterValueDescription(int32_t i, double value, char* buffer, int32_t length) {
  if (IsParameter(i) && fParameters[i].toDescription != nullptr)
    fParameters[i].toDescription(this, nullptr, i, value, buffer, length);
  return buffer;
}

// This and the following queries answer 0 for an index out of range. As 0 can also be a real group
// or value, the index has to be checked beforehand where the difference matters.
int32_t VXOPlugInType::QueryNthParameterGroup(int32_t i) { return IsParameter(i) ? fParameters[i].group : 0; }
int32_t VXOPlugInType::QueryNthParameterSubGroup(int32_t i) { return IsParameter(i) ? fParameters[i].subgroup : 0; }
double VXOPlugInType::QueryNthParameterMaxValue(int32_t i) { return IsParameter(i) ? fParameters[i].maximum : 0.0; }
double VXOPlugInType::QueryNthParameterMinValue(int32_t i) { return IsParameter(i) ? fParameters[i].minimum : 0.0; }
double VXOPlugInType::QueryNthParameterDefaultValue(int32_t i) {
  return IsParameter(i) ? fParameters[i].defaultValue : 0.0;
}
int32_t VXOPlugInType::QueryNthParameterType(int32_t i) { return IsParameter(i) ? fParameters[i].type : 0; }
double VXOPlugInType::QueryNthParameterStep(int32_t i) { return IsParameter(i) ? fParameters[i].step : 0.0; }
double VXOPlugInType::QueryNthParameterScaler(int32_t i) { return IsParameter(i) ? fParameters[i].scaler : 0.0; }
OSType VXOPlugInType::QueryNthParameterNickname(int32_t i) { return IsParameter(i) ? fParameters[i].nickname : 0; }

// Binary search that needs the index sorted by signed key. A nickname with its top bit set is
// negative here, which works because the builders cast the same way. Returns -1 when absent.
int32_t VXOPlugInType::LookUp(const NicknameIndex& index, OSType nickname) {
  const int32_t key = int32_t(nickname);
  auto it = std::lower_bound(index.begin(), index.end(), key,
                             [](const std::pair<int32_t, int32_t>& e, int32_t k) { return e.first < k; });
  return it != index.end() && it->first == key ? it->second : -1;
}

// The index is built from the descriptors at the first call and not refreshed, so the parameter
// table must be complete by then and its nicknames unchanged afterwards.
int32_t VXOPlugInType::QueryNthParameterFromNickname(OSType nickname) {
  if (!fParameterNicknamesBuilt) {
    fParameterNicknamesBuilt = true;
    for (int32_t i = 0; fParameters != nullptr && i < fNumberOfParameters; i++)
      fParameterNicknames.emplace_back(int32_t(fParameters[i].nickname), i);
    // Stable sorting keeps equal nicknames in parameter order, and the search stops at the first,
    // so if parameters 2 and 5 share a nickname the answer is 2.
    std::stable_sort(fParameterNicknames.begin(), fParameterNicknames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return LookUp(fParameterNicknames, nickname);
}

int32_t VXOPlugInType::QueryNumberOfMeters() { return fNumberOfMeters; }

char* VXOPlugInType::QueryNthMeterName(int32_t i, char* buffer, int32_t length) {
  return Copy(buffer, IsMeter(i) ? fMeters[i].name : "", length);
}

OSType VXOPlugInType::QueryNthMeterNickname(int32_t i) { return IsMeter(i) ? fMeters[i].nickname : 0; }

// Works like the parameter lookup, with its own index and flag; the meter table must likewise be
// complete before the first call.
int32_t VXOPlugInType::QueryNthMeterFromNickname(OSType nickname) {
  if (!fMeterNicknamesBuilt) {
    fMeterNicknamesBuilt = true;
    for (int32_t i = 0; fMeters != nullptr && i < fNumberOfMeters; i++)
      fMeterNicknames.emplace_back(int32_t(fMeters[i].nickname), i);
    std::stable_sort(fMeterNicknames.begin(), fMeterNicknames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return LookUp(fMeterNicknames, nickname);
}

// Finds the documentation file by its derived name, in the developer's folder if one is set, else
// in the bundle. The result lives in one static buffer shared by all types, so the next call
// overwrites it; copy it to keep it.
const char* VXOPlugInType::QueryDoxFullPath() {
  static char sPath[512];
  char completeName[128];
  QueryPlugInCompleteName(completeName, sizeof completeName);
  char fileName[128 + 8];
  VXODoxFileName(completeName, fileName, sizeof fileName);

  // The bundle lookup writes nothing when it finds no file, so without this the path of an earlier
  // call would be returned.
  sPath[0] = '\0';
  char source[512];
  switch (VXOQueryDoxSourcePreference(source, sizeof source)) {
    case kVXOPreferenceIsString:
    {
      // The folder followed directly by the file name, bounded to 511 characters.
      Copy(sPath, source, sizeof sPath);
      const size_t used = std::strlen(sPath);
      // No separator is added: "/Dox/" and "EQ3.dox" give "/Dox/EQ3.dox", so the preference has to
      // end in a slash. Whether the file exists is not checked on this branch.
      Copy(sPath + used, fileName, int32_t(sizeof sPath - used));
      break;
    }
    case kVXOPreferenceNotString:
      break;  // a DoxSource that is not a text gives no path
    case kVXOPreferenceAbsent:
      // Only an absent preference leads to the bundle, and there the path is given only for a file
      // that exists.
      VXOQueryPlugInImplementationPath(fileName, sPath, sizeof sPath);
      break;
  }
  return sPath[0] != '\0' ? sPath : nullptr;
}
