// What the DeskTether monitor events need of the monitor controller: the
// current target controller (the one of the box selected in the console)
// and the operations of the full ('MONC') and mini ('CNMs') monitor
// windows. The monitor controller installs its own; until then nothing is
// current and the windows do nothing. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

class TWind;

class VXODeskTetherMonitor {
 public:
  virtual ~VXODeskTetherMonitor() = default;
  // False when no monitor controller is current (gCurrentTargetMC null).
  virtual bool HasCurrentTarget() { return false; }
  virtual SInt32 QueryCurrentInputPath() { return 0; }
  virtual SInt32 QueryCurrentOutputPath() { return 0; }
  virtual Float64 QueryGlobalVolume() { return 0; }
  // A monitor window found by kind: as if the user had picked in it; an
  // index outside the controller's paths changes nothing. The level is
  // flushed to the screen.
  virtual void SelectNthInput(TWind*, SInt32) {}
  virtual void SelectNthMonitorOutput(TWind*, SInt32) {}
  virtual void SetLevelControlValue(TWind*, Float64, int) {}
};

// The services in use (never null); the caller keeps its object alive.
VXODeskTetherMonitor* VXOQueryDeskTetherMonitor();
void VXOSetDeskTetherMonitor(VXODeskTetherMonitor* monitor);  // null: the defaults
