/*
 * Finds a signature's row in the family's table and returns the package kept for that row,
 * building it on demand. The vector runs parallel to the table, so one row number indexes both,
 * and callers get a borrowed pointer.
 */
#include "plugins/VXOSignaturePackages.h"

#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXORemoteImplementationPackage.h"

namespace {
// Every caller of the bundle lookup here hands it a buffer of this size.
constexpr int32_t kPathBytes = 512;
}  // namespace

// A negative count gives an empty table. fPackages can be sized from fCount because fCount is
// declared before it.
VXOSignaturePackages::VXOSignaturePackages(const File* files, int32_t count)
    : fFiles(files), fCount(count > 0 ? count : 0), fPackages(size_t(fCount)) {}

VXOSignaturePackages::~VXOSignaturePackages() = default;

VXORemoteImplementationPackage* VXOSignaturePackages::Package(VXOPlugInEnvironment* environment, OSType signature) {
  for (int32_t row = 0; row < fCount; ++row) {
    if (fFiles[row].signature != signature) continue;
    std::unique_ptr<VXORemoteImplementationPackage>& entry = fPackages[size_t(row)];
    if (entry == nullptr && environment != nullptr) {
      char path[kPathBytes] = "";
      VXOQueryPlugInImplementationPath(fFiles[row].fileName, path, kPathBytes);
      entry.reset(environment->VXORemoteImplementationPackageFactory(kVXO21065Architecture, path));
    }
    return entry.get();
  }
  return nullptr;
}
