// What the full and the mini monitor window share: the readout's entry
// filters and entry, the box popup's menu, the speaker paths their path
// selectors offer, the floating state's availability bits, the move of
// the other window when positions are kept together, and the handlers
// and system-model client both windows make for themselves.
// Main thread only.
#pragma once

#include <vector>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXGeometry.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Controls.h"
#include "platform/core/CoreTypes.h"

class KDXMenu;
class KDXNibTextControl;
class TWind;
class VXOMonitorController;

// Preference keys and sub-keys of the two windows.
constexpr UInt32 kMonitorPrefsKey = 'MONA', kMonitorFloatSubKey = 'FLOT', kMonitorUseFullSubKey = 'useO',
                 kMonitorVisibleSubKey = 'visa', kMonitorRectKey = 'rect', kMonitorSyncSubKey = 'pSyn',
                 kMonitorSwitchSendsSubKey = 'SWSD', kMonitorShowSendsSubKey = 'OPSW';

// The readout accepts digits, '.', '+', '-' and the letters k, m, K, M.
int VXOMonitorValidateChar(unsigned char character, void* reference);
int VXOMonitorValidateString(char* text, void* reference);
// Runs the value entry over the rectangle (window content coordinates)
// starting from the readout's text, and answers what the text reads as:
// its leading number, 0 without one. The window's zoom attributes are off
// meanwhile, so that the entry's clicks do not zoom.
double VXOMonitorReadoutEntry(TWind* window, KDXNibTextControl* readout, const KDXRect& rect);

// The box popup's build helper: one item per unit of the system model.
long VXOMonitorUnitMenuBuild(KDXMenu* menu, long reference);

// The monitor paths the path selectors offer, in list order: those of
// monitor type 1. Entry k of a selector is path Nth[k].
std::vector<long> VXOMonitorSpeakerPaths(const VXOMonitorController* controller);
// The entry that shows the controller's current path; -1 when that path
// is not offered.
long VXOMonitorSpeakerEntry(const VXOMonitorController* controller);

// Floating windows show in every space; none is hidden by the overview.
void VXOMonitorSetAvailability(TWind* window, bool floating);
// Moves the front window of the kind, keeping its size, so that its top-
// left corner is the window's.
void VXOMonitorMoveOther(TWind* window, UInt32 otherKind);

// A controller read from a record is not routed until something asks for
// it; until then it knows no gain control and a window shown on it would
// keep its volume control disabled. Routes it when that is still due.
void VXOMonitorRouteIfNeeded(VXOMonitorController* controller);

// 'MONC' 'SWSD' and 'OPSW' into their globals.
void VXOMonitorReadSendOptions();

// Clicks on a readout: a hit anywhere in it (part code 10), then the
// window's entry.
template <class W>
class VXOMonitorReadoutTrackHandler : public KDXControlTrackingEventHandlers {
 public:
  VXOMonitorReadoutTrackHandler(KDXNibControl* readout, W* window)
      : KDXControlTrackingEventHandlers(readout), fWindow(window) {}
  OSStatus HandleHitTest(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef, EventRef event) override {
    const ControlPartCode part = 10;
    return SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  }
  OSStatus HandleTrack(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef, EventRef) override {
    fWindow->HandleReadoutClick();
    return noErr;
  }

 private:
  W* fWindow;
};

// Boxes arriving and leaving reach the window.
template <class W>
class VXOMonitorModelClient : public VXOSystemModelClient {
 public:
  explicit VXOMonitorModelClient(W* window) : fWindow(window) {}
  void UnitAdded(UInt32 uid) override { fWindow->UnitAdded(uid); }
  void UnitRemoved(UInt32 uid) override { fWindow->UnitRemoved(uid); }
  void UnitSRChanged(UInt32) override {}

 private:
  W* fWindow;
};
