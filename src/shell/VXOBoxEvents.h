// The main thread's end of the box events ('VXOh' kinds 0, 1, 2 posted by
// the box access library) and of the DeskTether notification, the
// application idle timer's tick with the auto-hide of windows in plug-in
// mode. The system model is reached through VXOSystemModelBoxEvents; the
// window manager, idler and DeskTether link through VXOIdleServices, which
// the shell installs. Main thread only.
#pragma once

#include <cstdint>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/EventLoopTimers.h"
#include "model/VXOSystemModelBoxEvents.h"

struct VXOConnection;
class TWind;

// What the idle tick and the DeskTether callback need of the window
// manager, the idler and the DeskTether link. The defaults do nothing.
class VXOIdleServices {
 public:
  virtual ~VXOIdleServices() = default;
  // TWindManager: floating-application mode, and whether the hosting
  // application or the console itself is the front process.
  virtual bool IsFloatingApplicationMode() { return false; }
  virtual bool HostOrConsoleIsFront() { return true; }
  virtual void DisableScreenUpdates() {}  // KDXDisableScreenUpdates
  virtual void EnableScreenUpdates() {}
  virtual void SaveGraphicsPort() {}
  virtual void RestoreGraphicsPort() {}
  virtual void IdleWindows() {}  // TWindManager::IdleWindows
  virtual void RunIdleTasks() {}  // KDXIdler::RunTasks
  // The window layers: the first window of the floating layer and of the
  // document layer, TWind::NextWindow(visible only), Hide, Show.
  virtual TWind* FirstFloatingWindow() { return nullptr; }
  virtual TWind* FirstDocumentWindow() { return nullptr; }
  virtual TWind* NextVisibleWindow(TWind*) { return nullptr; }
  virtual bool IsVisible(TWind*) { return false; }
  virtual void Hide(TWind*) {}
  virtual void Show(TWind*) {}
  // The console window (front window of kind 'vxDT') into utility state;
  // false when there is none.
  virtual bool SetConsoleUtilityWindowState(bool) { return false; }
  virtual void SendPingToPlugin() {}  // VXOSendPingToPlugin
};
// Installs the services (null: the defaults); the caller keeps them alive.
void VXOSetIdleServices(VXOIdleServices* services);

constexpr int kMaxHiddenWindows = 256;
extern bool gIsAutoHidden;
extern TWind* gHiddenWindows[kMaxHiddenWindows];
extern int gNumberOfHiddenWindows;
extern bool gRecievedNotification;
extern bool gDoAutoHideWindows;  // preference 'dtAH'

// Carbon event handlers for 'VXOh' kinds 0, 1, 2; answer 0.
OSStatus VXOAddedEventProc(EventHandlerCallRef call, EventRef event, void* userData);
OSStatus VXORemovedEventProc(EventHandlerCallRef call, EventRef event, void* userData);
OSStatus VXOSRChangedEventProc(EventHandlerCallRef call, EventRef event, void* userData);

// The connection's callbacks; reference is the VXOSystemModelBoxEvents*.
void VXOAddedCallback(VXOConnection* connection, uintptr_t reference, uint32_t uniqueID);
void VXORemovedCallback(VXOConnection* connection, uintptr_t reference, uint32_t uniqueID);

void DeskTetherNotificationCallback(void* context);
void ApplicationIdleTimerHandler(EventLoopTimerRef timer, void* userData);
// Hides every visible floating and document window (at most 256 are
// remembered; more are left visible) or shows the remembered ones again.
void AutoHideShowAllWindows(bool show);
