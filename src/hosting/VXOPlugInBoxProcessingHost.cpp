#include "hosting/VXOPlugInBoxProcessingHost.h"

#include "boxaccess/VXODriverReference.h"
#include "framework/KDXDebug.h"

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
