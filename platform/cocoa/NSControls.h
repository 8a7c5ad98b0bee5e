// The Cocoa controls a window controller's outlets name, over the controls
// of a window loaded from an interface file: a button (enabled or not,
// its action the control's command) and a popup button (items counted
// from 0 here, as Cocoa counts them). Not owned: the window owns its
// controls. Main thread only.
#pragma once

#include "platform/carbon/Controls.h"

class NSButton {
 public:
  explicit NSButton(ControlRef control = nullptr) : fControl(control) {}
  void setEnabled(bool enabled);
  bool isEnabled() const;
  ControlRef control() const { return fControl; }

 private:
  ControlRef fControl;
};

class NSPopUpButton {
 public:
  explicit NSPopUpButton(ControlRef control = nullptr) : fControl(control) {}
  long numberOfItems() const;
  // -1 when nothing is selected.
  long indexOfSelectedItem() const;
  // Outside the items: nothing selected.
  void selectItemAtIndex(long index);
  ControlRef control() const { return fControl; }

 private:
  ControlRef fControl;
};

namespace vxo::cocoa {
// The control of a window by signature and id; null when there is none.
ControlRef ControlOf(WindowRef window, OSType signature, SInt32 id);
}  // namespace vxo::cocoa
