/*
 * Holds the memory sizes, cycle count and upload packages of one DSP implementation and hands them
 * out through plain getters and a C function table. The base class only stores and returns these
 * values; the SHARC subclass fills the sizes from a loader when it is constructed. Upload packages
 * come later, when PrepareImplementation or PrepareInstance is called with base addresses. Each
 * successful call replaces the package kept before, and the base destructor releases the last
 * ones.
 */
#include "hosting/VXORemoteImplementationPackage.h"

#include "hosting/VXOSHARCLoader.h"

const VXORemoteImplementationPackageServerTable VXORemoteImplementationPackage::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXORemoteImplementationPackage::entry,
    VXO_REMOTE_PACKAGE_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

// The entry list that fills the table above also generates these functions, so the two cannot
// drift apart. An entry calls straight through o, which must be a live object.
#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXORemoteImplementationPackage::entry params { return o->op args; }
VXO_REMOTE_PACKAGE_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_DEFINE_ENTRY)
#undef VXO_DEFINE_ENTRY

VXORemoteImplementationPackage::VXORemoteImplementationPackage() : VXOPlugInAPIObject(&gServerTable) {}

// Runs after the subclass destructor has deleted its loader, so the packages are released through
// the loader's class and not through an instance.
VXORemoteImplementationPackage::~VXORemoteImplementationPackage() {
  VXOSHARCLoader::ReleaseUploadPackage(fImplementationPackage);
  VXOSHARCLoader::ReleaseInstanceUploadPackage(fInstancePackage);
}

int32_t VXORemoteImplementationPackage::QueryMyRuntime() { return fRuntime; }
int32_t VXORemoteImplementationPackage::GetNumberOfDSPCycles() { return fCycles; }
int32_t VXORemoteImplementationPackage::GetRequiredNarrowMemory() { return fNarrow; }
int32_t VXORemoteImplementationPackage::GetRequiredWideMemory() { return fWide; }
int32_t VXORemoteImplementationPackage::GetRequiredXMemory() { return fX; }
int32_t VXORemoteImplementationPackage::GetRequiredYMemory() { return fY; }
int32_t VXORemoteImplementationPackage::GetRequiredExternalMemory() { return fExternal; }
int32_t VXORemoteImplementationPackage::GetRequiredExternalLLMemory() { return fExternalLL; }
int32_t VXORemoteImplementationPackage::GetRequiredCodeMemory() { return fCode; }
int32_t VXORemoteImplementationPackage::GetInstanceRequiredNarrowMemory() { return fInstanceNarrow; }
int32_t VXORemoteImplementationPackage::GetInstanceRequiredWideMemory() { return fInstanceWide; }
int32_t VXORemoteImplementationPackage::GetInstanceRequiredXMemory() { return fInstanceX; }
int32_t VXORemoteImplementationPackage::GetInstanceRequiredYMemory() { return fInstanceY; }
int32_t VXORemoteImplementationPackage::GetInstanceRequiredExternalMemory() { return fInstanceExternal; }
int32_t VXORemoteImplementationPackage::GetInstanceRequiredExternalLLMemory() { return fInstanceExternalLL; }

// The base builds nothing: it ignores the addresses and reports the size of whatever package is
// already held.
int32_t VXORemoteImplementationPackage::PrepareImplementation(int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
  return fImplementationPackageSize;
}
VXOUploadPackage* VXORemoteImplementationPackage::QueryImplementationData() { return fImplementationPackage; }
int32_t VXORemoteImplementationPackage::QueryImplementationDataSize() { return fImplementationPackageSize; }

int32_t VXORemoteImplementationPackage::PrepareInstance(int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
  return fInstancePackageSize;
}
VXOInstanceUploadPackage* VXORemoteImplementationPackage::QueryInstanceDataPackage() { return fInstancePackage; }
int32_t VXORemoteImplementationPackage::QueryInstanceDataPackageSize() { return fInstancePackageSize; }

// --- The SHARC package -------------------------------------------------

VXO065RemoteImplementationPackage::VXO065RemoteImplementationPackage(const char* path)
    : fLoader(path != nullptr ? VXOSHARCLoader::CreateWithPath(path) : nullptr) {
  // With a null path, or when no loader could be made, the size fields and the runtime keep their
  // initial values.
  if (fLoader == nullptr) return;
  // Absent sections and symbols count 0.
  auto words = [this](const char* name) {
    // The loader's count is clamped, so -1 becomes 0 while 120 stays 120.
    SInt32 n = fLoader->QuerySectionSizeInWords(name);
    return n > 0 ? int32_t(n) : 0;
  };
  fCycles = int32_t(fLoader->QuerySymbolData("instance_cyclecount"));
  // fX, fY, fExternal, fExternalLL and their instance counterparts, except fInstanceExternal, are
  // not read from the loader and keep their initial values.
  fNarrow = words("seg_dmda");
  fWide = words("seg_pmda");
  fCode = words("seg_pmco");
  fInstanceNarrow = words("inst_dm");
  fInstanceWide = words("inst_pm");
  fInstanceExternal = words("inst_ext");
  fRuntime = kVXO21065Architecture;
}

VXO065RemoteImplementationPackage::~VXO065RemoteImplementationPackage() { delete fLoader; }

// The low-latency base is not passed on: our DSPs have no such memory.
int32_t VXO065RemoteImplementationPackage::PrepareImplementation(int32_t code, int32_t narrow, int32_t wide,
                                                                 int32_t external, int32_t, bool flag) {
  if (fLoader == nullptr) return fImplementationPackageSize;
  VXOUploadPackage* package = fLoader->QueryUploadPackage(code, narrow, wide, external, flag);
  // A loader that fails its sanity check makes no package; the previous one
  // stays, so that a host never sends a package it was not given.
  if (package == nullptr) return 0;
  // The old package is released only once its replacement exists. A pointer obtained earlier from
  // QueryImplementationData must not be used after this.
  VXOSHARCLoader::ReleaseUploadPackage(fImplementationPackage);
  fImplementationPackage = package;
  // The size is taken from the package's own length word: if that word holds 200, both this call
  // and QueryImplementationDataSize answer 200.
  fImplementationPackageSize = int32_t(package[kVXOPackageWordLength]);
  return fImplementationPackageSize;
}

int32_t VXO065RemoteImplementationPackage::PrepareInstance(int32_t narrow, int32_t wide, int32_t external, int32_t,
                                                           int32_t meter, bool flag) {
  if (fLoader == nullptr) return fInstancePackageSize;
  VXOInstanceUploadPackage* package = fLoader->QueryInstanceUploadPackage(narrow, wide, external, meter, flag);
  // A 0 here means this call built nothing, yet QueryInstanceDataPackage and its size still
  // describe the previous package, so a caller has to look at the returned value.
  if (package == nullptr) return 0;
  VXOSHARCLoader::ReleaseInstanceUploadPackage(fInstancePackage);
  fInstancePackage = package;
  fInstancePackageSize = int32_t(package[kVXOPackageWordLength]);
  return fInstancePackageSize;
}

VXOSHARCLoader* VXO065RemoteImplementationPackage::QueryInternalRepresentation() { return fLoader; }
void VXO065RemoteImplementationPackage::SetISA(int32_t architecture) { fRuntime = architecture; }

// A non-null result does not prove that the file was loaded; QueryInternalRepresentation is null
// when it was not. The caller owns the package.
VXORemoteImplementationPackage* VXORemoteImplementationPackageFactory(int32_t architecture, const char* path) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  auto* package = new VXO065RemoteImplementationPackage(path);
  // The constructor sets the 21065 runtime after a successful load, so this must follow it. Only
  // the reported runtime changes; sizes and package building are the same for both architectures.
  if (architecture == kVXO2136xArchitecture) package->SetISA(kVXO2136xArchitecture);
  return package;
}
