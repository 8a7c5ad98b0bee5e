/*
 * Maps levels to pixels on a logarithmic scale and paints a meter bar in layers, each over the one
 * before: count figures, lamp background, slices of a pre-shaded colour image, scale lines, then
 * hold marks. SetBounds fixes orientation, count area and image together, so an update only copies
 * rectangles from the image. An update first checks whether the record differs from the one drawn
 * last, raises the held values, draws with the offscreen in focus and flushes it if owned. Expiry
 * of the holds is tested after that, so a cleared hold leaves the screen at the next update.
 */
#include "widgets/QVMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXText.h"
#include "platform/core/Clock.h"

namespace {

const RGBColor kCountBackground{49152, 49152, 49152};
const RGBColor kScaleLine{24576, 24576, 24576};
const RGBColor kHoldLight{49152, 49152, 49152};
const RGBColor kHoldDark{32768, 32768, 32768};
const RGBColor kRed{65535, 0, 0};
const RGBColor kBlack{0, 0, 0};

constexpr double kTicksPerSecond = 60.0;
constexpr double kPi = 3.14159265358979323846;

// Clamps before the cast, because converting a double outside the range of UInt16 is undefined.
// Fractions are dropped: 45874.5 becomes 45874.
UInt16 Component(double v) { return v >= 65535.0 ? 65535 : (v <= 0 ? 0 : UInt16(v)); }

// Factors above 1 are allowed. Each component saturates by itself: 49152 x 1.5 = 73728 ends as
// 65535.
RGBColor Scaled(const RGBColor& c, double f) {
  return RGBColor{Component(c.red * f), Component(c.green * f), Component(c.blue * f)};
}

// The standard interface font, read at every use.
KDXFont CountFont() { return KDXFont(gStandardGUIFontName, gStandardGUIFontSize); }

// Both ends are inclusive, so callers pass r.right - 1, not r.right. A reversed span draws
// nothing: the coloured row of a hold bar on a 2-pixel rectangle runs from left + 1 to left and is
// skipped.
void HLine(LineState& line, SInt32 h0, SInt32 h1, SInt32 v, const RGBColor& c) {
  if (h1 < h0) return;
  line.SetPixelColor(c);
  line.MoveTo(SInt16(h0), SInt16(v));
  line.dHLine(SInt16(h1 - h0));
}

void VLine(LineState& line, SInt32 h, SInt32 v0, SInt32 v1, const RGBColor& c) {
  if (v1 < v0) return;
  line.SetPixelColor(c);
  line.MoveTo(SInt16(h), SInt16(v0));
  line.dVLine(SInt16(v1 - v0));
}

void Dot(LineState& line, SInt32 h, SInt32 v, const RGBColor& c) {
  line.SetPixelColor(c);
  line.MoveTo(SInt16(h), SInt16(v));
  line.DrawCurrentPoint();
}

}  // namespace

RGBColor BlendColors(float t, RGBColor a, RGBColor b) {
  const double u = t;
  auto one = [u](UInt16 x, UInt16 y) { return Component(x * (1.0 - u) + y * u); };
  return RGBColor{one(a.red, b.red), one(a.green, b.green), one(a.blue, b.blue)};
}

// With top level 2, range factor 10000 and length 200, level 1 gives 200 x 4.00004 / 4.30105 = 186
// pixels and level 0.1 gives 140. The negated test for level > 0 also sends a NaN level to 0.
SInt32 _levScaleHelper(double level, double topLevel, double rangeFactor, SInt32 length) {
  if (!(level > 0) || length <= 0) return 0;
  const double s = length / std::log10(topLevel * rangeFactor + 1);
  double x = s * std::log10(level * rangeFactor + 1);
  if (!(x < length)) x = length;  // also a NaN from a bad range
  return SInt32(std::round(x));
}

// The int is ignored and only matches the arrows' parameter list. The coloured row is one pixel
// shorter at each end than the grey ones, and the two dots fill those ends to close the bevel.
// Rows v - 1 and v + 1 are drawn too, so near the edge of the meter the caller has to clip.
void DrawVHoldBar(SInt32 v, int, const KDXRect& r, LineState& line, const RGBColor& colour) {
  HLine(line, r.left, r.right - 1, v - 1, kHoldLight);
  HLine(line, r.left, r.right - 1, v + 1, kHoldDark);
  HLine(line, r.left + 1, r.right - 2, v, colour);
  Dot(line, r.left, v, kHoldLight);
  Dot(line, r.right - 1, v, kHoldDark);
}

void DrawHHoldBar(SInt32 v, int, const KDXRect& r, LineState& line, const RGBColor& colour) {
  VLine(line, v - 1, r.top, r.bottom - 1, kHoldLight);
  VLine(line, v + 1, r.top, r.bottom - 1, kHoldDark);
  VLine(line, v, r.top + 1, r.bottom - 2, colour);
  Dot(line, v, r.top, kHoldLight);
  Dot(line, v, r.bottom - 1, kHoldDark);
}

void DrawVHoldArrow(SInt32 v, int direction, const KDXRect& r, LineState& line, const RGBColor& colour) {
  const RGBColor dark = Scaled(colour, 0.7), light = Scaled(colour, 1.5);
  const SInt32 thickness = r.right - r.left;
  const SInt32 start = direction == 0 ? r.left : r.right - 1, step = direction == 0 ? 1 : -1;
  Dot(line, start, v, dark);
  for (SInt32 i = 1; i <= thickness; ++i) {
    // The half-height grows by one pixel every second column: i = 4 and 5 give 1, i = 6 and 7 give
    // 2, i = 10 gives 4. Columns 1 to 3 give 0 or less and stay empty behind the tip. Row v itself
    // is painted only at the tip.
    const SInt32 x = start + step * i, run = i / 2 - 1;
    if (run <= 0) continue;
    VLine(line, x, v - run, v - 1, light);
    VLine(line, x, v + 1, v + run, dark);
  }
}

// The same wedge turned for a horizontal meter: it grows downwards from the top edge for direction
// 0, with the light half left of v and the dark half right of it.
void DrawHoldArrow(SInt32 v, int direction, const KDXRect& r, LineState& line, const RGBColor& colour) {
  const RGBColor dark = Scaled(colour, 0.7), light = Scaled(colour, 1.5);
  const SInt32 thickness = r.bottom - r.top;
  const SInt32 start = direction == 0 ? r.top : r.bottom - 1, step = direction == 0 ? 1 : -1;
  Dot(line, v, start, dark);
  for (SInt32 i = 1; i <= thickness; ++i) {
    const SInt32 y = start + step * i, run = i / 2 - 1;
    if (run <= 0) continue;
    HLine(line, v - run, v - 1, y, light);
    HLine(line, v + 1, v + run, y, dark);
  }
}

// ---- the meter

QVMeter::QVMeter(Rect* bounds, GrafPtr port, int withCounts, KDXFastOffscreen* offscreen)
    : fOffscreen(offscreen),
      fOwnsOffscreen(offscreen == nullptr),
      fTargetPort(port),
      fScale(&Digital_PPM_Meter),
      fScaleIndex(gNumMeterTypes - 1),
      fLine(port, 0, 0),
      fZoneThresholds{std::pow(10.0, -3.0), std::pow(10.0, -1.8), std::pow(10.0, -0.1)},
      // The holds clear one hold time after construction at the earliest.
      fHoldTimeStamp(TickCount()),
      fWithCounts(withCounts != 0) {
  fLastDrawn.fPeak = 1000.0f;  // the first update always draws
  if (fOwnsOffscreen) {
    const KDXRect r(*bounds);
    fOffscreen = new KDXFastOffscreen(r, r, 0);
    // Nothing reaches the target port until UpdateFromData flushes, so the layers of a half-drawn
    // bar are not shown.
    fOffscreen->SetFlushThrough(false);
    if (fTargetPort != nullptr) fOffscreen->Target(fTargetPort);
  }
  // Comes last because it measures text in the offscreen and builds the colour image, which needs
  // the zone thresholds, range and scale members already set.
  SetBounds(bounds);
}

QVMeter::~QVMeter() {
  if (fOwnsOffscreen) delete fOffscreen;
  delete fColorBar;
}

void QVMeter::SetTargetPort(GrafPtr port) {
  fTargetPort = port;
  // A borrowed offscreen keeps the target its owner gave it.
  if (fOwnsOffscreen && port != nullptr) fOffscreen->Target(port);
}

void QVMeter::SetBounds(Rect* bounds) {
  fBounds = KDXRect(*bounds);
  fDrawRect = fBounds;
  // The comparison is strict, so a square meter is horizontal.
  fVertical = fBounds.Width() < fBounds.Height();
  fCountAreaSize = 0;
  if (fWithCounts) {
    // Text is measured in the port that is current, so the offscreen takes the focus before the
    // font is set and keeps it until the widths are known.
    fOffscreen->Focus();
    KDXFont font = CountFont();
    font.SetCurrent();
    font.ComputeParameters();
    const SInt32 wc = KDXTextWidth("cfs", 0, 3), wn = KDXTextWidth("cnt", 0, 3), h = font.GetHeight();
    fOffscreen->Unfocus();
    if (fVertical) {
      // Two text lines plus 4 pixels, with baselines centred on the quarter points. For a line
      // skip of 12 and a height of 9, l is 28, "cnt" sits at top + 11 and "cfs" below it at top +
      // 25.
      const SInt32 l = 2 * font.GetBaselineskip() + 4;
      fCountAreaSize = SInt16(l);
      fCountPositions[0] = SInt16(fBounds.top + 3 * l / 4 + h / 2);
      fCountPositions[1] = SInt16(fBounds.top + l / 4 + h / 2);
    } else {
      // The 6 spare pixels are 2 before, 2 between and 2 after the captions. For widths 16 and 18,
      // l is 40 and the centres are right - 30 and right - 11.
      const SInt32 l = wc + wn + 6;
      fCountAreaSize = SInt16(l);
      fCountPositions[0] = SInt16(fBounds.right - l + 2 + wc / 2);
      fCountPositions[1] = SInt16(fBounds.right - wn / 2 - 2);
    }
  }
  // Must follow the count area, since the image covers only what QueryBarRect leaves.
  ComputeColorBar();
  if (fOwnsOffscreen) {
    fOffscreen->ResizeBounds(fBounds, fBounds);
    if (fTargetPort != nullptr) fOffscreen->Target(fTargetPort);
  }
}

SInt32 QVMeter::QueryBarLength() const {
  return (fVertical ? fBounds.Height() : fBounds.Width()) - fCountAreaSize;
}

KDXRect QVMeter::QueryBarRect() const {
  KDXRect r = fBounds;
  // The count area is taken from the far end, so the base of the bar, bottom or left, stays on the
  // edge of the bounds.
  if (fVertical)
    r.top += fCountAreaSize;
  else
    r.right -= fCountAreaSize;
  return r;
}

SInt32 QVMeter::RawPixels(double level) const {
  return _levScaleHelper(level, fTopLevel, fRangeFactor, QueryBarLength());
}

SInt32 QVMeter::LevelToPixels(double level) const {
  // Horizontal meters skip the root even in amplitude mode. The test keeps negative levels out of
  // sqrt.
  if (fAmplitudeMode && fVertical) level = level > 0 ? std::sqrt(level) : 0;
  return RawPixels(level);
}

void QVMeter::ResetHolds() {
  // Clears only the meter's side. If the caller's record still carries its old holds, the next
  // update raises the held values again, so the record has to be reset as well.
  fHeldPeak = 0;
  fHeldRMS = 0;
  fCountMaxima[0] = fCountMaxima[1] = 0;
}

// ---- the colour bar

void QVMeter::ComputeColorBar() {
  if (fVertical)
    ComputeVColorBar();
  else
    ComputeHColorBar();
}

namespace {

// The zone colour of level pixel i with the zones at z[0], z[1], z[2].
RGBColor ZoneColour(SInt32 i, const SInt32 z[3], const RGBColor zones[3]) {
  // No division by zero can occur when zones coincide: a blend is reached only with z[k] <= i <
  // z[k + 1]. With z = 48 and 102, pixel 75 gives 27 / 54 = 0.5, halfway between the first two
  // colours.
  if (i < z[0]) return zones[0];
  if (i < z[1]) return BlendColors(float(i - z[0]) / float(z[1] - z[0]), zones[0], zones[1]);
  if (i < z[2]) return BlendColors(float(i - z[1]) / float(z[2] - z[1]), zones[1], zones[2]);
  return zones[2];
}

// Cylindrical shading across the bar: position x = 1 ... thickness.
RGBColor Shaded(const RGBColor& c, SInt32 x, SInt32 thickness) {
  // Dividing by thickness + 1 keeps the edges above black: for thickness 9, x = 5 gets the full
  // colour and x = 1 about 0.31 of it.
  return Scaled(c, std::sin(x * kPi / (thickness + 1)));
}

}  // namespace

void QVMeter::ComputeVColorBar() { ComputeColorBar(true); }
void QVMeter::ComputeHColorBar() { ComputeColorBar(false); }

// The zones along the bar, shaded across it.
void QVMeter::ComputeColorBar(bool vertical) {
  const KDXRect area = QueryBarRect();
  if (area.IsEmpty()) {
    // A null image makes CopySegment do nothing, so a meter with no room for a bar can still be
    // updated.
    delete fColorBar;
    fColorBar = nullptr;
    return;
  }
  if (fColorBar == nullptr)
    fColorBar = new KDXFastOffscreen(area, area, 0);
  else
    fColorBar->ResizeBounds(area, area);
  fColorBar->SetFlushThrough(false);
  // Horizontal meters take no square roots but their zones do.
  SInt32 z[3];
  // On a 200-pixel bar with the default thresholds and range, and no amplitude mode, the zones
  // start at pixels 48, 102 and 181.
  for (int k = 0; k < 3; ++k)
    z[k] = vertical ? LevelToPixels(fZoneThresholds[k])
                    : RawPixels(fAmplitudeMode ? std::sqrt(fZoneThresholds[k]) : fZoneThresholds[k]);
  // The gradient is painted at 32 bits and dithered on its way into the image, which has the
  // default depth. The dithering is thus paid for here and not at each update.
  KDXFastOffscreen paint(area, area, 32);
  paint.SetDither(1);
  paint.Target(fColorBar);
  paint.Focus();
  LineState line(paint.GetTheGWorld(), 0, 0);
  const SInt32 length = vertical ? area.Height() : area.Width(), across = vertical ? area.Width() : area.Height();
  for (SInt32 i = 0; i < length; ++i) {
    const RGBColor c = ZoneColour(i, z, fZoneColors);
    for (SInt32 t = 1; t <= across; ++t) {
      // Pixel i counts from the base, so i = 0 is the lowest row, bottom - 1, of a vertical bar
      // and the leftmost column of a horizontal one.
      if (vertical)
        line.SetRGBPixel(SInt16(area.left + t - 1), SInt16(area.bottom - 1 - i), Shaded(c, t, across));
      else
        line.SetRGBPixel(SInt16(area.left + i), SInt16(area.top + t - 1), Shaded(c, t, across));
    }
  }
  paint.Unfocus();
  paint.Flush();
}

void QVMeter::CopySegment(const KDXRect& r) {
  if (fColorBar == nullptr) return;
  // Image and offscreen share meter coordinates, so one rectangle serves as source and
  // destination. A level of 0 yields an empty slice and ends at the next test.
  const KDXRect s = r & QueryBarRect();
  if (s.IsEmpty()) return;
  fColorBar->Target(fOffscreen);
  fColorBar->FlushAt(s, s);
}

// ---- the update

// The lamp counts as a change while it is lit, so that it fades out
// after an over even when the input then stays the same. An incoming hold
// below the held one changes nothing drawn (the marks show the held
// levels): without the automatic reset it would redraw every tick.
bool QVMeter::Differs(const QVMeteringData& d) const {
  // After a draw, fLastDrawn carries the meter's own held values, so the two inequality tests on
  // them notice holds cleared by ResetHolds or by expiry.
  const QVMeteringData& l = fLastDrawn;
  return d.fPeak != l.fPeak || d.fRMS != l.fRMS || d.fVU != l.fVU || d.fVUWeighting != l.fVUWeighting ||
         d.fConsecutiveFullScale != l.fConsecutiveFullScale || d.fClipCount != l.fClipCount ||
         d.fPeakHold > l.fPeakHold || d.fRMSHold > l.fRMSHold || fHeldPeak != l.fPeakHold ||
         fHeldRMS != l.fRMSHold || fOverLamp > 0;
}

bool QVMeter::HoldsExpired(UInt32 now) const {
  // The unsigned difference stays right when the tick counter wraps. The comparison is strict:
  // with 2 seconds, 120 ticks do not expire the holds and 121 do.
  return fAutoReset && UInt32(now - fHoldTimeStamp) / kTicksPerSecond > fHoldTime;
}

bool QVMeter::WouldUpdate(const QVMeteringData& data) const { return Differs(data) || HoldsExpired(TickCount()); }

void QVMeter::UpdateFromData(QVMeteringData* data) {
  if (data == nullptr) return;
  const UInt32 now = TickCount();
  if (Differs(*data)) {
    std::memcpy(&fLastDrawn, data, sizeof fLastDrawn);
    fOffscreen->Focus();
    // The line writer was constructed on the target port and has to be pointed at the offscreen's
    // world before it draws.
    fLine.SetWorld(fOffscreen->GetTheGWorld());

    // The decay runs per draw, not per unit of time, and comes before the over test so that a new
    // over shows at full strength. At 0.8 the lamp goes out on the 50th draw after the last over.
    fOverLamp *= fLampDecay;
    // Once its red can no longer show, the lamp is out.
    if (double(fOverLamp) * 65535.0 < 1.0) fOverLamp = 0;
    if (!fGainReduction && data->fPeak > kQVMeterFullScale) fOverLamp = 1.0f;
    const RGBColor lamp{Component(double(fOverLamp) * 65535.0), 0, 0};

    // The count maxima only rise here and outlive the hold time; ResetHolds clears them.
    fCountMaxima[0] = std::max(fCountMaxima[0], data->fConsecutiveFullScale);
    fCountMaxima[1] = std::max(fCountMaxima[1], data->fClipCount);
    // Both holds share one time stamp, so a rise in either prolongs the other and they expire
    // together.
    if (data->fRMSHold > fHeldRMS) {
      fHeldRMS = data->fRMSHold;
      fHoldTimeStamp = now;
    }
    if (data->fPeakHold > fHeldPeak) {
      fHeldPeak = data->fPeakHold;
      fHoldTimeStamp = now;
    }
    // Replaces the incoming holds copied above with the levels the marks really show, which
    // Differs relies on.
    fLastDrawn.fPeakHold = fHeldPeak;
    fLastDrawn.fRMSHold = fHeldRMS;

    fLine.SyncClip();
    const float vu = data->fVU * (1.0f - data->fVUWeighting);
    if (fVertical)
      DrawVMeterBar(data->fRMS, data->fPeak, fHeldRMS, fHeldPeak, vu, lamp);
    else
      DrawHMeterBar(data->fRMS, data->fPeak, fHeldRMS, fHeldPeak, vu, lamp);
    fLine.ReportWritten();
    fOffscreen->Unfocus();
    if (fOwnsOffscreen) fOffscreen->Flush();
  }
  // The record is cleared along with the meter; otherwise its old hold would exceed the zeroed one
  // at the next update and return at once.
  if (HoldsExpired(now)) {
    fHeldPeak = 0;
    fHeldRMS = 0;
    data->ResetHolds();
    fHoldTimeStamp = now;
  }
}

// ---- drawing

void QVMeter::DrawCounts(const RGBColor&) {
  if (!fWithCounts) return;
  KDXRect area = fBounds;
  if (fVertical)
    area.bottom = area.top + fCountAreaSize;
  else
    area.left = area.right - fCountAreaSize;
  RGBForeColor(&kCountBackground);
  KDXPaintRect(area);
  SaveClip clip(Rect(area), 1);
  KDXFont font = CountFont();
  font.SetCurrent();
  font.ComputeParameters();
  for (int k = 0; k < 2; ++k) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", int(fCountMaxima[k]));
    const SInt32 w = KDXTextWidth(text, 0, n);
    // Only the consecutive full-scale figure turns red; the clip count stays black.
    const bool red = k == 0 && fCountMaxima[0] >= gNumCCSInClipThreshold;
    RGBForeColor(red ? &kRed : &kBlack);
    SInt32 x, y;
    if (fVertical) {
      x = (fBounds.left + fBounds.right - w) / 2;
      y = fCountPositions[k];
    } else {
      x = fCountPositions[k] - w / 2;
      y = (fBounds.top + fBounds.bottom + font.GetHeight()) / 2;
    }
    MoveTo(SInt16(x), SInt16(y));
    KDXDrawText(text, 0, n);
  }
}

void QVMeter::DrawVMeterBar(float barLevel, float peak, float rmsMark, float peakMark, float vuMark,
                            const RGBColor& lamp) {
  const KDXRect bar = QueryBarRect();
  const SInt32 bottom = fBounds.bottom;
  DrawCounts(lamp);
  RGBForeColor(&lamp);
  KDXPaintRect(bar);
  const SInt32 fullScale = fAmplitudeMode ? RawPixels(kQVMeterAmplitudeFullScale) : LevelToPixels(kQVMeterFullScale);
  // Without figures, a clip is remembered as a red area beyond the full-scale line until
  // ResetHolds.
  if (!fWithCounts && fCountMaxima[1] != 0) {
    RGBForeColor(&kRed);
    KDXPaintRect(KDXRect(bar.top, bar.left, bar.right, bottom - fullScale));
  }
  if (!fGainReduction) {
    if (!fPeakOnly) CopySegment(KDXRect(bottom - LevelToPixels(barLevel), bar.left, bar.right, bottom));
    const SInt32 p = LevelToPixels(peak);
    KDXRect r(bottom - p, bar.left, bar.right, bottom);
    // The peak slice hangs down from the peak's pixel and is cut at the base. With a slice of 4, a
    // peak at 140 pixels covers 140 down to 136, while one at 2 pixels covers just 2.
    if (!fPeakOnly) r.bottom = std::min(bottom, r.top + SInt32(fPeakSlice));
    CopySegment(r);
  } else {
    // Gain reduction grows from the top down to the level, so a lower value gives a longer bar.
    CopySegment(KDXRect(bar.top, bar.left, bar.right, bottom - LevelToPixels(peak)));
  }

  const SInt32 across = bar.right - bar.left - 1;
  HLine(fLine, bar.left, bar.left + across, bottom - fullScale, kScaleLine);
  if (fScale != nullptr)
    for (SInt32 i = 0; i < fScale->fTickCount; ++i) {
      double level = fScale->fTicks[i].fLevel;
      if (fScale->fKind == kQVRelativeScale) level *= fReferenceLevel;
      const SInt32 y = bottom - LevelToPixels(level);
      // Stops at the first mark on the base, which relies on the scale listing its levels from
      // high to low.
      if (y >= bottom) break;
      HLine(fLine, bar.left, bar.left + across, y, kScaleLine);
    }
  if (fGainReduction) return;

  // Hold marks reach one pixel to either side of their position: at level 0 the dark line falls on
  // fBounds.bottom, outside the meter, and is cut off here.
  fLine.SetClip(KDXRect(fBounds.top, fBounds.left - 1, fBounds.right, fBounds.bottom));
  auto at = [&](float level) { return bottom - 1 - LevelToPixels(level); };
  if (fShowRMSHold) DrawVHoldBar(at(rmsMark), 0, fBounds, fLine, fRMSColor);
  if (fShowPeakHold) DrawVHoldBar(at(peakMark), 0, fBounds, fLine, fPeakColor);
  if (fShowVU) {
    if (fThresholdIndicator)
      DrawVHoldArrow(at(vuMark), 0, fBounds, fLine, fVUColor);
    else
      DrawVHoldBar(at(vuMark), 0, fBounds, fLine, fVUColor);
  }
  fLine.UnsetClip();
}

void QVMeter::DrawHMeterBar(float barLevel, float peak, float rmsMark, float peakMark, float vuMark,
                            const RGBColor& lamp) {
  const KDXRect bar = QueryBarRect();
  const SInt32 left = fBounds.left;
  DrawCounts(lamp);
  RGBForeColor(&lamp);
  KDXPaintRect(bar);
  const SInt32 fullScale = RawPixels(kQVMeterFullScale);
  if (!fWithCounts && fCountMaxima[1] != 0) {
    RGBForeColor(&kRed);
    KDXPaintRect(KDXRect(bar.top, left + fullScale, bar.right, bar.bottom));
  }
  if (!fGainReduction) {
    if (!fPeakOnly) CopySegment(KDXRect(bar.top, left, left + RawPixels(barLevel), bar.bottom));
    const SInt32 p = RawPixels(peak);
    KDXRect r(bar.top, left, left + p, bar.bottom);
    // Mirrors the vertical slice: it extends back from the peak towards the left edge and is cut
    // there.
    if (!fPeakOnly) r.left = std::max(left, r.right - SInt32(fPeakSlice));
    CopySegment(r);
  } else {
    CopySegment(KDXRect(bar.top, left + RawPixels(peak), bar.right, bar.bottom));
  }

  const SInt32 across = bar.bottom - bar.top - 1;
  VLine(fLine, left + fullScale, bar.top, bar.top + across, kScaleLine);
  if (fScale != nullptr)
    for (SInt32 i = 0; i < fScale->fTickCount; ++i) {
      double level = fScale->fTicks[i].fLevel;
      if (fScale->fKind == kQVRelativeScale) level *= fReferenceLevel;
      const SInt32 x = left + RawPixels(level);
      if (x <= left) break;
      VLine(fLine, x, bar.top, bar.top + across, kScaleLine);
    }
  if (fGainReduction) return;

  fLine.SetClip(KDXRect(fBounds.top - 1, fBounds.left, fBounds.right, fBounds.bottom));
  // Level 0 lies on the left column itself, with no offset of 1 as in the vertical bar, so a mark
  // and a scale line of equal level share a column.
  auto at = [&](float level) { return left + RawPixels(level); };
  if (fShowRMSHold) DrawHHoldBar(at(rmsMark), 0, fBounds, fLine, fRMSColor);
  if (fShowPeakHold) DrawHHoldBar(at(peakMark), 0, fBounds, fLine, fPeakColor);
  if (fShowVU) {
    if (fThresholdIndicator)
      DrawHoldArrow(at(vuMark), 0, fBounds, fLine, fVUColor);
    else
      DrawHHoldBar(at(vuMark), 0, fBounds, fLine, fVUColor);
  }
  fLine.UnsetClip();
}
