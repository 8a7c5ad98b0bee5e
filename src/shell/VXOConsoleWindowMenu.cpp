/*
 * The Window menu gets three fixed items at positions 4 to 6: a floating-windows toggle, a monitor
 * toggle and a separator. The adjuster rebuilds them from the windows' current state, the mapper
 * turns their positions into commands, and the handler carries those out. The positions are
 * therefore shared between the adjuster and the mapper and must change in both. Everything else in
 * the menu is left to the base classes.
 */
#include "shell/VXOConsoleWindowMenu.h"

#include <vector>

#include "framework/KDXLocalize.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXResource.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"

namespace {

constexpr MenuItemIndex kFloatingItem = 4, kMonitorItem = 5, kSeparatorItem = 6;
constexpr long kFloatingTextId = 306, kMonitorTextId = 308;

// Copies the layer into a vector, so callers can show or hide windows without disturbing the walk.
// The links may end in null or lead back to the head; both stop the loop, and an empty layer gives
// an empty vector.
std::vector<TWind*> FloatingWindows() {
  std::vector<TWind*> out;
  TWind* head = gWindowServer.FloatingLayer();
  for (TWind* w = head; w != nullptr;) {
    out.push_back(w);
    w = w->NextWindowInLayer(0);
    if (w == head) break;
  }
  return out;
}

TWindowMenuCommandMapper* MakeMapper(short fixedItems) {
  MenuRef menu = GetNibMenu("VXOConsoleMenus", "Window");
  if (menu == nullptr) return nullptr;  // the base falls back on 'MENU' 1000
  auto* mapper = new KDXZororidaAppWindowMenuCommandMapper(fixedItems, menu);
  ReleaseMenu(menu);  // the mapper holds it
  return mapper;
}

// Item text by the window's state: the first id when it is absent or
// visible, the next when it is hidden; absent disables the item.
void SetWindowItem(MenuRef menu, MenuItemIndex item, long textId, TWind* window) {
  // The text names follow in pairs: id 306 is used for a visible or absent floating window and 307
  // for a hidden one.
  const bool hidden = window != nullptr && !window->IsVisible();
  CFStringRef text = GetLocalizedCFString(hidden ? textId + 1 : textId);
  SetMenuItemTextWithCFString(menu, item, text);
  if (text) CFRelease(text);
  if (window != nullptr)
    EnableMenuItem(menu, item);
  else
    DisableMenuItem(menu, item);
  // The key is looked up under the first id in both states, so the shortcut stays the same when
  // the text changes. No key, or one outside ASCII, leaves the item's shortcut untouched.
  if (const UInt16 key = GetLocalizedCFStringCmdKey(textId); key != 0 && key < 0x80)
    SetItemCmd(menu, item, CharParameter(key));
}

}  // namespace

// Returns a window that stands for the whole layer: a visible one if there is any, else the first
// hidden one. The item thus offers to show only when all are hidden, and null disables it.
TWind* KDXFloatingWindowsItemWindow() {
  std::vector<TWind*> floaters = FloatingWindows();
  for (TWind* w : floaters)
    if (w->IsVisible()) return w;
  return floaters.empty() ? nullptr : floaters.front();
}

TWind* KDXMonitorItemWindow() {
  // 'useO' 1 (the default): the full window is the one in use.
  SInt32 useFull = 1;
  QueryPreferenceDefault('MONA', useFull, 1, 'useO');
  // Any value other than 1 selects the 'sMNC' window.
  return gWindowServer.FindFrontWind(useFull == 1 ? 'MONC' : 'sMNC');
}

bool KDXZororidaAppWindowMenuCommandMapper::MapToCommand(short menuId, short item, long& command) {
  // The fixed positions apply only to the console's own Window menu; other menus and items go to
  // the base mapping.
  if (fMenu != nullptr && menuId == kConsoleWindowMenuId && menuId == GetMenuId()) {
    switch (item) {
      case kFloatingItem: command = 'hsaF'; return true;
      case kMonitorItem: command = 'hsMn'; return true;
      case kSeparatorItem: command = '-   '; return true;
      default: break;
    }
  }
  return TWindowMenuCommandMapper::MapToCommand(menuId, item, command);
}

int KDXZororidaAppWindowMenuCommandHandler::HandleCommand(long command) {
  if (command == 'hsMn') {
    if (TWind* w = KDXMonitorItemWindow()) {
      if (w->IsVisible())
        w->Hide();
      else
        w->Show();
    }
    // Counts as handled even when there is no monitor window.
    return 1;
  }
  if (command == 'hsaF') {
    std::vector<TWind*> floaters = FloatingWindows();
    // One visible window is enough to hide them all: with A visible and B hidden, this use hides
    // both and the next shows both.
    bool anyVisible = false;
    for (TWind* w : floaters) anyVisible = anyVisible || w->IsVisible();
    if (!anyVisible) {
      // Every one, not only those the last hide found visible.
      for (TWind* w : floaters) w->Show();
    } else {
      // Goes from back to front, so the layer's first window is hidden last.
      for (auto it = floaters.rbegin(); it != floaters.rend(); ++it) (*it)->PushShowHide(false);
    }
    return 1;
  }
  return TWindowMenuCommandHandler::HandleCommand(command);
}

KDXZororidaAppWindowMenuAdjuster::KDXZororidaAppWindowMenuAdjuster(short fixedItems)
    : TWindowMenuAdjuster(fixedItems, MakeMapper(fixedItems), new KDXZororidaAppWindowMenuCommandHandler) {}

void KDXZororidaAppWindowMenuAdjuster::AdjustMenus() {
  if (fMenu == nullptr) return;
  // Deletes from 6 down to 4, because removing a lower item first would shift the others. The
  // count check covers a menu that is still shorter.
  for (MenuItemIndex i = kSeparatorItem; i >= kFloatingItem; --i)
    if (CountMenuItems(fMenu) >= i) DeleteMenuItem(fMenu, i);
  // A Pascal string: the length byte 1, then a blank that SetWindowItem replaces. Each insertion
  // goes after the given index, so after 3 makes item 4, after 4 item 5 and after 5 the separator
  // as item 6.
  InsertMenuItem(fMenu, reinterpret_cast<const UInt8*>("\x01 "), kFloatingItem - 1);
  SetWindowItem(fMenu, kFloatingItem, kFloatingTextId, KDXFloatingWindowsItemWindow());
  InsertMenuItem(fMenu, reinterpret_cast<const UInt8*>("\x01 "), kMonitorItem - 1);
  SetWindowItem(fMenu, kMonitorItem, kMonitorTextId, KDXMonitorItemWindow());
  InsertMenuItem(fMenu, reinterpret_cast<const UInt8*>("\x01-"), kMonitorItem);
  // The base runs last, when the fixed items are back in their places.
  TWindowMenuAdjuster::AdjustMenus();
}

// A hidden head is passed over for the next visible window; if there is none, nothing is selected.
void VXOSelectFirstFloatingWindow() {
  TWind* w = gWindowServer.FloatingLayer();
  if (w != nullptr && !w->IsVisible()) w = w->NextWindow(1);
  if (w != nullptr) w->SelectWindow();
}
