/*
 * Lets the user shape a level curve over frequency by moving dots, and shows it beneath live
 * spectra. The picture is built in layers: the background offscreen holds the box, shaded cut
 * ranges and title, the curve backing copies it and adds frame, trace and dots, and the spectra go
 * on top in the parent's port. Setters clear fBackgroundValid or set fDotsDirty, and Draw rebuilds
 * only what those flags ask for. fLockCount gathers several changes into one redraw. Mouse edits
 * leave through the parameter helper, while outside values arrive through
 * SetGenericParameterValue. The critical-band variant supplies the curve from two chained splines.
 */
#include "widgets/KDXZororidaEditorWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXUtilities.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/KDXTransferFunctionWidget.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVDrawingTarget.h"
#include "widgets/SaveGrafPort.h"

// The condition is evaluated only when _checkAssert() says so, so it must have no side effects.
// The do-while makes the macro a single statement, usable after an unbraced if.
#define KDXZororidaAssert(cond, text, message)                                  \
  do {                                                                          \
    if (_checkAssert() && !(cond))                                              \
      KDXFailAssertion(text, message, __LINE__, "NewWidgets/KDXZororidaEditorWidget"); \
  } while (0)

// Band frequencies in Hz. They must rise strictly: the spline divides by the distance between
// neighbours, and the interval search relies on the order.
const double cbTab[KDXRTDNZororidaEditorWidget::kBands] = {
    2,    50,   150,  250,  350,  450,  570,  700,   840,   1000,  1170,  1370,  1600,  1850,  2150,  2500, 2900,
    3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500, 16700, 21700, 28223, 36700, 48000, 62000, 80600, 96000};
// Starting level of each band in dB, relative to the threshold, which is added only for display.
const double default_estimate[KDXRTDNZororidaEditorWidget::kBands] = {
    -10, -12, -15, -18, -20, -22, -25, -28, -30, -33, -35, -37, -39, -41, -43, -44, -45,
    -46, -47, -48, -50, -51, -52, -53, -54, -55, -56, -57, -58, -59, -60, -60, -60};
// Element i is simply i. The table serves as the y values of the frequency-to-index spline and as
// the x values of the level spline.
const double ints[KDXRTDNZororidaEditorWidget::kBands] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

namespace {

QVColor ToQVColor(const RGBColor& c) { return QVColor(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0); }

// Lengths in doubles of the two meter arrays: 1024 pairs, and 1024 single values. ZororidaTrace
// tells the layouts apart by this count alone, so the two must stay different.
constexpr long kComplexCount = 2048, kPowerCount = 1024;
// Parameters below this number are settings of the whole widget; from here on they are point
// levels, so parameter 10 is the level of point 2.
constexpr long kFirstLevelParameter = 8;
constexpr char kAllPointsStart[] = "-60";

// The one interval cache of every spline of the process.
int sLastInterval = 0;

}  // namespace

// ---- splines

void cubicNaturalSpline(int n, const double* x, const double* y, double* b, double* c, double* d) {
  // n counts intervals, so every array holds n + 1 values. With no interval the outputs are left
  // untouched.
  if (n < 1) return;
  const size_t m = size_t(n);
  std::vector<double> h(m), alpha(m + 1, 0.0), l(m + 1), mu(m + 1), z(m + 1);
  for (int i = 0; i < n; ++i) h[size_t(i)] = x[i + 1] - x[i];
  for (int i = 1; i < n; ++i)
    alpha[size_t(i)] = 3 / h[size_t(i)] * (y[i + 1] - y[i]) - 3 / h[size_t(i - 1)] * (y[i] - y[i - 1]);
  // This is the forward pass of a tridiagonal solve for c, which is half the second derivative at
  // each knot. The backward loop below finishes it and derives b and d from c. Starting with z and
  // mu at 0 makes c[0] come out as 0, the natural end condition.
  l[0] = 1, mu[0] = 0, z[0] = 0;
  for (int i = 1; i < n; ++i) {
    l[size_t(i)] = 2 * (x[i + 1] - x[i - 1]) - h[size_t(i - 1)] * mu[size_t(i - 1)];
    mu[size_t(i)] = h[size_t(i)] / l[size_t(i)];
    z[size_t(i)] = (alpha[size_t(i)] - h[size_t(i - 1)] * z[size_t(i - 1)]) / l[size_t(i)];
  }
  // The other natural end. For x = 0, 1, 2 and y = 0, 1, 0 the loop gives c[1] = -1.5, b[0] = 1.5
  // and d[0] = -0.5, and the first piece reaches 1.5 - 0.5 = 1 at its right end, as it should.
  c[n] = 0;
  for (int j = n - 1; j >= 0; --j) {
    c[j] = z[size_t(j)] - mu[size_t(j)] * c[j + 1];
    b[j] = (y[j + 1] - y[j]) / h[size_t(j)] - h[size_t(j)] * (c[j + 1] + 2 * c[j]) / 3;
    d[j] = (c[j + 1] - c[j]) / (3 * h[size_t(j)]);
  }
  // No piece starts at the last knot; evaluation returns y[n] from there on, so these two only get
  // a defined value.
  b[n] = d[n] = 0;
}

int cubicNaturalSplineFindX(double x, const double* xs, int n) {
  // -1 stands for below the first knot or not a number, n for at or past the last one. Both are
  // also stored in the cache, from where the offsets 1 and -1 reach the first and last interval.
  if (n < 1 || std::isnan(x) || x < xs[0]) return sLastInterval = -1, -1;
  if (x >= xs[n]) return sLastInterval = n;
  // The index is checked before the knots are read, because a cached value plus an offset may lie
  // outside this spline. The cache is shared by splines of different lengths, and this test keeps
  // a foreign value from giving a wrong answer.
  const auto contains = [&](int j) { return j >= 0 && j < n && xs[j] <= x && x < xs[j + 1]; };
  // Neighbouring lookups (a trace across the axis) hit the last interval or one close to it.
  for (int delta : {0, 1, -1, 2, -2})
    if (contains(sLastInterval + delta)) return sLastInterval += delta;
  // Shrinking jumps come close and the two walks below settle the rest. With n = 32 over ints and
  // x = 20.5, j goes 16, 24, 20, 22, and the first walk brings it back to 20.
  int j = n / 2;
  int step = (n + 3) / 4;
  while (step > 1) {
    j = x < xs[j] ? std::max(0, j - step) : std::min(n - 1, j + step);
    step = (step + 1) / 2;
  }
  while (j > 0 && x < xs[j]) --j;
  while (j < n - 1 && x >= xs[j + 1]) ++j;
  return sLastInterval = j;
}

double cubicNaturalSplineEvaluate(int n, const double* x, const double* y, const double* b, const double* c,
                                  const double* d, double x0) {
  const int j = cubicNaturalSplineFindX(x0, x, n);
  // Outside the knots the curve stays flat at its end values; a NaN gets the first one.
  if (j < 0) return y[0];
  if (j >= n) return y[n];
  const double t = x0 - x[j];
  return y[j] + t * (b[j] + t * (c[j] + t * d[j]));
}

void qvSEFrequencyLabeler(double value, char* text) {
  // The choice is made before rounding, so 999.7 is written as 1000 and 2500 as 2.5k.
  if (value < 1000)
    std::snprintf(text, kQVLabelSize, "%g", std::round(value));
  else
    std::snprintf(text, kQVLabelSize, "%gk", value / 1000);
}

void qvSEdBLinLabeler(double value, char* text) { std::snprintf(text, kQVLabelSize, "%g", std::round(value)); }

// ---- the widget

KDXZororidaEditorWidget::KDXZororidaEditorWidget(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                                 long pointCount)
    : KDXWidget(bounds, label, host),
      fPointCount(std::max(0L, pointCount)),
      fPoints(size_t(fPointCount), EditPoint{}),
      fParameterData(size_t(kFirstLevelParameter + fPointCount), nullptr) {
  // A failed allocation leaves a null pointer, and Draw does nothing unless both offscreens exist.
  fBackground.reset(new (std::nothrow) KDXFastOffscreen(bounds, bounds));
  KDXZororidaAssert(fBackground != nullptr, "fBacking != NULL", "");
  fCurveBacking.reset(new (std::nothrow) KDXFastOffscreen(bounds, bounds));
  KDXZororidaAssert(fCurveBacking != nullptr, "fCurveBacking != NULL", "");
  if (fBackground != nullptr) fBackground->SetFlushThrough(false);
  if (fCurveBacking != nullptr) fCurveBacking->SetFlushThrough(false);
  for (long i = 0; i < fPointCount; ++i) {
    // The points are spread evenly from 0 up to, but not including, half the sample rate: four
    // points at 48000 lie at 0, 6000, 12000 and 18000.
    fPoints[size_t(i)].frequency = fSampleRate / (2.0 * fPointCount) * i;
    fPoints[size_t(i)].level = -100.0;
  }
  // Comes after the offscreens are made, since it resizes them along with setting up the plot
  // rectangle and the plotter.
  SetWidgetBounds(bounds);
  fLockCount = 0;
}

KDXZororidaEditorWidget::~KDXZororidaEditorWidget() = default;

EditPoint KDXZororidaEditorWidget::QueryNthPoint(long n) const {
  return n >= 0 && n < fPointCount ? fPoints[size_t(n)] : EditPoint{};
}

void KDXZororidaEditorWidget::SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) {
  KDXWidget::SetGenericParameterHelper(helper, data);
  // Slot 0 takes the data given with the helper; the other slots are filled through
  // SetNthGenericParameterData.
  fParameterData[0] = data;
}

void KDXZororidaEditorWidget::SetNthGenericParameterData(long n, void* data) {
  if (n >= 0 && n < long(fParameterData.size())) fParameterData[size_t(n)] = data;
}

void* KDXZororidaEditorWidget::ParameterData(long n) const {
  return n >= 0 && n < long(fParameterData.size()) ? fParameterData[size_t(n)] : nullptr;
}

void KDXZororidaEditorWidget::SetGenericParameterValue(long n, double value, int) {
  // Values from outside go to the setters, which do not call the parameter helper, so nothing is
  // echoed to the sender. Numbers 4 and 5 and negative ones are ignored.
  switch (n) {
    case 0: SetFreqLog(value != 0); break;
    case 1: SetFreqMin(value); break;
    case 2: SetFreqMax(value); break;
    case 3: SetThreshold(value); break;
    case 6: SetLowCut(value); break;
    case 7: SetHighCut(value); break;
    default:
      if (n >= kFirstLevelParameter) SetNthBandLevel(n - kFirstLevelParameter, value);
      break;
  }
}

void KDXZororidaEditorWidget::SetNthGenericMeter(long n, VXOMeterData* meter) {
  // Only the pointer is kept, and Draw and Idle read through it later, so the data has to stay
  // alive until the slot is set again. A null in slot 0 turns all spectra off.
  if (n >= 0 && n < 3) fMeters[n] = reinterpret_cast<const double*>(meter);
}

void KDXZororidaEditorWidget::ResetWidgetCache() {
  fBackgroundValid = 0;
  fDotsDirty = 1;
}

KDXRect KDXZororidaEditorWidget::SetWidgetBounds(const KDXRect& b) {
  // Margins for the title and labels. Bounds of 300 by 200 from the origin give left 16, top 13,
  // right 299, bottom 185. The plotter reads this rectangle, so it is set before
  // InitializePlotter.
  fPlotRect = KDXRect(b.top + 13, b.left + 16, b.right - 1, b.bottom - 15);
  InitializePlotter();
  if (fBackground != nullptr) fBackground->ResizeBounds(b, b);
  if (fCurveBacking != nullptr) fCurveBacking->ResizeBounds(b, b);
  fBackgroundValid = 0;
  fDotsDirty = 1;
  return KDXWidget::SetWidgetBounds(b);
}

void KDXZororidaEditorWidget::LabelColor(RGBColor& c) {
  RGBColor n{0, 0, 0};
  if (fOwner != nullptr) fOwner->QueryNeutralColor(n);
  c = KDXContrastColor(n);
}

void KDXZororidaEditorWidget::InitializePlotter() {
  const KDXRect& p = fPlotRect;
  fPlotter.SetHRange(p.left + 1, p.right - 2);
  fPlotter.SetVRange(p.top + 1, p.bottom);
  fPlotter.SetValueToReadoutMappingX(1.0);
  fPlotter.SetXTicksAcross(0);
  fPlotter.SetYTicksAcross(0);
  fPlotter.SetLabelerX(qvSEFrequencyLabeler);
  fPlotter.SetLabelerY(qvSEdBLinLabeler);
  fPlotter.SetFiducialY(1.0);
  const double grid = 16384.0 / 65535;
  RGBColor label;
  LabelColor(label);
  fPlotter.SetGridColor(QVColor(grid, grid, grid));
  fPlotter.SetFrameColor(QVColor(grid, grid, grid));
  fPlotter.SetBackgroundColor(QVColor(0, 0, 0));
  fPlotter.SetTextColor(ToQVColor(label));
  fPlotter.SetTraceColor(QVColor(0, 61440.0 / 65535, 0));
  fPlotter.SetGridLineWidth(0.5);
  fPlotter.SetTraceLineWidth(1.5);
  // Linear whatever the flag says, until the axis is set again.
  fPlotter.SetXRange(std::floor(fFreqMin / 1000) * 1000, fFreqMax);
  fPlotter.SetXIsLog(0);
  fPlotter.SetTickStepX(1000);
  fPlotter.SetMinorTickStepX(500);
  fPlotter.SetYRange(kLevelMinimum, kLevelMaximum);
  fPlotter.SetYIsLog(0);
  fPlotter.SetTickStepY(6);
  fPlotter.SetMinorTickStepY(1);
  fPlotter.SetDoInset(0);
  fPlotter.SetDoFrame(0);
  fPlotter.InitFrame();
}

void KDXZororidaEditorWidget::SetUpFrequencyAxis() {
  fBackgroundValid = 0;
  if (fFreqLog) {
    fPlotter.SetXRange(fFreqMin, fFreqMax);
    fPlotter.SetXIsLog(2);
    fPlotter.SetTickStepX(10);
    fPlotter.SetMinorTickStepX(1);
  } else {
    fPlotter.SetXIsLog(0);
    // The linear axis starts on a whole thousand so that its 1000 Hz ticks do too: a minimum of 20
    // starts at 0, one of 1500 at 1000.
    fPlotter.SetXRange(std::floor(fFreqMin / 1000) * 1000, fFreqMax);
    fPlotter.SetTickStepX(1000);
    fPlotter.SetMinorTickStepX(500);
  }
  fPlotter.InitFrame();
  // A new axis moves every dot sideways. The level axis is unchanged, so the v values stay valid.
  for (EditPoint& p : fPoints) p.h = SInt32(fPlotter.MapToH(p.frequency));
  fDotsDirty = 1;
  Draw();
  FlushParent();
}

void KDXZororidaEditorWidget::SetFreqLog(bool on) {
  if (on == fFreqLog) return;
  fFreqLog = on;
  SetUpFrequencyAxis();
}

void KDXZororidaEditorWidget::SetFreqMin(double hz) {
  if (hz == fFreqMin) return;
  fFreqMin = hz;
  SetUpFrequencyAxis();
}

void KDXZororidaEditorWidget::SetFreqMax(double hz) {
  if (hz == fFreqMax) return;
  fFreqMax = hz;
  SetUpFrequencyAxis();
}

void KDXZororidaEditorWidget::SetLowCut(double hz) {
  if (hz == fLowCut) return;
  fLowCut = hz;
  // The shading of the cut ranges is part of the background layer, so that layer is rebuilt. While
  // updates are locked the cleared flag just waits for the next Draw.
  fBackgroundValid = 0;
  if (fLockCount < 1) {
    Draw();
    FlushParent();
  }
}

void KDXZororidaEditorWidget::SetHighCut(double hz) {
  if (hz == fHighCut) return;
  fHighCut = hz;
  fBackgroundValid = 0;
  if (fLockCount < 1) {
    Draw();
    FlushParent();
  }
}

void KDXZororidaEditorWidget::PlacePoint(long n) {
  EditPoint& p = fPoints[size_t(n)];
  // Levels are stored relative to the threshold: -20 with a threshold of 5 is placed at -15. The
  // pixel subtracted here is added back in UpdateNthBandFromFreqGainUI, which must remain the
  // inverse.
  const double h = fPlotter.MapToH(p.frequency), v = fPlotter.MapToV(p.level + fThreshold) - 1;
  // Far off the plot (or not a number) is simply outside it: no dot.
  p.h = std::isfinite(h) ? SInt32(std::clamp(h, -1e6, 1e6)) : -1000000;
  p.v = std::isfinite(v) ? SInt32(std::clamp(v, -1e6, 1e6)) : -1000000;
}

void KDXZororidaEditorWidget::SetThreshold(double dB) {
  if (dB == fThreshold) return;
  fThreshold = dB;
  fDotsDirty = 1;
  for (long i = 0; i < fPointCount; ++i) PlacePoint(i);
  if (fLockCount < 1) {
    UpdateInternals();
    // -1 means UnlockUpdates is at work: values are brought up to date, but the drawing is left to
    // it.
    if (fLockCount != -1) {
      Draw();
      FlushParent();
    }
  } else {
    fUpdatePending = 1;
  }
}

void KDXZororidaEditorWidget::SetNthBandLevel(long n, double dB) {
  if (n < 0 || n >= fPointCount) return;
  fPoints[size_t(n)].level = dB;
  // The curve data is refreshed first, because UpdateNthBand may draw the curve straight away.
  UpdateInternals();
  UpdateNthBand(n);
}

void KDXZororidaEditorWidget::SetNthBandFrequency(long n, double hz) {
  if (n < 0 || n >= fPointCount) return;
  fPoints[size_t(n)].frequency = hz;
  UpdateNthBand(n);
}

void KDXZororidaEditorWidget::UpdateNthBand(long n) {
  // A lock count of 1 or more only records that something changed, -1 places the dot without
  // drawing, and 0 places it and draws.
  if (n < 0 || n >= fPointCount || fLockCount >= 1) {
    fUpdatePending = 1;
    return;
  }
  PlacePoint(n);
  fDotsDirty = 1;
  if (fLockCount != -1) {
    Draw();
    FlushParent();
  }
}

void KDXZororidaEditorWidget::UnlockUpdates() {
  // Only the release of the outermost lock gets past this line.
  if (--fLockCount > 0) return;
  const bool pending = fUpdatePending != 0;
  // With the count at -1 the loop below places each dot without drawing, so a locked batch costs
  // one redraw instead of one per point.
  fLockCount = -1;
  UpdateInternals();
  for (long i = 0; i < fPointCount; ++i) UpdateNthBand(i);
  if (pending) {
    Draw();
    FlushParent();
  }
  fLockCount = 0;
  fUpdatePending = 0;
}

bool KDXZororidaEditorWidget::UnselectAll() {
  bool any = false;
  for (EditPoint& p : fPoints) {
    // The result tells HitTest whether a click on empty space changed anything that needs
    // redrawing.
    any = any || p.selected != 0;
    p.selected = 0;
  }
  return any;
}

void KDXZororidaEditorWidget::SetIsTracking(int tracking) {
  const bool was = fNotTracking == 0;
  fNotTracking = tracking == 0 ? 1 : 0;
  // Redraws only when tracking really ends, not when it was already off, and not under a lock.
  if (tracking == 0 && was && fLockCount == 0) RedrawDots();
}

void KDXZororidaEditorWidget::RedrawDots() {
  fDotsDirty = 1;
  Draw();
  FlushParent();
}

void KDXZororidaEditorWidget::SetSampleRate(float rate) {
  if (rate == fSampleRate) return;
  fSampleRate = rate;
  // ZororidaTrace uses the period to turn a frequency into a position in the meter data. The
  // points keep their frequencies.
  fSamplePeriod = 1 / rate;
  for (long i = 0; i < fPointCount; ++i) UpdateNthBand(i);
  InitializePlotter();
  fBackgroundValid = 0;
  fDotsDirty = 1;
}

// ---- drawing

bool KDXZororidaEditorWidget::Inside(SInt32 h, SInt32 v) const {
  // The edges count as outside, and so does the -1000000 that PlacePoint stores for a position
  // that is not finite.
  return h > fPlotRect.left && h < fPlotRect.right && v > fPlotRect.top && v < fPlotRect.bottom;
}

double KDXZororidaEditorWidget::CurveTrace(double x, void* self) {
  auto* w = static_cast<KDXZororidaEditorWidget*>(self);
  // A static function, because the plotter takes a plain function with one reference pointer. The
  // set is built on each call and so refers to the current points. fInterpolation must not be
  // null; both users test it first.
  EditPointSet set{w, w->fPointCount, w->fPoints.data()};
  return w->fInterpolation(x, &set);
}

double KDXZororidaEditorWidget::QueryCurveLevel(double f) {
  return fInterpolation != nullptr ? CurveTrace(f, this) : std::nan("");
}

void KDXZororidaEditorWidget::Draw() {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  // When both layers are current the spectra are not redrawn here either; Idle keeps those moving.
  if (fBackgroundValid != 0 && fDotsDirty == 0) return;
  if (fBackground == nullptr || fCurveBacking == nullptr) return;
  FocusParent();
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont(gStandardGUIFontName, gStandardGUIFontSize);
    KDXZororidaAssert(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  RGBColor label;
  LabelColor(label);
  if (fBackgroundValid == 0) {
    fBackground->Focus();
    NeutralizeBackground(fBounds);
    if (fCustomFont != nullptr) fCustomFont->SetCurrent();
    DrawShadowedBox(fPlotRect);
    const RGBColor shade{8192, 8192, 8192};
    RGBForeColor(&shade);
    const KDXRect in(fPlotRect.top + 1, fPlotRect.left + 1, fPlotRect.right - 1, fPlotRect.bottom - 1);
    // Clamping to the interior means a cut beyond the visible range lands on an edge, where the
    // tests below paint no shade for it.
    const auto column = [&](double h) { return SInt32(std::clamp(h, double(in.left), double(in.right))); };
    const SInt32 low = column(fPlotter.MapToH(fLowCut)), high = column(fPlotter.MapToH(fHighCut));
    if (low > in.left) {
      const Rect r{SInt16(in.top), SInt16(in.left), SInt16(in.bottom), SInt16(low)};
      PaintRect(&r);
    }
    if (high < in.right) {
      const Rect r{SInt16(in.top), SInt16(high), SInt16(in.bottom), SInt16(in.right)};
      PaintRect(&r);
    }
    RGBForeColor(&label);
    const SInt32 w = fName.Measure();
    // Centres the title over the plot: edges 16 and 299 and a width of 83 give 116, which leaves
    // 100 pixels on either side.
    MoveTo(SInt16((fPlotRect.left + fPlotRect.right - w) / 2), SInt16(fPlotRect.top - 1));
    fName.Draw();
    fBackground->Unfocus();
    fBackgroundValid = 1;
    // The curve layer contains a copy of the background, so a new background makes it stale.
    fDotsDirty = 1;
  }
  if (fDotsDirty != 0) {
    // Starting from a fresh copy removes the previous trace and dots.
    fCurveBacking->CopyFrom(fBounds, fBounds, fBackground.get());
    fCurveBacking->Focus();
    fPlotter.SetTextColor(ToQVColor(label));
    {
      QVQDDrawingTarget target;
      fPlotter.SetDrawingTarget(&target);
      fPlotter.DrawFrame();
      if (fInterpolation != nullptr) fPlotter.PlotTraceFromFunction(CurveTrace, 0, this);
      // Cleared before target goes out of scope, or the plotter would keep a pointer to a dead
      // object.
      fPlotter.SetDrawingTarget(nullptr);
    }
    RGBForeColor(&black);
    if (fDot == nullptr) {
      fDot.reset(CreateDot(RGBColor{65535, 65535, 0}, 7.0, 0, 0, false));
      KDXZororidaAssert(fDot != nullptr, "fBigDots[i] != NULL", "");
    }
    if (fDot != nullptr) {
      KDXRect b;
      fDot->QueryBounds(b);
      for (const EditPoint& p : fPoints) {
        if (!Inside(p.h, p.v)) continue;
        // Focus has made the curve backing current, so that is where the dot is copied, its own
        // bounds shifted by the point's position.
        fDot->TargetCurrentPort();
        fDot->FlushAt(KDXRect(b.top + p.v, b.left + p.h, b.right + p.h, b.bottom + p.v));
      }
    }
    fCurveBacking->Unfocus();
    fDotsDirty = 0;
  }
  // The finished layer goes to the parent's port and the spectra are drawn there, not into the
  // backing. Flushing the same backing again therefore erases them, which Idle depends on.
  fCurveBacking->TargetCurrentPort();
  fCurveBacking->Flush();
  DrawSpectra();
  UnfocusParent();
}

double KDXZororidaEditorWidget::ZororidaTrace(double x, void* reference) {
  auto* z = static_cast<ZororidaParams*>(reference);
  if (z == nullptr || z->data == nullptr || z->widget == nullptr) return std::nan("");
  const double period = z->widget->fSamplePeriod;
  const double* d = z->data;
  double k, p;
  if (z->count == kComplexCount) {
    // The fractional position in the pairs: 1000 Hz at a rate of 48000 gives 2048 * 1000 / 48000 =
    // 42.67, so pair 43 weighs about two thirds and pair 42 one third.
    k = z->count * x * period;
    // Below 0 (a negative frequency minimum) there are no pairs to read.
    const double i = std::floor(k);
    // The upper limit leaves room for the neighbour: the last j is 1022, whose next pair ends at
    // element 2047.
    if (i >= 0 && i < z->count / 2 - 1) {
      const long j = long(i);
      const double t = k - i;
      const double re0 = d[2 * j], im0 = d[2 * j + 1], re1 = d[2 * j + 2], im1 = d[2 * j + 3];
      p = re0 * re0 * (1 - t) + re1 * re1 * t + im0 * im0 * (1 - t) + im1 * im1 * t;
    } else {
      p = 0;
    }
  } else if (z->count == kPowerCount) {
    // The same scale as for the pairs, so 1000 Hz at 48000 is again 42.67 and both spectra line up
    // on the axis.
    k = 2 * x * z->count * period;
    const double i = std::floor(k);
    if (i >= 0 && i < z->count - 1) {
      const long j = long(i);
      const double t = k - i;
      p = (1 - t) * d[j] * d[j] + t * d[j + 1] * d[j + 1];
    } else {
      p = 1;
    }
  } else {
    return std::nan("");
  }
  // The interpolated p is a squared magnitude, hence the factor 10: 0.01 gives -20 dB, and 0 gives
  // minus infinity.
  return 10 * std::log10(p);
}

void KDXZororidaEditorWidget::DrawSpectra() {
  if (fMeters[0] == nullptr) return;
  QVQDDrawingTarget target;
  fPlotter.SetDrawingTarget(&target);
  ZororidaParams complex{this, kComplexCount, fMeters[0]};
  fPlotter.SetTraceColor(QVColor(49152.0 / 65535, 49152.0 / 65535, 49152.0 / 65535));
  fPlotter.PlotTraceFromFunction(ZororidaTrace, 0, &complex);
  if (fMeters[2] != nullptr) {
    ZororidaParams power{this, kPowerCount, fMeters[2]};
    fPlotter.SetTraceColor(QVColor(61440.0 / 65535, 61440.0 / 65535, 0));
    fPlotter.PlotTraceFromFunction(ZororidaTrace, 0, &power);
  }
  // Puts back the green from InitializePlotter, which the next drawing of the curve expects to
  // find.
  fPlotter.SetTraceColor(QVColor(0, 61440.0 / 65535, 0));
  fPlotter.SetDrawingTarget(nullptr);
}

void KDXZororidaEditorWidget::Idle() {
  if (fVisible == 0 || fMeters[0] == nullptr || fOwner == nullptr || fCurveBacking == nullptr) return;
  FocusParent();
  fCurveBacking->TargetCurrentPort();
  // Wipes the last spectra with the stored curve layer; neither layer is rebuilt, which keeps the
  // periodic step cheap.
  fCurveBacking->Flush();
  DrawSpectra();
  UnfocusParent();
  FlushParent();
}

// ---- clicks

bool KDXZororidaEditorWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  // Option sets all points by a typed value and command draws levels freehand, both anywhere in
  // the widget. Only without these two is a dot looked for, to drag it or, with control, to type
  // its level.
  if (KDXIsOptionKeyDown()) {
    DoAllPopup(p);
    return true;
  }
  if (KDXIsCommandKeyDown()) {
    PencilTrack();
    return true;
  }
  const bool wasSelected = UnselectAll();
  for (long i = 0; i < fPointCount; ++i) {
    const EditPoint& e = fPoints[size_t(i)];
    // The reach is a square around the dot. Where dots overlap, the one with the lowest number
    // wins.
    if (std::abs(p.h - e.h) < kPointReach && std::abs(p.v - e.v) < kPointReach) {
      SetIsTracking(1);
      fPoints[size_t(i)].selected = 1;
      if (KDXIsControlKeyDown())
        DoPointPopup(p, i);
      else
        HandleFreqGainHit(i);
      SetIsTracking(0);
      return true;
    }
  }
  if (wasSelected) RedrawDots();
  return true;
}

void KDXZororidaEditorWidget::UpdateNthBandFromFreqGainUI(long n) {
  if (n < 0 || n >= fPointCount) return;
  EditPoint& p = fPoints[size_t(n)];
  // Undoes PlacePoint: the pixel is added back and the threshold removed. The limits then apply to
  // the stored level, not to the displayed one.
  const double level = fPlotter.MapToY(p.v + 1) - fThreshold;
  p.level = std::isnan(level) ? kLevelMinimum : std::clamp(level, kLevelMinimum, kLevelMaximum);
}

void KDXZororidaEditorWidget::SendLevel(long n) {
  void* data = ParameterData(kFirstLevelParameter + n);
  const double level = fPoints[size_t(n)].level;
  // The multi-parameter helper takes precedence and gets arrays of length one; the two are never
  // both called.
  if (fMultiGenericParameterHelper != nullptr) {
    double values[1] = {level};
    fMultiGenericParameterHelper(1, &data, values);
  } else if (fGenericParameterHelper != nullptr) {
    fGenericParameterHelper(data, level);
  }
}

void KDXZororidaEditorWidget::MoveAndSend(long n, SInt32 v) {
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  // The position is set first because the level is computed from it.
  fPoints[size_t(n)].v = v;
  UpdateNthBandFromFreqGainUI(n);
  // Screen updates are held and the owner's backing accumulates while the helper runs, so redraws
  // it sets off appear together. The two are ended in reverse order.
  KDXDisableScreenUpdates();
  if (backing != nullptr) backing->Accumulate();
  SendLevel(n);
  if (backing != nullptr) backing->AccumulateFlush();
  KDXEnableScreenUpdates();
}

template <class Step>
void KDXZororidaEditorWidget::TrackMouse(Step step) {
  SetApplicationLongRunTimeMode(true);
  GrafPtr port = nullptr;
  GetPort(&port);
  // A start value no ordinary position equals, so that the first report already causes a step,
  // even if the mouse has not moved.
  KDXPoint last(-32768, -32768);
  for (;;) {
    // The wait runs the event loop: timers and meters go on meanwhile.
    KDXPoint point;
    unsigned short result = 0;
    if (KDXTrackMouseLocation(port, point, result) != noErr) break;
    if (!(point == last)) {
      last = point;
      step(point);
    }
    // Tested after the step, so the position of the release still counts. An error also ends the
    // loop, and both ways out switch the long-run mode off again.
    if (result == kMouseTrackingMouseUp) break;
  }
  SetApplicationLongRunTimeMode(false);
}

void KDXZororidaEditorWidget::HandleFreqGainHit(long n) {
  void* data = ParameterData(kFirstLevelParameter + n);
  Touch(data);
  // Only the vertical position is used; dragging never changes the frequency of a point.
  TrackMouse([&](const KDXPoint& point) { MoveAndSend(n, point.v); });
  Release(data);
}

void KDXZororidaEditorWidget::PencilTrack() {
  TrackMouse([&](const KDXPoint& point) {
    for (long i = 0; i < fPointCount; ++i) {
      // Only the column decides, whatever the height of the dot. The first point within reach
      // takes the level and ends the search, so each mouse position changes at most one point.
      if (std::abs(point.h - fPoints[size_t(i)].h) > kPencilReach) continue;
      void* data = ParameterData(kFirstLevelParameter + i);
      Touch(data);
      MoveAndSend(i, point.v);
      Release(data);
      break;
    }
  });
}

int KDXZororidaEditorWidget::ValidateChar(unsigned char c, void*) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'k' || c == 'm' || c == 'K' ||
         c == 'M';
}

int KDXZororidaEditorWidget::ValidateString(char*, void*) { return 1; }

bool KDXZororidaEditorWidget::RunEntry(const KDXPoint& where, char* text, size_t size, bool& didTab) {
  GrafPtr port = nullptr;
  GetPort(&port);
  // Restores the caller's port on return, whatever the entry left current.
  SaveGrafPort saved(port);
  WindowRef windowRef = port != nullptr ? GetWindowFromPort(port) : nullptr;
  TWind* window = windowRef != nullptr ? gWindowServer.FindWindowFromWindowRef(windowRef) : nullptr;
  // A field of 40 by 16 centred on the click: for h 100, v 50 it spans 80 to 120 and 42 to 58. Its
  // results are read as soon as the object is constructed.
  KDXPopupEntry entry(KDXRect(where.v - 8, where.h - 20, where.h + 20, where.v + 8), text, ValidateChar,
                      ValidateString, this, window, size);
  didTab = entry.QueryDidTab();
  return !entry.QueryWasCancelled();
}

void KDXZororidaEditorWidget::DoPointPopup(const KDXPoint& where, long n) {
  char text[256];
  // Two significant digits are offered, so -12.34 appears as -12.
  std::snprintf(text, sizeof text, "%.2g", fPoints[size_t(n)].level);
  bool didTab = false;
  RunEntry(where, text, sizeof text, didTab);
  fPoints[size_t(n)].level = std::atof(text);
  PlacePoint(n);
  // Anything the helper sets on this widget in return is stored but not drawn until the unlock.
  LockUpdates();
  void* data = ParameterData(kFirstLevelParameter + n);
  Touch(data);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(data, fPoints[size_t(n)].level);
  Release(data);
  UnlockUpdates();
  UpdateInternals();
  RedrawDots();
  // A click out that ended the entry reaches its window as any other click:
  // passed on here as well it would land twice.
  if (didTab && fOwner != nullptr) fOwner->TabPopupableControl(fWidgetNumber, true);
}

void KDXZororidaEditorWidget::DoAllPopup(const KDXPoint& where) {
  char text[256];
  // The field starts from a fixed text, since the points may all have different levels.
  std::snprintf(text, sizeof text, "%s", kAllPointsStart);
  bool didTab = false;
  RunEntry(where, text, sizeof text, didTab);
  const double level = std::atof(text);
  // One lock spans the whole loop, so level changes that come back from the helper do not redraw
  // the widget point by point.
  LockUpdates();
  for (long i = 0; i < fPointCount; ++i) {
    fPoints[size_t(i)].level = level;
    PlacePoint(i);
    void* data = ParameterData(kFirstLevelParameter + i);
    Touch(data);
    if (fGenericParameterHelper != nullptr) fGenericParameterHelper(data, level);
    Release(data);
  }
  UnlockUpdates();
  UpdateInternals();
  RedrawDots();
  if (didTab && fOwner != nullptr) fOwner->TabPopupableControl(fWidgetNumber, true);
}

// ---- the critical-band variant

KDXRTDNZororidaEditorWidget::KDXRTDNZororidaEditorWidget(const KDXRect& bounds, const KDXString& label,
                                                         KDXWidgetHost* host)
    : KDXZororidaEditorWidget(bounds, label, host, kBands), fLevelB{}, fLevelC{}, fLevelD{}, fLevels{} {
  // The band frequencies never change, so the frequency-to-index spline is computed once, here.
  cubicNaturalSpline(kBands - 1, cbTab, ints, fIndexB, fIndexC, fIndexD);
  // Held while the bands are filled in, so that the level spline is computed once from the
  // complete set and not after each band.
  ++fLockCount;
  for (int i = 0; i < kBands; ++i) {
    SetNthBandFrequency(i, cbTab[i]);
    SetNthBandLevel(i, default_estimate[i]);
  }
  // Installed before the unlock, which may already draw the curve.
  SetInterpolationFunction(QVZororidaInterpolationFunction);
  UnlockUpdates();
}

void KDXRTDNZororidaEditorWidget::UpdateInternals() {
  // Skipped under a lock; UnlockUpdates calls it again once the count is down.
  if (fLockCount >= 1) return;
  for (int i = 0; i < kBands; ++i) fLevels[i] = fPoints[size_t(i)].level;
  cubicNaturalSpline(kBands - 1, ints, fLevels, fLevelB, fLevelC, fLevelD);
}

double KDXRTDNZororidaEditorWidget::QVZororidaInterpolationFunction(double frequency, EditPointSet* set) {
  auto* w = static_cast<KDXRTDNZororidaEditorWidget*>(set->widget);
  // First the frequency becomes a fractional band index, then the index a level, so the levels are
  // interpolated over evenly spaced bands. 1000 Hz is band 9, whose default level is -33; with a
  // threshold of 5 the result is -28.
  const double index = cubicNaturalSplineEvaluate(kBands - 1, cbTab, ints, w->fIndexB, w->fIndexC, w->fIndexD,
                                                  frequency);
  return w->QueryThreshold() +
         cubicNaturalSplineEvaluate(kBands - 1, ints, w->fLevels, w->fLevelB, w->fLevelC, w->fLevelD, index);
}
