// The windows the console state stream names, as the program has them:
// the console window's visibility, bounds and active pane come from the
// window itself; the windows not built yet keep the model's plain values.
// main installs one for the console window's life. Main thread only.
#pragma once

#include "model/VXOStateWindows.h"

class VXOShellStateWindows : public VXOStateLayoutKeeper {
 public:
  bool WindowExists(VXOStateWindow window) override;
  bool QueryVisible(VXOStateWindow window) override;
  void SetVisible(VXOStateWindow window, bool visible) override;
  KDXRect QueryBounds(VXOStateWindow window) override;
  void SetBounds(VXOStateWindow window, const KDXRect& bounds) override;
  // A pane outside the window's panes is not activated.
  SInt32 QueryActivePane() override;
  void ActivatePane(SInt32 pane) override;
};
