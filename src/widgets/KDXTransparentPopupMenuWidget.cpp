/*
 * Opens a popup menu on behalf of another widget and keeps its check marks in step with the
 * selection. DelegatedHitTest shrinks the bounds to the click, swaps in the popup font and leaves
 * the base class to run the menu. BuildMenu and SelectNthItem both mark through CheckOnly, which
 * walks the items by their one-based numbers. The system font is global state, so it is saved on
 * entry and put back before the answer is returned.
 */
#include "widgets/KDXTransparentPopupMenuWidget.h"

#include <cstring>

#include "framework/KDXFont.h"
#include "platform/carbon/Appearance.h"
#include "platform/carbon/TextState.h"

namespace {
constexpr const char* kPopupFontName = "Lucida Grande";
constexpr SInt16 kPopupFontSize = 10;
}  // namespace

KDXTransparentPopupMenuWidget::KDXTransparentPopupMenuWidget(const KDXRect& bounds, const KDXString& name,
                                                             KDXWidgetHost* host, short menuID)
    : KDXPopupMenuWidget(bounds, name, host, menuID) {}

KDXTransparentPopupMenuWidget::KDXTransparentPopupMenuWidget(const KDXRect& bounds, const KDXString& name,
                                                             KDXWidgetHost* host, CFStringRef nibName,
                                                             CFStringRef menuName)
    : KDXPopupMenuWidget(bounds, name, host, nibName, menuName) {}

KDXTransparentPopupMenuWidget::KDXTransparentPopupMenuWidget(const KDXRect& bounds, const KDXString& name,
                                                             KDXWidgetHost* host)
    : KDXPopupMenuWidget(bounds, name, host) {}

KDXRect KDXTransparentPopupMenuWidget::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = fBounds;
  fBounds = bounds;
  return old;
}

void KDXTransparentPopupMenuWidget::CheckOnly(short item) {
  if (fMenu == nullptr) return;
  const short n = fMenu->GetNumberOfItems();
  for (short i = 1; i <= n; ++i) {
    // A submenu's id is its item's mark: a check there would detach it.
    CharParameter key = 0;
    GetItemCmd(fMenu->QueryMenuRef(), MenuItemIndex(i), &key);
    if (key != hMenuCmd) CheckMenuItem(fMenu->QueryMenuRef(), MenuItemIndex(i), i == item);
  }
}

void KDXTransparentPopupMenuWidget::SelectNthItem(short item) {
  CheckOnly(item);
  KDXPopupMenuWidget::SelectNthItem(item);
}

// Whether an item other than a submenu's carries a mark.
bool KDXTransparentPopupMenuWidget::AnyItemMarked() const {
  // fMenu is used untested here; BuildMenu makes sure it is not null before calling.
  const short n = fMenu->GetNumberOfItems();
  for (short i = 1; i <= n; ++i) {
    CharParameter key = 0, mark = 0;
    GetItemCmd(fMenu->QueryMenuRef(), MenuItemIndex(i), &key);
    if (key == hMenuCmd) continue;
    GetItemMark(fMenu->QueryMenuRef(), MenuItemIndex(i), &mark);
    if (mark != 0) return true;
  }
  return false;
}

long KDXTransparentPopupMenuWidget::BuildMenu() {
  // The base builds first, because the marks tested and set below belong to the items that build
  // leaves in the menu.
  const long count = KDXPopupMenuWidget::BuildMenu();
  // A build helper that marked its own items (checks, diamonds) keeps them.
  if (fMenu != nullptr && (!fHasBuildHelper || !AnyItemMarked())) CheckOnly(fMenu->GetLastSelectedItem());
  return count;
}

bool KDXTransparentPopupMenuWidget::DelegatedHitTest(TWind* window, const KDXPoint& point) {
  const SInt16 savedFamily = LMGetSysFontFam(), savedSize = LMGetSysFontSize();
  // KDXRect takes top, left, right, bottom: a click at h 100, v 50 gives top 48, left 98, right
  // 102, bottom 52.
  fBounds = KDXRect(point.v - 2, point.h - 2, point.h + 2, point.v + 2);
  Str255 name;
  // GetFNum wants a Pascal string: the length goes into byte 0 (13 for this name) and the
  // characters follow without a terminator.
  name[0] = UInt8(std::strlen(kPopupFontName));
  std::memcpy(name + 1, kPopupFontName, name[0]);
  SInt16 family = systemFont;
  GetFNum(name, &family);
  LMSetSysFontFam(family);
  LMSetSysFontSize(kPopupFontSize);
  if (fMenu != nullptr) {
    KDXFont font(kPopupFontName, kPopupFontSize);
    fMenu->SetMenuFont(font);
  }
  // A build that opens nothing leaves the flag alone: the last answer must
  // not be taken for this one's.
  fLastHitValid = 0;
  const bool hit = KDXPopupMenuWidget::HitTest(window, point);
  LMSetSysFontFam(savedFamily);
  LMSetSysFontSize(savedSize);
  CycleInsertMenu();
  return hit;
}
