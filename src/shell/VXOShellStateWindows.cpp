#include "shell/VXOShellStateWindows.h"

#include "console/KDXVXOConsoleWindow.h"

namespace {
KDXVXOConsoleWindow* Console(VXOStateWindow window) {
  return window == VXOStateWindow::kConsole ? QueryVXOConsoleWindow() : nullptr;
}
}  // namespace

bool VXOShellStateWindows::WindowExists(VXOStateWindow window) {
  return Console(window) != nullptr || VXOStateLayoutKeeper::WindowExists(window);
}

bool VXOShellStateWindows::QueryVisible(VXOStateWindow window) {
  if (KDXVXOConsoleWindow* console = Console(window)) return console->IsVisible();
  return VXOStateLayoutKeeper::QueryVisible(window);
}

void VXOShellStateWindows::SetVisible(VXOStateWindow window, bool visible) {
  KDXVXOConsoleWindow* console = Console(window);
  if (console == nullptr) return VXOStateLayoutKeeper::SetVisible(window, visible);
  if (visible)
    console->Show();
  else
    console->Hide();
}

KDXRect VXOShellStateWindows::QueryBounds(VXOStateWindow window) {
  KDXVXOConsoleWindow* console = Console(window);
  if (console == nullptr) return VXOStateLayoutKeeper::QueryBounds(window);
  KDXRect r;
  console->QueryWindowPhysicalBounds(r);
  return r;
}

void VXOShellStateWindows::SetBounds(VXOStateWindow window, const KDXRect& bounds) {
  KDXVXOConsoleWindow* console = Console(window);
  if (console == nullptr) return VXOStateLayoutKeeper::SetBounds(window, bounds);
  // The window keeps its pane's size; the stream places its corner.
  KDXRect r;
  console->QueryWindowPhysicalBounds(r);
  console->SetWindowBounds(KDXRect(bounds.top, bounds.left, bounds.left + (r.right - r.left),
                                   bounds.top + (r.bottom - r.top)),
                           0);
  console->PositionChanged();
}

SInt32 VXOShellStateWindows::QueryActivePane() {
  if (KDXVXOConsoleWindow* console = QueryVXOConsoleWindow()) return SInt32(console->QueryActiveHost());
  return VXOStateLayoutKeeper::QueryActivePane();
}

void VXOShellStateWindows::ActivatePane(SInt32 pane) {
  KDXVXOConsoleWindow* console = QueryVXOConsoleWindow();
  if (console == nullptr) return VXOStateLayoutKeeper::ActivatePane(pane);
  if (pane >= 0 && pane < console->QueryPaneCount()) console->ActivateNthHost(pane);
}
