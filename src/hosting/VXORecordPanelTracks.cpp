/*
 * Forwards record-enable sets and queries to a pair of installed procedures and counts the sets it
 * forwarded.
 */
#include "hosting/VXORecordPanelTracks.h"

namespace {
VXORecordPanelTrackSetProc gSet = nullptr;
VXORecordPanelTrackQueryProc gQuery = nullptr;
long gCalls = 0;
}  // namespace

void VXOSetRecordPanelTrackHook(VXORecordPanelTrackSetProc set, VXORecordPanelTrackQueryProc query) {
  gSet = set;
  gQuery = query;
}

// Judged by the query procedure alone: with only a set procedure installed, sets are still
// forwarded and counted while this answers false.
bool VXOHasRecordPanelTrackTable() { return gQuery != nullptr; }

void VXOSetRecordPanelTrackEnable(uint32_t boxUID, int32_t track, bool enable) {
  if (gSet == nullptr) return;
  gSet(boxUID, track, enable);
  gCalls++;
}

bool VXOQueryRecordPanelTrackEnable(uint32_t boxUID, int32_t track) {
  return gQuery != nullptr && gQuery(boxUID, track);
}

long VXOQueryRecordPanelTrackCalls() { return gCalls; }

void VXOResetRecordPanelTracks() { gCalls = 0; }
