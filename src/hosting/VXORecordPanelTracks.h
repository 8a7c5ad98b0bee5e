// The Record Panel's tracks as the plug-in graphs reach them: a graph on a
// box's host sets and reads the record enable of each of its recording
// returns, one track a static output of the box. The track lanes widget
// installs the hook that holds the table; without it a set does nothing
// and a query answers false (the graphs then answer from their own flags).
// Main thread only.
#pragma once

#include <cstdint>

typedef void (*VXORecordPanelTrackSetProc)(uint32_t boxUID, int32_t track, bool enable);
typedef bool (*VXORecordPanelTrackQueryProc)(uint32_t boxUID, int32_t track);
// Null, null: no table.
void VXOSetRecordPanelTrackHook(VXORecordPanelTrackSetProc set, VXORecordPanelTrackQueryProc query);

bool VXOHasRecordPanelTrackTable();

void VXOSetRecordPanelTrackEnable(uint32_t boxUID, int32_t track, bool enable);
bool VXOQueryRecordPanelTrackEnable(uint32_t boxUID, int32_t track);
// The sets that reached a table since the last reset.
long VXOQueryRecordPanelTrackCalls();
void VXOResetRecordPanelTracks();
