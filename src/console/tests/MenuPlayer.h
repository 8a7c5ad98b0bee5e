// Plays the user at the popup menus that open while it lives, on the
// virtual clock's event-loop timer: for each menu that opens, the next
// play of its list, one of
//   {}      Escape (nothing chosen),
//   {n}     a click on item n,
//   {n, m}  the mouse onto item n, whose submenu opens, then a click on
//           item m of the submenu.
// It notes what each menu showed (texts, enabled items, styles, where
// each item showed). Test thread.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"

namespace vxo::test {

class MenuPlayer {
 public:
  struct Shown {
    MenuID id = 0;
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    std::vector<Style> styles;
    std::vector<Rect> items;  // global
  };

  MenuPlayer(std::initializer_list<std::vector<MenuItemIndex>> plays) : fPlays(plays) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  ~MenuPlayer() { RemoveEventLoopTimer(fTimer); }
  MenuPlayer(const MenuPlayer&) = delete;
  MenuPlayer& operator=(const MenuPlayer&) = delete;

  // Every menu that opened (a submenu after its menu), in order.
  std::vector<Shown> shown;
  size_t Played() const { return fNext; }

 private:
  static Shown Note(MenuRef menu) {
    Shown s;
    s.id = GetMenuID(menu);
    for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
      CFStringRef text = nullptr;
      CopyMenuItemTextAsCFString(menu, i, &text);
      KDXString t(text);
      if (text != nullptr) CFRelease(text);
      s.texts.push_back(t.GetStorage() != nullptr ? t.GetStorage() : "");
      s.enabled.push_back(IsMenuItemEnabled(menu, i));
      Style style = 0;
      GetItemStyle(menu, i, &style);
      s.styles.push_back(style);
      Rect r{};
      vxo::menus::ItemBounds(menu, i, &r);
      s.items.push_back(r);
    }
    return s;
  }
  static Point Middle(MenuRef menu, MenuItemIndex item) {
    Rect r{};
    vxo::menus::ItemBounds(menu, item, &r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
  }
  static void Click(Point at) {
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  static void Fire(EventLoopTimerRef, void* self) {
    auto* p = static_cast<MenuPlayer*>(self);
    MenuRef menu = vxo::menus::ShownMenu();
    if (menu == nullptr) {
      p->fRoot = nullptr;
      return;
    }
    if (p->fRoot == nullptr) {
      if (p->fNext >= p->fPlays.size()) return;  // no play left: the user would choose
      p->fRoot = menu;
      p->shown.push_back(Note(menu));
      const std::vector<MenuItemIndex>& play = p->fPlays[p->fNext];
      if (play.empty()) {
        Point mouse;
        GetGlobalMouse(&mouse);
        vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
        ++p->fNext;
      } else if (play.size() == 1) {
        Click(Middle(menu, play[0]));
        ++p->fNext;
      } else {
        vxo::events::SetMousePosition(Middle(menu, play[0]));
      }
      return;
    }
    if (menu != p->fRoot && p->fNext < p->fPlays.size() && p->fPlays[p->fNext].size() == 2) {
      p->shown.push_back(Note(menu));
      Click(Middle(menu, p->fPlays[p->fNext][1]));
      ++p->fNext;
    }
  }

  std::vector<std::vector<MenuItemIndex>> fPlays;
  size_t fNext = 0;
  MenuRef fRoot = nullptr;
  EventLoopTimerRef fTimer = nullptr;
};

}  // namespace vxo::test
