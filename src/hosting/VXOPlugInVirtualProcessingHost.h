// VXOPlugInVirtualProcessingHost, the host without hardware: the graph
// editor edits graphs on it, and tests use it as a host that records what it
// is given (the three tables, each UpdateHostTables, instantiations and
// parameter packets). Any number of plug-ins fit; each gets a record naming
// its slot; nothing is sent anywhere. Its graph has 52 static inputs, 8
// static outputs and 128 dynamic slots. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosting/VXOPlugInProcessingHost.h"

class VXOPlugInVirtualProcessingHost : public VXOPlugInProcessingHost {
 public:
  // One packet as SendPacket was given it.
  struct Packet {
    int32_t kind;
    VXOPlugIn* plugin;
    int32_t slot;  // from the instance record, -1 without one
    std::vector<int32_t> words;
  };

  explicit VXOPlugInVirtualProcessingHost(VXOPlugInEnvironment* environment);
  ~VXOPlugInVirtualProcessingHost() override;

  // Gives the plug-in a record holding the slot: 0.
  int32_t DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin) override;
  // 9 when the plug-in's record does not name that slot; else releases it: 0.
  int32_t DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin) override;
  int32_t CheckAvailableResources(VXOPlugIn* plugin) override;  // 0
  const char* QueryDescription() override { return "Virtual DSP"; }
  const char* QueryGraphName() override { return "Virtual"; }
  // The slot its record names (the run table lists instances by slot).
  int32_t QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data) override;
  // Recorded; answers 6 like every host without hardware.
  int32_t SendPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t words,
                     const void* packet) override;
  void SetInputRouteTable(const int32_t* table, int32_t count) override;
  void SetOutputRouteTable(const int32_t* table, int32_t count) override;
  void SetRunOrderTable(const int32_t* table, int32_t count) override;
  void UpdateHostTables() override;

  // What it was given. The tables are copies: the count word, then the
  // entries (2 words per route, 1 per run entry).
  const std::vector<int32_t>& QueryLastInputRouteTable() const { return fInputRoute; }
  const std::vector<int32_t>& QueryLastOutputRouteTable() const { return fOutputRoute; }
  const std::vector<int32_t>& QueryLastRunOrderTable() const { return fRunOrder; }
  int32_t QueryUpdateCount() const { return fUpdates; }
  // "instantiate <slot>" / "deinstantiate <slot>", in order.
  const std::vector<std::string>& QueryEvents() const { return fEvents; }
  const std::vector<Packet>& QueryPackets() const { return fPackets; }
  void ClearRecords();

 private:
  static void AssignTable(std::vector<int32_t>& record, const int32_t* table, int32_t count, int32_t wordsPerEntry);

  std::vector<int32_t> fInputRoute;
  std::vector<int32_t> fOutputRoute;
  std::vector<int32_t> fRunOrder;
  int32_t fUpdates = 0;
  std::vector<std::string> fEvents;
  std::vector<Packet> fPackets;
};
