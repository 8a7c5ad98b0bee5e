// The machine's MIDI ports, through the ALSA sequencer: one sequencer
// client for the process. Each other client is a device with one entity a
// port, whose source or destination its capabilities give; the clients'
// virtual sources and destinations become ports of ours that others
// connect to; connecting an input port to a source subscribes to it; sends
// to a destination become events; the system's announcements keep the
// lists. Received events arrive as packet lists stamped with host time.
// Without a sequencer (no /dev/snd/seq) the in-process ports alone exist.
#pragma once

namespace vxo::coremidi {

// Starts the system ports once, under the client name given: with the
// environment's VXO_MIDI=none nothing starts; without a sequencer one
// line is logged and nothing else happens. Whether they run. Any thread.
bool StartSystemMIDI(const char* clientName);
// Stops them (their devices and ports go); nothing when not running.
void StopSystemMIDI();
// The sequencer's client number while they run, else -1.
int SystemMIDIClientNumber();

}  // namespace vxo::coremidi
