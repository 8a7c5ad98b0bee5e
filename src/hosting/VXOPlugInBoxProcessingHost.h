// What the two hardware hosts (the box DSP and the 7k card) share: the box
// they run on, their DSP number, and the route and run tables the graph
// hands them before UpdateHostTables. Not a host of its own. Main thread.
#pragma once

#include <cstdint>

#include "hosting/VXOPlugInProcessingHost.h"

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

  const UInt32 fBoxUniqueId;
  const int32_t fDSPNumber;
  const int32_t* fInputRouteTable = nullptr;
  const int32_t* fOutputRouteTable = nullptr;
  const int32_t* fRunOrderTable = nullptr;
  bool fTablesChanged = false;
};
