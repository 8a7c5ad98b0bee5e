/*
 * Paints three nested rectangles that share the top-left corner of the bounds; fState, kept by the
 * base class, picks the one to fill.
 */
#include "widgets/KDX3PaneButton.h"

#include <algorithm>

#include "platform/carbon/QDPorts.h"
#include "widgets/KDXWidgetHost.h"

KDX3PaneButton::KDX3PaneButton(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host)
    : KDXTrackedMultistateButtonWidget(bounds, label, host, 3) {}

void KDX3PaneButton::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || !fDrawingEnabled) return;
  FocusParent();
  const SInt32 t = fBounds.top, l = fBounds.left;
  // The shorter side sets the square: bounds 40 wide and 21 high give s = 21 and halves of 10
  // pixels.
  const SInt32 s = std::min(fBounds.Width(), fBounds.Height());
  const Rect square{SInt16(t), SInt16(l), SInt16(t + s), SInt16(l + s)};
  const Rect half{SInt16(t), SInt16(l), SInt16(t + s / 2), SInt16(l + s)};
  const Rect quarter{SInt16(t), SInt16(l), SInt16(t + s / 2), SInt16(l + s / 2)};
  NeutralizeBackground(fBounds);
  RGBColor shadow, dark;
  fOwner->QueryShadowColor(shadow);
  fOwner->QueryDarkColor(dark);
  RGBForeColor(&shadow);
  PaintRect(fState == 0 ? &quarter : fState == 1 ? &half : &square);
  // The frames come last because PaintRect also covers the pixels FrameRect draws on.
  RGBForeColor(&dark);
  FrameRect(&half);
  FrameRect(&quarter);
  FrameRect(&square);
  UnfocusParent();
}
