// The monitor controller's system-wide command keys: select a source or a
// speaker path, toggle mute, dim and source override, switch between the
// full and the mini window, show or hide the window in use, and step the
// volume. Each acts on the full window while it is visible, else on the
// mini window. The full window makes them (VXOMakeMonitorCommandKeys) and
// deletes them. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXCommandKeyServer.h"

class KDXMonitorControllerUI;
class KDXMonitorControllerUIZoomHandler;
class VXOMiniMonitorControllerUI;
class VXOMonitorControllerWindow;

class KDXMonControllerCommandKey : public KDXCommandKey {
 public:
  KDXMonControllerCommandKey(UInt8 key, SInt32 modifiers, UInt32 command, const KDXString& name, bool global);
  void FindWindows();

 protected:
  // The full window while it is visible, else the mini window (or null).
  VXOMonitorControllerWindow* Target();

  KDXMonitorControllerUI* fFull = nullptr;
  VXOMiniMonitorControllerUI* fMini = nullptr;
};

class KDXToggleZoomCommand : public KDXMonControllerCommandKey {
 public:
  explicit KDXToggleZoomCommand(KDXMonitorControllerUIZoomHandler* zoom);
  void HandleCommand() override;

 private:
  KDXMonitorControllerUIZoomHandler* fZoom;
};

class KDXVolumeStepCommand : public KDXMonControllerCommandKey {
 public:
  KDXVolumeStepCommand(KDXMonitorControllerUI* window, bool up);
  void HandleCommand() override;

 private:
  KDXMonitorControllerUI* fWindow;
  bool fUp;
};

class KDXVolumeUpCommand : public KDXVolumeStepCommand {
 public:
  explicit KDXVolumeUpCommand(KDXMonitorControllerUI* window) : KDXVolumeStepCommand(window, true) {}
};

class KDXVolumeDownCommand : public KDXVolumeStepCommand {
 public:
  explicit KDXVolumeDownCommand(KDXMonitorControllerUI* window) : KDXVolumeStepCommand(window, false) {}
};

// Mute, dim, source override and the two selections: one action on the target.
class KDXMonitorTargetCommand : public KDXMonControllerCommandKey {
 public:
  typedef void (*Action)(VXOMonitorControllerWindow* target, long n);
  KDXMonitorTargetCommand(KDXMonitorControllerUI* window, UInt8 key, SInt32 modifiers, UInt32 command,
                          const KDXString& name, Action action, long n);
  void HandleCommand() override;

 protected:
  KDXMonitorControllerUI* fWindow;
  Action fAction;
  long fN;
};

class KDXToggleDimCommand : public KDXMonitorTargetCommand {
 public:
  explicit KDXToggleDimCommand(KDXMonitorControllerUI* window);
};

class KDXToggleMuteCommand : public KDXMonitorTargetCommand {
 public:
  explicit KDXToggleMuteCommand(KDXMonitorControllerUI* window);
};

class KDXSourceOverrideCommand : public KDXMonitorTargetCommand {
 public:
  explicit KDXSourceOverrideCommand(KDXMonitorControllerUI* window);
};

class KDXSelectInputCommand : public KDXMonitorTargetCommand {
 public:
  KDXSelectInputCommand(KDXMonitorControllerUI* window, long n);
};

class KDXSelectMonitorCommand : public KDXMonitorTargetCommand {
 public:
  KDXSelectMonitorCommand(KDXMonitorControllerUI* window, long n);
};

class KDXToggleMonitorUIVisibilityCommand : public KDXMonControllerCommandKey {
 public:
  explicit KDXToggleMonitorUIVisibilityCommand(KDXMonitorControllerUI* window);
  void HandleCommand() override;
};

// The 23 keys in their order of registration, appended to keys.
void VXOMakeMonitorCommandKeys(KDXMonitorControllerUI* window, KDXMonitorControllerUIZoomHandler* zoom,
                               std::vector<KDXCommandKey*>& keys);
