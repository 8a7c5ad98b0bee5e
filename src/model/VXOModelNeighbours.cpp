/*
 * Keeps one file-scope pointer per neighbour subsystem, null at start and changed only by its
 * setter. The getters hand back the pointer as it stands, so a caller must expect null before
 * installation and after removal.
 */
#include "model/VXOModelNeighbours.h"

namespace {
VXOConsoleWindowServices* gConsoleWindow = nullptr;
VXOMonitorControllerServices* gMonitor = nullptr;
VXOMIDIEndpointServices* gMIDI = nullptr;
}  // namespace

void VXOSetConsoleWindowServices(VXOConsoleWindowServices* services) { gConsoleWindow = services; }
VXOConsoleWindowServices* VXOQueryConsoleWindowServices() { return gConsoleWindow; }
void VXOSetMonitorControllerServices(VXOMonitorControllerServices* services) { gMonitor = services; }
VXOMonitorControllerServices* VXOQueryMonitorControllerServices() { return gMonitor; }
void VXOSetMIDIEndpointServices(VXOMIDIEndpointServices* services) { gMIDI = services; }
VXOMIDIEndpointServices* VXOQueryMIDIEndpointServices() { return gMIDI; }
