// What the recorder asks of the external-control subsystem above it: the
// sync clock that stamps a take (the MIDI manager's QueryNowSync). That
// subsystem registers it at start-up; until then, and in programs without
// it, the process clock since start-up answers. Any thread.
#pragma once

using VXORecorderSyncClockProc = double (*)();
// Null goes back to the process clock.
void VXOSetRecorderSyncClock(VXORecorderSyncClockProc proc);
// Seconds of the sync clock now.
double VXORecorderNowSync();
