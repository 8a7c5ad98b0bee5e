// What the monitor controller asks of the full ('MONC') and the mini
// ('sMNC') monitor window: the operations the thread switcher and the
// remotes call on them. Each window implements it beside its TWind base.
// Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

class VXOMonitorController;

constexpr UInt32 kVXOMonitorControllerWindowKind = 'MONC';
constexpr UInt32 kVXOMiniMonitorControllerWindowKind = 'sMNC';

class VXOMonitorControllerWindow {
 public:
  virtual ~VXOMonitorControllerWindow() {}
  // Moves the volume control to the value (dB); with notify set the
  // controller follows as for a user's turn.
  virtual void SetLevelControlValue(double value, int notify) = 0;
  // Shows the window's controller again after a change made elsewhere.
  virtual void ConfigurationUpdated() = 0;
  // Applies dim to the window's controller, by the window's rules.
  virtual void SetDim(bool on) = 0;
  // Selects source n (monitor output n) in the window and its controller.
  virtual void SelectNthInput(long n) = 0;
  virtual void SelectNthMonitorOutput(long n) = 0;
  // The controller the window shows; null when none.
  virtual VXOMonitorController* QueryWindowController() const { return nullptr; }
  // The command keys' toggles, by the window's rules.
  virtual void ToggleMute() {}
  virtual void ToggleDim() {}
  virtual void ToggleSourceOverride() {}
};
