// The control-room section of the EuCon surfaces as the monitor controller
// and its windows show their state there. External control's monitor
// processor registers itself while it exists (SetEuConMonitorSection);
// until then there is none. Main thread only.
#pragma once

class VXOEuConMonitorSection {
 public:
  virtual ~VXOEuConMonitorSection() {}
  // The control-room knob at a position 0 to 1.
  virtual void DawSetControlRoom(float /*position*/) {}
  virtual void DawSetMute(bool /*on*/) {}
  virtual void DawSetDim(bool /*on*/) {}
  // Lights the switch of that source and turns the others off.
  virtual void DawSetControlRoomSource(int /*index*/) {}
  // Rebuilds the source switches from the targeted controller's sources.
  virtual void RefreshControlRoomSources() {}
};

// The section tests set, else the registered one; null when neither.
VXOEuConMonitorSection* QueryEuConMonitorSection();
void SetEuConMonitorSection(VXOEuConMonitorSection* section);
// Tests record what reaches the surface; null gives the registered one back.
void SetEuConMonitorSectionForTesting(VXOEuConMonitorSection* section);
