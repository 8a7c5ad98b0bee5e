/*
 * Draws the swatch and runs its menu from one table of named colours, so that menu item n stands
 * for table entry n - 1. A click builds the menu afresh, and a valid choice goes through SetColor,
 * which stores the colour before it tests whether drawing is possible. A frozen host therefore
 * shows the new colour at a later draw.
 */
#include "widgets/KDXColorSwatchWidget.h"

#include "framework/KDXMenu.h"
#include "widgets/KDXWidgetHost.h"

namespace {

struct NamedColor {
  const char* name;
  RGBColor color;
};
// Distinct on the dark and the light backgrounds the graphs use.
constexpr NamedColor kColors[KDXColorSwatchWidget::kColorCount] = {
    {"Red", {0xFFFF, 0x2000, 0x2000}},    {"Orange", {0xFFFF, 0x9000, 0x0000}},
    {"Yellow", {0xFFFF, 0xE000, 0x0000}}, {"Green", {0x0000, 0xC000, 0x3000}},
    {"Cyan", {0x0000, 0xD000, 0xE000}},   {"Blue", {0x2000, 0x4000, 0xFFFF}},
    {"Magenta", {0xD000, 0x2000, 0xD000}}, {"White", {0xFFFF, 0xFFFF, 0xFFFF}},
};

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

}  // namespace

KDXColorSwatchWidget::KDXColorSwatchWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

RGBColor KDXColorSwatchWidget::QueryMenuColor(short item) {
  if (item < 1 || item > kColorCount) return RGBColor{0, 0, 0};
  return kColors[item - 1].color;
}

void KDXColorSwatchWidget::SetColor(const RGBColor& color) {
  fColor = color;
  if (fDrawingEnabled && fOwner != nullptr && !fOwner->IsFrozen()) {
    Draw();
    FlushParent();
  }
}

void KDXColorSwatchWidget::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  // KDXRect takes top, left, right, bottom, while QuickDraw's Rect lists bottom before right. The
  // last column and row stay free: bounds from 0 to 12 paint columns 0 to 10.
  const Rect frame = KDXRect(fBounds.top, fBounds.left, fBounds.right - 1, fBounds.bottom - 1);
  RGBForeColor(&fColor);
  PaintRect(&frame);
  RGBForeColor(&dark);
  FrameRect(&frame);
  UnfocusParent();
}

bool KDXColorSwatchWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  KDXMenu menu;
  for (short i = 1; i <= kColorCount; ++i) {
    menu.AddItem(i, KDXString(kColors[i - 1].name), false);
    // All three channels must match exactly, so a colour that is not in the table leaves the menu
    // without a mark.
    if (Same(kColors[i - 1].color, fColor)) menu.SetItemMark(i, 18);  // the check mark
  }
  const short item = short(menu.Popup(KDXPoint(fBounds.left, fBounds.bottom), 1) >> 16);
  // An item outside 1 to 8 keeps the old colour, and the click still counts as handled.
  if (item >= 1 && item <= kColorCount) SetColor(kColors[item - 1].color);
  return true;
}
