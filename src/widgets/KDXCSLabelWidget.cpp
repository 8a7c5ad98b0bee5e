/*
 * Draws a text label in a colour that contrasts with the host's neutral colour. The first Draw
 * makes the label's own font; later ones change its size or face only when fScaleFont or fBold
 * differs from the value last applied. Draw then measures the text, widens fBounds where the text
 * needs it and paints, so drawing can change the widget's bounds.
 */
#include "widgets/KDXCSLabelWidget.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXText.h"
#include "widgets/KDXStackFont.h"
#include "widgets/KDXWidgetHost.h"

namespace {
// Capped because factors above 1 can leave the range: 50000 * 1.6 = 80000 becomes 65535.
UInt16 Scaled(UInt16 c, double f) { return UInt16(std::min(65535.0, c * f)); }
RGBColor Scaled(const RGBColor& c, double f) { return RGBColor{Scaled(c.red, f), Scaled(c.green, f), Scaled(c.blue, f)}; }
}  // namespace

// 196605 is 3 * 65535, so brightness runs from 0 to 1. A grey of 0x7FFF still gets white text;
// 0x8000 gets the dark grey 6553.
RGBColor KDXContrastColor(const RGBColor& n) {
  const double brightness = (double(n.red) + n.green + n.blue) / 196605.0;
  if (brightness <= 0.5) return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  return Scaled(n, 0.2);
}

KDXCSLabelWidget::KDXCSLabelWidget(const KDXRect& bounds, const KDXString& text, KDXWidgetHost* host)
    : KDXWidget(bounds, text, host) {
  fJustification = kKDXJustifyCentre;
}

KDXCSLabelWidget::~KDXCSLabelWidget() = default;

void KDXCSLabelWidget::SetName(const KDXString& text) {
  const char* now = fName.GetStorage();
  const char* next = text.GetStorage();
  // Null storage is compared as empty text, since strcmp must not get null; an equal text causes
  // no redraw.
  if (std::strcmp(now != nullptr ? now : "", next != nullptr ? next : "") == 0) return;
  fName = text;
  Refresh();
}

void KDXCSLabelWidget::Draw() {
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  RGBColor neutral;
  fOwner->QueryNeutralColor(neutral);
  const RGBColor text = KDXContrastColor(neutral);
  FocusParent();
  if (fNeutralize) NeutralizeBackground(fBounds);
  {
    // The inner block ends the life of keep before UnfocusParent, while the parent still has the
    // focus.
    KDXStackFont keep;
    if (fCustomFont == nullptr) {
      fCustomFont = new (std::nothrow) KDXFont();
      KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
      // Remembered so that switching fScaleFont off can bring the original size back.
      fBaseFontSize = fCustomFont->GetSize();
    }
    if (fScaleFont != fAppliedScale) {
      SInt32 size = SInt32(fBaseFontSize);
      if (fScaleFont) {
        size = (fBounds.bottom - fBounds.top) - 1;
        // A height of 13 gives size 12, but a height of 20 gives 19 and then 17.
        if (size > 12) size -= 2;
      }
      fCustomFont->SetSize(SInt16(size));
      fAppliedScale = fScaleFont;
    }
    // Only a change of the option touches the face: a font copied bold
    // stays bold while the option was never switched on.
    if (fBold != fAppliedBold) {
      // Bold() is called to set or to clear the face, so it must run only when the font differs
      // from the wish.
      if ((fBold != 0) != fCustomFont->IsBold()) fCustomFont->Bold();
      fAppliedBold = fBold;
    }
    fCustomFont->SetCurrent();
    const SInt32 w = KDXTextWidth(fName);
    SInt32 x = (fBounds.left + fBounds.right - w) / 2;
    switch (fJustification) {
      case kKDXJustifyCentre:
        // With left 100, right 140 and w = 60, x is 90 and the bounds grow to 89 and 151; the next
        // draw finds the same x and grows no further.
        if (x - 1 < fBounds.left) fBounds.left = x - 1;
        if (x + 1 + w > fBounds.right) fBounds.right = x + 1 + w;
        break;
      case kKDXJustifyLeft:
        x = fBounds.left;
        if (x + 1 + w > fBounds.right) fBounds.right = x + 1 + w;
        break;
      case kKDXJustifyRight:
        x = fBounds.right - w;
        if (x - 1 < fBounds.left) fBounds.left = x - 1;
        break;
      default:
        break;
    }
    const SInt32 y = (fBounds.top + fBounds.bottom + fCustomFont->GetHeight()) / 2;
    if (fInset) {
      // The light copy goes first, one pixel right and down, so that the text covers it; the spare
      // pixel on the right in the widening above leaves room for it.
      const RGBColor light = Scaled(neutral, 1.6);
      RGBForeColor(&light);
      MoveTo(SInt16(x + 1), SInt16(y - 1));
      KDXDrawText(fName);
      RGBForeColor(&text);
      MoveTo(SInt16(x), SInt16(y - 2));
      KDXDrawText(fName);
    } else {
      RGBForeColor(&text);
      MoveTo(SInt16(x), SInt16(y - 1));
      KDXDrawText(fName);
    }
    // Black on white is put back because QuickDraw keeps these colours in the port, where they
    // would tint later drawing.
    ForeColor(blackColor);
    BackColor(whiteColor);
  }
  UnfocusParent();
}
