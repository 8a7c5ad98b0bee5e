// The system status bar: items at the right end of the desktop's menu
// bar, each a title that opens its menu. Choosing an item of the menu
// sends the item's action to the status item's target with the item as
// sender; an item's tag is its menu item's reference (the interface
// file's "tag"). Main thread only.
#pragma once

#include <string>

#include "platform/carbon/Menus.h"

// The chosen item, as an action's sender sees it.
class NSMenuItem {
 public:
  NSMenuItem(MenuRef menu, MenuItemIndex index) : fMenu(menu), fIndex(index) {}
  long tag() const;

 private:
  MenuRef fMenu;
  MenuItemIndex fIndex;
};

// What a status item's menu items call (their target and action).
class NSMenuItemTarget {
 public:
  virtual ~NSMenuItemTarget() = default;
  virtual void handleItem(const NSMenuItem& sender) = 0;
};

class NSStatusBarButton {
 public:
  // The button never takes the keyboard focus.
  bool acceptsFirstResponder() const { return false; }
};

class NSStatusItem {
 public:
  NSStatusItem(const NSStatusItem&) = delete;
  NSStatusItem& operator=(const NSStatusItem&) = delete;

  // The menu is retained; its items act on the target (not owned).
  void setMenu(MenuRef menu, NSMenuItemTarget* target);
  void setTitle(const std::string& title);
  void setEnabled(bool enabled);
  void setHighlightMode(bool on) { fHighlightMode = on; }
  NSStatusBarButton* button() { return &fButton; }
  const std::string& title() const { return fTitle; }
  // Releases an item removed from the bar.
  void release();

 private:
  friend class NSStatusBar;
  friend class NSStatusItemAccess;
  NSStatusItem() = default;
  ~NSStatusItem();
  void Show();

  MenuRef fMenu = nullptr;
  NSMenuItemTarget* fTarget = nullptr;
  std::string fTitle;
  bool fEnabled = true;
  bool fHighlightMode = false;
  bool fInBar = false;
  NSStatusBarButton fButton;
};

constexpr double NSVariableStatusItemLength = -1;

class NSStatusBar {
 public:
  static NSStatusBar* systemStatusBar();
  // A new item on the bar (the caller releases it after removing it);
  // null when none can be made.
  NSStatusItem* statusItemWithLength(double length);
  void removeStatusItem(NSStatusItem* item);
};
