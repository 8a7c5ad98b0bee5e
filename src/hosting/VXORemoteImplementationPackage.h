// The DSP side of a plug-in type for one runtime architecture: the cycles
// and memory words its implementation and each instance need, and the
// relocated upload packages prepared for blocks a host has placed. The
// SHARC package reads both from one DSP object file; it does not place
// blocks or talk to a box (the hosts and the box access library do).
// Main thread: a package is shared by every instance of its type.
#pragma once

#include <cstdint>

#include "hosting/VXOPlugInAPI.h"
#include "hosting/VXOPlugInType.h"
#include "boxaccess/VXOUploadPackage.h"

class VXOSHARCLoader;

#define VXO_REMOTE_PACKAGE_SERVER_ENTRIES(D, N)                                                                 \
  D(sQueryMyRuntime, QueryMyRuntime, int32_t, (VXORemoteImplementationPackage * o), ())                         \
  D(sGetNumberOfDSPCycles, GetNumberOfDSPCycles, int32_t, (VXORemoteImplementationPackage * o), ())             \
  D(sGetRequiredNarrowMemory, GetRequiredNarrowMemory, int32_t, (VXORemoteImplementationPackage * o), ())       \
  D(sGetRequiredWideMemory, GetRequiredWideMemory, int32_t, (VXORemoteImplementationPackage * o), ())           \
  D(sGetRequiredXMemory, GetRequiredXMemory, int32_t, (VXORemoteImplementationPackage * o), ())                 \
  D(sGetRequiredYMemory, GetRequiredYMemory, int32_t, (VXORemoteImplementationPackage * o), ())                 \
  D(sGetRequiredExternalMemory, GetRequiredExternalMemory, int32_t, (VXORemoteImplementationPackage * o), ())   \
  D(sGetRequiredExternalLLMemory, GetRequiredExternalLLMemory, int32_t, (VXORemoteImplementationPackage * o), ()) \
  D(sGetRequiredCodeMemory, GetRequiredCodeMemory, int32_t, (VXORemoteImplementationPackage * o), ())           \
  D(sGetInstanceRequiredNarrowMemory, GetInstanceRequiredNarrowMemory, int32_t,                                 \
    (VXORemoteImplementationPackage * o), ())                                                                   \
  D(sGetInstanceRequiredWideMemory, GetInstanceRequiredWideMemory, int32_t, (VXORemoteImplementationPackage * o), ()) \
  D(sGetInstanceRequiredXMemory, GetInstanceRequiredXMemory, int32_t, (VXORemoteImplementationPackage * o), ()) \
  D(sGetInstanceRequiredYMemory, GetInstanceRequiredYMemory, int32_t, (VXORemoteImplementationPackage * o), ()) \
  D(sGetInstanceRequiredExternalMemory, GetInstanceRequiredExternalMemory, int32_t,                             \
    (VXORemoteImplementationPackage * o), ())                                                                   \
  D(sGetInstanceRequiredExternalLLMemory, GetInstanceRequiredExternalLLMemory, int32_t,                         \
    (VXORemoteImplementationPackage * o), ())                                                                   \
  D(sPrepareImplementation, PrepareImplementation, int32_t,                                                     \
    (VXORemoteImplementationPackage * o, int32_t c, int32_t n, int32_t w, int32_t e, int32_t l, bool f),         \
    (c, n, w, e, l, f))                                                                                         \
  D(sQueryImplementationData, QueryImplementationData, VXOUploadPackage*, (VXORemoteImplementationPackage * o), ()) \
  D(sQueryImplementationDataSize, QueryImplementationDataSize, int32_t, (VXORemoteImplementationPackage * o), ()) \
  D(sPrepareInstance, PrepareInstance, int32_t,                                                                 \
    (VXORemoteImplementationPackage * o, int32_t n, int32_t w, int32_t e, int32_t l, int32_t m, bool f),         \
    (n, w, e, l, m, f))                                                                                         \
  D(sQueryInstanceDataPackage, QueryInstanceDataPackage, VXOInstanceUploadPackage*,                             \
    (VXORemoteImplementationPackage * o), ())                                                                   \
  D(sQueryInstanceDataPackageSize, QueryInstanceDataPackageSize, int32_t, (VXORemoteImplementationPackage * o), ())

struct VXORemoteImplementationPackageServerTable {
  VXO_REMOTE_PACKAGE_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXORemoteImplementationPackage : public VXOPlugInAPIObject {
 public:
  static const VXORemoteImplementationPackageServerTable gServerTable;

  VXORemoteImplementationPackage();
  // Releases both prepared packages.
  ~VXORemoteImplementationPackage() override;

  virtual int32_t QueryMyRuntime();
  virtual int32_t GetNumberOfDSPCycles();
  virtual int32_t GetRequiredNarrowMemory();
  virtual int32_t GetRequiredWideMemory();
  virtual int32_t GetRequiredXMemory();
  virtual int32_t GetRequiredYMemory();
  virtual int32_t GetRequiredExternalMemory();
  virtual int32_t GetRequiredExternalLLMemory();
  virtual int32_t GetRequiredCodeMemory();
  virtual int32_t GetInstanceRequiredNarrowMemory();
  virtual int32_t GetInstanceRequiredWideMemory();
  virtual int32_t GetInstanceRequiredXMemory();
  virtual int32_t GetInstanceRequiredYMemory();
  virtual int32_t GetInstanceRequiredExternalMemory();
  virtual int32_t GetInstanceRequiredExternalLLMemory();
  // The base class prepares nothing and answers the length it holds (0
  // until a subclass has prepared a package).
  virtual int32_t PrepareImplementation(int32_t code, int32_t narrow, int32_t wide, int32_t external,
                                        int32_t externalLL, bool flag);
  virtual VXOUploadPackage* QueryImplementationData();
  virtual int32_t QueryImplementationDataSize();  // words
  virtual int32_t PrepareInstance(int32_t narrow, int32_t wide, int32_t external, int32_t externalLL,
                                  int32_t meter, bool flag);
  virtual VXOInstanceUploadPackage* QueryInstanceDataPackage();
  virtual int32_t QueryInstanceDataPackageSize();  // words

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_REMOTE_PACKAGE_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  int32_t fRuntime = 0;
  int32_t fCycles = 0;
  int32_t fNarrow = 0, fWide = 0, fX = 0, fY = 0, fExternal = 0, fExternalLL = 0, fCode = 0;
  int32_t fInstanceNarrow = 0, fInstanceWide = 0, fInstanceX = 0, fInstanceY = 0, fInstanceExternal = 0,
          fInstanceExternalLL = 0;
  VXOUploadPackage* fImplementationPackage = nullptr;
  int32_t fImplementationPackageSize = 0;
  VXOInstanceUploadPackage* fInstancePackage = nullptr;
  int32_t fInstancePackageSize = 0;
};

// The package of a SHARC object file, for the box DSP (architecture 1) or,
// after SetISA(9), the 7k card. Without a readable file it has no loader
// and all needs 0; preparing it then changes nothing.
class VXO065RemoteImplementationPackage : public VXORemoteImplementationPackage {
 public:
  explicit VXO065RemoteImplementationPackage(const char* path);
  ~VXO065RemoteImplementationPackage() override;

  int32_t PrepareImplementation(int32_t code, int32_t narrow, int32_t wide, int32_t external, int32_t externalLL,
                                bool flag) override;
  int32_t PrepareInstance(int32_t narrow, int32_t wide, int32_t external, int32_t externalLL, int32_t meter,
                          bool flag) override;

  // The loader, or null.
  virtual VXOSHARCLoader* QueryInternalRepresentation();
  virtual void SetISA(int32_t architecture);

 private:
  VXOSHARCLoader* fLoader = nullptr;
};

// Architecture 1 or 9 and the path of a DSP object file: a new SHARC package
// (the caller owns it); null for any other architecture.
VXORemoteImplementationPackage* VXORemoteImplementationPackageFactory(int32_t architecture, const char* path);
