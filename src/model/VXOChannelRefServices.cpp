#include "model/VXOChannelRefServices.h"

namespace {
VXOChannelRefModel* gModel = nullptr;
VXOChannelRefBusses* gBusses = nullptr;
VXOChannelRefStrips* gStrips = nullptr;
VXORecorderRefresh gRecorderRefresh = nullptr;
}  // namespace

void VXOSetChannelRefModel(VXOChannelRefModel* model) { gModel = model; }
VXOChannelRefModel* VXOQueryChannelRefModel() { return gModel; }
void VXOSetChannelRefBusses(VXOChannelRefBusses* busses) { gBusses = busses; }
VXOChannelRefBusses* VXOQueryChannelRefBusses() { return gBusses; }
void VXOSetChannelRefStrips(VXOChannelRefStrips* strips) { gStrips = strips; }
VXOChannelRefStrips* VXOQueryChannelRefStrips() { return gStrips; }
void VXOSetRecorderRefresh(VXORecorderRefresh refresh) { gRecorderRefresh = refresh; }
VXORecorderRefresh VXOQueryRecorderRefresh() { return gRecorderRefresh; }
