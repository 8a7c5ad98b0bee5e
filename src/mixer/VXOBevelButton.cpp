/*
 * Draws a flat popup readout and routes its clicks and wheel moves; the bevel button gets only its
 * constructor here. Each draw asks the mapper afresh for style, fill colour and text state, so a
 * change there shows at the next redraw. A click goes either to the mapper's ControlClicked or to
 * the inherited menu handling. One arrow width sets both the room kept free in drawing and the
 * split of the hit area, so the two stay in step.
 */
#include "mixer/VXOBevelButton.h"

#include "framework/KDXFont.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"

VXOBevelButton::VXOBevelButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXGlossyTrackedButton(bounds, name, host) {}

namespace {

const RGBColor kFlatText{0, 0xFFFF, 0};
const RGBColor kFlatTextDisabled{0x8000, 0x8000, 0x8000};
// The arrow part of a readout with a separate popup rectangle.
constexpr SInt32 kPopupArrowWidth = 12;

}  // namespace

VXOHeaderBarPopupMenu::VXOHeaderBarPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXPopupReadout(bounds, name, host) {}

void VXOHeaderBarPopupMenu::Draw() {
  // Leaves before FocusParent, so a skipped draw has no focus to give back.
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  KDXString text;
  QueryCurrentStateDescription(text);
  // These values stand when there is no mapper: plain style, dark fill, and text enabled by the
  // widget's own state alone.
  short style = 0;
  RGBColor fill{0x1800, 0x1800, 0x1800};
  bool enabled = fEnabled != 0;
  if (fMapper != nullptr) {
    style = fMapper->QueryCurrentStyle();
    fMapper->QueryCurrentButtonColor(fill);
    enabled = enabled && fMapper->QueryCurrentTextEnable();
  }
  FocusParent();
  KDXRect r = fBounds;
  r.bottom -= 1;
  RGBForeColor(&fill);
  KDXPaintRect(r);
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  RGBForeColor(&dark);
  KDXFrameRect(r);
  if (fSeparatePopupRect) {
    // The arrow of the popup part: a small triangle at the right.
    const SInt32 x = r.right - kPopupArrowWidth + 3, y = (r.top + r.bottom) / 2 - 1;
    RGBForeColor(&kFlatText);
    for (SInt32 i = 0; i < 3; ++i) {
      MoveTo(SInt16(x + i), SInt16(y + i));
      LineTo(SInt16(x + 6 - i), SInt16(y + i));
    }
  }
  if (fCustomFont == nullptr) SetCustomFont(KDXFont());
  // The style is set on a local copy, which leaves the stored custom font plain for the next draw.
  KDXFont font(*fCustomFont);
  font.SetStyle(UInt8(style & (KDXFont::kBold | KDXFont::kItalic)));
  font.SetCurrent();
  // A readout 80 wide has room for 76, or 64 beside the arrow; the 4 is added back when the text
  // is centred. Trimming happens only if DevowelizeTo leaves the text too wide.
  const long room = r.right - r.left - 4 - (fSeparatePopupRect ? kPopupArrowWidth : 0);
  if (text.Measure() > room) {
    text.DevowelizeTo(room, false);
    if (text.Measure() > room) text.TrimTo(room, fTrim);
  }
  const SInt32 width = text.Measure();
  RGBForeColor(enabled ? &kFlatText : &kFlatTextDisabled);
  MoveTo(SInt16(r.left + (room + 4 - width) / 2), SInt16((r.top + r.bottom + font.GetHeight()) / 2 - 1));
  text.Draw();
  RGBForeColor(&dark);
  UnfocusParent();
}

bool VXOHeaderBarPopupMenu::HitTest(TWind* window, const KDXPoint& p) {
  if (!fEnabled || !KDXWidget::HitTest(window, p)) return false;
  // With a separate popup rectangle the body is a button (the mapper's
  // ControlClicked) and the arrow part opens the menu; a readout that shows
  // nothing has nothing to act on, so its body opens the menu too.
  if (fSeparatePopupRect && fMapper != nullptr && p.h < fBounds.right - kPopupArrowWidth) {
    // With a right edge of 100, h up to 87 gets here and 88 starts the arrow.
    KDXString text;
    QueryCurrentStateDescription(text);
    if (text.GetLength() != 0 || KDXIsOptionKeyDown() || KDXIsShiftKeyDown()) {
      Touch();
      fMapper->ControlClicked();
      Release();
      Refresh();
      return true;
    }
  }
  return KDXPopupReadout::HitTest(window, p);
}

bool VXOHeaderBarPopupMenu::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) {
  if (fIgnoresWheel) return false;
  return KDXPopupReadout::HitTestWheel(p, modifiers, axis, delta, inverted);
}

VXOHeaderBarPopupMenu* VXOHeaderBarPopupMenuCreator(const KDXRect& bounds, const KDXString& name,
                                                    KDXWidgetHost* host, void*) {
  return new VXOHeaderBarPopupMenu(bounds, name, host);
}
