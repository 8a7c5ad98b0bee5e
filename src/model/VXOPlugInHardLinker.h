// VXOPlugInHardLinker keeps the per-channel instances of a multi-mono slot
// in step: a parameter handler on the slot's channel-0 plug-in that hands
// every change of it to the slot manager, which copies it to the other
// channels' instances. It registers with the plug-in's environment when
// made, unregisters when deleted, and deletes itself when its plug-in goes
// away. Main thread only.
#pragma once

#include "hosting/VXOParameterHandler.h"

class VXOSlotManager;

class VXOPlugInHardLinker : public VXOParameterHandler {
 public:
  VXOPlugInHardLinker(VXOPlugIn* plugIn, VXOSlotManager* slots, long slot);
  ~VXOPlugInHardLinker() override;
  void PlugInGoingAway() override;
  void UpdateParameter(int32_t index, double value) override;
  void UpdateParameters(int32_t count, const int32_t* indexes, const double* values) override;

 private:
  VXOPlugInEnvironment* fEnvironment;
  VXOSlotManager* fSlots;
  long fSlot;
};
