/*
 * Hands the model's tests the real console-window, monitor-controller and MIDI endpoint services,
 * and reads or fills a monitor controller that the caller knows only by its model-side type.
 */
#include "../../model/tests/ConsoleNeighbours.h"

#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXMidiManager.h"
#include "control/VXOGlobalMidiClient.h"
#include "control/VXOGlobalTransport.h"
#include "monitor/VXOMonitorController.h"

namespace modeltest {

VXOConsoleWindowServices* ConsoleWindowServices() { return KDXVXOConsoleWindowServices(); }

VXOMonitorControllerServices* MonitorControllerServices() { return VXOMonitorControllerServicesInstance(); }

// A null controller and one of another class both fail the dynamic_cast, so either returns false
// and leaves *state unwritten.
bool QueryMonitorFrontPanelState(VXOModelMonitorController* controller, MonitorFrontPanelState* state) {
  auto* monitor = dynamic_cast<VXOMonitorController*>(controller);
  if (monitor == nullptr) return false;
  state->volume = monitor->QueryGlobalVolume();
  state->mute = monitor->QueryMonitorMute();
  state->dim = monitor->QueryMonitorDimState();
  return true;
}

bool AddMonitorSourcesAndPaths(VXOModelMonitorController* controller, int sources, int paths) {
  auto* monitor = dynamic_cast<VXOMonitorController*>(controller);
  if (monitor == nullptr) return false;
  for (int i = 0; i < sources; ++i) monitor->AddNewInputPath(KDXString("Source"), kVXOPathStereo);
  for (int i = 0; i < paths; ++i) monitor->AddNewOutputPath(KDXString("Speakers"), kVXOPathStereo, 1);
  return true;
}

std::shared_ptr<void> NewConsoleMidiManager() {
  auto manager = std::make_shared<KDXMidiManager>('vxoC');
  // The global gets a raw pointer, so the caller must hold the returned shared_ptr while that
  // global is in use; shared_ptr<void> still destroys a KDXMidiManager.
  SetUpGlobalMidiManager(manager.get());
  return manager;
}

VXOMIDIEndpointServices* ConsoleMIDIEndpoints() { return VXOGlobalMidiClientEndpoints(); }

}  // namespace modeltest
