/*
 * Pops up a menu on a click and remembers and shows what was chosen. A click runs from HitTest
 * through BuildMenu and the menu's own tracking to ProcessItem, which stores the item's text,
 * draws and flushes; SelectNthItem joins that path from code. The menu pointer may be null after
 * SetMenu, so the methods test it before use.
 */
#include "widgets/KDXPopupMenuWidget.h"

#include <algorithm>
#include <new>

#include "framework/KDXDebug.h"
#include "widgets/KDXWidgetHost.h"

KDXPopupMenuWidget::KDXPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                       short menuID)
    : KDXWidget(bounds, name, host), fMenu(new (std::nothrow) KDXMenu(menuID, 1)) {
  CheckMenu();
}

KDXPopupMenuWidget::KDXPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                       CFStringRef nibName, CFStringRef menuName)
    : KDXWidget(bounds, name, host),
      fMenu(new (std::nothrow) KDXMenu(vxo::cf::UTF8Of(nibName).c_str(), vxo::cf::UTF8Of(menuName).c_str())) {
  CheckMenu();
}

KDXPopupMenuWidget::KDXPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host), fMenu(new (std::nothrow) KDXMenu()) {
  CheckMenu();
}

void KDXPopupMenuWidget::CheckMenu() { KDXAssertText(fMenu != nullptr, "fMenu != NULL", "Trying to allocate a new popup"); }

KDXPopupMenuWidget::~KDXPopupMenuWidget() {
  if (fOwnsMenu) delete fMenu;
}

void KDXPopupMenuWidget::SetMenu(KDXMenu* menu) {
  // Handing back the menu already held must not delete it, but ownership is dropped even then;
  // SetWidgetOwnsMenu(1) takes it back.
  if (fOwnsMenu && menu != fMenu) delete fMenu;
  fMenu = menu;
  fOwnsMenu = 0;
}

void KDXPopupMenuWidget::SetBuildHelper(BuildHelper helper, void* reference) {
  fBuildHelper = helper;
  fBuildReference = reference;
  // The flag goes up even for a null helper, so a caller that removes the helper has to clear
  // fHasBuildHelper itself afterwards.
  fHasBuildHelper = 1;
}

long KDXPopupMenuWidget::BuildMenu() {
  if (fHasBuildHelper && fBuildHelper != nullptr) return fBuildHelper(fMenu, fBuildReference);
  return fMenu != nullptr ? CountMenuItems(fMenu->QueryMenuRef()) : 0;
}

void KDXPopupMenuWidget::ClearMenu() {
  if (fMenu != nullptr) fMenu->TrimMenuTo(0);
}

void KDXPopupMenuWidget::ProcessItem(short item) {
  if (fMenu != nullptr) fMenu->GetItem(item, fCurrentItemText);
  Draw();
  FlushParent();
}

void KDXPopupMenuWidget::SelectNthItem(short item) {
  if (fMenu != nullptr) fMenu->SetLastSelectedItem(item);
  ProcessItem(item);
}

long KDXPopupMenuWidget::QueryLastSelectedItem() const { return fMenu != nullptr ? fMenu->GetLastSelectedItem() : 0; }

void KDXPopupMenuWidget::QueryItemName(short item, KDXString& name) const {
  if (fMenu != nullptr) fMenu->GetItem(item, name);
}

void KDXPopupMenuWidget::CycleInsertMenu() {
  if (fMenu != nullptr) fMenu->CycleInsertMenu();
}

bool KDXPopupMenuWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  // Only a widget with the flag set is stopped by an empty menu; without it the menu is popped up
  // unbuilt and uncounted.
  if (fHasBuildHelper && BuildMenu() == 0) return true;
  if (fMenu == nullptr) return true;
  fLastChoice = fMenu->Popup(KDXPoint(fBounds.left, fBounds.top), 1);
  // Item 3 of menu 128 comes back as 0x00030080, so the shift gives 3. Item 0 means nothing was
  // chosen: fLastChoice is overwritten, but the current text stays.
  const short item = short(fLastChoice >> 16);
  fLastHitValid = item != 0 ? 1 : 0;
  if (fLastHitValid) ProcessItem(item);
  return true;
}

void KDXPopupMenuWidget::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  NeutralizeBackground(fBounds);
  RGBForeColor(&dark);
  KDXRect box(fBounds.top, fBounds.left, fBounds.right - 1, fBounds.bottom - 1);
  const Rect frame = box;
  FrameRect(&frame);
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  fCustomFont->SetCurrent();
  // The text left in the box, shortened to leave the triangle its room.
  const SInt32 triangle = 12;
  KDXString text(fCurrentItemText);
  // Bounds 100 wide give a box of 99 and leave 81 for the text. The trimming works on a copy, so
  // fCurrentItemText keeps the full name.
  text.TrimTo(SInt16(std::max<SInt32>(0, box.Width() - 6 - triangle)), true);
  const SInt32 middle = (box.top + box.bottom) / 2, ascent = fCustomFont->GetHeight();
  // Below the baseline the text keeps its descent as far as the frame
  // allows, so "g" and "[" keep their tails.
  const SInt32 top = middle - ascent / 2 - 1;
  // With box.top 0, box.bottom 19, ascent 9 and depth 3, middle is 9 and top 4; the text wants to
  // reach 16, the frame allows 18 and the minimum is 14, so bottom is 16.
  const SInt32 bottom =
      std::max(middle + ascent / 2 + 1, std::min(top + ascent + fCustomFont->GetDepth(), SInt32(box.bottom - 1)));
  text.Draw(KDXRect(top, box.left + 4, box.right - triangle, bottom));
  const SInt32 h = box.right - triangle / 2 - 1;
  // Four rows of 7, 5, 3 and 1 pixels make a triangle pointing down.
  for (SInt32 i = 0; i < 4; ++i) {
    MoveTo(SInt16(h - 3 + i), SInt16(middle - 1 + i));
    LineTo(SInt16(h + 3 - i), SInt16(middle - 1 + i));
  }
  UnfocusParent();
}
