/*
 * Relays parameter changes of one plug-in to the slot manager under a slot number fixed at
 * construction, singly or as a batch. Without a manager the changes are dropped.
 */
#include "model/VXOPlugInHardLinker.h"

#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "model/VXOSlotManager.h"

VXOPlugInHardLinker::VXOPlugInHardLinker(VXOPlugIn* plugIn, VXOSlotManager* slots, long slot)
    : VXOParameterHandler(plugIn),
      fEnvironment(plugIn != nullptr ? plugIn->QueryPlugInEnvironment() : nullptr),
      fSlots(slots),
      fSlot(slot) {
  if (fEnvironment != nullptr) fEnvironment->AddParameterHandler(this);
}

VXOPlugInHardLinker::~VXOPlugInHardLinker() {
  if (fEnvironment != nullptr) fEnvironment->RemoveParameterHandler(this);
}

// The object must come from new, and nothing may touch it after this call. The destructor
// unregisters it through the environment kept since construction.
void VXOPlugInHardLinker::PlugInGoingAway() { delete this; }

void VXOPlugInHardLinker::UpdateParameter(int32_t index, double value) {
  if (fSlots != nullptr) fSlots->BroadcastParameterForSlot(fSlot, index, value);
}

void VXOPlugInHardLinker::UpdateParameters(int32_t count, const int32_t* indexes, const double* values) {
  if (fSlots != nullptr) fSlots->BroadcastParametersForSlot(fSlot, count, indexes, values);
}
