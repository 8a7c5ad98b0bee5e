/*
 * Plots the response of a set of filter bands, with a draggable dot for each band, and turns drags
 * into parameter reports. Values come in through the setters, which store them in the band and
 * call UpdateBand; that computes coefficients and handle positions, marks the curve dirty and
 * draws. A drag does not store gain, frequency or bandwidth: it reports them to the helper, and
 * the curve follows when a setter brings the value back. fLockCount decides whether UpdateBand
 * defers, computes only, or also draws, while fFaceValid and fCurveDirty tell Draw which layers
 * are stale.
 */
#include "widgets/KDXTransferFunctionWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXUtilities.h"
#include "platform/carbon/Appearance.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/QuickDraw.h"
#include "plugins/BrisaFilterDesign.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVDrawingTarget.h"

// The condition is not evaluated while _checkAssert answers false, so it must have no side
// effects.
#define KDXMeterAssert(cond, text, message)                                                     \
  do {                                                                                          \
    if (_checkAssert() && !(cond)) KDXFailAssertion(text, message, __LINE__, "KDXMeterWidget"); \
  } while (0)

namespace {

QVColor ToQVColor(const RGBColor& c) { return QVColor(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0); }

UInt16 Channel(double v) { return UInt16(std::clamp(v, 0.0, 65535.0)); }

// Null for a type beyond the table, which SetGenericParameterValue can store; the callers then
// treat the band as having none of the controls.
const BrisaFilterTypeDescriptor* Descriptor(KDXBandType type) {
  return type < kNumberOfFilterTypes ? &gBrisaFilterTypeDescriptors[type] : nullptr;
}

// In octaves from the centre to one edge, since UpdateBand puts the edges at f0 * 2^B and f0 *
// 2^-B.
constexpr double kMinBandwidth = 0.01, kMaxBandwidth = 2.5;

}  // namespace

// Renders a shaded dot centred on (h, v), pixel by pixel. The caller owns the result, which is
// null when memory runs out. Radius 7 around 0, 0 gives bounds -7 to 8, thus 15 pixels each way;
// with that centre, Draw only has to add a handle's position to the bounds.
KDXAlphaFastOffscreen* CreateDot(const RGBColor& color, double r, double h, double v, bool raised) {
  const SInt32 top = SInt32(v - r), left = SInt32(h - r);
  const SInt32 right = SInt32(h + r + 1), bottom = SInt32(v + r + 1);
  const KDXRect bounds(top, left, right, bottom);
  auto* dot = new (std::nothrow) KDXAlphaFastOffscreen(bounds, bounds);
  KDXMeterAssert(dot != nullptr, "dot != NULL", "");
  if (dot == nullptr) return nullptr;
  for (SInt32 x = left; x < right; ++x)
    for (SInt32 y = top; y < bottom; ++y) {
      const double dx = x - h, dy = y - v, d2 = dx * dx + dy * dy;
      // v grows downward, so with raised false the upper left is lit: at dx = dy = -3 the sine is
      // -1 and light is 0.5. The next line strengthens this with the square root of the distance,
      // giving s of about 1.03 there.
      const double light = (raised ? 0.5 : -0.5) * std::sin(std::atan2(dy, dx) + M_PI / 4);
      const double s = std::pow(d2, 0.25) * light;
      // Gives a solid core and a soft rim. For r = 7, q reaches 1 at d2 = 8.75, about 3 pixels
      // out; at 7 pixels it is 5.6, which leaves c at about 0.03.
      const double q = 0.8 * d2 / r;
      const double c = std::clamp(1 / (q * q), 0.0, 1.0);  // d2 = 0 gives +inf: 1
      // The mask runs opposite to c: 0 in the core, nearing 65535 toward the corners.
      const UInt16 m = Channel((1 - c) * 65535);
      dot->SetMaskPixel(SInt16(x), SInt16(y), RGBColor{m, m, m});
      RGBColor p = color;
      // Lit pixels are mixed with white, at most 90 percent of it; shaded ones keep at least 0.6
      // of their colour.
      if (s > 0) {
        const double w = std::min(s, 0.9);
        p = RGBColor{Channel(color.red * (1 - w) + w * 65535), Channel(color.green * (1 - w) + w * 65535),
                     Channel(color.blue * (1 - w) + w * 65535)};
      } else {
        const double k = 1 + std::max(s, -0.4);
        p = RGBColor{Channel(color.red * k), Channel(color.green * k), Channel(color.blue * k)};
      }
      dot->SetPixel(SInt16(x), SInt16(y), p);
    }
  return dot;
}

KDXTransferFunctionWidget::KDXTransferFunctionWidget(const KDXRect& bounds, const KDXString& name,
                                                     KDXWidgetHost* host, long bands)
    : KDXWidget(bounds, name, host),
      fBands(0),
      fBigDots(0),
      fSmallDots(0),
      fGMin(std::pow(10.0, -1.2)),
      fGMax(std::pow(10.0, 1.25)) {
  fBacking.reset(new (std::nothrow) KDXFastOffscreen(bounds, bounds));
  KDXMeterAssert(fBacking != nullptr, "fBacking != NULL", "");
  fBacking->SetFlushThrough(false);
  const SInt32 n = SInt32(std::max(0L, bands));
  for (SInt32 i = 0; i < n; ++i) {
    KDXFilterBandUIData d{};
    d.band.nb = 1;
    d.band.b0 = 1.0;
    fBands[UInt32(i)] = d;
    // Dots stay null until Draw first needs them and makes them in the colour the band has by
    // then.
    fBigDots[UInt32(i)] = nullptr;
    fSmallDots[UInt32(i)] = nullptr;
  }
  for (SInt32 p = 0; p < 5 * n; ++p) fParameterData[UInt32(p)] = nullptr;
  // Comes after fBacking is made, because it resizes it; it also sets the plot rectangle and
  // plotter ranges that UpdateBand maps with.
  SetWidgetBounds(bounds);
  fBandCount = n;
  fLockCount = 0;
}

KDXTransferFunctionWidget::~KDXTransferFunctionWidget() {
  for (SInt32 i = 0; i < fBandCount; ++i) {
    delete fBigDots[UInt32(i)];
    delete fSmallDots[UInt32(i)];
  }
}

void KDXTransferFunctionWidget::SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) {
  KDXWidget::SetGenericParameterHelper(helper, data);
  // Report hands out fParameterData and not the base class's pointer, so the single pointer given
  // here also has to serve parameter 0.
  if (fBandCount > 0) fParameterData[0] = data;
}

void KDXTransferFunctionWidget::SetNthGenericParameterData(long p, void* data) {
  if (p >= 0 && p < 5L * fBandCount) fParameterData[UInt32(p)] = data;
}

void* KDXTransferFunctionWidget::QueryNthGenericParameterData(long p) const {
  if (p < 0 || p >= 5L * fBandCount) return nullptr;
  void* data = nullptr;
  fParameterData.GetElement(UInt32(p), data);
  return data;
}

// Answers a copy, so changing it does not touch the band; an index out of range gives a zeroed
// one.
KDXFilterBandUIData KDXTransferFunctionWidget::QueryNthBandData(long n) {
  KDXFilterBandUIData d{};
  if (n >= 0 && n < fBandCount) fBands.GetElement(UInt32(n), d);
  return d;
}

KDXFilterBand KDXTransferFunctionWidget::QueryNthFilterBand(long n) { return QueryNthBandData(n).band; }

// The widget keeps ownership and deletes the dots in its destructor. Null until Draw has made the
// dot, which for a small one takes a selected band that has a bandwidth.
KDXAlphaFastOffscreen* KDXTransferFunctionWidget::QueryNthDot(long n, bool big) {
  if (n < 0 || n >= fBandCount) return nullptr;
  return big ? fBigDots[UInt32(n)] : fSmallDots[UInt32(n)];
}

// ---- values in

// Elements past the drawn bands are never read, so a setter for one only
// marks the update as due (and grows nothing).
#define KDX_BAND_SETTER(name, type, field)               \
  void KDXTransferFunctionWidget::name(long n, type x) { \
    if (n < 0) return;                                   \
    if (n >= fBandCount) {                               \
      fDeferredUpdate = 1;                               \
      return;                                            \
    }                                                    \
    Band(n).field = x;                                   \
    UpdateBand(n);                                       \
  }
// Each of these setters, the colour's too, recomputes the whole band and redraws when no lock is
// held. Several changes together are cheaper between a lock and UnlockUpdates, which draws once.
KDX_BAND_SETTER(SetNthBandType, KDXBandType, band.type)
KDX_BAND_SETTER(SetNthBandFrequency, double, band.frequency)
KDX_BAND_SETTER(SetNthBandGain, double, band.gain)
KDX_BAND_SETTER(SetNthBandBandwidth, double, band.bandwidth)
KDX_BAND_SETTER(SetNthBandEnable, int, band.enable)
KDX_BAND_SETTER(SetNthBandColor, const RGBColor&, color)
#undef KDX_BAND_SETTER

double KDXTransferFunctionWidget::LimitBandwidth(double b) const {
  if (!(b >= kMinBandwidth)) return kMinBandwidth;  // also not a number
  return std::min(b, kMaxBandwidth);
}

void KDXTransferFunctionWidget::SetGenericParameterValue(long p, double value, int) {
  if (p < 0) return;
  // Five parameters per band, in the order enable, gain, frequency, bandwidth, type: p = 12 is
  // band 2's frequency.
  const long b = p / 5;
  if (b >= fBandCount) {
    fCurveDirty = true;
    Draw();
    FlushParent();
    return;
  }
  KDXFilterBand& band = Band(b).band;
  switch (p % 5) {
    case 0:
      band.enable = std::isfinite(value) ? int32_t(std::clamp(value, -2147483648.0, 2147483647.0)) : 0;
      break;
    // Brisa mode sends decibels while the band holds a factor: -20 becomes 0.1 and 6 about 1.995.
    case 1: band.gain = fBrisaMode ? std::pow(10.0, value / 20) : value; break;
    case 2: band.frequency = value; break;
    // Brisa mode sends the reciprocal of the bandwidth, matching what EdgeDrag reports: 4 becomes
    // 0.25, and 0.1 would give 10 but is held to 2.5.
    case 3:
      // The partner firm's 1/0 (or any reciprocal out of range) is held to
      // the bandwidths a drag can give.
      band.bandwidth = fBrisaMode ? LimitBandwidth(1 / value) : value;
      break;
    case 4:
      // Held to the range of the conversion only, not to the known types.
      band.type = KDXBandType(std::isnan(value) ? 0u : uint32_t(std::clamp(value, 0.0, 4294967295.0)));
      break;
  }
  UpdateBand(b);
}

void KDXTransferFunctionWidget::UnlockUpdates() { UnlockUpdates(-1); }

void KDXTransferFunctionWidget::UnlockUpdates(long n) {
  // Locks nest, and only the last unlock does the work. Every call needs its lock: from 0 the
  // count would drop to -1, where UpdateBand computes but no longer draws.
  if (--fLockCount != 0) return;
  // -1 makes UpdateBand compute without drawing, so that the bands are all brought up to date
  // before the one Draw below.
  fLockCount = -1;
  // With a valid n only that band is recomputed, so use it only if no other band was changed under
  // the lock; -1 does them all.
  if (n >= 0 && n < fBandCount)
    UpdateBand(n);
  else
    UpdateAllBands();
  if (fDeferredUpdate != 0) {
    Draw();
    FlushParent();
  }
  fLockCount = 0;
  fDeferredUpdate = 0;
}

void KDXTransferFunctionWidget::UpdateAllBands() {
  for (SInt32 i = 0; i < fBandCount; ++i) UpdateBand(i);
}

// The pointer is kept and read whenever the curve is plotted, so the set must outlive its use
// here. Brisa mode stays on from then on, also after a null set, for which Draw plots the widget's
// own bands.
void KDXTransferFunctionWidget::SetBrisaFilterSet(BrisaFilterSet* set) {
  fBrisaSet = set;
  fBrisaMode = true;
}

// The answer lets HitTest skip a redraw when nothing was selected; the selection is cleared
// without marking the curve dirty.
int KDXTransferFunctionWidget::UnselectAll() {
  int any = 0;
  for (SInt32 i = 0; i < fBandCount; ++i) {
    if (Band(i).selected != 0) any = 1;
    Band(i).selected = 0;
  }
  return any;
}

void KDXTransferFunctionWidget::SetIsTracking(int t) {
  const bool wasTracking = !fNotTracking;
  fNotTracking = t == 0;
  // The end of tracking forces a redraw, so a click that never moved still shows the selection
  // that HitTest set.
  if (t == 0 && wasTracking) {
    fCurveDirty = true;
    if (fLockCount <= 0) {
      Draw();
      FlushParent();
    }
  }
}

// Draws nothing itself; the next Draw rebuilds both layers.
void KDXTransferFunctionWidget::ResetWidgetCache() {
  fFaceValid = false;
  fCurveDirty = true;
}

void KDXTransferFunctionWidget::SetSampleRate(float fs) {
  bool changed = false;
  if (fs != fSampleRate) {
    fSampleRate = fs;
    InitializePlotter();
    fFaceValid = false;
    fCurveDirty = true;
    changed = true;
  }
  // Lets UpdateBand compute even while the caller holds a lock, and without a redraw per band. The
  // saved count has to go back before leaving, or the caller's unlock would no longer match.
  const SInt32 saved = fLockCount;
  fLockCount = -1;
  for (SInt32 i = 0; i < fBandCount; ++i)
    if (Band(i).band.sampleRate != fs) {
      Band(i).band.sampleRate = fs;
      UpdateBand(i);
      changed = true;
    }
  fLockCount = saved;
  if (changed) {
    Draw();
    FlushParent();
  }
}

KDXRect KDXTransferFunctionWidget::SetWidgetBounds(const KDXRect& r) {
  // The margin above the plot holds the name, whose baseline Draw puts one pixel above the
  // rectangle. Bounds of 300 by 100 at 0, 0 give a plot from 16 to 299 across and 13 to 85 down.
  fPlotRect = KDXRect(r.top + 13, r.left + 16, r.right - 1, r.bottom - 15);
  InitializePlotter();
  fBacking->ResizeBounds(r, r);
  fFaceValid = false;
  fCurveDirty = true;
  return KDXWidget::SetWidgetBounds(r);
}

// ---- band update and plotter

SInt32 KDXTransferFunctionWidget::LimitH(double h) const {
  // A band at 0 Hz maps to minus infinity: it lands just left of the plot.
  const double lo = fPlotRect.left - 1, hi = fPlotRect.right + 1;
  // Tested first because std::clamp passes a NaN through, and converting that to an integer is
  // undefined.
  if (std::isnan(h)) return SInt32(lo);
  return SInt32(std::clamp(h, lo, hi));
}

// Handles go at most one pixel beyond the plot. InsidePlot rejects them there, so a band that is
// off the scale gets no dot and cannot be grabbed.
SInt32 KDXTransferFunctionWidget::LimitV(double v) const {
  const double lo = fPlotRect.top - 1, hi = fPlotRect.bottom + 1;
  if (std::isnan(v)) return SInt32(hi);
  return SInt32(std::clamp(v, lo, hi));
}

// Brings everything derived from a band's values up to date. With a lock count of 1 or more it
// only notes that an update is due; at 0 it computes and draws; at -1 it computes and leaves
// drawing to the caller.
void KDXTransferFunctionWidget::UpdateBand(long n) {
  if (fLockCount >= 1 || n < 0 || n >= fBandCount) {
    fDeferredUpdate = 1;
    return;
  }
  KDXFilterBandUIData& d = Band(n);
  fCoefficientFunction(d.band);
  const double fsw = fSampleRate, f0 = d.band.frequency, B = d.band.bandwidth;
  // The handle sits one pixel above the mapped gain; FrequencyGainDrag adds that pixel back before
  // mapping the other way.
  d.handle = KDXPoint(LimitH(fPlotter.MapToH(f0 / fsw)), LimitV(fPlotter.MapToV(d.band.gain) - 1));
  const SInt32 zy = LimitV(fPlotter.MapToV(1.0) - 1);
  // The bandwidth handles lie halfway between the line of gain 1 and the main handle: 50 and 30
  // give 40.
  const SInt32 mid = (zy + d.handle.v) / 2;
  // With f0 = 1000 and B = 1 the edges fall at 2000 and 500 Hz.
  d.upper = KDXPoint(LimitH(fPlotter.MapToH(f0 * std::pow(2.0, B) / fsw)), mid);
  d.lower = KDXPoint(LimitH(fPlotter.MapToH(f0 * std::pow(2.0, -B) / fsw)), mid);
  fCurveDirty = true;
  if (fLockCount != -1) {
    Draw();
    FlushParent();
  }
}

void KDXTransferFunctionWidget::LabelColor(RGBColor& c) {
  RGBColor n{0, 0, 0};
  if (fOwner != nullptr) fOwner->QueryNeutralColor(n);
  // The mean of the three channels on a scale of 0 to 1. A neutral of 52428 per channel gives 0.8
  // and so a dark label of 10485; a dark neutral, or no owner, gives white.
  const double brightness = (double(n.red) + n.green + n.blue) / 196605.0;
  if (brightness > 0.5) {
    auto dim = [](UInt16 v) { return UInt16(std::min(65535.0, std::trunc(v * 0.2))); };
    c = RGBColor{dim(n.red), dim(n.green), dim(n.blue)};
  } else {
    c = RGBColor{65535, 65535, 65535};
  }
}

// Has to run again whenever fPlotRect or fSampleRate changes, since the ranges below are derived
// from them.
void KDXTransferFunctionWidget::InitializePlotter() {
  const KDXRect& p = fPlotRect;
  fPlotter.SetHRange(p.left + 1, p.right - 2);
  fPlotter.SetVRange(p.top + 1, p.bottom);
  fPlotter.SetValueToReadoutMappingX(fSampleRate);
  fPlotter.SetLabelerX(qvXferFrequencyLabeler);
  fPlotter.SetLabelerY(qvXferdBLabeler);
  fPlotter.SetXTicksAcross(0);
  fPlotter.SetYTicksAcross(0);
  fPlotter.SetFiducialY(1.0);
  const double grid = 16384.0 / 65535;
  RGBColor label;
  LabelColor(label);
  fPlotter.SetGridColor(QVColor(grid, grid, grid));
  fPlotter.SetBackgroundColor(QVColor(0, 0, 0));
  fPlotter.SetFrameColor(QVColor(1, 1, 1));
  fPlotter.SetTextColor(ToQVColor(label));
  fPlotter.SetTraceColor(QVColor(0, 61440.0 / 65535, 0));
  fPlotter.SetGridLineWidth(0.5);
  fPlotter.SetTraceLineWidth(2.5);
  // The x axis is frequency divided by sample rate: 1000 Hz at 44100 is about 0.0227. Hence
  // callers divide before MapToH and multiply after MapToX.
  fPlotter.SetXRange(fFMin / fSampleRate, fFMax / fSampleRate);
  fPlotter.SetXIsLog(2);
  fPlotter.SetTickStepX(10);
  fPlotter.SetMinorTickStepX(1.0);
  // The constructor's limits 10^-1.2 and 10^1.25 are -24 and +25 dB.
  fPlotter.SetYRange(fGMin, fGMax);
  fPlotter.SetYIsLog(1);
  fPlotter.SetTickStepY(4.0);
  fPlotter.SetMinorTickStepY(1.4142135623730951);
  fPlotter.SetDoInset(0);
  fPlotter.SetDoFrame(0);
  fPlotter.InitFrame();
}

// ---- drawing

bool KDXTransferFunctionWidget::InsidePlot(const KDXPoint& p) const {
  return p.h > fPlotRect.left && p.h < fPlotRect.right && p.v > fPlotRect.top && p.v < fPlotRect.bottom;
}

// In Brisa mode a type with neither frequency nor gain control has nothing for the main dot to
// change, so it gets none.
bool KDXTransferFunctionWidget::DrawsDot(const KDXFilterBand& band) const {
  if (!fBrisaMode) return true;
  const BrisaFilterTypeDescriptor* d = Descriptor(band.type);
  return d != nullptr && (d->flags[kBrisaFrequencyControl] != 0 || d->flags[kBrisaGainControl] != 0);
}

bool KDXTransferFunctionWidget::HasBandwidth(const KDXFilterBand& band) const {
  if (!fBrisaMode) return band.type == kKDXPeakingBand || band.type == kKDXBandPassBand;
  const BrisaFilterTypeDescriptor* d = Descriptor(band.type);
  return d != nullptr && d->flags[kBrisaQControl] != 0;
}

// Decides on the horizontal line only; Draw gives every selected band its vertical one.
bool KDXTransferFunctionWidget::HasCrosshair(const KDXFilterBand& band) const {
  if (fBrisaMode) return uint32_t(band.type) != kBrisaHipass && uint32_t(band.type) != kBrisaLowpass;
  return band.type != kKDXHiCutBand && band.type != kKDXLowCutBand;
}

bool KDXTransferFunctionWidget::HasGain(const KDXFilterBand& band) const {
  if (!fBrisaMode) return true;
  const BrisaFilterTypeDescriptor* d = Descriptor(band.type);
  return d != nullptr && d->flags[kBrisaGainControl] != 0;
}

// The plotter's callback, with the widget as context. The set points at fBands itself, so the
// curve shows the coefficients UpdateBand last computed.
double KDXTransferFunctionWidget::StandardResponse(double f, void* context) {
  auto* self = static_cast<KDXTransferFunctionWidget*>(context);
  KDXFilterSet set{self->fBandCount, &self->fBands};
  return self->fMagnitudeFunction(f, &set);
}

double KDXTransferFunctionWidget::BrisaResponse(double f, void* context) {
  return KDXBrisaComputeFilterPowerResponse(f, static_cast<BrisaFilterSet*>(context));
}

void KDXTransferFunctionWidget::Draw() {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  if (fFaceValid && !fCurveDirty) return;
  FocusParent();
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont(gStandardGUIFontName, gStandardGUIFontSize);
    KDXMeterAssert(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  // The face (background, box and name) is kept in fBacking, so a change to the curve alone does
  // not render it again.
  if (!fFaceValid) {
    NeutralizeBackground(fBounds);
    GrafPtr port = nullptr;
    GetPort(&port);
    fBacking->CopyFrom(fBounds, fBounds, port);
    fBacking->Focus();
    fCustomFont->SetCurrent();
    DrawShadowedBox(fPlotRect);
    RGBColor label;
    LabelColor(label);
    RGBForeColor(&label);
    const SInt32 w = fName.Measure();
    MoveTo(SInt16((fPlotRect.left + fPlotRect.right) / 2 - w / 2), SInt16(fPlotRect.top - 1));
    fName.Draw();
    fBacking->Unfocus();
    fPlotter.SetTextColor(ToQVColor(label));
    fFaceValid = true;
    // A new face covers the old curve, which must then be drawn too.
    fCurveDirty = true;
  }
  if (!fCurveDirty) {
    UnfocusParent();
    return;
  }
  RGBForeColor(&black);
  fBacking->TargetCurrentPort();
  // Putting the face back wipes the former curve, crosshairs and dots, so all of them are drawn
  // again below. The order sets what lies on top: crosshairs, trace, main dots, bandwidth dots.
  fBacking->Flush();

  const KDXRect& r = fPlotRect;
  const RGBColor grey{16384, 16384, 16384};
  for (SInt32 i = 0; i < fBandCount; ++i) {
    const KDXFilterBandUIData d = Band(i);
    if (d.selected == 0) continue;
    RGBForeColor(&grey);
    if (HasCrosshair(d.band)) {
      MoveTo(SInt16(r.left + 1), SInt16(d.handle.v - 1));
      LineTo(SInt16(r.right - 2), SInt16(d.handle.v - 1));
    }
    MoveTo(SInt16(d.handle.h), SInt16(r.top + 1));
    LineTo(SInt16(d.handle.h), SInt16(r.bottom - 2));
  }

  {
    QVQDDrawingTarget target;
    fPlotter.SetDrawingTarget(&target);
    fPlotter.DrawFrame();
    if (fBrisaMode && fBrisaSet != nullptr)
      fPlotter.PlotTraceFromFunction(BrisaResponse, 0, fBrisaSet);
    else
      fPlotter.PlotTraceFromFunction(StandardResponse, 0, this);
    // target ends with this block, so the plotter must not keep its address.
    fPlotter.SetDrawingTarget(nullptr);
  }
  RGBForeColor(&black);

  for (SInt32 i = 0; i < fBandCount; ++i) {
    const KDXFilterBandUIData d = Band(i);
    if (fBigDots[UInt32(i)] == nullptr) {
      KDXAlphaFastOffscreen* dot = CreateDot(d.color, 7.0, 0, 0, false);
      fBigDots[UInt32(i)] = dot;
      KDXMeterAssert(dot != nullptr, "fBigDots[i] != NULL", "");
    }
    KDXAlphaFastOffscreen* dot = fBigDots[UInt32(i)];
    if (dot == nullptr || !InsidePlot(d.handle) || !DrawsDot(d.band)) continue;
    KDXRect b;
    dot->QueryBounds(b);
    dot->TargetCurrentPort();
    dot->FlushAt(KDXRect(b.top + d.handle.v, b.left + d.handle.h, b.right + d.handle.h, b.bottom + d.handle.v));
  }
  for (SInt32 i = 0; i < fBandCount; ++i) {
    const KDXFilterBandUIData d = Band(i);
    if (d.selected == 0 || !HasBandwidth(d.band)) continue;
    if (fSmallDots[UInt32(i)] == nullptr) {
      KDXAlphaFastOffscreen* dot = CreateDot(d.color, 4.0, 0, 0, false);
      fSmallDots[UInt32(i)] = dot;
      KDXMeterAssert(dot != nullptr, "fSmallDots[i] != NULL", "");
    }
    KDXAlphaFastOffscreen* dot = fSmallDots[UInt32(i)];
    if (dot == nullptr) continue;
    KDXRect b;
    dot->QueryBounds(b);
    for (const KDXPoint& at : {d.upper, d.lower}) {
      if (!InsidePlot(at)) continue;
      dot->TargetCurrentPort();
      dot->FlushAt(KDXRect(b.top + at.v, b.left + at.h, b.right + at.h, b.bottom + at.v));
    }
  }
  fCurveDirty = false;
  UnfocusParent();
}

// ---- clicks and drags

bool KDXTransferFunctionWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  // Cleared before the search, so at most the band that is hit ends up selected.
  const int wasSelected = UnselectAll();
  // Only handles on the plot can be aimed at; the others are not drawn.
  auto near = [&](const KDXPoint& h, SInt32 reach) {
    return InsidePlot(h) && std::abs(p.h - h.h) < reach && std::abs(p.v - h.v) < reach;
  };
  // Main handles come before bandwidth handles, and the lowest band wins where they overlap. A
  // reach of 7 accepts offsets up to 6 pixels each way.
  for (SInt32 i = 0; i < fBandCount; ++i)
    if (near(Band(i).handle, 7)) {
      SetIsTracking(1);
      Band(i).selected = 1;
      FrequencyGainDrag(i, p);
      SetIsTracking(0);
      return true;
    }
  // All upper edges are tried before any lower one; the sign tells EdgeDrag which edge it moves.
  for (int which : {1, -1})
    for (SInt32 i = 0; i < fBandCount; ++i) {
      const KDXFilterBandUIData& d = Band(i);
      if (near(which == 1 ? d.upper : d.lower, 4)) {
        SetIsTracking(1);
        Band(i).selected = 1;
        EdgeDrag(i, p, which);
        SetIsTracking(0);
        return true;
      }
    }
  // A click on no handle redraws only if there was a selection to take away.
  if (wasSelected != 0) {
    fCurveDirty = true;
    Draw();
    FlushParent();
  }
  return true;
}

// The helper is told the parameter by its data pointer, not by index. Anything drawn by setters it
// calls in turn falls between Accumulate and AccumulateFlush.
void KDXTransferFunctionWidget::Report(long p, double value) {
  if (fGenericParameterHelper == nullptr) return;
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  if (backing != nullptr) backing->Accumulate();
  fGenericParameterHelper(fParameterData[UInt32(p)], value);
  if (backing != nullptr) backing->AccumulateFlush();
}

void KDXTransferFunctionWidget::FrequencyGainDrag(long n, const KDXPoint& click) {
  // Read once, at the click: Option alone drags the bandwidth, Command flips the enable, and both
  // together step the type. Keys changed during the drag have no effect.
  const bool command = KDXIsCommandKeyDown(), option = KDXIsOptionKeyDown();
  SetApplicationLongRunTimeMode(true);
  if (option && !command) {
    EdgeDrag(n, click, 0);
    SetApplicationLongRunTimeMode(false);
    return;
  }
  const long base = 5 * n;
  if (command && option) {
    const uint32_t types = fBrisaMode ? kNumberOfFilterTypes : 7;
    // Wraps around: with 7 types, 6 is followed by 0.
    Report(base + 4, double((uint32_t(Band(n).band.type) + 1) % types));
  } else if (command) {
    Report(base, Band(n).band.enable != 0 ? 0.0 : 1.0);
  }
  // Held in locals so that Release gets the same pointers as Touch, although the event loop runs
  // in between.
  void* gainData = fParameterData[UInt32(base + 1)];
  void* frequencyData = fParameterData[UInt32(base + 2)];
  Touch(gainData);
  Touch(frequencyData);
  GrafPtr port = nullptr;
  GetPort(&port);
  KDXPoint last = click;
  bool first = true;
  for (;;) {
    // The wait runs the event loop: timers and meters go on meanwhile.
    KDXPoint point;
    unsigned short result = 0;
    // An error ends the drag through the common exit, so the touches are still released.
    if (KDXTrackMouseLocation(port, point, result) != noErr) break;
    // Only movement reports gain and frequency, so a plain click leaves the sound values as they
    // were.
    if (!(point == last)) {
      last = point;
      KDXFilterBandUIData& d = Band(n);
      d.handle = point;
      const double fsw = fSampleRate;
      // Held between 20 Hz and 0.45 of the band's sample rate, which is 19845 Hz at 44100.
      const double f = std::max(20.0, std::min(fsw * fPlotter.MapToX(point.h), 0.45 * d.band.sampleRate));
      double g = std::clamp(fPlotter.MapToY(point.v + 1), fGMin, fGMax);
      if (!HasGain(d.band)) g = 1.0;
      // A drag switches the band on, unless this click flipped the enable
      // itself (Command alone); a type change (Command-Option) drags too.
      if (first && !(command && !option)) Report(base, 1.0);
      first = false;
      const double gainOut = fBrisaMode ? 20 * std::log10(g) : g;
      KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
      // With this helper both values go out in one call, in the same order in both arrays;
      // otherwise they follow one another as two reports.
      if (fMultiGenericParameterHelper != nullptr) {
        void* data[2] = {gainData, frequencyData};
        double values[2] = {gainOut, f};
        KDXDisableScreenUpdates();
        if (backing != nullptr) backing->Accumulate();
        fMultiGenericParameterHelper(2, data, values);
        if (backing != nullptr) backing->AccumulateFlush();
        KDXEnableScreenUpdates();
      } else {
        KDXDisableScreenUpdates();
        Report(base + 1, gainOut);
        KDXEnableScreenUpdates();
        KDXDisableScreenUpdates();
        Report(base + 2, f);
        KDXEnableScreenUpdates();
      }
    }
    // Tested after the report, so the position at which the button came up still counts.
    if (result == kMouseTrackingMouseUp) break;
  }
  Release(gainData);
  Release(frequencyData);
  SetApplicationLongRunTimeMode(false);
}

// Turns the horizontal distance from the band's centre into a bandwidth and reports it until the
// mouse goes up. which is 1 for the upper edge, -1 for the lower, and 0 for an Option drag that
// began on the main handle.
void KDXTransferFunctionWidget::EdgeDrag(long n, const KDXPoint& click, int which) {
  const long p = 5 * n + 3;
  void* data = fParameterData[UInt32(p)];
  Touch(data);
  const SInt32 startH = Band(n).upper.h;
  KDXPoint last = click, mouse = click;
  while (StillDown()) {
    GiveApplicationTime();
    KDXGetMouse(mouse);
    if (mouse == last) continue;
    last = mouse;
    KDXFilterBandUIData& d = Band(n);
    double ratio;
    if (which == -1) {
      d.lower.h = mouse.h;
      // Inverted so that moving down widens the band: 500 Hz under a centre of 1000 gives 2, which
      // is one octave.
      ratio = 1 / (fSampleRate * fPlotter.MapToX(mouse.h) / d.band.frequency);
    } else {
      // For 0 the edge moves by the mouse's travel, because the click was not on it: start 200,
      // click 150 and mouse 160 give 210.
      d.upper.h = which == 1 ? mouse.h : startH + (mouse.h - click.h);
      ratio = fSampleRate * fPlotter.MapToX(d.upper.h) / d.band.frequency;
    }
    // An edge dragged across the centre gives a negative logarithm, which is held to 0.01.
    const double B = LimitBandwidth(std::log2(ratio));
    Report(p, fBrisaMode ? 1 / B : B);
  }
  Release(data);
}
