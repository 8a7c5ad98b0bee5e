/*
 * Box changes reach the system model by two routes, Carbon events whose parameters are unpacked
 * first and direct callbacks that already carry them, and both end in the same model calls.
 * Separately, the idle tick compares the front process with gIsAutoHidden and hides or restores
 * the windows only when the two disagree, then runs the idle work. The hidden windows are kept in
 * a global array whose valid length is gNumberOfHiddenWindows, so hiding and showing must go
 * through AutoHideShowAllWindows. Calls to the window manager and idler pass through gServices,
 * which is never null.
 */
#include "shell/VXOBoxEvents.h"

#include "framework/KDXDebug.h"
#include "platform/carbon/Events.h"

bool gIsAutoHidden = false;
TWind* gHiddenWindows[kMaxHiddenWindows] = {};
int gNumberOfHiddenWindows = 0;
bool gRecievedNotification = false;
bool gDoAutoHideWindows = true;  // 'dtAH' defaults to 1

namespace {

VXOIdleServices gDefaultServices;
VXOIdleServices* gServices = &gDefaultServices;

constexpr EventParamName kParamConnection = 'vxoC';
constexpr EventParamName kParamUniqueID = 'vxoU';
constexpr EventParamName kParamReference = 'vxoR';

// The defaults matter: ReadParams ignores the result of each read, so a parameter that is not
// delivered stays null or 0.
struct BoxEventParams {
  VXOConnection* connection = nullptr;
  uint32_t uniqueID = 0;
  uintptr_t reference = 0;
};

BoxEventParams ReadParams(EventRef event) {
  BoxEventParams p;
  GetEventParameter(event, kParamConnection, kParamConnection, nullptr, sizeof p.connection, nullptr, &p.connection);
  GetEventParameter(event, kParamUniqueID, kParamUniqueID, nullptr, sizeof p.uniqueID, nullptr, &p.uniqueID);
  GetEventParameter(event, kParamReference, kParamReference, nullptr, sizeof p.reference, nullptr, &p.reference);
  return p;
}

// The integer is cast straight back with no pointer adjustment, so the sender must have converted
// exactly a VXOSystemModelBoxEvents* to it, not a pointer to a derived class. Zero becomes null,
// which the callers test before use.
VXOSystemModelBoxEvents* ModelOf(uintptr_t reference) {
  return reinterpret_cast<VXOSystemModelBoxEvents*>(reference);
}

}  // namespace

void VXOSetIdleServices(VXOIdleServices* services) { gServices = services ? services : &gDefaultServices; }

// An event without a reference is logged and dropped, yet still answered with noErr, so Carbon
// regards it as handled.
OSStatus VXOAddedEventProc(EventHandlerCallRef, EventRef event, void*) {
  BoxEventParams p = ReadParams(event);
  dprintf_level(4, "VXOAddedEventProc called, connection %p - ref: %p - UID: %x\n", static_cast<void*>(p.connection),
                reinterpret_cast<void*>(p.reference), unsigned(p.uniqueID));
  if (VXOSystemModelBoxEvents* model = ModelOf(p.reference)) model->UnitAdded(p.connection, p.uniqueID);
  return noErr;
}

OSStatus VXORemovedEventProc(EventHandlerCallRef, EventRef event, void*) {
  BoxEventParams p = ReadParams(event);
  dprintf_level(4, "VXORemovedEventProc called, connection %p - ref: %p - UID: %x\n",
                static_cast<void*>(p.connection), reinterpret_cast<void*>(p.reference), unsigned(p.uniqueID));
  if (VXOSystemModelBoxEvents* model = ModelOf(p.reference)) model->UnitRemoved(p.connection, p.uniqueID);
  return noErr;
}

OSStatus VXOSRChangedEventProc(EventHandlerCallRef, EventRef event, void*) {
  BoxEventParams p = ReadParams(event);
  dprintf_level(4, "VXOSRChangedCallback called, connection %p - ref: %p - UID: %x\n",
                static_cast<void*>(p.connection), reinterpret_cast<void*>(p.reference), unsigned(p.uniqueID));
  if (VXOSystemModelBoxEvents* model = ModelOf(p.reference)) model->UnitSRChanged(p.connection, p.uniqueID);
  return noErr;
}

void VXOAddedCallback(VXOConnection* connection, uintptr_t reference, uint32_t uniqueID) {
  dprintf_level(4, "VXOAddedCallback: UID: %x\n", unsigned(uniqueID));
  if (VXOSystemModelBoxEvents* model = ModelOf(reference)) model->UnitAdded(connection, uniqueID);
}

void VXORemovedCallback(VXOConnection* connection, uintptr_t reference, uint32_t uniqueID) {
  dprintf_level(4, "VXORemovedCallback: UID: %x\n", unsigned(uniqueID));
  if (VXOSystemModelBoxEvents* model = ModelOf(reference)) model->UnitRemoved(connection, uniqueID);
}

// The window state's result is ignored, so the ping goes out even when there is no console window.
void DeskTetherNotificationCallback(void*) {
  gRecievedNotification = true;
  gServices->SetConsoleUtilityWindowState(true);
  gServices->SendPingToPlugin();
}

void AutoHideShowAllWindows(bool show) {
  gServices->DisableScreenUpdates();
  if (show) {
    // Shown in the reverse of the hiding order: windows A, B, C stored at 0, 1, 2 come back as C,
    // B, A, so the one that was found first is shown last.
    for (int i = gNumberOfHiddenWindows - 1; i >= 0; i--) gServices->Show(gHiddenWindows[i]);
    gNumberOfHiddenWindows = 0;
  } else {
    // The document layer's head is the starting point only when there is no floating window. A
    // hidden head is skipped here, because the loop hides whatever it is given without testing
    // visibility.
    TWind* w = gServices->FirstFloatingWindow();
    if (w == nullptr) w = gServices->FirstDocumentWindow();
    if (w != nullptr && !gServices->IsVisible(w)) w = gServices->NextVisibleWindow(w);
    while (w != nullptr) {
      // The successor is fetched before w is hidden, so the walk does not depend on what hiding
      // does to w's place among the visible windows.
      TWind* next = gServices->NextVisibleWindow(w);
      // A window that cannot be remembered is not hidden: it could never be shown again.
      if (gNumberOfHiddenWindows < kMaxHiddenWindows) {
        gHiddenWindows[gNumberOfHiddenWindows++] = w;
        gServices->Hide(w);
      }
      w = next;
    }
  }
  gServices->EnableScreenUpdates();
}

void ApplicationIdleTimerHandler(EventLoopTimerRef, void*) {
  // Acts on changes only: with gIsAutoHidden false and another process in front the windows are
  // hidden once, and later ticks do nothing until the host or console is in front again.
  if (gServices->IsFloatingApplicationMode() && gDoAutoHideWindows) {
    const bool front = gServices->HostOrConsoleIsFront();
    if (gIsAutoHidden && front) {
      AutoHideShowAllWindows(true);
      gIsAutoHidden = false;
    } else if (!gIsAutoHidden && !front) {
      AutoHideShowAllWindows(false);
      gIsAutoHidden = true;
    }
  }
  // The idle work runs with screen updates off and the graphics port saved. The two pairs are
  // nested, so the port is restored before updates resume; an early return added between them
  // would leave both unbalanced.
  gServices->DisableScreenUpdates();
  gServices->SaveGraphicsPort();
  gServices->IdleWindows();
  gServices->RunIdleTasks();
  gServices->RestoreGraphicsPort();
  gServices->EnableScreenUpdates();
}
