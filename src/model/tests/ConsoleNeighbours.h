// The model's neighbours as the console installs them above the model: the
// console window's box tables, the monitor controllers, and the console's
// MIDI manager with the boxes' endpoints on its client. The model's tests
// and fuzz targets reach them through the model's interfaces alone; they
// are made in src/shell/tests/ConsoleNeighbours.cpp (the library
// vxo_console_neighbours), which the programs that use them link.
#pragma once

#include <memory>

#include "model/VXOModelNeighbours.h"

namespace modeltest {

VXOConsoleWindowServices* ConsoleWindowServices();
VXOMonitorControllerServices* MonitorControllerServices();
// What a monitor controller the console made holds from the box's front
// panel; false when the controller is not one of the console's.
struct MonitorFrontPanelState {
  Float64 volume = 0.0;
  bool mute = false;
  bool dim = false;
};
bool QueryMonitorFrontPanelState(VXOModelMonitorController* controller, MonitorFrontPanelState* state);
// Gives a controller the console made that many plain stereo sources and
// speaker sets (no outputs chosen), so that the panel's choices find
// something to select; false when it is not one of the console's.
bool AddMonitorSourcesAndPaths(VXOModelMonitorController* controller, int sources, int paths);
// The console's MIDI manager set up as the global one, as the console makes
// it; it goes when the last holder lets go.
std::shared_ptr<void> NewConsoleMidiManager();
// The boxes' endpoints on the global MIDI manager's client.
VXOMIDIEndpointServices* ConsoleMIDIEndpoints();

}  // namespace modeltest
