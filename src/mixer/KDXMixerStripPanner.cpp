/*
 * Draws a two-axis pan area with a cross and a green puck, and turns a click into a position.
 * HitTest converts the click to fractions of the area, SetValues stores them, tells the adapter
 * and redraws, and Draw converts them back to pixels. Touch and Release enclose the change, for
 * the base widget and the adapter alike.
 */
#include "mixer/KDXMixerStripPanner.h"

#include <algorithm>

#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXWidgetHost.h"

KDXMixerPannerSeam::KDXMixerPannerSeam(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

KDXMixerPannerSeam::~KDXMixerPannerSeam() { delete fAdapter; }

// Takes ownership, and null is allowed. Without the first test, setting the same adapter again
// would delete the one being kept.
void KDXMixerPannerSeam::SetAdapter(KDXMixerPannerAdapter* adapter) {
  if (adapter == fAdapter) return;
  delete fAdapter;
  fAdapter = adapter;
}

void KDXMixerPannerSeam::SetValues(double x, double y, bool notify) {
  // x has no lower limit, since a negative x makes Draw leave out the puck: (-1, 2) is stored as
  // (-1, 1).
  x = std::min(x, 1.0);
  y = std::clamp(y, 0.0, 1.0);
  if (x == fX && y == fY) return;
  fX = x;
  fY = y;
  // The values are stored first, so an adapter that sets the same pair again returns at the
  // equality test instead of looping.
  if (notify && fAdapter != nullptr) fAdapter->HandleValueChange(x, y);
  Refresh();
  FlushParent();
}

void KDXMixerPannerSeam::Touch() {
  KDXWidget::Touch();
  if (fAdapter != nullptr) fAdapter->Touch();
}

void KDXMixerPannerSeam::Release() {
  KDXWidget::Release();
  if (fAdapter != nullptr) fAdapter->Release();
}

void KDXMixerPannerSeam::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  const KDXRect& b = fBounds;
  const RGBColor area{0x2000, 0x2000, 0x2000}, grey{0x8000, 0x8000, 0x8000}, puck{0, 0xFFFF, 0};
  RGBForeColor(&area);
  KDXPaintRect(b);
  RGBForeColor(&grey);
  KDXFrameRect(b);
  MoveTo(SInt16((b.left + b.right) / 2), SInt16(b.top + 1));
  LineTo(SInt16((b.left + b.right) / 2), SInt16(b.bottom - 2));
  MoveTo(SInt16(b.left + 1), SInt16((b.top + b.bottom) / 2));
  LineTo(SInt16(b.right - 2), SInt16((b.top + b.bottom) / 2));
  if (fX >= 0) {
    // In an area 105 wide, x = 0.5 puts the centre at left + 52.
    const SInt32 h = SInt32(b.left + ((b.right - b.left) - 5) * fX + 2);
    const SInt32 v = SInt32(b.top + ((b.bottom - b.top) - 5) * fY + 3);
    RGBForeColor(&puck);
    KDXPaintRect(KDXRect(v - 2, h - 2, h + 3, v + 3));
  }
  UnfocusParent();
}

bool KDXMixerPannerSeam::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  // The placeholder takes the click's position; the panner proper tracks.
  Touch();
  const KDXRect& b = fBounds;
  // Inverse of the puck's horizontal position: at a width of 105, a click at left + 52 gives 0.5.
  // Clicks in the margins clamp to 0 or 1.
  const double x = std::clamp(double(p.h - b.left - 2) / double((b.right - b.left) - 5), 0.0, 1.0);
  const double y = std::clamp(double(p.v - b.top - 2) / double((b.bottom - b.top) - 5), 0.0, 1.0);
  SetValues(x, y, true);
  Release();
  return true;
}
