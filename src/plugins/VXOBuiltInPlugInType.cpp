/*
 * Supplies the common behaviour of built-in plug-in types: a group that creates its types on first
 * request, and a type that describes its pins, name, UI and DSP package. The group has one slot
 * for each signature, filled through MakeNthPlugInType and released in its destructor. UIs come
 * from a single maker shared by all these types, so it has to be set before a type with a UI class
 * is asked for one.
 */
#include "plugins/VXOBuiltInPlugInType.h"

#include <iterator>

#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXORemoteImplementationPackage.h"

namespace {

VXOBuiltInUIMaker sUIMaker = nullptr;

// Every caller of the bundle lookup here hands it a buffer of this size.
constexpr int32_t kPathBytes = 512;

}  // namespace

void VXOSetBuiltInUIMaker(VXOBuiltInUIMaker maker) { sUIMaker = maker; }

char* VXOCopyName(char* buffer, const char* text, int32_t length) {
  return VXOSmartSafe_strcpy(buffer, text, length, kVXOShortenSafe);
}

// --- Type group ---------------------------------------------------------

VXOBuiltInPlugInTypeGroup::VXOBuiltInPlugInTypeGroup(VXOPlugInEnvironment* environment, const OSType* signatures,
                                                     int32_t count, OSType manufacturer, const char* manufacturerName)
    : VXOPlugInTypeGroup(environment),
      fSignatures(signatures),
      fCount(count > 0 ? count : 0),
      fManufacturer(manufacturer),
      fManufacturerName(manufacturerName),
      fTypes(size_t(fCount), nullptr) {}

VXOBuiltInPlugInTypeGroup::~VXOBuiltInPlugInTypeGroup() {
  // Slots that were not asked for are still null, which delete accepts.
  for (VXOPlugInType* type : fTypes) delete type;
}

int32_t VXOBuiltInPlugInTypeGroup::QueryNumberOfPlugInTypes() { return fCount; }

OSType VXOBuiltInPlugInTypeGroup::QueryNthPlugInSignature(int32_t n) {
  return n >= 0 && n < fCount ? fSignatures[n] : 0;
}

int32_t VXOBuiltInPlugInTypeGroup::QueryPluginTypeIndexFromSignature(OSType signature) {
  // fSignatures is the caller's array, not a copy, so it must outlive the group. With duplicate
  // signatures the first position wins.
  for (int32_t n = 0; n < fCount; n++)
    if (fSignatures[n] == signature) return n;
  return -1;
}

VXOPlugInType* VXOBuiltInPlugInTypeGroup::QueryNthPlugInType(int32_t n) {
  if (n < 0 || n >= fCount) return nullptr;
  // A reference, so the new type lands in the table and later calls return the same object. If
  // creation gives null, the next call tries again.
  VXOPlugInType*& slot = fTypes[size_t(n)];
  if (slot == nullptr) slot = MakeNthPlugInType(n);
  return slot;
}

OSType VXOBuiltInPlugInTypeGroup::QueryManufacturerSignature() { return fManufacturer; }

char* VXOBuiltInPlugInTypeGroup::QueryManufacturerName(char* buffer, int32_t length) {
  return VXOCopyName(buffer, fManufacturerName, length);
}

// --- Type ---------------------------------------------------------------

VXOBuiltInPlugInType::VXOBuiltInPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                           OSType signature, int32_t channels)
    : VXOPlugInType(group, environment, signature), fChannels(channels) {
  fISACount = kVXOBuiltInISASlots;
}

VXOBuiltInPlugInType::~VXOBuiltInPlugInType() = default;

int32_t VXOBuiltInPlugInType::QueryNumberOfVendorSuppliedUIs() { return fUIClass != nullptr ? 1 : 0; }

const char* VXOBuiltInPlugInType::QueryNthUIDescription(int32_t n) {
  if (fUIDescription != nullptr) return fUIDescription;
  return VXOPlugInType::QueryNthUIDescription(n);
}

VXOPlugInUI* VXOBuiltInPlugInType::CreateNthUITypeForPlugIn(int32_t n, VXOPlugIn* plugin) {
  // A type with a UI class but no maker gets null here, without falling back to the base class.
  if (n == 0 && fUIClass != nullptr)
    return sUIMaker != nullptr ? sUIMaker(fUIClass, plugin, QueryPlugInEnvironment()) : nullptr;
  return VXOPlugInType::CreateNthUITypeForPlugIn(n, plugin);
}

void VXOBuiltInPlugInType::SetPins(const std::vector<VXOPlugInIOType>& inputs,
                                   const std::vector<VXOPlugInIOType>& outputs) {
  fInputTypeArray = inputs;
  fOutputTypeArray = outputs;
  fNumberOfInputs = int32_t(fInputTypeArray.size());
  fNumberOfOutputs = int32_t(fOutputTypeArray.size());
  // Taken after the assignments, which may move the vectors' storage; pointers from an earlier
  // SetPins call must not be used after this one.
  fInputTypes = fInputTypeArray.empty() ? nullptr : fInputTypeArray.data();
  fOutputTypes = fOutputTypeArray.empty() ? nullptr : fOutputTypeArray.data();
}

void VXOBuiltInPlugInType::SetCompleteNameForChannels(const char* name) {
  static const char* const kSuffixes[] = {nullptr, "(m/m)", "(s/s)", nullptr, "(4/4)", "(5/5)", "(6/6)"};
  // With two channels "EQ" becomes "EQ (s/s)". Counts of 0 and 3, and those outside the table,
  // have no suffix and leave the complete name null.
  const bool known = fChannels >= 0 && fChannels < int32_t(std::size(kSuffixes)) && kSuffixes[fChannels] != nullptr;
  if (!known) {
    fCompleteName = nullptr;
    return;
  }
  fCompleteNameText = std::string(name) + " " + kSuffixes[fChannels];
  // Points into the member string, so it is valid only while that string is left unchanged.
  fCompleteName = fCompleteNameText.c_str();
}

VXORemoteImplementationPackage* VXOBuiltInPlugInType::CreatePackageFromFile(int32_t architecture,
                                                                           const char* fileName) {
  char path[kPathBytes] = "";
  // Without a file name the path stays empty, and the factory is still called with it.
  if (fileName != nullptr) VXOQueryPlugInImplementationPath(fileName, path, kPathBytes);
  VXOPlugInEnvironment* environment = QueryPlugInEnvironment();
  if (environment == nullptr) return nullptr;
  VXORemoteImplementationPackage* package = environment->VXORemoteImplementationPackageFactory(architecture, path);
  // A failed creation adds no entry; the caller just gets the null.
  if (package != nullptr) fPackages.emplace_back(package);
  return package;
}
