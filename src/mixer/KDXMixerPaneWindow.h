// Seam of the main mixer window: what main does with it before the mixer
// window is built (create, show or hide, bounds). It keeps its visibility
// and bounds only. The mixer window's work replaces this file. Main thread.
#pragma once

#include "framework/KDXGeometry.h"

class KDXMixerPaneWindow {
 public:
  KDXMixerPaneWindow(void*, bool) {}  // for no bus, not the send window
  bool IsVisible() const { return fVisible; }
  void Show() { fVisible = true; }
  KDXRect GetPhysicalBounds() const { return fBounds; }
  void SetWindowBounds(const KDXRect& bounds, int) { fBounds = bounds; }

 private:
  bool fVisible = false;
  KDXRect fBounds{44, 40, 1000, 644};  // built-in bounds: top, left, right, bottom
};
