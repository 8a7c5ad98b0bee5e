// The windows the console state stream names, as the program has them:
// the console window's and the monitor windows' visibility and bounds,
// and the console window's active pane, come from the windows themselves;
// the windows not built yet keep the model's plain values.
// main installs one for the console window's life. Main thread only.
#pragma once

#include "model/VXOStateWindows.h"

class VXOShellStateWindows : public VXOStateLayoutKeeper {
 public:
  // While it lives, the user's moves, resizes and zooms of these windows,
  // and their showing and hiding, mark the console state changed.
  VXOShellStateWindows();
  ~VXOShellStateWindows() override;
  bool WindowExists(VXOStateWindow window) override;
  bool QueryVisible(VXOStateWindow window) override;
  void SetVisible(VXOStateWindow window, bool visible) override;
  KDXRect QueryBounds(VXOStateWindow window) override;
  void SetBounds(VXOStateWindow window, const KDXRect& bounds) override;
  // A pane outside the window's panes is not activated.
  SInt32 QueryActivePane() override;
  void ActivatePane(SInt32 pane) override;
};
