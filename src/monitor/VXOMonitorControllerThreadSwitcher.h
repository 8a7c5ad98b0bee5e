// The one way control surfaces and remotes on other threads change the
// monitor controller: each sender posts a message and returns; on the main
// thread the message acts on gCurrentTargetMC and on the two monitor
// windows. Sources and monitor paths go through the windows (so that
// their selectors follow); volume and mute act on the controller, then
// refresh the windows. Senders on any thread; the rest on the main thread.
#pragma once

#include "framework/VXOThreadSwitcher.h"

class VXOMonitorControllerWindow;

class VXOMonitorControllerThreadSwitcher : public VXOThreadSwitcher {
 public:
  // Messages and the bytes each carries, in the machine's own order.
  enum : long {
    kControlRoomKnob = 0,     // double, a knob position 0 to 1
    kMute = 1,                // 1 byte
    kDim = 2,                 // 1 byte
    kSource = 3,              // 32-bit index
    kControlRoomKnob_dB = 4,  // double, dB
    kDest = 5,                // 32-bit index
  };

  // Named "MonitorControllerTS".
  VXOMonitorControllerThreadSwitcher();

  void SetControlRoomKnob(double x);
  void SetMute(bool on);
  void SetDim(bool on);
  void SetSource(long n);
  void SetControlRoomKnob_dB(double dB);
  void SetDest(long n);

  // Other numbers, and messages shorter than their number needs, are dropped.
  void HandleMessage(long message, long length, const void* bytes) override;

 private:
  // Looks each window up as the front window of its kind while not found.
  void FindWindows();
  void ShowLevel(double dB);

  VXOMonitorControllerWindow* fFull = nullptr;
  VXOMonitorControllerWindow* fMini = nullptr;
};

// The one switcher, made on first use (on the thread it then calls home);
// kept until the process ends.
VXOMonitorControllerThreadSwitcher* GetMonitorControllerThreadSwitcher();
