/*
 * Keeps the list of status items on the bar and routes a choice in one of their menus to that
 * item's target. statusItemWithLength puts a new item in the list; it reaches the menu bar only
 * once setMenu has given it a menu, since Show does nothing before that. Later changes of title or
 * enabling run through Show again. A menu command arrives at OnCommand, which hands its menu and
 * index to NSStatusItemAccess::Handle, and that searches the same list.
 */
#include "platform/cocoa/NSStatusBar.h"

#include <algorithm>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/cf/CFString.h"

namespace {

// The list lives on the heap and is never freed, so it still exists while other static objects are
// destroyed at exit.
std::vector<NSStatusItem*>& Items() {
  static auto* items = new std::vector<NSStatusItem*>;
  return *items;
}

struct Choice {
  MenuRef menu;
  MenuItemIndex index;
};

// The choice of an item in a status item's menu goes to that item's target.
OSStatus OnCommand(EventHandlerCallRef, EventRef event, void*);

void InstallCommandHandler() {
  static bool installed = false;
  // One handler serves the whole application, so later status items must not install it again.
  if (installed) return;
  installed = true;
  static const EventTypeSpec kProcess = {kEventClassCommand, kEventCommandProcess};
  InstallApplicationEventHandler(NewEventHandlerUPP(OnCommand), 1, &kProcess, nullptr, nullptr);
}

}  // namespace

class NSStatusItemAccess {
 public:
  static bool Handle(MenuRef menu, MenuItemIndex index);
};

long NSMenuItem::tag() const {
  URefCon ref = 0;
  GetMenuItemRefCon(fMenu, fIndex, &ref);
  return long(ref);
}

void NSStatusItem::setMenu(MenuRef menu, NSMenuItemTarget* target) {
  // The new menu is retained before the old one is released, so setting the same menu again cannot
  // free it in between.
  if (menu != nullptr) RetainMenu(menu);
  if (fInBar && fMenu != nullptr) vxo::menus::RemoveStatusMenu(fMenu);
  if (fMenu != nullptr) ReleaseMenu(fMenu);
  fMenu = menu;
  fTarget = target;
  Show();
}

void NSStatusItem::setTitle(const std::string& title) {
  fTitle = title;
  Show();
}

void NSStatusItem::setEnabled(bool enabled) {
  fEnabled = enabled;
  Show();
}

void NSStatusItem::Show() {
  if (!fInBar || fMenu == nullptr) return;
  CFStringRef title = CFStringCreateWithCString(nullptr, fTitle.c_str(), kCFStringEncodingUTF8);
  SetMenuTitleWithCFString(fMenu, title);
  if (title) CFRelease(title);
  // Item 0 stands for the menu as a whole, so this enables or disables its title, not a single
  // line.
  if (fEnabled)
    EnableMenuItem(fMenu, 0);
  else
    DisableMenuItem(fMenu, 0);
  vxo::menus::AddStatusMenu(fMenu);
}

NSStatusItem::~NSStatusItem() {
  if (fMenu != nullptr) {
    vxo::menus::RemoveStatusMenu(fMenu);
    ReleaseMenu(fMenu);
  }
}

void NSStatusItem::release() {
  // Leaving the bar comes before the delete, or the list would keep a dangling pointer for Handle
  // to follow.
  if (fInBar) NSStatusBar::systemStatusBar()->removeStatusItem(this);
  delete this;
}

NSStatusBar* NSStatusBar::systemStatusBar() {
  static NSStatusBar bar;
  return &bar;
}

NSStatusItem* NSStatusBar::statusItemWithLength(double) {
  InstallCommandHandler();
  auto* item = new NSStatusItem;
  item->fInBar = true;
  Items().push_back(item);
  return item;
}

void NSStatusBar::removeStatusItem(NSStatusItem* item) {
  auto it = std::find(Items().begin(), Items().end(), item);
  // An item that is not in the list is left untouched, so removing one twice does nothing the
  // second time.
  if (it == Items().end()) return;
  Items().erase(it);
  if (item->fMenu != nullptr) vxo::menus::RemoveStatusMenu(item->fMenu);
  item->fInBar = false;
}

bool NSStatusItemAccess::Handle(MenuRef menu, MenuItemIndex index) {
  for (NSStatusItem* item : Items())
    if (item->fMenu == menu && item->fTarget != nullptr) {
      // Handle returns straight after this call and does not go on with the loop, so the target
      // may add or remove status items.
      item->fTarget->handleItem(NSMenuItem(menu, index));
      return true;
    }
  return false;
}

namespace {

OSStatus OnCommand(EventHandlerCallRef, EventRef event, void*) {
  HICommand command{};
  // Commands that did not come from a menu carry no menu to compare and go on to other handlers.
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
          noErr ||
      (command.attributes & kHICommandFromMenu) == 0)
    return eventNotHandledErr;
  return NSStatusItemAccess::Handle(command.menu.menuRef, command.menu.menuItemIndex) ? OSStatus(noErr)
                                                                                      : OSStatus(eventNotHandledErr);
}

}  // namespace
