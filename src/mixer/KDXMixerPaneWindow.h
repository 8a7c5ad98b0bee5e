// Seam of the main mixer window: what main does with it before the mixer
// window is built (create, show or hide, bounds). It keeps its visibility
// and bounds only. The mixer window's work replaces this file. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

// The bounds as the preference 'MIXR'/'rect' stores them (four 32-bit
// coordinates, big-endian), until the framework's KDXRect arrives.
struct VXOMixerBounds {
  SInt32 top, left, bottom, right;
};

class KDXMixerPaneWindow {
 public:
  KDXMixerPaneWindow(void*, bool) {}  // for no bus, not the send window
  bool IsVisible() const { return fVisible; }
  void Show() { fVisible = true; }
  VXOMixerBounds GetPhysicalBounds() const { return fBounds; }
  void SetWindowBounds(const VXOMixerBounds& bounds, int) { fBounds = bounds; }

 private:
  bool fVisible = false;
  VXOMixerBounds fBounds{44, 40, 644, 1000};  // built-in bounds
};
