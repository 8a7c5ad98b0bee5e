// The boxes' MIDI endpoints on the global MIDI manager's client: for each
// box a virtual destination and a virtual source under the box's name.
// What other clients send to the destination reaches the box's read
// procedure on the MIDI thread; the box's input fed to the source is
// received there for every port connected to it. Without a global manager
// (or its client) no endpoints are made. Create, feed and dispose on the
// main thread.
#pragma once

#include "model/VXOModelNeighbours.h"

// The services for the program to install with the model.
VXOMIDIEndpointServices* VXOGlobalMidiClientEndpoints();
