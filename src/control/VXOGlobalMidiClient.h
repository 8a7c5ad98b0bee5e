// Seam of the global MIDI client: the box MIDI endpoints the system model
// makes on it. Each box gets a destination and a source of its name, kept
// in this process; the destination hands what is sent to it to the box's
// read procedure, and the source keeps the box input fed to it for its
// readers. External control's MIDI work replaces this file.
// Create and dispose on the main thread; Send and the reads on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/VXOModelNeighbours.h"

// The client's endpoints for the program to install with the model.
VXOMIDIEndpointServices* VXOGlobalMidiClientEndpoints();

// The box endpoints made so far, by name ("" when none has it).
uintptr_t VXOFindBoxMIDIEndpoints(const std::string& name);
// Sends a packet list to the destination, as a MIDI client would.
void VXOSendToBoxMIDIDestination(uintptr_t endpoints, const MIDIPacketList* packets);
// The bytes the box fed into its source, oldest first.
std::vector<UInt8> VXOReadBoxMIDISource(uintptr_t endpoints);
