#include "hosting/VXOPlugInBoxProcessingHost.h"

#include "boxaccess/VXODriverReference.h"
#include "framework/KDXDebug.h"
#include "hosting/VXO065Heap.h"
#include "hosting/VXORemoteImplementationPackage.h"

SInt32 VXOPlugInBoxProcessingHost::BoxIndex() const { return VXOGetBoxNumberFromUniqueID(nullptr, fBoxUniqueId); }

int32_t VXOPlugInBoxProcessingHost::QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data) {
  if (data == nullptr) {
    VXO_dprintf_level(0, "Error: Attempting to get the slot from a NULL instance!\n");
    return -1;
  }
  return data->mInstanceSlotNumber;
}

void VXOPlugInBoxProcessingHost::SetInputRouteTable(const int32_t* table, int32_t) {
  fInputRouteTable = table;
  fTablesChanged = true;
}

void VXOPlugInBoxProcessingHost::SetOutputRouteTable(const int32_t* table, int32_t) {
  fOutputRouteTable = table;
  fTablesChanged = true;
}

void VXOPlugInBoxProcessingHost::SetRunOrderTable(const int32_t* table, int32_t) {
  fRunOrderTable = table;
  fTablesChanged = true;
}

void VXOPlugInBoxProcessingHost::Free(VXO065Heap* heap, int32_t address) {
  if (heap != nullptr && address != 0) heap->deallocate(address);
}

void VXOPlugInBoxProcessingHost::ReturnImplementation(VXORemoteImplementationPackage* p,
                                                      const VXO065ImplementationTuple& t) {
  fUsedCodeSpace -= p->GetRequiredCodeMemory();
  fUsedNarrowMemory -= p->GetRequiredNarrowMemory();
  fUsedWideMemory -= p->GetRequiredWideMemory();
  fUsedExternalMemory -= p->GetRequiredExternalMemory();
  fUsedExternalMemoryLL -= p->GetRequiredExternalLLMemory();
  Free(fPMHeap, t.cba);
  Free(fPMHeap, t.dpa);
  Free(fDMHeap, t.dba);
  Free(fExtHeap, t.dea);
  Free(fExtLLHeap, t.dela);
}
