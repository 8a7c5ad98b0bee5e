/*
 * Tracks clicks and wheel steps on a button whose fState picks the image that Draw shows. HitTest
 * keeps control until the mouse button goes up, changes fState itself, then passes it through
 * UpdateGraphicFromParameter to SetState, which does the reporting; a wheel step takes the same
 * last path. Draw also fits fBounds to the image and label, and the mouse is tested against those
 * same bounds, so the clickable area follows what was drawn.
 */
#include "widgets/KDXTrackedMultistateButtonWidget.h"

#include <algorithm>
#include <cmath>

#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// The edges do not count: between left = 10 and right = 20 the points 11 to 19 are inside.
bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

}  // namespace

KDXTrackedMultistateButtonWidget::KDXTrackedMultistateButtonWidget(const KDXRect& bounds, const KDXString& name,
                                                                   KDXWidgetHost* host, long numberOfStates)
    : KDXWidget(bounds, name, host), fNumberOfStates(SInt32(numberOfStates)) {}

void KDXTrackedMultistateButtonWidget::SetGenericParameterValue(long, double value, int notify) {
  // A value no state can hold (not a number, beyond the integers) is held
  // to the range first: converting it as it is would be undefined.
  if (std::isnan(value)) value = 0;
  SetState(long(std::clamp(value, -2147483648.0, 2147483647.0)), notify);
}

long KDXTrackedMultistateButtonWidget::SetState(long n, int notify) {
  const long previous = fState;
  // Limited from below too: a negative state would index before the images.
  long c = n < fNumberOfStates ? n : fNumberOfStates - 1;
  // With no states the line above gives -1 for n = 3; it becomes 0 here, and Draw refuses it since
  // 0 is not below fNumberOfStates.
  if (c < 0) c = 0;
  if (c != fState) {
    fState = SInt32(c);
    Refresh();
  }
  if (notify && fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
  return previous;
}

void KDXTrackedMultistateButtonWidget::UpdateGraphicFromParameter(double value) {
  if (fTouchCount == 0) SetState(long(value), 1);
}

bool KDXTrackedMultistateButtonWidget::HitTest(TWind* window, const KDXPoint& p) {
  const bool hit = fEnabled && KDXWidget::HitTest(window, p);
  fSkipAdvance = 0;
  if (!hit) return false;
  Touch();
  // was starts false, so a first sample inside shows the button pressed at once.
  bool inside = true, result = true, was = false;
  do {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    inside = StrictlyInside(fBounds, mouse);
    if (inside != was) {
      was = inside;
      fPressed = inside ? 1 : 0;
      Draw();
      FlushParent();
      result = inside;
    }
    if (inside) DoWhileDown();
  } while (StillDown());
  // Changed directly, so SetState finds no difference later and only reports; the Refresh here
  // does the redrawing. With 3 states, 2 goes on to 0.
  if (inside && !fSkipAdvance && fNumberOfStates > 0) fState = (fState + 1) % fNumberOfStates;
  fPressed = 0;
  Refresh();
  Release();
  // Must follow Release: UpdateGraphicFromParameter drops the value while fTouchCount is not 0.
  UpdateGraphicFromParameter(fState);
  return result;
}

bool KDXTrackedMultistateButtonWidget::HitTestWheel(const KDXPoint& p, long, long, long delta, bool) {
  SInt32 off = 0;
  QueryPreferenceDefault<SInt32>('scWl', off, 0, 'ena ');
  if (off != 0 || !fRespondsToWheel) return false;
  if (!fVisible || !fEnabled || !StrictlyInside(fBounds, p)) return false;
  long next = fState + (delta > 0 ? 1 : -1);
  // From state 0 of 3 a step down gives -1 + 3 = 2; a step up from 2 gives 3 % 3 = 0.
  if (next <= -1) next += fNumberOfStates;
  next = fNumberOfStates != 0 ? next % fNumberOfStates : 0;
  UpdateGraphicFromParameter(double(next));
  return true;
}

void KDXTrackedMultistateButtonWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || !fDrawingEnabled || fStateImages == nullptr) return;
  if (fState < 0 || fState >= fNumberOfStates) return;
  FocusParent();
  RGBColor dark, colour;
  fOwner->QueryDarkColor(dark);
  if (fEnabled)
    colour = dark;
  else
    fOwner->QueryShadowColor(colour);
  KDXFastOffscreen* image = fStateImages[fState];
  KDXFastOffscreen* pressed = fPressedStateImages != nullptr ? fPressedStateImages[fState] : nullptr;
  KDXRect size;
  if (image != nullptr) image->QueryBounds(size);
  const SInt32 w = size.Width(), h = size.Height();
  SInt32 t = 0;
  if (fShowName) {
    SetCustomFontCurrent();
    t = fName.Measure();
  }
  const SInt32 s = t + w + 4;
  // One anchor stays put while the width becomes s: bounds 100 to 200 with s = 50 end as 125 to
  // 175 when centred, 150 to 200 for -1, and 100 to 150 for 0 or -2.
  switch (fJustification) {
    case 1:
    case -3: {
      const SInt32 c = (fBounds.left + fBounds.right) / 2;
      fBounds.left = c - s / 2;
      fBounds.right = fBounds.left + s;
      break;
    }
    case -1:
      fBounds.left = fBounds.right - s;
      break;
    case 0:
    case -2:
      fBounds.right = fBounds.left + s;
      break;
    default:
      break;
  }
  const KDXRect r(fBounds.top, fBounds.left, fBounds.left + w, fBounds.top + h);
  if (!fOwner->IsFrozen()) {
    if (image != nullptr) image->TargetCurrentPort();
    if (pressed != nullptr) pressed->TargetCurrentPort();
    KDXFastOffscreen* shown = fPressed && pressed != nullptr ? pressed : image;
    if (shown != nullptr) shown->FlushAt(r);
  }
  if (fShowName) {
    RGBColor neutral;
    fOwner->QueryNeutralColor(neutral);
    RGBForeColor(&neutral);
    // Paints over the former label before the new text goes down.
    KDXPaintRect(KDXRect(fBounds.top, r.right + 2, fBounds.right, fBounds.bottom));
    RGBForeColor(&colour);
    MoveTo(SInt16(r.right + 4), SInt16((r.top + r.bottom + fCustomFont->GetHeight()) / 2));
    fName.Draw();
  }
  RGBForeColor(&dark);
  UnfocusParent();
}
