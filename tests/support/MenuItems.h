// What the menu tests read back of an item: its text and its mark. Header
// only, so that the support library needs no menus of its own.
#pragma once

#include <string>

#include "platform/carbon/Menus.h"
#include "platform/cf/CFString.h"

namespace vxo::test {

// The item's text as UTF-8; "<none>" when it has none (no such item).
inline std::string TextOf(MenuRef m, MenuItemIndex i) {
  CFStringRef s = nullptr;
  if (CopyMenuItemTextAsCFString(m, i, &s) != noErr) return "<none>";
  std::string out = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return out;
}

// The item's mark character; 0 for none.
inline CharParameter MarkOf(MenuRef m, MenuItemIndex i) {
  CharParameter c = 0;
  GetItemMark(m, i, &c);
  return c;
}

}  // namespace vxo::test
