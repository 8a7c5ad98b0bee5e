/*
 * Draws a small framed button and runs its menu from within the click. HitTest lets AdjustMenu
 * prepare the items, opens the menu, and passes a chosen item to ProcessItem before it returns.
 */
#include "widgets/KDXWindowPopupWidget.h"

#include "platform/carbon/Menus.h"
#include "widgets/KDXWidgetHost.h"

KDXWindowPopupWidget::KDXWindowPopupWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                           short menuId)
    : KDXWidget(bounds, name, host), fMenu(new KDXMenu(menuId, 1)) {}

KDXWindowPopupWidget::~KDXWindowPopupWidget() { delete fMenu; }

void KDXWindowPopupWidget::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  NeutralizeBackground(fBounds);
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  RGBForeColor(&dark);
  const Rect frame = KDXRect(fBounds.top, fBounds.left, fBounds.right - 1, fBounds.bottom - 1);
  FrameRect(&frame);
  const SInt32 middle = (fBounds.left + fBounds.right - 1) / 2, top = (fBounds.top + fBounds.bottom) / 2 - 2;
  // Four rows shrink by one pixel on each side, 7, 5, 3 and 1 wide, which makes the triangle point
  // down.
  for (SInt32 i = 0; i < 4; ++i) {
    MoveTo(SInt16(middle - 3 + i), SInt16(top + i));
    LineTo(SInt16(middle + 3 - i), SInt16(top + i));
  }
  UnfocusParent();
}

bool KDXWindowPopupWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  if (fMenu == nullptr || fMenu->QueryMenuRef() == nullptr) return true;
  AdjustMenu();
  // The item number is taken from the high 16 bits, so 0x00030000 means item 3; 0 means nothing
  // was chosen.
  const short item = short(fMenu->Popup(KDXPoint(fBounds.left, fBounds.bottom), 1) >> 16);
  if (item != 0) ProcessItem(item);
  return true;
}
