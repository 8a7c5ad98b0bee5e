// Inside the Menu Manager stand-in: the menu record, the bar's state, and
// what Menus.cpp (the menus and their items) and MenuBar.cpp (the bar,
// its drawing and tracking) share. Not for callers above platform/. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/Menus.h"

struct OpaqueMenuRef {
  struct Item {
    std::string text;  // UTF-8
    MenuCommand command = 0;
    UInt16 mark = noMark;
    Style style = normal;
    bool enabled = true;
    UInt16 key = 0;  // character, or hMenuCmd for a classic submenu
    bool virtualKey = false;
    UInt8 modifiers = kMenuNoModifiers;
    URefCon refCon = 0;
    MenuRef submenu = nullptr;  // a reference of its own
    std::string help;
    MenuItemAttributes attributes = 0;
  };
  ItemCount refs = 1;
  MenuID id = 0;
  std::string title;
  MenuAttributes attributes = 0;
  bool enabled = true;
  SInt16 fontID = 0, fontSize = 0;  // 0: the system font and size
  std::vector<Item> items;
};

namespace vxo::carbon::menus {

struct Open {
  MenuRef menu;
  Rect frame;
  MenuItemIndex hot;
};

struct BarState {
  MenuRef root = nullptr;                 // its items hold the title menus
  std::vector<MenuRef> hierarchical;      // submenus listed by InsertMenu(-1), one reference each
  MenuRef help = nullptr;                 // the system Help menu, one reference
  std::vector<MenuRef> status;            // status items' menus, one reference each
  MenuID hilite = 0;
  std::vector<Open> open;                 // shown now: the title menu or popup, then its submenus
  bool drawing = false;
};

using Item = OpaqueMenuRef::Item;

// Menus.cpp.
BarState& B();
bool ValidItem(MenuRef m, MenuItemIndex i);
Item* ItemOf(MenuRef m, MenuItemIndex i);
MenuRef SubmenuOf(const Item& item);
void Changed();
void ReleaseItemReferences(Item& item);

// MenuBar.cpp.
void InstallDrawing();
// Opens the menu with the item's top at top (global), at least the width
// given, and tracks it: the press under way, if any, as a press. True with
// the chosen menu (the popup's or a submenu) and item. start: the press's
// point (global), where a release leaves the menu open.
bool PopUp(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem, SInt16 minimumWidth, Point start,
           MenuRef* chosenMenu, MenuItemIndex* chosenItem);

}  // namespace vxo::carbon::menus
