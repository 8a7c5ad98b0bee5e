/*
 * Draws and tracks a vertical slider whose cap position is a pixel distance upward from the low
 * end of the track. The still parts (track, readout box, title, ticks) are painted once into
 * fBacking and reused while fFaceValid is set; readout text, ghost cap, cap and meter go over them
 * on each Draw. fHiddenBacking keeps the bare background so that hiding can restore it.
 * ComputeSbarBounds supplies the geometry that drawing, ticks and dragging share, so it must run
 * before a position is derived from the value. DrawFace also makes the fonts and the readout
 * rectangle that later steps read.
 */
#include "widgets/KDXVSliderWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXText.h"
#include "framework/LineState.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr SInt32 kReadoutRoom = 16;       // the track starts this far below the top
constexpr SInt32 kTrackLeft = 20;         // the track's left edge from the bounds' left
constexpr SInt32 kTrackWidth = 4;
constexpr SInt32 kTitleRoom = 12;         // below the track
constexpr SInt32 kConstructionRoom = 48;  // the travel until the cap is known
constexpr double kFineDrag = 0.3;         // Command at the start of a drag
constexpr int kMaxCalibrationTicks = 2000;  // a scale that never reaches its end stops here

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{65535, 65535, 65535};
const RGBColor kGreen{0, 65535, 0};

// Limits to the 16-bit range and drops the fraction, so that brightening cannot wrap round to a
// dark colour: 53248 * 1.5 = 79872 becomes 65535.
UInt16 Component(double v) { return v >= 65535.0 ? 65535 : (v <= 0 ? 0 : UInt16(v)); }

RGBColor Times(const RGBColor& c, double f) {
  return RGBColor{Component(c.red * f), Component(c.green * f), Component(c.blue * f)};
}

// All four edges are excluded: a point exactly on r.left or r.top counts as outside.
bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

// An empty rectangle gets no special treatment and would stretch the result towards its
// coordinates, so callers pass only non-empty ones.
KDXRect Union(const KDXRect& a, const KDXRect& b) {
  return KDXRect(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// QuickDraw paints the end pixel as well, so a line from a point to itself sets that single pixel;
// the bevel draws its corners this way.
void Line(const RGBColor& c, SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1) {
  RGBForeColor(&c);
  MoveTo(SInt16(h0), SInt16(v0));
  LineTo(SInt16(h1), SInt16(v1));
}

}  // namespace

// The base gets a provisional travel, since the cap picture is not loaded yet. Once it is,
// ComputeSbarBounds sets the real fControlMax, and only then is the position worked out from the
// value.
KDXVSliderWidget::KDXVSliderWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, double* value,
                                   double minimum, double maximum, double initial, double quantum,
                                   KDXScaleType scaleType, int reversed, void* reference,
                                   KDXValueChangeHelper callback, long indicatorId)
    : KDXParameterControlWidget(bounds, name, host, value, minimum, maximum, 0, bounds.Height() - kConstructionRoom,
                                initial, quantum, scaleType, reversed, reference, callback),
      fIndicatorInfo(ResID(indicatorId)) {
  fWheelStep = 0.8;
  dprint("Building KDXVSliderWidget\n");

  fBacking = new (std::nothrow) KDXFastOffscreen(bounds, bounds, 0);
  KDXAssertText(fBacking != nullptr, "fBacking != NULL", "Allocating the slider's face");
  fBacking->SetFlushThrough(false);
  fHiddenBacking = new (std::nothrow) KDXFastOffscreen(bounds, bounds, 0);
  KDXAssertText(fHiddenBacking != nullptr, "fHiddenBacking != NULL", "Allocating the slider's background");
  fHiddenBacking->SetFlushThrough(false);
  fReady = 1;

  fHotSpot = fIndicatorInfo.QueryHotSpot();
  fIndicatorPict = new (std::nothrow) KDXPictureResource(fIndicatorInfo.QueryPrimaryId());
  KDXAssertText(fIndicatorPict != nullptr, "fIndicatorPict != NULL", "Allocating the cap picture");
  const SInt16 mask = fIndicatorInfo.QueryPreferredMaskId();
  // A mask id of -1 means the picture has no mask and is drawn as a transparent pixmap; any other
  // id names a mask picture for an alpha pixmap. The ghost makes the same choice with its own mask
  // over the same picture.
  if (mask == -1) {
    fIndicator = new (std::nothrow) KDXBackingPixmap(*fIndicatorPict);
    KDXAssertText(fIndicator != nullptr, "fIndicator != NULL", "Allocating the cap");
    fIndicator->SetTransparent(1);
  } else {
    fIndicatorMaskPict = new (std::nothrow) KDXPictureResource(mask);
    KDXAssertText(fIndicatorMaskPict != nullptr, "fIndicatorMaskPict != NULL", "Allocating the cap mask");
    fIndicator = new (std::nothrow) KDXAlphaBackingPixmap(*fIndicatorPict, *fIndicatorMaskPict);
    KDXAssertText(fIndicator != nullptr, "fIndicator != NULL", "Allocating the cap");
  }
  const SInt16 ghostMask = fIndicatorInfo.QueryGhostMaskId();
  if (ghostMask == -1) {
    fGhostIndicator = new (std::nothrow) KDXBackingPixmap(*fIndicatorPict);
    KDXAssertText(fGhostIndicator != nullptr, "fGhostIndicator != NULL", "Allocating the ghost cap");
    fGhostIndicator->SetTransparent(1);
  } else {
    fGhostIndicatorMaskPict = new (std::nothrow) KDXPictureResource(ghostMask);
    KDXAssertText(fGhostIndicatorMaskPict != nullptr, "fGhostIndicatorMaskPict != NULL", "Allocating the ghost mask");
    fGhostIndicator = new (std::nothrow) KDXAlphaBackingPixmap(*fIndicatorPict, *fGhostIndicatorMaskPict);
    KDXAssertText(fGhostIndicator != nullptr, "fGhostIndicator != NULL", "Allocating the ghost cap");
  }

  ComputeSbarBounds(bounds);
  // -1 tells DrawFace that the fonts are still to be made.
  fTitleHeight = -1;
  // -1.0 stands for no ghost; Draw and SetGhostControl test for exactly this value.
  fGhostControlParameter = -1.0;
  fInsetReadout = 0;
  fControlParameter = InvertValueToControlParameter(*fValue);
}

KDXVSliderWidget::~KDXVSliderWidget() {
  delete fGhostIndicator;
  delete fIndicator;
  delete fIndicatorPict;
  delete fIndicatorMaskPict;
  delete fGhostIndicatorMaskPict;
  delete fBacking;
  delete fHiddenBacking;
  delete valFont;
}

// Answers the old setting. Only DrawFace reads the flag, so a face already cached keeps its frame
// until it is drawn again.
int KDXVSliderWidget::SetUseInsetReadout(int inset) { return std::exchange(fInsetReadout, inset); }

// ---- geometry

void KDXVSliderWidget::ComputeSbarBounds(const KDXRect& bounds) {
  KDXRect picture;
  fIndicatorPict->QueryBounds(picture);
  fCapThird = SInt16(picture.Height() / 3);
  fTrack = KDXRect(bounds.top + kReadoutRoom, bounds.left + kTrackLeft, bounds.left + kTrackLeft + kTrackWidth,
                   bounds.bottom - kTitleRoom);
  fTrackCentre = SInt16((fTrack.left + fTrack.right) / 2);
  fControlMax = fTrack.Height() - 2 * fCapThird + 1;
}

// Moves r so that its hot spot lies fCapThird + position above the track's bottom: with a bottom
// of 188 and a third of 10, position 0 puts it on row 178 and position 153 on row 25. The
// horizontal offset ignores r.left, so r must start at left 0, as CapRect arranges.
void KDXVSliderWidget::ComputeIndicatorRect(KDXRect& r, double position) const {
  const double down = std::trunc(fTrack.bottom - position - (r.top + fHotSpot.v + fCapThird));
  // The limit comes before the cast because converting a double beyond the SInt32 range is
  // undefined.
  r.Offset(fTrackCentre - fHotSpot.h, SInt32(std::clamp(down, -1e9, 1e9)));
  // The cap starts on an even column: a left edge of 15 becomes 14, and the width stays the same.
  if (r.left & 1) {
    --r.left;
    --r.right;
  }
}

KDXRect KDXVSliderWidget::CapRect(double position) const {
  KDXRect r;
  fIndicator->QueryBounds(r);
  r.Offset(-r.left, -r.top);
  ComputeIndicatorRect(r, position);
  return r;
}

RGBColor KDXVSliderWidget::Neutral() const {
  // This light grey is the answer for a widget without an owner.
  RGBColor n{0xD000, 0xD000, 0xD000};
  if (fOwner != nullptr) fOwner->QueryNeutralColor(n);
  return n;
}

// ---- tracking

bool KDXVSliderWidget::HitTest(TWind* window, const KDXPoint& where) {
  if (!fReady || !KDXWidget::HitTest(window, where)) return false;
  Touch();
  const UInt32 now = TickCount();
  bool hit = true;
  // A double click resets the value only on the cap and outside the meters; elsewhere it does
  // nothing but still counts as a hit.
  if (gDoubleClickResets && fHasFiducial && IsDoubleClick(where, now)) {
    RememberClick(where, now);
    KDXRect meters;
    ComputeMetersBoundsRect(meters);
    if (!StrictlyInside(meters, where) && StrictlyInside(CapRect(fControlParameter), where))
      SetValue(fFiducialValue, 1);
  } else {
    RememberClick(where, now);
    if (StrictlyInside(fReadoutRect, where)) {
      DoPopup();
    } else if (IsMeterHit(where)) {
      ResetMeter();
    } else if (KDXIsOptionKeyDown() && fHasFiducial) {
      SetValue(fFiducialValue, 1);
    } else if (StrictlyInside(CapRect(fControlParameter), where)) {
      // The distance is measured from the press, not from the last move, so a pointer that
      // overshoots the end and comes back finds the cap where it left it. Starting at 40, ten
      // pixels up gives 50, or 43 with Command, which is read once at the start.
      const double start = fControlParameter;
      const double f = KDXIsCommandKeyDown() ? kFineDrag : 1.0;
      double previous = 0;
      KDXPoint mouse = where;
      while (StillDown()) {
        GiveApplicationTime();
        KDXGetMouse(mouse);
        const double d = f * double(where.v - mouse.v);
        // previous begins at 0, so a press without vertical movement sets no value and draws
        // nothing.
        if (d != previous) {
          previous = d;
          DoControlParameter(std::clamp(start + d, fControlMin, fControlMax), 1);
          Draw();
          FlushParent();
        }
      }
    } else {
      hit = false;  // beside the cap: nothing moves
    }
  }
  Release();
  return hit;
}

bool KDXVSliderWidget::DoPopup() {
  RunValueEntry(fReadoutRect, ValidateChar);
  return true;
}

int KDXVSliderWidget::ValidateChar(unsigned char c, void*) {
  if (c >= '0' && c <= '9') return 1;
  // strchr also finds the terminating zero of its string, so '\0' has to be turned away first.
  return c != '\0' && std::strchr(".+-kmKM", c) != nullptr ? 1 : 0;
}

int KDXVSliderWidget::ValidateString(char*, void*) { return 1; }

void KDXVSliderWidget::SetControl(double position) { KDXParameterControlWidget::SetControl(position); }

// ---- drawing

void KDXVSliderWidget::Draw() {
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  if (!fFaceValid) {
    // While the backing has the focus, CopyFace lays down the background and keeps a copy;
    // DrawFace must come second or the copy would contain the track and box.
    fBacking->Focus();
    CopyFace();
    DrawFace();
    fBacking->Unfocus();
    fFaceValid = 1;
  }
  // QuickDraw copies tint their pixels with the current colours unless these are black on white.
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);
  fBacking->TargetCurrentPort();
  fBacking->FlushAt(fBounds, fBounds);
  DrawReadout();
  if (fGhostControlParameter != -1.0) {
    fGhostIndicator->TargetCurrentPort();
    fGhostIndicator->FlushAt(CapRect(fGhostControlParameter));
  }
  fIndicator->TargetCurrentPort();
  fIndicator->FlushAt(CapRect(fControlParameter));
  DrawMeter();
  UnfocusParent();
}

// Expects fBacking to be the current port: the background is painted there and copied from there
// into fHiddenBacking.
void KDXVSliderWidget::CopyFace() {
  NeutralizeBackground(fBounds);
  GrafPtr port = nullptr;
  GetPort(&port);
  fHiddenBacking->CopyFrom(fBounds, fBounds, port);
}

void KDXVSliderWidget::DrawRaisedBevel(const KDXRect& r) {
  const RGBColor n = Neutral();
  // Left and top lit, the corner white, right and bottom darker.
  Line(Times(n, 1.05), r.left, r.bottom - 1, r.left, r.top);
  Line(Times(n, 1.05), r.left, r.top, r.right - 1, r.top);
  Line(kWhite, r.left, r.top, r.left, r.top);
  Line(Times(n, 0.95), r.right - 1, r.top + 1, r.right - 1, r.top + 1);
  Line(Times(n, 0.85), r.right - 1, r.top + 2, r.right - 1, r.bottom - 1);
  Line(Times(n, 0.75), r.right - 1, r.bottom - 1, r.left + 1, r.bottom - 1);
  LineState line(nullptr, 0, 0);
  // The shadow lies one pixel outside r, below and to the right, so the caller must leave that
  // room; the readout box ends one pixel short of the bounds for this.
  for (SInt32 x = r.left + 1; x <= r.right; ++x) KDXBlendAlpha(line, 0.6, kBlack, SInt16(x), SInt16(r.bottom));
  for (SInt32 y = r.top + 1; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, kBlack, SInt16(r.right), SInt16(y));
}

// Stays inside r, unlike the raised bevel: dark on the left and top, light on the right and
// bottom.
void KDXVSliderWidget::DrawInsetFrame(const KDXRect& r) {
  const RGBColor n = Neutral(), dark = Times(n, 0.5), light = Times(n, 1.5);
  LineState line(nullptr, 0, 0);
  for (SInt32 y = r.top; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, dark, SInt16(r.left), SInt16(y));
  for (SInt32 x = r.left; x < r.right; ++x) KDXBlendAlpha(line, 0.6, dark, SInt16(x), SInt16(r.top));
  for (SInt32 y = r.top; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, light, SInt16(r.right - 1), SInt16(y));
  for (SInt32 x = r.left; x < r.right; ++x) KDXBlendAlpha(line, 0.6, light, SInt16(x), SInt16(r.bottom - 1));
}

void KDXVSliderWidget::DrawFace() {
  if (fTitleHeight == -1) {
    if (fCustomFont == nullptr) {
      fCustomFont = new (std::nothrow) KDXFont();
      KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
    }
    if (valFont == nullptr) {
      valFont = new (std::nothrow) KDXFont(*fCustomFont);
      KDXAssertText(valFont != nullptr, "valFont != NULL", "Copying the readout font");
      // Bold and Expanded flip a style rather than set it, hence the tests; the readout font ends
      // up expanded and not bold.
      if (valFont->IsBold()) valFont->Bold();
      if (!valFont->IsExpanded()) valFont->Expanded();
    }
    fTitleHeight = SInt16(fCustomFont->GetHeight() + fCustomFont->GetDepth());
    ComputeSbarBounds(fBounds);
  }

  // The track: three greys between y0 and y1.
  const SInt32 l = fTrack.left, y0 = fTrack.top + (fCapThird - 3), y1 = fTrack.bottom - (fCapThird - 3);
  Line(RGBColor{6400, 6400, 6400}, l + 2, y0 + 2, l + 2, y1 - 4);
  const RGBColor middle{12800, 12800, 12800};
  Line(middle, l + 3, y0 + 1, l + 1, y0 + 1);
  Line(middle, l + 1, y0 + 1, l + 1, y1 - 3);
  const RGBColor light{25600, 25600, 25600};
  Line(light, l + 3, y0 + 2, l + 3, y1 - 3);
  Line(light, l + 3, y1 - 3, l + 2, y1 - 3);

  // The readout box.
  KDXRect box(fBounds.top, fBounds.left, fBounds.right - 1, fTrack.top - 1);
  if (fInsetReadout) box = KDXRect(box.top + 1, box.left + 1, box.right - 1, box.bottom - 1);
  RGBForeColor(&kBlack);
  KDXPaintRect(box);
  // HitTest and SetGhostControl use this rectangle too, so clicks on the readout depend on the
  // face having been drawn.
  fReadoutRect = box;
  if (fInsetReadout)
    DrawInsetFrame(box);
  else
    DrawRaisedBevel(box);

  if (fShowName) DrawTitle();
  if (fDrawCalibration) {
    const bool bold = fCustomFont->IsBold();
    // Bold is flipped off for the tick labels and flipped back afterwards, so that the shared font
    // leaves as it came.
    if (bold) fCustomFont->Bold();
    DrawCalibration();
    if (bold) fCustomFont->Bold();
  }
}

// Works in whatever port is current, which both callers make the backing. The box depends on the
// font and bounds, not on the name, so painting it black also erases an earlier title.
void KDXVSliderWidget::DrawTitle() {
  if (fCustomFont == nullptr) return;  // the face makes the font first
  KDXFont font(*fCustomFont);
  font.Plain();
  font.SetCurrent();
  font.ComputeParameters();
  const SInt32 y = fTrack.bottom + 2 + (fCapThird - 3) / 3;
  const KDXRect box(y - font.GetHeight() - 1, fBounds.left + 1, fBounds.right - 2, y + font.GetDepth() + 1);
  RGBForeColor(&kBlack);
  KDXPaintRect(box);
  DrawInsetFrame(box);

  // The name is shortened in a copy, in steps of growing loss: vowels go first, then the font is
  // condensed, and only then is the end cut off. fName stays whole.
  KDXString title(fName);
  const SInt32 room = box.Width() - 2;
  if (title.Measure() > room) title.DevowelizeTo(room, false);
  if (title.Measure() > room) {
    font.Condensed();
    font.SetCurrent();
  }
  if (title.Measure() > room) title.TrimTo(room, false);
  RGBForeColor(&kGreen);
  MoveTo(SInt16((box.left + box.right - title.Measure() + 1) / 2), SInt16(y));
  KDXDrawText(title);
}

void KDXVSliderWidget::DrawReadout() {
  if (!fShowValue || valFont == nullptr) return;
  char text[256];
  long length = long(sizeof text) - 1;
  text[0] = '\0';
  FormatValue(text, length);
  // length goes in as the room and comes back as the length used; limiting it to 255 keeps the
  // terminator inside the buffer.
  length = std::clamp<long>(length, 0, long(sizeof text) - 1);
  text[length] = '\0';
  valFont->SetCurrent();
  const SInt32 w = KDXTextWidth(text, 0, length);
  RGBForeColor(&kGreen);
  const KDXRect& r = fReadoutRect;
  MoveTo(SInt16((r.left + r.right - w + 1) / 2), SInt16((r.top + r.bottom + valFont->GetHeight()) / 2));
  // The clip keeps a text wider than the box from running over the rest of the slider.
  SaveClip clip(Rect(r), 1);
  KDXDrawText(text, 0, length);
}

// ---- calibration

void KDXVSliderWidget::DrawTick(double value, char* label, long length, int minor) {
  const RGBColor n = Neutral();
  // Ticks are white on a dark neutral colour and a fifth of its brightness on a light one: an
  // average of 53248 lies above the half-way 32767.5, so the ticks get 10649.
  const RGBColor colour = (double(n.red) + n.green + n.blue) / 3.0 <= 65535.0 / 2 ? kWhite : Times(n, 0.2);
  // The same reckoning as ComputeIndicatorRect, but rounded and one row higher: position 0 with a
  // bottom of 188 and a third of 10 gives row 177.
  const SInt32 y = fTrack.bottom - (SInt32(std::lround(InvertValueToControlParameter(value))) + 1) - fCapThird;
  // fTrack.left + 2 is the track's centre, so this is the cap's left edge before its step to an
  // even column. Labels are centred between here and the left bound.
  const SInt32 leftEnd = fTrack.left - fHotSpot.h + 2;
  if (minor) {
    Line(colour, fTrack.left - 3, y, fTrack.left - fHotSpot.h + 3, y);
  } else {
    Line(colour, fTrack.right + 2, y, fBounds.right - 1, y);
    Line(colour, fTrack.left - 2, y, leftEnd, y);
  }
  if (label == nullptr || length <= 0) return;
  fCustomFont->SetCurrent();
  const SInt32 w = KDXTextWidth(label, 0, length);
  RGBForeColor(&colour);
  MoveTo(SInt16((fBounds.left + leftEnd - w) / 2), SInt16(y - 1 + fCustomFont->GetHeight() / 2));
  KDXDrawText(label, 0, length);
}

void KDXVSliderWidget::DrawCalibration() {
  if (fScaleType == kKDXExponentialScale)
    DrawExponentialCalibration();
  else
    DrawLinearCalibration();
}

// Works outward from the fiducial, first up, then down. With a range of 0 to 10, fiducial 0, step
// 5 and 5 ticks, minor ticks fall on 1 to 4 and 6 to 9 and a major one on 5. The two ends come
// from the calls outside the loops, which stop short of them.
void KDXVSliderWidget::DrawLinearCalibration() {
  const double f = fCalibrationFiducial, s = fCalibrationStep, ticks = std::floor(fTicksPerStep);
  doTick(fMin, 0);
  // A step that cannot advance would never reach the ends.
  if (s > 0 && ticks >= 1) {
    const double minor = s / ticks;
    int drawn = 0;
    for (double a = f; a < fMax && drawn < kMaxCalibrationTicks; a += s) {
      if (a != f) doTick(a, 0);
      for (double m = a + minor; m < std::min(a + s, fMax) && ++drawn < kMaxCalibrationTicks; m += minor)
        if (m > fMin) doTick(m, 1);
    }
    drawn = 0;
    for (double a = f; a > fMin && drawn < kMaxCalibrationTicks; a -= s) {
      if (a != f) doTick(a, 0);
      for (double m = a - minor; m > std::max(a - s, fMin) && ++drawn < kMaxCalibrationTicks; m -= minor)
        if (m < fMax) doTick(m, 1);
    }
  }
  doTick(fMax, 0);
}

void KDXVSliderWidget::DrawExponentialCalibration() {
  const double f = fCalibrationFiducial, s = fCalibrationStep, scaler = fCalibrationScaler;
  const double perStep = fTicksPerStep;
  // Counts the ticks from one labelled tick to the next; at least 1, because it divides below.
  const long every = long(std::max(1.0, std::floor(perStep)));
  // Ticks rise only with a ratio above 1 from a positive fiducial.
  if (!(f > 0) || !(s > 1) || !(perStep > 0) || scaler == 0) return;
  for (int i = 0; i < kMaxCalibrationTicks; ++i) {
    // With fiducial 100, ratio 10, 2 ticks a step, scaler 1 and a maximum of 20000, the ticks are
    // 100, 316, 1000, 3162 and 10000; the next, 31623, ends the loop. Every second one is
    // labelled: 100, 1k, 10k.
    const double v = f * std::pow(s, i / perStep) / scaler;
    // Written as a negation so that a NaN ends the loop as well.
    if (!(v <= fMax)) break;
    if (i % every != 0) {
      doTick(v, 1);
      continue;
    }
    // The scaler is taken out again, so the label shows the unscaled number while the tick stands
    // at the scaled value.
    const double label = v * scaler;
    char text[64];
    long length = long(sizeof text) - 1;
    if (fLabelHelper != nullptr) {
      text[0] = '\0';
      fLabelHelper(fLabelReference, label, text, length);
      length = std::clamp<long>(length, 0, long(sizeof text) - 1);
      text[length] = '\0';
    } else {
      int n;
      if (label >= 1e6)
        n = std::snprintf(text, sizeof text, "%.0fM", label / 1e6);
      else if (label >= 1000)
        n = std::snprintf(text, sizeof text, "%.0fk", label / 1000);
      else
        n = std::snprintf(text, sizeof text, "%.0f", label);
      // snprintf answers the length it wanted, or a negative number on failure; both are brought
      // into the buffer's range.
      length = std::clamp<long>(n, 0, long(sizeof text) - 1);
    }
    DrawTick(v, text, length, 0);
  }
}

// ---- ghost, name, visibility, bounds

void KDXVSliderWidget::SetGhostControl(double position) {
  const double old = fGhostControlParameter;
  fGhostControlParameter = position;
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return;
  if (!fFaceValid) {
    Draw();
    FlushParent();
    return;
  }
  const KDXRect cap = CapRect(fControlParameter);
  const KDXRect oldGhost = old != -1.0 ? CapRect(old) : KDXRect();
  const KDXRect newGhost = position != -1.0 ? CapRect(position) : KDXRect();
  // Overlapping ghosts are treated as one area: a cap 30 pixels high moving by 3 gives one repaint
  // 33 high instead of two that share 27 rows.
  const bool overlap = !oldGhost.IsEmpty() && !newGhost.IsEmpty() && !(oldGhost & newGhost).IsEmpty();
  const KDXRect repaint = overlap ? Union(oldGhost, newGhost) : oldGhost;
  FocusParent();
  if (!repaint.IsEmpty()) {
    // The backing holds only the widget's bounds, and a cap may reach past them.
    const KDXRect r = repaint & fBounds;
    if (!r.IsEmpty()) {
      fBacking->TargetCurrentPort();
      fBacking->FlushAt(r, r);
    }
    // The readout's text is not part of the cached face, so wiping the old ghost would have erased
    // it.
    if (!(oldGhost & fReadoutRect).IsEmpty()) DrawReadout();
  }
  if (!newGhost.IsEmpty()) {
    fGhostIndicator->TargetCurrentPort();
    fGhostIndicator->FlushAt(newGhost);
  }
  const KDXRect touched = oldGhost.IsEmpty() ? newGhost : (newGhost.IsEmpty() ? oldGhost : Union(oldGhost, newGhost));
  // The cap belongs above the ghost, so it is drawn again whenever either ghost rectangle meets
  // it.
  if (!(touched & cap).IsEmpty()) {
    fIndicator->TargetCurrentPort();
    fIndicator->FlushAt(cap);
  }
  UnfocusParent();
  if (overlap) {
    FlushParentBounds(Union(oldGhost, newGhost));
  } else {
    if (!oldGhost.IsEmpty()) FlushParentBounds(oldGhost);
    if (!newGhost.IsEmpty()) FlushParentBounds(newGhost);
  }
}

void KDXVSliderWidget::SetName(const KDXString& name) {
  if (name == fName) return;
  fName = name;
  // Only the title is repainted in the cached face; with no valid face, the next DrawFace picks up
  // the new name.
  if (fFaceValid && fShowName) {
    fBacking->Focus();
    DrawTitle();
    fBacking->Unfocus();
  }
  // The base widget's redraw: the control's own Refresh only follows the value.
  KDXWidget::Refresh();
}

void KDXVSliderWidget::ShowHide(int visible) {
  if (visible == fVisible) return;
  KDXWidget::ShowHide(visible);
}

// fVisible already holds the new state here. Hiding lays the saved background over the widget.
void KDXVSliderWidget::DoShowHide() {
  if (fVisible) {
    Draw();
    FlushParent();
    return;
  }
  if (fOwner == nullptr) return;
  FocusParent();
  if (fFaceValid) {
    fHiddenBacking->TargetCurrentPort();
    fHiddenBacking->FlushAt(fBounds, fBounds);
  } else {
    NeutralizeBackground(fBounds);  // what CopyFace would have kept
  }
  UnfocusParent();
  FlushParent();
}

KDXRect KDXVSliderWidget::SetWidgetBounds(const KDXRect& bounds) {
  // The geometry comes first, since it sets the travel. The value stays as it is, and the cap's
  // position is derived from it again.
  ComputeSbarBounds(bounds);
  fControlMin = 0;
  fControlParameter = InvertValueToControlParameter(*fValue);
  fBacking->ResizeBounds(bounds, bounds);
  // The background behind the widget follows too, refilled by CopyFace.
  fHiddenBacking->ResizeBounds(bounds, bounds);
  // Cleared before the base call, so that a draw made from there would rebuild the face at the new
  // size.
  fFaceValid = 0;
  return KDXWidget::SetWidgetBounds(bounds);
}
