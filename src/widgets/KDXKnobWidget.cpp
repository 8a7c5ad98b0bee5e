/*
 * Shows a parameter as a turning knob with a name and a readout box, and changes it by drag, reset
 * click or typed entry. The value is mirrored as a control position from 0 to 29, which drags move
 * and which picks the picture and places the dot. Pictures are shared among knobs through static,
 * counted sets that SharedInit fills and the destructor empties. Draw saves the neutral background
 * once, then on each pass puts it back and paints face, readout, meter and knob over it in that
 * order.
 */
#include "widgets/KDXKnobWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXSwitchBuffers.h"
#include "framework/KDXText.h"
#include "framework/LineState.h"
#include "framework/TCursor.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/TextState.h"
#include "platform/core/Clock.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"

KDXMultiIndicatorResource KDXKnobWidget::fKnobInfo(4104, 0);
SInt32 KDXKnobWidget::numIndicatorFrames = 0;
// This and the next three are parallel arrays of numIndicatorFrames entries, indexed by frame.
// They are null until the first drawn knob builds them and again after the last one is gone.
KDXIndicatorResource** KDXKnobWidget::fIndicatorInfo = nullptr;
KDXPictureResource** KDXKnobWidget::fIndicatorPicts = nullptr;
KDXPictureResource** KDXKnobWidget::fIndicatorMaskPicts = nullptr;
KDXFastOffscreen** KDXKnobWidget::fIndicators = nullptr;
SInt32 KDXKnobWidget::gfRefCount = 0;
// Indexed by fStyle - 1, so the two rendered styles must keep the values 1 and 2.
KDXSwitchBuffers* KDXKnobWidget::gfRenderedKnobs[2] = {nullptr, nullptr};

namespace {

constexpr double kControlMaximum = 29;   // positions 0 ... 29
// Full travel is 29 * 6 = 174 pixels, or 29 * 36 = 1044 with the fine divisor.
constexpr double kPixelsPerStep = 6;     // a drag's pixels per position
constexpr double kFinePixelsPerStep = 36;
constexpr SInt16 kDragCursor = 1007;
constexpr double kPi = 3.14159265358979323846;

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{65535, 65535, 65535};
const RGBColor kGreen{0, 65535, 0};
const RGBColor kGrey{32768, 32768, 32768};

// Clamps before converting, since a double outside the range of UInt16 has no defined conversion.
// 65535 * 1.4 = 91749 becomes 65535.
UInt16 Component(double v) { return v >= 65535.0 ? 65535 : (v <= 0 ? 0 : UInt16(v)); }

RGBColor Times(const RGBColor& c, double f) {
  return RGBColor{Component(c.red * f), Component(c.green * f), Component(c.blue * f)};
}

// The four edges do not count, so a press on the readout's left or top border starts a drag
// instead of the value entry.
bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

void Pixel(const RGBColor& c, SInt32 h, SInt32 v) {
  RGBForeColor(&c);
  MoveTo(SInt16(h), SInt16(v));
  LineTo(SInt16(h), SInt16(v));
}

// QuickDraw paints both end points, which is why callers pass right - 1 and bottom - 1 to stay
// inside a rectangle.
void Line(const RGBColor& c, SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1) {
  RGBForeColor(&c);
  MoveTo(SInt16(h0), SInt16(v0));
  LineTo(SInt16(h1), SInt16(v1));
}

// Fractional glyph widths as asked, for a scope.
class FractionalWidths {
 public:
  // The former setting is read before the new one is made. Scopes nest: Draw turns fractional
  // widths on, DrawReadout turns them off inside that, and each puts back what it found.
  explicit FractionalWidths(bool on) : fWas(vxo::carbon::QueryFractEnable()) { SetFractEnable(on); }
  ~FractionalWidths() { SetFractEnable(fWas); }
  FractionalWidths(const FractionalWidths&) = delete;
  FractionalWidths& operator=(const FractionalWidths&) = delete;

 private:
  Boolean fWas;
};

}  // namespace

KDXKnobWidget::KDXKnobWidget(long style, const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                             double* value, double minimum, double maximum, double initial, double quantum,
                             KDXScaleType scaleType, int reversed, void* reference, KDXValueChangeHelper callback)
    : KDXParameterControlWidget(bounds, name, host, value, minimum, maximum, 0, kControlMaximum, initial, quantum,
                                scaleType, reversed, reference, callback),
      fStyle(SInt32(style)) {
  // Must come before ComputeSbarBounds, which needs the hot spot and the picture's bounds.
  // fShowName must be set by then too, as it decides the top margin.
  SharedInit();
  fReady = 1;
  fShowName = SInt32(fName.GetLength());
  ComputeSbarBounds(bounds);
  fControlParameter = InvertValueToControlParameter(*fValue);
  fBumpAmount = 1.0;
  fStepAmount = 0.25;
  // Makes the first Draw capture the background into fHiddenBacking.
  fBackgroundStale = 1;
  fHiddenBacking = new (std::nothrow) KDXFastOffscreen(bounds, bounds, 0);
  KDXAssertText(fHiddenBacking != nullptr, "fHiddenBacking != NULL", "Allocating the knob's background");
  fHiddenBacking->SetFlushThrough(false);
}

KDXKnobWidget::KDXKnobWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, double* value,
                             double minimum, double maximum, double initial, double quantum, KDXScaleType scaleType,
                             int reversed, void* reference, KDXValueChangeHelper callback)
    : KDXKnobWidget(kDrawnKnob, bounds, name, host, value, minimum, maximum, initial, quantum, scaleType, reversed,
                    reference, callback) {}

void KDXKnobWidget::SharedInit() {
  if (fStyle == kLargeRenderedKnob || fStyle == kSmallRenderedKnob) {
    // A reference to the static slot, so the assignment below fills it for every later knob of
    // this style.
    KDXSwitchBuffers*& set = gfRenderedKnobs[fStyle - 1];
    if (set == nullptr) {
      set = new (std::nothrow)
          KDXSwitchBuffersCG(KDXString(fStyle == kLargeRenderedKnob ? "LargeRenderedKnob" : "SmallRenderedKnob"));
      KDXAssertText(set != nullptr, "ptr != NULL", "Loading Switch Buffer");
    }
    // Every rendered knob subscribes, whether or not it created the set; the destructor's
    // UnsubscribeFrom is the counterpart.
    set->SubscribeTo();
    fHotSpot = set->QueryHotSpot();
    return;
  }
  if (fStyle != kDrawnKnob) return;  // no pictures: no indicator

  dprint("Building KDXKnobWidget\n");
  // fIndicators doubles as the mark that the frames are loaded; later drawn knobs skip the block
  // and only add to gfRefCount.
  if (fIndicators == nullptr) {
    const SInt32 n = fKnobInfo.QueryNumberOfFrames();
    numIndicatorFrames = n;
    // The trailing () fills the array with null pointers, as in the three arrays below. A frame
    // without a mask keeps a null in fIndicatorMaskPicts, which delete accepts.
    fIndicatorInfo = new (std::nothrow) KDXIndicatorResource*[size_t(n)]();
    KDXAssertText(fIndicatorInfo != nullptr, "fIndicatorInfo != NULL", "");
    fIndicators = new (std::nothrow) KDXFastOffscreen*[size_t(n)]();
    KDXAssertText(fIndicators != nullptr, "fIndicators != NULL", "");
    fIndicatorPicts = new (std::nothrow) KDXPictureResource*[size_t(n)]();
    KDXAssertText(fIndicatorPicts != nullptr, "fIndicatorPicts != NULL", "");
    fIndicatorMaskPicts = new (std::nothrow) KDXPictureResource*[size_t(n)]();
    KDXAssertText(fIndicatorMaskPicts != nullptr, "fIndicatorMaskPicts != NULL", "");
    for (SInt32 i = 0; i < n; ++i) {
      fIndicatorInfo[i] = new (std::nothrow) KDXIndicatorResource(ResID(fKnobInfo.QueryNthFrameId(i)));
      KDXAssertText(fIndicatorInfo[i] != nullptr, "fIndicatorInfo[i] != NULL", "");
      fIndicatorPicts[i] = new (std::nothrow) KDXPictureResource(fIndicatorInfo[i]->QueryPrimaryId());
      KDXAssertText(fIndicatorPicts[i] != nullptr, "fIndicatorPicts[i] != NULL", "");
      const SInt16 mask = fIndicatorInfo[i]->QueryPreferredMaskId();
      // A mask id of -1 means the frame has no mask picture; it then gets a plain pixmap marked
      // transparent instead of an alpha one.
      if (mask != -1) {
        fIndicatorMaskPicts[i] = new (std::nothrow) KDXPictureResource(mask);
        KDXAssertText(fIndicatorMaskPicts[i] != nullptr, "fIndicatorMaskPicts[i] != NULL", "");
        fIndicators[i] = new (std::nothrow) KDXAlphaBackingPixmap(*fIndicatorPicts[i], *fIndicatorMaskPicts[i]);
      } else {
        auto* plain = new (std::nothrow) KDXBackingPixmap(*fIndicatorPicts[i]);
        if (plain != nullptr) plain->SetTransparent(1);
        fIndicators[i] = plain;
      }
      KDXAssertText(fIndicators[i] != nullptr, "fIndicators[i] != NULL", "");
    }
  }
  // Frame 0's hot spot serves for all frames, so they need to share one layout.
  fHotSpot = numIndicatorFrames > 0 ? fIndicatorInfo[0]->QueryHotSpot() : KDXPoint(0, 0);
  ++gfRefCount;
}

KDXKnobWidget::~KDXKnobWidget() {
  if (fStyle == kDrawnKnob) {
    // Only drawn knobs are counted, matching SharedInit. The pixmaps go before the pictures they
    // were made from, and the pointers are cleared so that a later knob loads the frames again.
    if (--gfRefCount == 0 && fIndicators != nullptr) {
      for (SInt32 i = 0; i < numIndicatorFrames; ++i) {
        delete fIndicators[i];
        delete fIndicatorPicts[i];
        delete fIndicatorMaskPicts[i];
        delete fIndicatorInfo[i];
      }
      delete[] fIndicators;
      delete[] fIndicatorPicts;
      delete[] fIndicatorMaskPicts;
      delete[] fIndicatorInfo;
      fIndicators = nullptr;
      fIndicatorPicts = fIndicatorMaskPicts = nullptr;
      fIndicatorInfo = nullptr;
      numIndicatorFrames = 0;
    }
  } else if (fStyle == kLargeRenderedKnob || fStyle == kSmallRenderedKnob) {
    KDXSwitchBuffers*& set = gfRenderedKnobs[fStyle - 1];
    // A true answer means this was the last subscriber. Clearing the slot lets SharedInit build a
    // new set later.
    if (set != nullptr && set->UnsubscribeFrom()) {
      delete set;
      set = nullptr;
    }
  }
  delete valFont;
  delete fHiddenBacking;
}

SInt32 KDXKnobWidget::QueryNumberOfPictures() const {
  if (fStyle == kDrawnKnob) return fIndicators != nullptr ? numIndicatorFrames : 0;
  if (fStyle == kLargeRenderedKnob || fStyle == kSmallRenderedKnob)
    return gfRenderedKnobs[fStyle - 1] != nullptr ? gfRenderedKnobs[fStyle - 1]->QueryNumberOfImages() : 0;
  return 0;
}

KDXRect KDXKnobWidget::PictureBounds() const {
  KDXRect r;
  if (fStyle == kDrawnKnob) {
    // The first frame's bounds stand for all of them; with no frames r stays as constructed.
    if (fIndicators != nullptr && numIndicatorFrames > 0) fIndicators[0]->QueryBounds(r);
  } else if ((fStyle == kLargeRenderedKnob || fStyle == kSmallRenderedKnob) && gfRenderedKnobs[fStyle - 1] != nullptr) {
    gfRenderedKnobs[fStyle - 1]->QueryBounds(r);
  }
  return r;
}

void KDXKnobWidget::SetColor(const RGBColor& color) {
  // The colour serves the dot and, once fCustomColor is set, the readout text of an enabled knob.
  // Nothing is redrawn here.
  fDotColor = color;
  fCustomColor = 1;
}

void KDXKnobWidget::ShowHide(int visible) {
  // Compares as true or false, so going from 1 to 2 counts as no change.
  if ((visible != 0) == (fVisible != 0)) return;
  KDXWidget::ShowHide(visible);
}

// ---- geometry

void KDXKnobWidget::ComputeSbarBounds(const KDXRect& bounds) {
  fKnobArea = bounds;
  // Leaves room for the name and the readout. DrawFace starts the box at 11 or 1 and ends it 2
  // above this edge, so it is 13 pixels high either way (11 to 24, or 1 to 14).
  fKnobArea.top += fShowName ? 26 : 16;
  // Only the horizontal part survives; the vertical one is replaced below. With bounds.bottom 100,
  // a picture bottom of 40 and a hot spot at 20, a drawn knob's centre is 82 and its picture ends
  // at 102.
  fKnobCenter = fKnobArea.GeometricCenter();
  // The picture's bottom on the bounds' bottom (the drawn knob's frames
  // carry two rows of shadow below it).
  fKnobCenter.v = bounds.bottom - PictureBounds().bottom + fHotSpot.v + (fStyle == kDrawnKnob ? 2 : 0);
  fControlMin = 0;
  fControlMax = kControlMaximum;
}

void KDXKnobWidget::ComputeIndicatorRect(KDXRect& r, double) const {
  // r comes in the picture's own coordinates and is moved so that the hot spot lands on
  // fKnobCenter. A drawn knob is then kept on an even left edge: 31 becomes 30.
  r.Offset(fKnobCenter.h - fHotSpot.h, fKnobCenter.v - fHotSpot.v);
  if (fStyle == kDrawnKnob && (r.left & 1) != 0) r.Offset(-1, 0);
}

KDXRect KDXKnobWidget::SetWidgetBounds(const KDXRect& bounds) {
  ComputeSbarBounds(bounds);
  fControlParameter = InvertValueToControlParameter(*fValue);
  return KDXWidget::SetWidgetBounds(bounds);
}

// ---- value

double KDXKnobWidget::SetValue(double value, int notify) {
  // The result is the value before the call, not the new one.
  const double previous = *fValue;
  // fMin may be larger than fMax, while std::clamp needs its lower bound first. For a range of 10
  // to 0, a value of 12 becomes 10. If the clamped value equals the present one, no helper is
  // called and nothing is drawn.
  value = std::clamp(value, std::min(fMin, fMax), std::max(fMin, fMax));
  if (value == *fValue) return previous;
  SetValueForce(value, notify);
  return previous;
}

void KDXKnobWidget::SetValueForce(double value, int notify) {
  value = std::clamp(value, std::min(fMin, fMax), std::max(fMin, fMax));
  *fValue = value;
  // *fValue is already written, so a helper that reads it sees the new value. The order is
  // adapter, value helper, generic helper; without notify the knob still redraws.
  if (notify) {
    if (fAdapter != nullptr) fAdapter->HandleValueChange(value);
    if (fHelper != nullptr) fHelper(fReference, value);
    if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, value);
  }
  fControlParameter = InvertValueToControlParameter(value);
  KDXWidget::Refresh();
  FlushParent();
}

// ---- tracking

bool KDXKnobWidget::HitTest(TWind* window, const KDXPoint& where) {
  if (!fReady || !KDXWidget::HitTest(window, where)) return false;
  // From here every branch runs on to Release at the end; an early return would leave the Touch
  // unmatched.
  Touch();
  const UInt32 now = TickCount();
  // The order of the tests matters: a double click resets even inside the readout, and so does
  // Option, before the readout's own entry gets a chance.
  if (gDoubleClickResets && fHasFiducial && IsDoubleClick(where, now)) {
    RememberClick(where, now);
    SetValue(fFiducialValue, 1);
  } else if (KDXIsOptionKeyDown() && fHasFiducial) {
    SetValue(fFiducialValue, 1);
  } else if (StrictlyInside(fReadoutRect, where)) {
    DoPopup();
  } else {
    RememberClick(where, now);
    // Read once at the press, so pressing or releasing Command during the drag does not change the
    // speed.
    const double divisor = KDXIsCommandKeyDown() ? kFinePixelsPerStep : kPixelsPerStep;
    const double start = fControlParameter;
    bool cursorSet = false;
    while (StillDown()) {
      GiveApplicationTime();
      KDXPoint mouse;
      KDXGetMouse(mouse);
      // Measured from the press and not from the last pass, so rounding does not add up. Right and
      // up both raise the position: 24 right and 12 up is 36 pixels, which takes a start of 10 to
      // 16, or to 11 with the fine divisor.
      const KDXPoint d = mouse - where;
      const double p = std::clamp(double(d.h - d.v) / divisor + start, fControlMin, fControlMax);
      // A mouse at rest costs no redraw. The drag cursor also waits for the first real change, so
      // a plain click never shows it.
      if (p != fControlParameter) {
        if (!cursorSet) {
          gCursor.Set(kDragCursor);
          cursorSet = true;
        }
        fControlParameter = p;
        DoControlParameter(p, 1);
        Draw();
        FlushParent();
      }
    }
    gCursor.Arrow();
  }
  Release();
  return true;
}

bool KDXKnobWidget::DoPopup() {
  // fReadoutRect is the box as DrawFace last laid it out.
  RunValueEntry(fReadoutRect, ValidateChar);
  return true;
}

// ---- drawing

void KDXKnobWidget::Draw() {
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return;
  RGBForeColor(&kBlack);
  FocusParent();
  // Captured after neutralizing and before the knob is painted, so the saved picture is bare
  // background that DrawFace can use to wipe the previous knob.
  if (fBackgroundStale) {
    NeutralizeBackground(fBounds);
    fHiddenBacking->ResizeBounds(fBounds, fBounds);
    GrafPtr port = nullptr;
    GetPort(&port);
    fHiddenBacking->CopyFrom(fBounds, fBounds, port);
    fBackgroundStale = 0;
  }
  {
    FractionalWidths fractional(true);
    DrawFace();
    DrawReadout();
    DrawMeter();
    if (fReady) {
      const SInt32 n = QueryNumberOfPictures();
      const double span = fControlMax - fControlMin;
      if (fStyle == kDrawnKnob && n > 0) {
        // Without frames there is nothing to pick from.
        SInt32 frame = SInt32(fControlParameter) % n;
        // The remainder takes the sign of the position in C++, so a negative position would index
        // before the array. With 30 frames, position 17.8 picks frame 17.
        if (frame < 0) frame = 0;
        KDXRect r;
        fIndicators[frame]->QueryBounds(r);
        ComputeIndicatorRect(r, fControlParameter);
        fIndicators[frame]->TargetCurrentPort();
        fIndicators[frame]->FlushAt(r);
        if (fEnabled) DrawIndicatorDot();
      } else if ((fStyle == kLargeRenderedKnob || fStyle == kSmallRenderedKnob) && n > 0 && span != 0) {
        // Spreads n images evenly over the travel. With n = 60, position 14.5 of 29 gives image
        // 30; the far end gives 60, which the clamp below brings back to 59.
        const double at = std::trunc(n * (fControlParameter - fControlMin) / span);
        const SInt32 image = SInt32(std::clamp(at, 0.0, double(n - 1)));
        KDXRect r = PictureBounds();
        ComputeIndicatorRect(r, fControlParameter);
        gfRenderedKnobs[fStyle - 1]->FlushNthImageAt(image, r);
      }
    }
  }
  UnfocusParent();
}

void KDXKnobWidget::DrawRaisedBevel(const KDXRect& r, const RGBColor& n) {
  Line(Times(n, 1.05), r.left, r.bottom - 1, r.left, r.top);
  Line(Times(n, 1.05), r.left, r.top, r.right - 1, r.top);
  // The corner pixels come after the two lines, which would otherwise paint over them. The right
  // edge then starts one row lower, so the upper right corner keeps its own shade.
  Pixel(Times(n, 1.4), r.left, r.top);
  Pixel(Times(n, 0.95), r.right - 1, r.top);
  Line(Times(n, 0.85), r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
  Line(Times(n, 0.75), r.right - 1, r.bottom - 1, r.left + 1, r.bottom - 1);
  LineState line(nullptr, 0, 0);
  // The shadow lies one pixel outside r, to the right and below, so callers must leave room for
  // it. This row includes the corner and the column stops short of it, so no pixel is darkened
  // twice.
  for (SInt32 x = r.left + 1; x <= r.right; ++x) KDXBlendAlpha(line, 0.6, kBlack, SInt16(x), SInt16(r.bottom));
  for (SInt32 y = r.top + 1; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, kBlack, SInt16(r.right), SInt16(y));
}

void KDXKnobWidget::DrawInsetBevel(const KDXRect& r, const RGBColor& n) {
  const RGBColor dark = Times(n, 0.5), light = Times(n, 1.5);
  LineState line(nullptr, 0, 0);
  // The reverse of the raised bevel: dark on the left and top, light on the right and bottom. It
  // blends over the painted box, all inside r, and corner pixels are blended twice.
  for (SInt32 y = r.top; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, dark, SInt16(r.left), SInt16(y));
  for (SInt32 x = r.left; x < r.right; ++x) KDXBlendAlpha(line, 0.6, dark, SInt16(x), SInt16(r.top));
  for (SInt32 y = r.top; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, light, SInt16(r.right - 1), SInt16(y));
  for (SInt32 x = r.left; x < r.right; ++x) KDXBlendAlpha(line, 0.6, light, SInt16(x), SInt16(r.bottom - 1));
}

void KDXKnobWidget::DrawFace() {
  // Puts the saved background back first, which erases the former dot, text and knob picture.
  fHiddenBacking->TargetCurrentPort();
  fHiddenBacking->FlushAt(fBounds, fBounds);
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  fCustomFont->Plain();
  RGBColor neutral;
  fOwner->QueryNeutralColor(neutral);

  if (fShowValue) {
    fReadoutRect = KDXRect(fBounds.top + (fShowName ? 11 : 1), fBounds.left + 2, fBounds.right - 3, fKnobArea.top - 2);
    RGBForeColor(&kBlack);
    PenNormal();
    KDXPaintRect(fReadoutRect);
    if (fInsetReadout)
      DrawInsetBevel(fReadoutRect, neutral);
    else
      DrawRaisedBevel(fReadoutRect, neutral);
  }
  if (fShowName) {
    fCustomFont->SetCurrent();
    fCustomFont->ComputeParameters();
    const bool dark = (double(neutral.red) + neutral.green + neutral.blue) / 3.0 <= 65535.0 / 2;
    const RGBColor text = dark ? kWhite : Times(neutral, 0.2);
    RGBForeColor(&text);
    // A copy, so that trimming it to the cell leaves fName whole for a later, wider layout.
    KDXString name(fName);
    if (fFitsToCell) name.TrimTo(fBounds.right - fBounds.left, true);
    const SInt32 w = name.Measure();
    MoveTo(SInt16((fBounds.left + fBounds.right - w) / 2), SInt16(fBounds.top + fCustomFont->GetHeight()));
    name.Draw();
  }
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  RGBForeColor(&dark);
}

void KDXKnobWidget::DrawReadout() {
  if (!fShowValue) return;
  // Whole-pixel widths while the readout is measured and drawn; the setting from Draw returns at
  // the end.
  FractionalWidths whole(false);
  if (valFont == nullptr) {
    // Copied from fCustomFont, which DrawFace has made by now, so DrawFace must run first.
    valFont = new (std::nothrow) KDXFont(*fCustomFont);
    KDXAssertText(valFont != nullptr, "valFont != NULL", "Copying the readout font");
    if (valFont->IsBold()) valFont->Bold();
    if (!valFont->IsExpanded()) valFont->Expanded();
  }
  char text[256];
  long length = long(sizeof text) - 1;
  text[0] = '\0';
  FormatValue(text, length);
  // Keeps the terminator inside the buffer whatever length comes back from FormatValue.
  length = std::clamp<long>(length, 0, long(sizeof text) - 1);
  text[length] = '\0';
  valFont->SetCurrent();
  valFont->ComputeParameters();
  const KDXRect& r = fReadoutRect;
  const SInt32 room = r.right - r.left - 2;
  if (fFitsToCell && KDXTextWidth(text, 0, length) > room) {
    // Too wide for the box: the fraction goes first, then the expanded
    // face; only what still does not fit is shortened, marked so.
    if (const char* point = std::strchr(text, '.'); point != nullptr && point > text) {
      // Cuts everything from the point on, including a unit that follows: "-12.5 dB" becomes
      // "-12". Text that begins with the point is left alone, as nothing would remain.
      length = long(point - text);
      text[length] = '\0';
    }
    if (KDXTextWidth(text, 0, length) > room) {
      // fCustomFont stays current from here on, so the final measuring and drawing use the
      // narrower face too.
      fCustomFont->SetCurrent();
      fCustomFont->ComputeParameters();
      if (KDXTextWidth(text, 0, length) > room) {
        KDXString fitted(text);
        fitted.TrimTo(room, true);
        const char* kept = fitted.GetStorage();
        length = kept != nullptr ? std::min<long>(long(std::strlen(kept)), long(sizeof text) - 1) : 0;
        // kept is fitted's storage, so the characters are copied out before fitted goes out of
        // scope.
        std::memcpy(text, kept != nullptr ? kept : "", size_t(length));
        text[length] = '\0';
      }
    }
  }
  // Measured again because both the text and the face may have changed above.
  const SInt32 w = KDXTextWidth(text, 0, length);
  // The disabled grey wins over a custom colour, which wins over green.
  const RGBColor& colour = !fEnabled ? kGrey : fCustomColor ? fDotColor : kGreen;
  RGBForeColor(&colour);
  MoveTo(SInt16((r.left + r.right - w + 1) / 2), SInt16((r.top + r.bottom + valFont->GetHeight()) / 2));
  SaveClip clip(Rect(r), 1);
  KDXDrawText(text, 0, length);
}

void KDXKnobWidget::DrawIndicatorDot() {
  const double span = fControlMax - fControlMin;
  const double t = span != 0 ? (fControlParameter - fControlMin) / span : 0;
  // The angle from twelve o'clock, positive to the left: 150 degrees at t = 0 (lower left), 0 at t
  // = 0.5 (top) and -150 at t = 1 (lower right).
  const double a = (1 - 2 * t) * 5 * kPi / 6;
  const double radius = 0.35 * fHotSpot.h;
  const double x = fKnobCenter.h - std::sin(a) * radius, y = fKnobCenter.v - std::cos(a) * radius;
  LineState line(nullptr, 0, 0);
  for (long i = long(std::trunc(x - 4)); i <= x + 5; ++i)
    for (long j = long(std::trunc(y - 4)); j <= y + 5; ++j) {
      const double dx = i - x, dy = j - y, d2 = dx * dx + dy * dy;
      // Lit from one side, fading with the distance from the dot's centre.
      const double light = std::sin(kPi / 4 + std::atan2(dy, dx)) * 0.5 * d2;
      RGBColor c;
      // light is positive towards the lower right, where the colour mixes to white, and negative
      // towards the upper left, where it darkens. It grows with the squared distance: at dx = dy =
      // 1 it is 1, pure white; at dx = dy = -1 it is -1, held at -0.65, leaving 35 percent of the
      // colour.
      if (light <= 0) {
        c = Times(fDotColor, 1 + std::max(light, -0.65));
      } else {
        const double m = std::min(light, 1.0);
        c = RGBColor{Component(fDotColor.red * (1 - m) + 65535 * m), Component(fDotColor.green * (1 - m) + 65535 * m),
                     Component(fDotColor.blue * (1 - m) + 65535 * m)};
      }
      // The weight falls with the fourth power of the distance, which gives the dot a soft edge: 1
      // at d2 = 2.5, 0.25 at d2 = 5 and 0.01 at d2 = 25.
      const double weight = 1 / std::pow(0.4 * d2, 2);
      KDXInverseBlendAlpha(line, weight, c, i, j);
    }
}
