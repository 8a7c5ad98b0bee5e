// Seam of the EuCon controller: the strip echoes the mixer windows send to
// the EuCon surfaces (window 0 the main mixer window, 1 the send window).
// No controller exists until EuCon is built; SharedController answers the
// one a test installs, else null. Main thread only.
#pragma once

class VXOEuConTransport;

class KDXEuConController {
 public:
  virtual ~KDXEuConController() {}
  // The controller, null while EuCon is off.
  static KDXEuConController* SharedController();
  // Tests record the echoes through this (null: none again).
  static void SetSharedControllerForTesting(KDXEuConController* controller);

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
