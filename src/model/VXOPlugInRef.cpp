/*
 * Identifies a slot's plug-in by its two signatures and looks the type up again at each query, so
 * no type pointer is kept that could go stale. The name is copied when the reference is made and
 * stays available when the type is not. ArchiveWith carries identity, names, sidechain and preset
 * selection; the snapshot, graph pointer and disabled flag are not part of its record.
 */
#include "model/VXOPlugInRef.h"

#include "framework/QVArchiver.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"
#include "model/VXOChannelRef.h"
#include "model/VXOSystemModel.h"

namespace {
// The type's name: at most 256 bytes, as the slot keeps it.
void TakeName(VXOPlugInType* type, KDXString& name) {
  // The whole array starts as zeros and byte 256 lies beyond the limit passed, so a name filling
  // all 256 bytes still ends in a zero.
  char buffer[257] = "";
  type->QueryPlugInName(buffer, 256);
  name = buffer;
}

void ArchiveSignature(QVArchiver* archiver, const char* key, OSType& signature) {
  // The signature travels as a signed 32-bit value: 0x80000000 is archived as -2147483648, and the
  // cast through UInt32 restores the same bits on reading.
  long value = long(SInt32(signature));
  archiver->Archive(key, value);
  signature = OSType(UInt32(value));
}
}  // namespace

VXOPlugInEnvironment* VXOQuerySlotPlugInEnvironment() {
  if (gVXOSystemModel != nullptr && gVXOSystemModel->QueryPlugInEnvironment() != nullptr)
    return gVXOSystemModel->QueryPlugInEnvironment();
  return VXOQueryArchivePlugInEnvironment();
}

VXOPlugInRef::VXOPlugInRef() = default;

VXOPlugInRef::VXOPlugInRef(long typeIndex, bool preferMultiMono) : mPreferMultiMono(preferMultiMono ? 1 : 0) {
  VXOPlugInEnvironment* environment = VXOQuerySlotPlugInEnvironment();
  // The range is checked before the cast to int32_t; otherwise, with a 64-bit long, 0x100000000
  // would be cut to 0 and pick the first type.
  VXOPlugInType* type = environment != nullptr && typeIndex >= 0 && typeIndex <= 0x7FFFFFFF
                            ? environment->QueryNthPlugInType(int32_t(typeIndex))
                            : nullptr;
  if (type == nullptr) return;
  mManufacturerSig = type->QueryManufacturerSignature();
  mPluginSig = type->QueryPlugInTypeSignature();
  TakeName(type, mPluginName);
}

VXOPlugInRef::VXOPlugInRef(OSType manufacturer, OSType signature, bool preferMultiMono)
    : mManufacturerSig(manufacturer), mPluginSig(signature), mPreferMultiMono(preferMultiMono ? 1 : 0) {
  if (VXOPlugInType* type = QueryPlugInType()) TakeName(type, mPluginName);
}

VXOPlugInRef::~VXOPlugInRef() {
  VXOPlugInSnapshot::Destroy(fSnapshot);
  delete mSideChainSource;
}

VXOPlugInType* VXOPlugInRef::QueryPlugInType() {
  VXOPlugInEnvironment* environment = VXOQuerySlotPlugInEnvironment();
  return environment != nullptr ? environment->FindPlugInType(mManufacturerSig, mPluginSig) : nullptr;
}

void VXOPlugInRef::SetInsertName(const KDXString& name) {
  mInsertName = name;
  RefreshUIName();
}

void VXOPlugInRef::SetSidechainSource(const VXOChannelRef* source) {
  // The copy is made before the old one is deleted, so a caller may pass the reference's own
  // current source.
  VXOChannelRef* copy = source != nullptr ? new VXOChannelRef(*source) : nullptr;
  delete mSideChainSource;
  mSideChainSource = copy;
}

void VXOPlugInRef::SetStoredSnapshot(VXOPlugInSnapshot* snapshot) {
  // Setting the snapshot already held must do nothing, or it would be destroyed and then kept as a
  // dangling pointer.
  if (snapshot == fSnapshot) return;
  VXOPlugInSnapshot::Destroy(fSnapshot);
  fSnapshot = snapshot;
}

void VXOPlugInRef::ArchiveWith(QVArchiver* archiver, long version) {
  const bool reading = archiver->QueryIsUnarchiving();
  ArchiveSignature(archiver, "mManufacturerSig", mManufacturerSig);
  ArchiveSignature(archiver, "mPluginSig", mPluginSig);
  archiver->ArchiveObject("mPluginName", mPluginName);
  archiver->Archive("mPreferMultiMono", mPreferMultiMono);
  // Each version only adds fields, so the order and the tests must stay. A version 1 record ends
  // after the insert name, and reading it leaves sidechain and preset selection as they were.
  if (version >= 1) archiver->ArchiveObject("mInsertName", mInsertName);
  if (version >= 2) {
    // Reading makes a new reference; the one held before goes first.
    if (reading) {
      delete mSideChainSource;
      mSideChainSource = nullptr;
    }
    archiver->ArchiveOwnedObject("mSideChainSource", mSideChainSource);
  }
  if (version >= 3) {
    // The selection passes through locals, which are copied back only when reading; writing leaves
    // the fields untouched.
    long category = mPresetSelection.fCurrentCategory;
    long setting = mPresetSelection.fCurrentSetting;
    int active = mPresetSelection.fActiveEntry;
    int none = mPresetSelection.fNoEntry;
    archiver->Archive("mPresetSelection.fCurrentCategory", category);
    archiver->Archive("mPresetSelection.fCurrentSetting", setting);
    archiver->Archive("mPresetSelection.fActiveEntry", active);
    archiver->Archive("mPresetSelection.fNoEntry", none);
    if (reading) {
      mPresetSelection.fCurrentCategory = int32_t(category);
      mPresetSelection.fCurrentSetting = int32_t(setting);
      mPresetSelection.fActiveEntry = active;
      mPresetSelection.fNoEntry = none;
    }
  }
}

VXOPlugInRef* VXOPlugInRef_Factory() { return new VXOPlugInRef(); }
