/*
 * Implements three small controls that follow one pattern: a setter or event stores the new state
 * and calls Refresh, and drawing works from the stored state alone. The text field and the lamp
 * draw into the host's backing between FocusBacking and UnfocusBacking, and skip drawing while
 * hidden, frozen or without a host. The text field edits only at the end of its string, one byte
 * at a time. The popup keeps its check marks, stored value and shown item in step.
 */
#include "widgets/KDXEditTextWidget.h"

#include <algorithm>

#include "framework/KDXGeometry.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXWidgetHost.h"

namespace {
constexpr UInt8 kDeleteChar = 0x08;
}

// ---- edit text

KDXEditTextWidget::KDXEditTextWidget(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host)
    : KDXWidget(bounds, label, host) {}

void KDXEditTextWidget::SetText(const KDXString& text) {
  fText = text;
  Refresh();
}

void KDXEditTextWidget::SetAlign(short offset) {
  fAlign = offset;
  Refresh();
}

void KDXEditTextWidget::Draw() {
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  fOwner->FocusBacking();
  SetCustomFontCurrent();
  NeutralizeBackground(fBounds);
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  RGBForeColor(&dark);
  const SInt32 a = fCustomFont->GetHeight();
  const SInt32 m = (fBounds.top + fBounds.bottom) / 2 - 1;
  // The text stands a whole ascent high about the middle; below its
  // baseline it keeps the descent as far as the limit allows, so "g", "p"
  // and "y" keep their tails.
  const SInt32 top = m - a / 2;
  // For bounds 0 to 20, height 9 and depth 3, top is 5 and the bottom 17. A limit of 15 cuts the
  // descent to 15; a limit of 12 still gives 14, since the ascent is kept whole.
  auto bottomWithin = [&](SInt32 limit) {
    return std::max(top + a, std::min(top + a + fCustomFont->GetDepth(), limit));
  };
  // An offset wider than the field is held at the right edge, leaving an empty box instead of an
  // inverted one.
  const SInt32 boxLeft = std::min<SInt32>(fBounds.left + fAlign, fBounds.right);
  KDXString label(fName);
  // Trims a copy, so fName stays complete; 2 pixels are kept free before the box, and a negative
  // width becomes 0.
  label.TrimTo(SInt16(std::max<SInt32>(boxLeft - fBounds.left - 2, 0)), true);
  label.Draw(KDXRect(top, fBounds.left, boxLeft, bottomWithin(fBounds.bottom)));
  const KDXRect box(fBounds.top, boxLeft, fBounds.right, fBounds.bottom);
  // A disabled field shows its text on the host's background, unframed.
  if (fEnabled) {
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    const Rect r = box;
    PaintRect(&r);
    RGBForeColor(&dark);
    KDXFrameRect(box);
    if (fHasKeyboardFocus) {
      const KDXRect ring(box.top - 1, box.left - 1, box.right + 1, box.bottom + 1);
      KDXFrameRect(ring);
    }
  }
  RGBForeColor(&dark);
  KDXString text(fText);
  // The 6 pixels are the 3-pixel insets on both sides of the drawing rectangle below. Only the
  // copy is shortened; fText keeps the full text.
  text.TrimTo(SInt16(std::max<SInt32>(box.right - box.left - 6, 0)), true);
  // Inside the frame, when there is one.
  text.Draw(KDXRect(top, box.left + 3, box.right - 3, bottomWithin(fEnabled ? box.bottom - 1 : box.bottom)));
  fOwner->UnfocusBacking();
}

bool KDXEditTextWidget::HitTest(TWind*, const KDXPoint& p) {
  // A hit on a disabled field is still answered with true, but takes no focus.
  if (!WouldHit(p)) return false;
  if (fOwner != nullptr && CanFocus()) fOwner->SetKeyboardFocus(this);
  return true;
}

bool KDXEditTextWidget::HandleKeyDown(long message, short) {
  if (!CanFocus()) return false;
  // The Event Manager puts the character code in the low byte of the message.
  const UInt8 c = UInt8(message & 0xFF);
  if (c == kDeleteChar) {
    // Delete in an empty field changes nothing, yet counts as handled.
    if (fText.GetLength() > 0) {
      std::string s(fText);
      s.pop_back();
      fText = s.c_str();
    }
  } else if (c >= 0x20 && c != 0x7F) {
    const char one[2] = {char(c), 0};
    fText += one;
  } else {
    // Control characters such as Tab (0x09) and Return (0x0D) are declined, leaving them to the
    // caller.
    return false;
  }
  Refresh();
  return true;
}

void KDXEditTextWidget::LosingKeyboardFocus() {
  KDXWidget::LosingKeyboardFocus();
  Refresh();
}

void KDXEditTextWidget::GainingKeyboardFocus() {
  KDXWidget::GainingKeyboardFocus();
  Refresh();
}

// ---- LED

KDXGreenLEDWidget::KDXGreenLEDWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

void KDXGreenLEDWidget::SetLit(int lit) {
  // Compares truth values, so SetLit(5) on a lit lamp causes no redraw.
  if ((lit != 0) == (fLit != 0)) return;
  fLit = lit != 0;
  Refresh();
}

void KDXGreenLEDWidget::Draw() {
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  fOwner->FocusBacking();
  NeutralizeBackground(fBounds);
  const Rect r = fBounds;
  const RGBColor lit{0x2000, 0xE000, 0x2000}, dark{0x1000, 0x4000, 0x1000}, rim{0x0800, 0x2000, 0x0800};
  RGBForeColor(fLit ? &lit : &dark);
  PaintOval(&r);
  RGBForeColor(&rim);
  FrameOval(&r);
  fOwner->UnfocusBacking();
}

// ---- toggle-item popup

KDXToggleItemPopupMeuWidget::KDXToggleItemPopupMeuWidget(const KDXRect& bounds, const KDXString& name,
                                                         KDXWidgetHost* host, KDXMenu* menu)
    : KDXPopupMenuWidget(bounds, name, host) {
  if (menu != nullptr) SetMenu(menu);
}

void KDXToggleItemPopupMeuWidget::SetItemChecked(short item, int checked) {
  // 0x12 is the Menu Manager's check mark character; 0 removes the mark.
  if (fMenu != nullptr) fMenu->SetItemMark(item, checked ? char(0x12) : char(0));
}

void KDXToggleItemPopupMeuWidget::SetGenericParameterValue(long, double value, int) {
  // The fraction is dropped: 2.9 selects item 2.
  const short item = short(value);
  if (fMenu != nullptr) {
    // Visits each item so that the previous mark is cleared; a value outside the menu leaves none
    // checked.
    for (short i = 1; i <= fMenu->GetNumberOfItems(); i++) SetItemChecked(i, i == item);
  }
  // Stored even when out of range: with four items, 6 is kept as the value while the popup shows
  // "n/c".
  fValue = item;
  if (fMenu != nullptr && item >= 1 && item <= fMenu->GetNumberOfItems()) {
    SelectNthItem(item);
  } else {
    // Beyond the menu: nothing routed there to show.
    fCurrentItemText = "n/c";
    Refresh();
  }
}
