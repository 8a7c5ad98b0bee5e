/*
 * Keeps two process-wide pointers, both null at first, that setters replace and queries hand back
 * as they are, so callers test for null.
 */
#include "model/VXOChannelRefServices.h"

namespace {
VXOChannelRefModel* gModel = nullptr;
VXORecorderRefresh gRecorderRefresh = nullptr;
}  // namespace

void VXOSetChannelRefModel(VXOChannelRefModel* model) { gModel = model; }
VXOChannelRefModel* VXOQueryChannelRefModel() { return gModel; }
void VXOSetRecorderRefresh(VXORecorderRefresh refresh) { gRecorderRefresh = refresh; }
VXORecorderRefresh VXOQueryRecorderRefresh() { return gRecorderRefresh; }
