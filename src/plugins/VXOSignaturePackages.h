// The DSP object packages that a family's type group keeps, one per
// signature: made from the signature's object file on the first request
// (the box DSP's and the 7k card's alike, so their instances share it),
// tried again while none can be made, and freed with the group. Main
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/CoreTypes.h"

class VXOPlugInEnvironment;
class VXORemoteImplementationPackage;

class VXOSignaturePackages {
 public:
  struct File {
    OSType signature;
    const char* fileName;  // among the bundle's resources
  };
  // The table is the family's static one and must outlive this.
  VXOSignaturePackages(const File* files, int32_t count);
  ~VXOSignaturePackages();

  // The signature's package, made through the environment for the box DSP's
  // instruction set; null for a signature not in the table or when none
  // can be made.
  VXORemoteImplementationPackage* Package(VXOPlugInEnvironment* environment, OSType signature);

 private:
  const File* fFiles;
  int32_t fCount;
  std::vector<std::unique_ptr<VXORemoteImplementationPackage>> fPackages;  // by table row
};
