// Seam of the EuCon controller: the strip echoes the mixer windows send to
// the EuCon surfaces (window 0 the main mixer window, 1 the send window)
// and its monitor-controller processor, to which the monitor controller
// mirrors its state. No controller exists until EuCon is built;
// SharedController answers the one a test installs, else null. Main
// thread only.
#pragma once

class VXOEuConTransport;
// The control-room section of the EuCon surfaces as the monitor
// controller shows its state there.
class VXOEuConMonitorController {
 public:
  virtual ~VXOEuConMonitorController() {}
  // The control-room knob at a position 0 to 1.
  virtual void DawSetControlRoom(float /*position*/) {}
  virtual void DawSetMute(bool /*on*/) {}
  virtual void DawSetDim(bool /*on*/) {}
  // Lights the switch of that source and turns the others off.
  virtual void DawSetControlRoomSource(int /*index*/) {}
  // Rebuilds the source switches from the targeted controller's sources.
  virtual void RefreshControlRoomSources() {}
};

class KDXEuConController {
 public:
  virtual ~KDXEuConController() {}
  // The controller, null while EuCon is off.
  static KDXEuConController* SharedController();
  // Tests record the echoes through this (null: none again).
  static void SetSharedControllerForTesting(KDXEuConController* controller);
  // The monitor-controller processor, null while EuCon is inactive.
  virtual VXOEuConMonitorController* QueryMonitorController() { return nullptr; }

  virtual void SetSelected(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetMute(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetSolo(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetPhase(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetRecordEnable(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetFaderGain(long /*window*/, long /*strip*/, double /*gain*/) {}
  virtual void SetInputGain(long /*window*/, long /*strip*/, double /*gain*/) {}
  virtual void SetPan(long /*window*/, long /*strip*/, double /*lr*/, double /*fb*/) {}
  virtual void RefreshInputKnobs(long /*window*/, long /*strip*/) {}
  virtual void RefreshStrip(long /*window*/, long /*strip*/) {}
  virtual void RefreshModel(long /*sendView*/) {}
  // The transport section's processor (external control's), null without one.
  virtual VXOEuConTransport* QueryTransportController() { return nullptr; }
};
