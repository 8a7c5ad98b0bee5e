/*
 * Maps a threshold value to a pixel offset along the groove and back, draws groove and arrow, and
 * drags the arrow with the mouse. The constructor fixes the scale and both end positions; SetValue
 * goes from value to position, while HitTest goes from position to value and bypasses SetValue.
 * Either way the helper hears the new value before the widget is drawn and flushed. The arrow
 * image and its hot spot are static, counted by gfRefCount and used by every instance.
 */
#include "widgets/KDXThresholdWidget.h"

#include <cmath>
#include <cstring>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "platform/carbon/Events.h"
#include "platform/core/Memory.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXWidgetHost.h"

// The dynamics widgets share their assertion site with the meters.
#define KDXMeterAssert(cond, text)                                                 \
  do {                                                                             \
    if (_checkAssert() && !(cond)) KDXFailAssertion(text, "", __LINE__, "KDXMeterWidget"); \
  } while (0)

KDXIndicatorResource* KDXThresholdWidget::fIndicatorInfo = nullptr;
KDXPoint KDXThresholdWidget::fHotSpot;
KDXPictureResource* KDXThresholdWidget::fIndicatorPict = nullptr;
KDXPictureResource* KDXThresholdWidget::fIndicatorMaskPict = nullptr;
KDXFastOffscreen* KDXThresholdWidget::fIndicator = nullptr;
long KDXThresholdWidget::gfRefCount = 0;

namespace {

// Word i of a loaded 'IndC' (already in host order), or fallback when the
// resource is missing or too short.
SInt32 IndicatorWord(KDXIndicatorResource& r, int i, SInt32 fallback) {
  if (!r.DoLoad()) return fallback;
  Handle h = r.QueryHandle();
  // Word i ends at byte (i + 1) * 4, so word 3 needs a handle of at least 16 bytes.
  if (GetHandleSize(h) < Size((i + 1) * 4)) return fallback;
  SInt32 word;
  std::memcpy(&word, *h + i * 4, 4);
  return word;
}

}  // namespace

void KDXThresholdWidget::LoadIndicator() {
  fIndicatorInfo = new KDXIndicatorResource(kIndicatorId, 0);
  fHotSpot = KDXPoint(SInt16(IndicatorWord(*fIndicatorInfo, 0, 0)), SInt16(IndicatorWord(*fIndicatorInfo, 1, 0)));
  // Ids are resource ids in the low 16 bits.
  const SInt32 pictId = SInt32(UInt16(IndicatorWord(*fIndicatorInfo, 2, -1)));
  // The fallback -1 becomes 65535 in 16 bits, which the test below takes as having no mask.
  const SInt32 maskId = SInt32(UInt16(IndicatorWord(*fIndicatorInfo, 3, -1)));
  fIndicatorPict = new KDXPictureResource(ResID(pictId), 0);
  KDXMeterAssert(fIndicatorPict->DoLoad(), "fIndicatorPict != NULL");
  if (maskId < 65535) {
    fIndicatorMaskPict = new KDXPictureResource(ResID(maskId), 0);
    KDXMeterAssert(fIndicatorMaskPict->DoLoad(), "fIndicatorMaskPict != NULL");
    fIndicator = new KDXAlphaBackingPixmap(*fIndicatorPict, *fIndicatorMaskPict);
  } else {
    fIndicator = new KDXBackingPixmap(*fIndicatorPict);
    fIndicator->SetTransparent(1);
  }
  KDXMeterAssert(fIndicator != nullptr, "fIndicator != NULL");
}

KDXThresholdWidget::KDXThresholdWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, int /*unused*/)
    : KDXWidget(bounds, name, host) {
  if (gfRefCount == 0 || fIndicator == nullptr) LoadIndicator();
  ++gfRefCount;
  // Bounds from 10 to 113 give 111 - 11 = 100 pixels of span.
  fPixelSpan = float(SInt16((bounds.right - 2) - (bounds.left + 1)));
  fPositionScale = float(fPixelSpan / std::log10(20001.0));
  // PositionOf reads fPositionScale, so the scale has to be set first. With a span of 100 the
  // scale is about 23.25 and the ends lie at about 1.1 and 94.
  fMinimumPosition = float(PositionOf(fMinimumValue));
  fMaximumPosition = float(PositionOf(fMaximumValue));
  fValue = fMaximumValue;
  fPosition = fMaximumPosition;
}

KDXThresholdWidget::~KDXThresholdWidget() {
  if (--gfRefCount > 0) return;
  // The statics are cleared after deletion so that the next widget constructed loads the indicator
  // again instead of using freed objects.
  delete fIndicator;
  delete fIndicatorMaskPict;
  delete fIndicatorPict;
  delete fIndicatorInfo;
  fIndicator = nullptr;
  fIndicatorMaskPict = fIndicatorPict = nullptr;
  fIndicatorInfo = nullptr;
  fHotSpot = KDXPoint();
}

// Adding 1 inside the logarithm keeps it defined at zero, which lands at position 1. Squaring
// drops the sign, so -0.5 and 0.5 share a position.
double KDXThresholdWidget::PositionOf(double value) const {
  return fPositionScale * std::log10(fValueGain * value * value + 1) + 1;
}

// Inverse of PositionOf for values from zero up; the position must be at least 1, or the root is
// taken of a negative number. With a scale of 23.25, position 47.5 gives 10^2 - 1 = 99, over 10000
// is 0.0099, and the root is about 0.0995.
double KDXThresholdWidget::ValueAt(double position) const {
  return std::sqrt((std::pow(10.0, (position - 1) / fPositionScale) - 1) / fValueGain);
}

void KDXThresholdWidget::SetValue(double value, int notify) {
  // NaN never equals the stored value, so it needs its own test. The equality test also stops a
  // helper that sets the same value again from recursing.
  if (!std::isfinite(value) || value == fValue) return;
  fValue = value;
  fPosition = PositionOf(value);
  if (notify != 0 && fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, value);
  Draw();
  FlushParent();
}

void KDXThresholdWidget::SetGenericParameterValue(long, double value, int notify) { SetValue(value, notify); }

void KDXThresholdWidget::Draw() {
  // Returns before FocusParent, so each focus is matched by the UnfocusParent at the end.
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  FocusParent();
  KDXRect arrow;
  fIndicator->QueryBounds(arrow);
  const SInt16 height = arrow.bottom - arrow.top, width = arrow.right - arrow.left;
  // Only the size of the indicator's bounds is used: the arrow stands on the bottom edge, shifted
  // so that its hot spot falls on the position. With left bound 10, position 94 and hot spot 5,
  // its left edge is 99.
  arrow.bottom = fBounds.bottom;
  arrow.top = SInt16(arrow.bottom - height);
  arrow.left = SInt16(fBounds.left + SInt32(fPosition) - fHotSpot.h);
  arrow.right = SInt16(arrow.left + width);
  NeutralizeBackground(fBounds);

  // With left bound 10 and ends at 1.1 and 94, a is 9 and e is 107, so the dark line runs from 11
  // to 104, the two ends of the travel. The middle shade adds the top and left edges, the light
  // one the bottom and right.
  const SInt32 a = SInt32(fBounds.left + fMinimumPosition - 2);
  const SInt32 e = SInt32(fBounds.left + fMaximumPosition + 3);
  const SInt32 g = arrow.top + fHotSpot.v;
  const RGBColor dark{6400, 6400, 6400}, middle{12800, 12800, 12800}, light{32000, 32000, 32000};
  RGBForeColor(&dark);
  MoveTo(SInt16(a + 2), SInt16(g - 1));
  LineTo(SInt16(e - 3), SInt16(g - 1));
  RGBForeColor(&middle);
  MoveTo(SInt16(a + 1), SInt16(g - 1));
  LineTo(SInt16(a + 1), SInt16(g - 2));
  LineTo(SInt16(e - 2), SInt16(g - 2));
  RGBForeColor(&light);
  MoveTo(SInt16(a + 1), SInt16(g));
  LineTo(SInt16(e - 2), SInt16(g));
  LineTo(SInt16(e - 2), SInt16(g - 1));

  // The image is shared, so another widget may have aimed it elsewhere; it is aimed again on each
  // draw, after FocusParent and over the finished groove.
  fIndicator->TargetCurrentPort();
  fIndicator->FlushAt(arrow);
  UnfocusParent();
}

bool KDXThresholdWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (fEnabled == 0 || !KDXWidget::HitTest(window, p)) return false;
  Touch();
  KDXPoint mouse = p;
  // The first pass uses the point of the press, so a click without movement already brings the
  // arrow there.
  while (StillDown()) {
    GiveApplicationTime();
    double position = double(mouse.h - fBounds.left);
    if (position < fMinimumPosition) position = fMinimumPosition;
    if (position > fMaximumPosition) position = fMaximumPosition;
    // A mouse at rest, or one moving beyond either end, causes no further reports or redraws.
    if (position != fPosition) {
      fPosition = position;
      fValue = ValueAt(position);
      if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, fValue);
      Draw();
      FlushParent();
    }
    KDXGetMouse(mouse);
  }
  Release();
  return true;
}
