/*
 * Reads and applies the console state's window settings on the real windows, and falls back to
 * VXOStateLayoutKeeper while a window does not exist. The methods look their window up anew on
 * each call, so windows may come and go in between. A global placement hook, set for the object's
 * life, marks the console state changed when one of its windows is reported. That hook is shared:
 * destroying one object clears it for any other, so only one should live at a time.
 */
#include "shell/VXOShellStateWindows.h"

#include "console/KDXVXOConsoleWindow.h"
#include "framework/TWindManager.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/VXOSystemModel.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "platform/carbon/WindowPlacement.h"

namespace {
// The windows built so far: the console window and the two monitor windows.
TWind* Console(VXOStateWindow window) {
  switch (window) {
    case VXOStateWindow::kConsole: return QueryVXOConsoleWindow();
    case VXOStateWindow::kMonitorController: return gWindowServer.FindFrontWind(kVXOMonitorControllerWindowKind);
    case VXOStateWindow::kMiniMonitorController:
      return gWindowServer.FindFrontWind(kVXOMiniMonitorControllerWindowKind);
    default: return nullptr;
  }
}

// The windows whose place and visibility the console state carries.
bool IsStateWindow(TWind* w) {
  // The null test has to come first: QueryVXOConsoleWindow() can be null, and a null w would then
  // match it. The two mixer windows count here although Console() does not return them; their
  // bounds and visibility go through the base class.
  return w != nullptr && (w == QueryVXOConsoleWindow() || w == QueryMixerWindow(0) || w == QueryMixerWindow(1) ||
                          w->IsWindowType(kVXOMonitorControllerWindowKind) ||
                          w->IsWindowType(kVXOMiniMonitorControllerWindowKind));
}

void MarkStateWindowPlaced(TWind* w) {
  if (IsStateWindow(w)) VXOMarkConsoleStateChanged();
}
}  // namespace

VXOShellStateWindows::VXOShellStateWindows() { gTWindPlacementHook = MarkStateWindowPlaced; }

VXOShellStateWindows::~VXOShellStateWindows() {
  // A different hook installed in the meantime is left in place.
  if (gTWindPlacementHook == MarkStateWindowPlaced) gTWindPlacementHook = nullptr;
}

bool VXOShellStateWindows::WindowExists(VXOStateWindow window) {
  return Console(window) != nullptr || VXOStateLayoutKeeper::WindowExists(window);
}

bool VXOShellStateWindows::QueryVisible(VXOStateWindow window) {
  if (TWind* console = Console(window)) return console->IsVisible();
  return VXOStateLayoutKeeper::QueryVisible(window);
}

void VXOShellStateWindows::SetVisible(VXOStateWindow window, bool visible) {
  TWind* console = Console(window);
  if (console == nullptr) return VXOStateLayoutKeeper::SetVisible(window, visible);
  if (visible)
    console->Show();
  else
    console->Hide();
}

KDXRect VXOShellStateWindows::QueryBounds(VXOStateWindow window) {
  TWind* console = Console(window);
  if (console == nullptr) return VXOStateLayoutKeeper::QueryBounds(window);
  KDXRect r;
  console->QueryWindowPhysicalBounds(r);
  return r;
}

void VXOShellStateWindows::SetBounds(VXOStateWindow window, const KDXRect& bounds) {
  TWind* console = Console(window);
  if (console == nullptr) return VXOStateLayoutKeeper::SetBounds(window, bounds);
  if (window == VXOStateWindow::kMonitorController) {
    Rect fit = bounds;  // stored on a larger screen: no larger than this one
    vxo::carbon::ConstrainContentToScreen(console->GetWindowRef(), &fit);
    console->SetWindowBounds(KDXRect(fit), 0);
    console->PositionChanged();
    return;
  }
  // The console window keeps its pane's size, the mini monitor window its
  // own; the stream places the corner.
  KDXRect r;
  console->QueryWindowPhysicalBounds(r);
  // The size comes from the window, the corner from the stream. A window 600 wide and 400 high
  // with a stored corner at left 50, top 40 gets top 40, left 50, right 650, bottom 440.
  Rect fit = KDXRect(bounds.top, bounds.left, bounds.left + (r.right - r.left), bounds.top + (r.bottom - r.top));
  vxo::carbon::ConstrainContentToScreen(console->GetWindowRef(), &fit);  // a corner from a larger screen
  console->SetWindowBounds(KDXRect(fit), 0);
  console->PositionChanged();
}

SInt32 VXOShellStateWindows::QueryActivePane() {
  if (KDXVXOConsoleWindow* console = QueryVXOConsoleWindow()) return SInt32(console->QueryActiveHost());
  return VXOStateLayoutKeeper::QueryActivePane();
}

void VXOShellStateWindows::ActivatePane(SInt32 pane) {
  KDXVXOConsoleWindow* console = QueryVXOConsoleWindow();
  if (console == nullptr) return VXOStateLayoutKeeper::ActivatePane(pane);
  // With three panes, 0 to 2 are accepted; for other numbers the active pane stays as it is.
  if (pane >= 0 && pane < console->QueryPaneCount()) console->ActivateNthHost(pane);
}
