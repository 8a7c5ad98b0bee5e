#include "model/VXOChannelRefServices.h"

namespace {
VXOChannelRefModel* gModel = nullptr;
VXOChannelRefBusses* gBusses = nullptr;
VXORecorderRefresh gRecorderRefresh = nullptr;
}  // namespace

void VXOSetChannelRefModel(VXOChannelRefModel* model) { gModel = model; }
VXOChannelRefModel* VXOQueryChannelRefModel() { return gModel; }
void VXOSetChannelRefBusses(VXOChannelRefBusses* busses) { gBusses = busses; }
VXOChannelRefBusses* VXOQueryChannelRefBusses() { return gBusses; }
void VXOSetRecorderRefresh(VXORecorderRefresh refresh) { gRecorderRefresh = refresh; }
VXORecorderRefresh VXOQueryRecorderRefresh() { return gRecorderRefresh; }
