/*
 * Runs a scroll bar whose state is kept as fractions of its range: fPosition, fSpan and fStep,
 * with fPosition from 0 to 1 - fSpan. Setters turn the caller's units into fractions, QueryValue
 * turns them back, and FillTrackInfo scales them to integers for the theme, which does both the
 * drawing and the hit testing. A mouse press enters HitTest, which stays in a tracking loop until
 * the button is released; the loops go through MoveTo, which reports to the helpers and redraws.
 * Wheel and program changes go through SetValue instead. An adapter hooks an object's ValueChanged
 * to those reports.
 */
#include "widgets/KDXScrollBarWidget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDRegions.h"
#include "widgets/KDXWidgetHost.h"

KDXPictureResource *KDXScrollBarWidget::fUpArrow, *KDXScrollBarWidget::fUpArrowClicked,
    *KDXScrollBarWidget::fDownArrow, *KDXScrollBarWidget::fDownArrowClicked, *KDXScrollBarWidget::fLeftArrow,
    *KDXScrollBarWidget::fLeftArrowClicked, *KDXScrollBarWidget::fRightArrow,
    *KDXScrollBarWidget::fRightArrowClicked;
KDXBackingPixmap *KDXScrollBarWidget::fUpArrowImage, *KDXScrollBarWidget::fUpArrowClickedImage,
    *KDXScrollBarWidget::fDownArrowImage, *KDXScrollBarWidget::fDownArrowClickedImage,
    *KDXScrollBarWidget::fLeftArrowImage, *KDXScrollBarWidget::fLeftArrowClickedImage,
    *KDXScrollBarWidget::fRightArrowImage, *KDXScrollBarWidget::fRightArrowClickedImage;

namespace {

// The theme's track is an integer range: the bar's own range is scaled
// into 0 ... 7340032 whatever it is.
constexpr double kTrackScale = 7340032.0;

// Truncated toward zero, saturated to 32 bits; NaN gives 0.
SInt32 Whole(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return SInt32(std::trunc(v));
}

SInt32 Width(const KDXBackingPixmap* image) {
  KDXRect r;
  image->QueryBounds(r);
  return r.Width();
}

SInt32 Height(const KDXBackingPixmap* image) {
  KDXRect r;
  image->QueryBounds(r);
  return r.Height();
}

KDXPictureResource* ArrowPicture(ResID id, const char* name) {
  auto* picture = new (std::nothrow) KDXPictureResource(id, 1);
  KDXAssertText(picture != nullptr, name, "");
  return picture;
}

KDXBackingPixmap* ArrowImage(KDXPictureResource* picture, const char* name) {
  auto* image = new (std::nothrow) KDXBackingPixmap(*picture);
  KDXAssertText(image != nullptr, name, "");
  return image;
}

}  // namespace

// ---- KDXScrollBarWidget

KDXScrollBarWidget::KDXScrollBarWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {
  // One pixel larger than the bounds to the right and below, like the area that Draw copies into
  // it.
  const KDXRect hidden(bounds.top, bounds.left, bounds.right + 1, bounds.bottom + 1);
  fHiddenBacking = new (std::nothrow) KDXFastOffscreen(hidden, hidden, 0);
  KDXAssertText(fHiddenBacking != nullptr, "fHiddenBacking != NULL", "");
  fHiddenBacking->SetFlushThrough(false);
  // The pictures and images are shared by all bars, and one pointer stands for the whole set.
  if (fUpArrowImage == nullptr) {
    // Picture 168 is not one of them.
    fUpArrow = ArrowPicture(164, "fUpArrow");
    fUpArrowClicked = ArrowPicture(165, "fUpArrowClicked");
    fDownArrow = ArrowPicture(166, "fDownArrow");
    fDownArrowClicked = ArrowPicture(167, "fDownArrowClicked");
    fLeftArrow = ArrowPicture(169, "fLeftArrow");
    fLeftArrowClicked = ArrowPicture(170, "fLeftArrowClicked");
    fRightArrow = ArrowPicture(171, "fRightArrow");
    fRightArrowClicked = ArrowPicture(172, "fRightArrowClicked");
    fUpArrowImage = ArrowImage(fUpArrow, "fUpArrowImage");
    fUpArrowClickedImage = ArrowImage(fUpArrowClicked, "fUpArrowClickedImage");
    fDownArrowImage = ArrowImage(fDownArrow, "fDownArrowImage");
    fDownArrowClickedImage = ArrowImage(fDownArrowClicked, "fDownArrowClickedImage");
    fLeftArrowImage = ArrowImage(fLeftArrow, "fLeftArrowImage");
    fLeftArrowClickedImage = ArrowImage(fLeftArrowClicked, "fLeftArrowClickedImage");
    fRightArrowImage = ArrowImage(fRightArrow, "fRightArrowImage");
    fRightArrowClickedImage = ArrowImage(fRightArrowClicked, "fRightArrowClickedImage");
  }
  // Comes last because it measures the arrow images made above.
  CalcRectangles();
}

KDXScrollBarWidget::~KDXScrollBarWidget() { delete fHiddenBacking; }

void KDXScrollBarWidget::CalcRectangles() {
  const SInt16 height = SInt16(fBounds.bottom - fBounds.top), width = SInt16(fBounds.right - fBounds.left);
  // The longer side decides; a square bar counts as vertical. The default step is then one pixel
  // of the travel between the arrows: a bar 200 wide with arrows of 16 gets 1/168.
  fHorizontal = height < width ? 1 : 0;
  SInt32 a, b;
  if (fHorizontal) {
    a = fBounds.left + Width(fLeftArrowImage);
    b = fBounds.right - Width(fRightArrowImage);
  } else {
    a = fBounds.top + Height(fUpArrowImage);
    b = fBounds.bottom - Height(fDownArrowImage);
  }
  // A bar too short for its arrows has no travel: one step is all of it,
  // rather than a division by zero or a step that goes backwards.
  if (!fStepSet) fStep = 1.0 / std::max<SInt32>(1, b - a);
}

// The theme's left and right names serve for both directions, so the up arrow answers with the
// left constants. fInnerArrow tells which of the doubled arrows is down; 0 means that none is.
ThemeTrackPressState KDXScrollBarWidget::PressState() const {
  if (fUpArrowPressed) return fInnerArrow ? kThemeLeftInsideArrowPressed : kThemeLeftOutsideArrowPressed;
  if (fDownArrowPressed) return fInnerArrow ? kThemeRightInsideArrowPressed : kThemeRightOutsideArrowPressed;
  return 0;
}

void KDXScrollBarWidget::FillTrackInfo(ThemeTrackDrawInfo& info) const {
  info = ThemeTrackDrawInfo{};
  info.kind = kThemeMediumScrollBar;
  info.bounds = fBounds;
  info.enableState = kThemeTrackActive;
  info.attributes = ThemeTrackAttributes(kThemeTrackShowThumb | (fHorizontal ? kThemeTrackHorizontal : 0));
  // All in doubles, with a top value of at least 1: the defaults (0 ... 1,
  // span 0.25) give a top of 0, and a scale of 7340032 / 0 would reach the
  // integers of the record as infinity.
  const double range = fMaximum - fMinimum;
  // The top is the largest value the bar can reach, not fMaximum. For 0 ... 100 and a span of 0.25
  // it is 75, the view becomes 2446677, and a position of 0.75 gives a value equal to the maximum.
  const double top = std::max(1.0, std::trunc(fMaximum - range * fSpan));
  const double current = std::min(std::trunc(fMinimum + range * fPosition), top);
  const double scale = kTrackScale / top;
  info.min = Whole(scale * fMinimum);
  info.max = Whole(scale * top);
  info.value = Whole(scale * current);
  SInt32 view = Whole(range * fSpan * scale);
  if (view < 0) view = INT_MAX;
  if (fSpan >= 1.0 || range <= 0) {
    // Nothing to scroll (the span covers the range): the thumb fills the
    // track, as the largest view over the smallest range makes it.
    info.min = 0;
    info.max = 1;
    info.value = 0;
    view = INT_MAX;
  }
  info.trackInfo.scrollbar.viewsize = view;
  info.trackInfo.scrollbar.pressState = PressState();
}

void KDXScrollBarWidget::DoShowHide() {
  FocusParent();
  if (fVisible) {
    Draw();
  } else if (fHiddenBacking != nullptr) {
    // Puts back the pixels that the first Draw copied before it painted.
    fHiddenBacking->TargetCurrentPort();
    fHiddenBacking->Flush();
  }
  UnfocusParent();
  FlushParent();
}

void KDXScrollBarWidget::SetGenericParameterValue(long, double value, int notify) { SetValue(value, notify); }

void KDXScrollBarWidget::ShowHide(int visible) {
  if ((fVisible != 0) == (visible != 0)) return;
  KDXWidget::ShowHide(visible);
}

KDXRect KDXScrollBarWidget::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = KDXWidget::SetWidgetBounds(bounds);
  // The orientation and the default step depend on the bounds, so they are worked out again after
  // each change.
  CalcRectangles();
  return old;
}

KDXPoint KDXScrollBarWidget::MoveWidgetTo(const KDXPoint& topLeft) {
  const KDXPoint old = KDXWidget::MoveWidgetTo(topLeft);
  CalcRectangles();
  return old;
}

void KDXScrollBarWidget::Draw() {
  if (!fVisible || !fDrawingEnabled || fUpArrowImage == nullptr || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  // Copied once, before the first painting, or the backing would hold the bar itself.
  if (fCaptureBackground) {
    const KDXRect under(fBounds.top, fBounds.left, fBounds.right + 1, fBounds.bottom + 1);
    // The cast chooses between the overloads of CopyFrom, one of which takes a port.
    fHiddenBacking->CopyFrom(under, under, static_cast<KDXFastOffscreen*>(nullptr));
    fCaptureBackground = 0;
  }
  ThemeTrackDrawInfo info;
  FillTrackInfo(info);
  DrawThemeTrack(&info, nullptr, nullptr, 0);
  const Rect bounds = fBounds;
  DrawThemeScrollBarArrows(&bounds, kThemeTrackActive, PressState(), fHorizontal != 0, nullptr);
  UnfocusParent();
}

void KDXScrollBarWidget::FlushParent() {
  if (fOwner != nullptr) fOwner->BoundedFlush(KDXRect(fBounds.top, fBounds.left, fBounds.right + 1, fBounds.bottom));
}

void KDXScrollBarWidget::Report() {
  // Worked out once, so both helpers get the same number even if the first one moves the bar.
  const double value = QueryValue();
  if (fHelper != nullptr) fHelper(fReference, value);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, value);
}

void KDXScrollBarWidget::MoveTo(double position) {
  // With a span of 0.25 the position stops at 0.75. SetSpan limits fSpan to 0 ... 1, which keeps
  // the upper limit from falling below the lower, as std::clamp requires.
  position = std::clamp(position, 0.0, 1.0 - fSpan);
  if (position == fPosition) return;
  FocusParent();
  // Stored before the report, so a helper that asks the bar for its value gets the new one. Here
  // the helpers run before the redraw, whereas SetValue calls them after it.
  fPosition = position;
  Report();
  CalcRectangles();
  Draw();
  FlushParent();
  UnfocusParent();
}

// Steps once per pass while the mouse is over the part that was first pressed, pausing when it
// leaves and going on when it returns. pressed is the arrow's flag, or null for the page areas,
// which have no pressed look.
void KDXScrollBarWidget::TrackRepeat(ControlPartCode part, double step, SInt32* pressed, bool arrows) {
  const Rect bounds = fBounds;
  bool inside = false;
  // The press itself steps once, however soon the release follows: a quick
  // click's release can already be queued when tracking starts.
  for (bool press = true; StillDown() || press; press = false) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    const Point at = mouse;
    ControlPartCode now = 0;
    if (arrows) {
      HitTestThemeScrollBarArrows(&bounds, kThemeTrackActive, 0, fHorizontal != 0, at, nullptr, &now);
    } else {
      // The thumb has moved since the last pass.
      ThemeTrackDrawInfo info;
      FillTrackInfo(info);
      // When paging has brought the thumb under the mouse, the part found is no longer the page
      // area and the stepping stops.
      HitTestThemeTrack(&info, at, &now);
    }
    const bool in = now == part;
    // Redrawn just on entering or leaving, as PressState depends on the flag set here; the steps
    // themselves redraw through MoveTo.
    if (in != inside) {
      inside = in;
      if (pressed != nullptr) *pressed = in ? 1 : 0;
      Draw();
      FlushParent();
    }
    if (inside) MoveTo(fPosition + step);
  }
}

// The track is measured once at the press. Each later position follows from the mouse alone, not
// from the previous position, so rounding does not add up over a long drag.
void KDXScrollBarWidget::TrackThumb(const KDXPoint& p) {
  ThemeTrackDrawInfo info;
  FillTrackInfo(info);
  Rect drag{0, 0, 0, 0}, thumb{0, 0, 0, 0};
  GetThemeTrackDragRect(&info, &drag);
  RgnHandle region = NewRgn();
  GetThemeTrackThumbRgn(&info, region);
  GetRegionBounds(region, &thumb);
  const bool across = fHorizontal != 0;
  // How far into the thumb the press fell. Taking it off again below keeps the thumb from jumping
  // to put its edge under the mouse.
  const double offset = across ? p.h - thumb.left : p.v - thumb.top;
  const double start = across ? drag.left : drag.top;
  const double travel = across ? double(drag.right - drag.left) - (thumb.right - thumb.left)
                               : double(drag.bottom - drag.top) - (thumb.bottom - thumb.top);
  // Starting from the press point means that a click without movement leaves the position as it
  // is.
  KDXPoint last = p;
  while (StillDown()) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    if (mouse == last) continue;
    last = mouse;
    // A thumb as long as its track has nowhere to go (and 0 / 0 would
    // make the position NaN).
    if (travel <= 0) continue;
    const double along = across ? mouse.h : mouse.v;
    // With a drag area of 168 and a thumb of 42 the travel is 126; moving the thumb 63 from the
    // start at a span of 0.25 gives 0.375, half of the 0.75 that can be reached. MoveTo limits
    // anything beyond the ends.
    MoveTo((along - offset - start) / travel * (1.0 - fSpan));
  }
  DisposeRgn(region);
}

// Returns after the mouse is released, and answers true for any press within the enabled bar, even
// one that moved nothing. The arrows are tested first and the track after them.
bool KDXScrollBarWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!fEnabled || !KDXWidget::HitTest(window, p)) return false;
  const Rect bounds = fBounds;
  const Point at = p;
  ControlPartCode part = 0;
  SInt32* pressed = nullptr;
  HitTestThemeScrollBarArrows(&bounds, kThemeTrackActive, 0, fHorizontal != 0, at, nullptr, &part);
  switch (part) {
    case kAppearancePartUpButton:
    case kAppearancePartInnerUpButton:
    case kAppearancePartDownButton:
    case kAppearancePartInnerDownButton: {
      const bool up = part == kAppearancePartUpButton || part == kAppearancePartInnerUpButton;
      // Set before tracking starts, since PressState reads it at the first redraw.
      fInnerArrow = part == kAppearancePartInnerUpButton || part == kAppearancePartInnerDownButton ? 1 : 0;
      pressed = up ? &fUpArrowPressed : &fDownArrowPressed;
      TrackRepeat(part, up ? -fStep : fStep, pressed, true);
      break;
    }
    default: {
      ThemeTrackDrawInfo info;
      FillTrackInfo(info);
      HitTestThemeTrack(&info, at, &part);
      // A page is one span, so a click moves the view by its own length.
      if (part == kAppearancePartPageUpArea || part == kAppearancePartPageDownArea)
        TrackRepeat(part, part == kAppearancePartPageUpArea ? -fSpan : fSpan, nullptr, false);
      else if (part == kAppearancePartIndicator)
        TrackThumb(p);
      break;
    }
  }
  // A release over the arrow leaves its flag set, so it is cleared here and the bar drawn once
  // more without the press.
  if (pressed != nullptr) *pressed = 0;
  Draw();
  FlushParent();
  return true;
}

// Points on the edges do not count. The answer is true even when the wheel turns along the other
// axis, though the bar then stays where it is.
bool KDXScrollBarWidget::HitTestWheel(const KDXPoint& p, long, long axis, long delta, bool) {
  const bool hit = fVisible && fEnabled && fBounds.left < p.h && p.h < fBounds.right && fBounds.top < p.v &&
                   p.v < fBounds.bottom;
  if (hit && axis == (fHorizontal ? 0 : 1)) {
    const double range = fMaximum - fMinimum;
    // Just the sign of delta matters: for 0 ... 100, a step of 0.1 and a position of 0.5, a delta
    // of 3 gives 40 and one of -3 gives 60. SetValue limits the result.
    SetValue(fMinimum + range * fPosition + (delta < 0 ? 1 : -1) * range * fStep, 1);
  }
  return hit;
}

// Position and span stay the same fractions, so the value they stand for shifts with the limit,
// and no helper is told.
void KDXScrollBarWidget::SetMinimum(double minimum) {
  fMinimum = minimum;
  CalcRectangles();
  Refresh();
  FlushParent();
}

void KDXScrollBarWidget::SetMaximum(double maximum) {
  fMaximum = maximum;
  CalcRectangles();
  Refresh();
  FlushParent();
}

void KDXScrollBarWidget::SetSpan(double span) {
  // Divided by the range in force, so the limits must be set first. A span of 25 over 0 ... 100 is
  // stored as 0.25 and means 50 if the maximum later becomes 200.
  fSpan = std::clamp(span / (fMaximum - fMinimum), 0.0, 1.0);
  // A longer span can leave the position past its end: 0.9 with a span of 0.25 is pulled back to
  // 0.75 and reported.
  if (fPosition + fSpan > 1) {
    fPosition = 1 - fSpan;
    Report();
  }
  CalcRectangles();
  Refresh();
  FlushParent();
}

void KDXScrollBarWidget::SetStepSize(double step) {
  fStep = step / (fMaximum - fMinimum);
  // From now on CalcRectangles leaves the step alone.
  fStepSet = 1;
}

void KDXScrollBarWidget::SetValue(double value, int notify) {
  const double range = fMaximum - fMinimum;
  double position;
  // For 0 ... 100 and a span of 0.25, -5 gives 0, 50 gives 0.5 and 90 gives 0.75.
  if (value < fMinimum)
    position = 0;
  else if (value <= fMaximum - fSpan * range)
    position = (value - fMinimum) / range;
  else
    position = 1 - fSpan;
  // Leaves before Accumulate, which keeps it paired with AccumulateFlush below. The report falls
  // between the two as well, along with whatever its helpers draw.
  if (position == fPosition) return;
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  if (backing != nullptr) backing->Accumulate();
  fPosition = position;
  CalcRectangles();
  Draw();
  FlushParent();
  if (notify) Report();
  if (backing != nullptr) backing->AccumulateFlush();
}

// The small addition helps callers that truncate: 100 * 0.29 comes out just under 29 in doubles
// and would be cut to 28.
double KDXScrollBarWidget::QueryValue() const { return fMinimum + (fMaximum - fMinimum) * fPosition + 0.0000001; }

double KDXScrollBarWidget::QueryIntValue() const { return std::round(QueryValue()); }

// ---- KDXScrollBarAdapter

KDXScrollBarAdapter::KDXScrollBarAdapter(KDXScrollBarWidget* bar) : fScrollBar(bar) {
  // The bar keeps a bare pointer to this adapter, which the destructor makes harmless by clearing
  // the helper that Report tests. The destructor calls the bar, so the bar must outlive the
  // adapter.
  if (fScrollBar != nullptr) {
    fScrollBar->SetHelper(AdapterCallback);
    fScrollBar->SetReference(this);
  }
}

KDXScrollBarAdapter::~KDXScrollBarAdapter() {
  if (fScrollBar != nullptr) fScrollBar->SetHelper(nullptr);
}

void KDXScrollBarAdapter::AdapterCallback(void* reference, double value) {
  // The cast relies on the reference being the one set in the constructor; giving the bar another
  // reference while this helper is in place would break it.
  static_cast<KDXScrollBarAdapter*>(reference)->ValueChanged(value);
}

// ---- the creator

KDXWidget* KDXScrollbarCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  auto* w = new (std::nothrow) KDXScrollBarWidget(bounds, label, host);
  KDXAssertText(w != nullptr, "w != NULL", "");
  return w;
}
