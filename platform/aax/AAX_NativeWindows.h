// The window list of the screen the plug-in's windows are on, as the
// platform's window class offers it: the number of the window at a screen
// point, and the number of the top-level window a native view belongs to.
// Window numbers are the X server's window ids of the top-level windows
// (the children of the root window). Message thread; one connection of its
// own to the display named by DISPLAY, opened on first use.
#pragma once

#include <cstdint>
#include <optional>

namespace vxo::aax {

// The topmost mapped top-level window whose area (borders included) holds
// the screen point (physical pixels), in the root window's stacking order,
// skipping `below` (0: none); 0 when there is none. nullopt when the
// display cannot be reached.
std::optional<uint64_t> WindowNumberAtPoint(int x, int y, uint64_t below);

// The top-level window that holds the native view (an X window id): the
// view itself when it is top-level; 0 when it is no window of the display.
uint64_t TopLevelWindowNumberOf(uint64_t nativeView);

// Closes the connection (opened again when next needed).
void CloseNativeWindowList();

}  // namespace vxo::aax
