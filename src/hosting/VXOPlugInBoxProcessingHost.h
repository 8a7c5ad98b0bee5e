// What the two hardware hosts (the box DSP and the 7k card) share: the box
// they run on, their DSP number, and the route and run tables the graph
// hands them before UpdateHostTables. Not a host of its own. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "hosting/VXOPlugInProcessingHost.h"

class VXO065Heap;
class VXORemoteImplementationPackage;

// One implementation loaded on the DSP: its blocks and entries.
struct VXO065ImplementationTuple {
  int32_t refCount = 0;
  int32_t slot = -1;  // its own index; -1 once free
  VXORemoteImplementationPackage* package = nullptr;
  int32_t cba = 0, dba = 0, dpa = 0, dea = 0, dela = 0;  // code, data, PM data, external, low-latency
  int32_t p16 = 0, p256 = 0;
  int32_t pa = 0, ii = 0, di = 0, iisnt = 0, disnt = 0, ca = 0;
};

class VXOPlugInBoxProcessingHost : public VXOPlugInProcessingHost {
 public:
  VXOPlugInBoxProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId, int32_t dspNumber)
      : VXOPlugInProcessingHost(environment), fBoxUniqueId(boxUniqueId), fDSPNumber(dspNumber) {}

  int32_t QueryBoxUID() override { return int32_t(fBoxUniqueId); }
  int32_t QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data) override;  // -1 for null
  // The tables are kept, not copied, and compiled at the next UpdateHostTables.
  void SetInputRouteTable(const int32_t* table, int32_t count) override;
  void SetOutputRouteTable(const int32_t* table, int32_t count) override;
  void SetRunOrderTable(const int32_t* table, int32_t count) override;

 protected:
  // The box's index in the unit list now; negative without the box.
  SInt32 BoxIndex() const;
  static void Free(VXO065Heap* heap, int32_t address);  // nothing for a null heap or address 0
  // Gives an unloaded implementation's needs and blocks back.
  void ReturnImplementation(VXORemoteImplementationPackage* package, const VXO065ImplementationTuple& tuple);

  const UInt32 fBoxUniqueId;
  const int32_t fDSPNumber;
  const int32_t* fInputRouteTable = nullptr;
  const int32_t* fOutputRouteTable = nullptr;
  const int32_t* fRunOrderTable = nullptr;
  bool fTablesChanged = false;
  std::vector<VXO065ImplementationTuple> fImps;
  VXO065Heap* fDMHeap = nullptr;
  VXO065Heap* fPMHeap = nullptr;     // code and program-memory data
  VXO065Heap* fExtHeap = nullptr;
  VXO065Heap* fExtLLHeap = nullptr;  // low-latency external; none on the box DSP
  int32_t fAvailableCodeSpace = 0, fAvailableNarrowMemory = 0, fAvailableWideMemory = 0,
          fAvailableExternalMemory = 0, fAvailableExternalMemoryLL = 0, fAvailableCycles = 0;
  int32_t fUsedCodeSpace = 0, fUsedNarrowMemory = 0, fUsedWideMemory = 0, fUsedExternalMemory = 0,
          fUsedExternalMemoryLL = 0, fUsedCycles = 0;
  int32_t fTotalCodeSpace = 0, fTotalNarrowMemory = 0, fTotalWideMemory = 0, fTotalExternalMemory = 0,
          fTotalExternalMemoryLL = 0, fTotalCycles = 0;
  int32_t fPreviousRunRoutine = 0, fCurrentRunRoutine = 0;
};
