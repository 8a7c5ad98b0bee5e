// Seam of the Record Panel's tracks as the plug-in graphs use them before
// the Record Panel is built: a graph on a box's host tells it the
// record-enable state of each of its recording returns, one track a static
// output of the box. The seam records each box track's last state and
// counts the calls. Main thread only.
#pragma once

#include <cstdint>

void VXOSetRecordPanelTrackEnable(uint32_t boxUID, int32_t track, bool enable);
// The last state told for the track; false when none was.
bool VXOQueryRecordPanelTrackEnable(uint32_t boxUID, int32_t track);
long VXOQueryRecordPanelTrackCalls();
// Forgets every track and the count.
void VXOResetRecordPanelTracks();
