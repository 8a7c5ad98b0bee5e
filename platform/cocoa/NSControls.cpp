#include "platform/cocoa/NSControls.h"

#include "platform/carbon/Menus.h"

void NSButton::setEnabled(bool enabled) {
  if (fControl == nullptr) return;
  if (enabled)
    EnableControl(fControl);
  else
    DisableControl(fControl);
}

bool NSButton::isEnabled() const { return fControl != nullptr && IsControlEnabled(fControl); }

long NSPopUpButton::numberOfItems() const {
  MenuRef menu = fControl != nullptr ? vxo::carbon::PopupMenuOf(fControl) : nullptr;
  return menu != nullptr ? long(CountMenuItems(menu)) : 0;
}

long NSPopUpButton::indexOfSelectedItem() const {
  if (fControl == nullptr) return -1;
  const SInt32 value = GetControl32BitValue(fControl);  // items count from 1 there
  return value >= 1 && value <= numberOfItems() ? long(value - 1) : -1;
}

void NSPopUpButton::selectItemAtIndex(long index) {
  if (fControl == nullptr) return;
  SetControl32BitValue(fControl, index >= 0 && index < numberOfItems() ? SInt32(index + 1) : 0);
}

ControlRef vxo::cocoa::ControlOf(WindowRef window, OSType signature, SInt32 id) {
  if (window == nullptr) return nullptr;
  const ControlID cid{signature, id};
  ControlRef control = nullptr;
  return GetControlByID(window, &cid, &control) == noErr ? control : nullptr;
}
