// The idle services of the running console: what the application idle
// tick and the DeskTether callback need, served by the real objects. The
// window manager (plug-in mode, the hosting application, IdleWindows and
// the floating and document layers), the front process, the screen-update
// freeze and the current port around the tick, the framework's idler, the
// console window. Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"
#include "shell/VXOBoxEvents.h"

class ShellIdleServices : public VXOIdleServices {
 public:
  bool IsFloatingApplicationMode() override;
  // The front process is the hosting application or the console itself.
  bool HostOrConsoleIsFront() override;
  void DisableScreenUpdates() override;
  void EnableScreenUpdates() override;
  void SaveGraphicsPort() override;
  void RestoreGraphicsPort() override;
  void IdleWindows() override;
  void RunIdleTasks() override;
  TWind* FirstFloatingWindow() override;
  TWind* FirstDocumentWindow() override;
  TWind* NextVisibleWindow(TWind* window) override;
  bool IsVisible(TWind* window) override;
  void Hide(TWind* window) override;
  void Show(TWind* window) override;
  // The front window of kind 'vxDT'; false when there is none.
  bool SetConsoleUtilityWindowState(bool on) override;
  void SendPingToPlugin() override;  // VXOSendPingToPlugin

 private:
  GrafPtr fSavedPort = nullptr;
};
