#include "hosting/VXOPlugInVirtualProcessingHost.h"

#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"

VXOPlugInVirtualProcessingHost::VXOPlugInVirtualProcessingHost(VXOPlugInEnvironment* environment)
    : VXOPlugInProcessingHost(environment) {
  fMaxNumberOfPlugs = 100000000;
  SetGraph(new VXOPlugInGraph(52, 8, 128, this));
}

// Its records are released while it is still this host, not in the base's
// destructor, where its DoConcreteDeinstantiation no longer runs.
VXOPlugInVirtualProcessingHost::~VXOPlugInVirtualProcessingHost() { DeinstantiateAllPlugins(); }

int32_t VXOPlugInVirtualProcessingHost::DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin) {
  // A whole record, zeroed: every host's record may be read as eighteen
  // words, so a shorter block would be read past its end.
  auto* data = new VXOOpaqueInstanceData();
  data->fInstanceNumber = slot;
  data->mInstanceSlotNumber = slot;
  plugin->SetInstanceData(data);
  fEvents.push_back("instantiate " + std::to_string(slot));
  return kVXONoError;
}

int32_t VXOPlugInVirtualProcessingHost::DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin) {
  VXOOpaqueInstanceData* data = plugin->QueryInstanceData();
  if (data == nullptr || data->fInstanceNumber != slot) return kVXOPlugInInstanceNotFound;
  plugin->SetInstanceData(nullptr);
  delete data;
  fEvents.push_back("deinstantiate " + std::to_string(slot));
  return kVXONoError;
}

int32_t VXOPlugInVirtualProcessingHost::CheckAvailableResources(VXOPlugIn*) { return kVXONoError; }

int32_t VXOPlugInVirtualProcessingHost::QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data) {
  return data != nullptr ? data->fInstanceNumber : 0;
}

int32_t VXOPlugInVirtualProcessingHost::SendPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data,
                                                   int32_t words, const void* packet) {
  Packet p{kind, plugin, data != nullptr ? data->fInstanceNumber : -1, {}};
  if (packet != nullptr && words > 0) {
    const auto* w = static_cast<const int32_t*>(packet);
    p.words.assign(w, w + words);
  }
  fPackets.push_back(std::move(p));
  return kVXONoHostAvailable;
}

void VXOPlugInVirtualProcessingHost::AssignTable(std::vector<int32_t>& record, const int32_t* table, int32_t count,
                                                 int32_t wordsPerEntry) {
  if (table == nullptr || count < 0) {
    record.clear();
    return;
  }
  record.assign(table, table + 1 + size_t(count) * size_t(wordsPerEntry));
}

// Copied into the record kept, whose room a compile of the same graph reuses.
void VXOPlugInVirtualProcessingHost::SetInputRouteTable(const int32_t* table, int32_t count) {
  AssignTable(fInputRoute, table, count, 2);
}
void VXOPlugInVirtualProcessingHost::SetOutputRouteTable(const int32_t* table, int32_t count) {
  AssignTable(fOutputRoute, table, count, 2);
}
void VXOPlugInVirtualProcessingHost::SetRunOrderTable(const int32_t* table, int32_t count) {
  AssignTable(fRunOrder, table, count, 1);
}
void VXOPlugInVirtualProcessingHost::UpdateHostTables() { fUpdates++; }

void VXOPlugInVirtualProcessingHost::ClearRecords() {
  fInputRoute.clear();
  fOutputRoute.clear();
  fRunOrder.clear();
  fUpdates = 0;
  fEvents.clear();
  fPackets.clear();
}
