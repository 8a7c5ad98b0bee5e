// The live trace's construction, geometry, mappings, setters, ranges,
// texts and the reads of its data. Drawing: KDXLiveTraceDrawing.cpp;
// the mouse, overlays, underlays and the readout: KDXLiveTraceInteraction.cpp.
#include "analyser/KDXLiveTraceWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXComplexFourierSink.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "platform/carbon/TextState.h"
#include "widgets/KDXWidgetHost.h"

SInt32 KDXTextWidthQD(const KDXString& text) {
  const char* bytes = text.GetStorage();
  if (bytes == nullptr) return 0;
  // TextWidth takes a signed 16-bit count, so a longer text is measured only up to 32767 bytes.
  const UInt32 n = std::min<UInt32>(text.GetLength(), 32767);
  return TextWidth(bytes, 0, SInt16(n));
}

namespace {

// The points' frequency step: the analysis Fourier server's.
double ServerHertzPerBin() {
  // The assertion reports a missing server; should execution go on, a step of 1 Hz keeps later
  // divisions by it defined.
  KDXVComplexFourierSink* server = gActiveProcessor != nullptr ? gActiveProcessor->QueryFourierServer() : nullptr;
  KDXAssert(server != nullptr, "Transfer Function requires data source!");
  return server != nullptr ? double(server->HertzPerBin()) : 1.0;
}

}  // namespace

// The analysis server should exist before a trace is made, since the frequency step is read here.
// The horizontal ticks start a sixth of an octave apart, the vertical ones 1 dB apart in power,
// with the vertical reference at -39 dB.
KDXLiveTraceWidget::KDXLiveTraceWidget(const KDXRect& bounds, KDXWidgetHost* host)
    : KDXWidget(bounds, KDXString("Correlation"), host),
      fHToIndexMapScaler(ServerHertzPerBin()),
      fHTickStep(std::pow(2.0, 1.0 / 6.0)),
      fVCalibrationReference(std::pow(10.0, -3.9)),
      fVTickStep(std::pow(10.0, 0.1)) {
  // Until the first SetWidgetBounds: no readout strip above the trace.
  fTraceRect = KDXRect(bounds.top, bounds.left + 35, bounds.right, bounds.bottom - 25);
  // KDXRect takes top, left, right, bottom, not the order of QuickDraw's Rect. The value scale
  // uses the 35 pixels at the left and the frequency scale the 25 below; the plotting span is
  // inset by 3 pixels at each end.
  fVCalibrationArea = KDXRect(fTraceRect.top + 3, bounds.left, fTraceRect.left, fTraceRect.bottom - 3);
  fHCalibrationArea = KDXRect(fTraceRect.bottom, fTraceRect.left + 3, fTraceRect.right - 3, bounds.bottom);
  // At least one pixel each way, even when the bounds are too small for the margins.
  const KDXRect local(0, 0, std::max(fTraceRect.Width(), 1), std::max(fTraceRect.Height(), 1));
  fTraceOffscreen = new KDXFastOffscreen(local, fTraceRect, 0);
}

// The data and fade arrays are not freed here: they belong to whoever passed them to SetDataSource
// and SetFadeSource.
KDXLiveTraceWidget::~KDXLiveTraceWidget() {
  delete fTraceOffscreen;
  delete[] fVPixelValues;
  delete fDetailsFont;
  delete fDragFont;
}

void KDXLiveTraceWidget::MakeFonts() {
  // Each font is made once; later calls return here without touching the parent's focus.
  if (fCustomFont != nullptr && fDetailsFont != nullptr) return;
  FocusParent();
  if (fCustomFont == nullptr) fCustomFont = new KDXFont();
  if (fDetailsFont == nullptr) {
    fDetailsFont = new KDXFont();
    fDetailsFont->SetStyle(UInt8(fDetailsFont->GetStyle() & ~KDXFont::kBold));
    fDetailsFont->SetSize(SInt16(fDetailsFont->GetSize() - 2));
  }
  UnfocusParent();
}

KDXRect KDXLiveTraceWidget::SetWidgetBounds(const KDXRect& bounds) {
  // The fonts come first, because the height of the readout strip is taken from the font's
  // baseline.
  MakeFonts();
  const SInt32 b = fCustomFont->GetBaseline();
  fTraceRect = KDXRect(bounds.top + b + 2, bounds.left + 35, bounds.right, bounds.bottom - 25);
  fVCalibrationArea = KDXRect(fTraceRect.top + 3, bounds.left, fTraceRect.left, fTraceRect.bottom - 3);
  fHCalibrationArea = KDXRect(fTraceRect.bottom, fTraceRect.left + 3, fTraceRect.right - 3, bounds.bottom);
  fReadoutStrip = KDXRect(bounds.top, fTraceRect.left + 3, fTraceRect.right - 3, fTraceRect.top);
  // Keeps the rectangle in the parent's coordinates. An underlay's fTraceRect is moved to the
  // origin below, and HitTest needs this copy to place the mouse.
  fTraceBounds = fTraceRect;
  const KDXRect local(0, 0, std::max(fTraceRect.Width(), 1), std::max(fTraceRect.Height(), 1));
  fTraceOffscreen->ResizeBounds(local, fTraceRect);
  if (fIsUnderlay) {
    // An underlay draws into its owner's offscreen: the trace rectangle is {0, 0, width, height}.
    const SInt32 dh = -fTraceRect.left, dv = -fTraceRect.top;
    fTraceRect.Offset(dh, dv);
    fVCalibrationArea.Offset(dh, dv);
    fHCalibrationArea.Offset(dh, dv);
  }
  // Must follow the new horizontal area, whose width sets the array's size. The old pixel values
  // are lost and remain NaN until the trace is plotted again.
  ReallocateVPixelValuesArray();
  fHDirty = fVDirty = 1;
  fLastCursorValue = -1.0;
  return KDXWidget::SetWidgetBounds(bounds);
}

void KDXLiveTraceWidget::ReallocateVPixelValuesArray() {
  delete[] fVPixelValues;
  fVPixelValues = nullptr;
  fVPixelCount = 0;
  // One column for each pixel including both ends: an area from 138 to 497 gives 360. An empty
  // area leaves a null array and a count of 0, which the readers check.
  const long n = fHCalibrationArea.right - fHCalibrationArea.left + 1;
  if (n <= 0) return;
  fVPixelValues = new float[size_t(n)];
  // NaN marks a column without a value, which the hit test and cursor texts skip.
  std::fill(fVPixelValues, fVPixelValues + n, std::nanf(""));
  fVPixelCount = n;
}

// ---- mappings

double KDXLiveTraceWidget::MapPixelToValueH(float x) {
  const double L = fHCalibrationArea.left, R = fHCalibrationArea.right;
  const double t = (double(x) - L) / (R - L);
  const double m = fHMin, M = fHMax, c = fHScaler;
  if (fHScaleType == kKDXLinearScale) return m + t * (M - m);
  // The inverse of the logarithmic branch of MapValueToPixelH; the scaler c sets how strongly the
  // low end is stretched. With a range of 0 to 99 and c = 1, the middle pixel gives 100^0.5 - 1 =
  // 9.
  if (fHScaleType == kKDXLogarithmicScale) return (std::pow(1 + c * (M - m), t) - 1) / c + m;
  return 0;
}

double KDXLiveTraceWidget::MapValueToPixelH(double f) {
  const double L = fHCalibrationArea.left, R = fHCalibrationArea.right;
  const double m = fHMin, M = fHMax, c = fHScaler;
  if (fHScaleType == kKDXLinearScale) return L + (R - L) * (f - m) / (M - m);
  // One pixel outside the area, which also keeps values below the minimum away from the logarithm.
  if (f < m) return L - 1;
  return L + (R - L) * std::log10(1 + c * (f - m)) / std::log10(1 + c * (M - m));
}

double KDXLiveTraceWidget::MapValueToPixelV(double v) {
  const double T = fVCalibrationArea.top, B = fVCalibrationArea.bottom;
  const double n = fVMin, N = fVMax, c = fVScaler, o = fFunctionOffset;
  // The offset is a sum on a linear scale and a factor on a logarithmic one. An inverted trace
  // applies it the other way round and is measured from the top.
  const bool linear = fVScaleType == kKDXLinearScale;
  if (!fInvertTrace)
    v = linear ? v + o : v * o;
  else
    v = linear ? v - o : v / o;
  const double u = v - n, U = N - n;
  const double share = linear ? u / U : std::log10(1 + c * u) / std::log10(1 + c * U);
  // Rows grow downwards. On a linear scale from -180 to 180 over rows 0 to 360, 90 has share 0.75
  // and lands on row 90, or 270 when inverted. Values below the minimum go one row outside; values
  // above the maximum are not limited.
  if (!fInvertTrace) return u < 0 ? B + 1 : B - (B - T) * share;
  return u < 0 ? T - 1 : T + (B - T) * share;
}

// Reads the scale alone, so the value of a shifted trace still holds its offset; WithoutOffset
// removes it.
double KDXLiveTraceWidget::MapPixelToValueV(float y) {
  const double T = fVCalibrationArea.top, B = fVCalibrationArea.bottom;
  const double t = (B - double(y)) / (B - T);
  const double n = fVMin, N = fVMax, c = fVScaler;
  if (fVScaleType == kKDXLinearScale) return n + t * (N - n);
  return (std::pow(1 + c * (N - n), t) - 1) / c + n;
}

// The neutral offset is therefore 0 on a linear scale and 1 otherwise, where an offset of 0 would
// divide by zero.
double KDXLiveTraceWidget::WithoutOffset(double value, double offset) const {
  return fVScaleType == kKDXLinearScale ? value - offset : value / offset;
}

// ---- setters

void KDXLiveTraceWidget::SetSource(float** sources, long* counts, short buffer, float* values, long count) {
  KDXAssertText(buffer >= 0 && buffer < kNumberOfDataTraces, "buffer >= 0 && buffer < kNumberOfDataTraces",
                "a trace has two data buffers");
  if (buffer < 0 || buffer >= kNumberOfDataTraces) return;
  // Only the pointer is kept, so the array must stay alive while it is set. A null array or a
  // count below 1 is stored as no points.
  sources[buffer] = values;
  counts[buffer] = values != nullptr && count > 0 ? count : 0;
}

void KDXLiveTraceWidget::SetDataSource(short buffer, float* data, long count) {
  SetSource(fDataSource, fDataCount, buffer, data, count);
}

void KDXLiveTraceWidget::SetFadeSource(short buffer, float* weights, long count) {
  SetSource(fFadeSource, fFadeCount, buffer, weights, count);
}

void KDXLiveTraceWidget::SetVScaleType(KDXScaleType type) {
  fVScaleType = type;
  // A sum and a factor can't stand in for each other, so changing the type drops a dragged offset.
  // Set the type before the offset.
  fFunctionOffset = type == kKDXLogarithmicScale ? 1.0 : 0.0;
}

namespace {

// Stores the values when one of them changes; whether one did.
bool Store(double& field, double value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// An unchanged value costs no drawing. A changed one marks its axis dirty before Draw, so that the
// drawing can see it.
#define KDX_RANGE_SETTER(name, field, dirty) \
  void KDXLiveTraceWidget::name(double v) {  \
    if (!Store(field, v)) return;            \
    dirty = 1;                               \
    Draw();                                  \
    FlushParent();                           \
  }
KDX_RANGE_SETTER(SetHMin, fHMin, fHDirty)
KDX_RANGE_SETTER(SetHMax, fHMax, fHDirty)
KDX_RANGE_SETTER(SetHScaler, fHScaler, fHDirty)
KDX_RANGE_SETTER(SetVMin, fVMin, fVDirty)
KDX_RANGE_SETTER(SetVMax, fVMax, fVDirty)
KDX_RANGE_SETTER(SetVScaler, fVScaler, fVDirty)
#undef KDX_RANGE_SETTER

void KDXLiveTraceWidget::SetVRange(double min, double max) {
  // Two separate calls, because joining them with || would skip the second store when the first
  // one changed. Both limits are in place before the single draw.
  const bool a = Store(fVMin, min), b = Store(fVMax, max);
  if (!a && !b) return;
  fVDirty = 1;
  Draw();
  FlushParent();
}

// Picks the scaler that puts the value 1, or 0 dB, halfway up. For a range of 0 to 10 it is 8: the
// full range gives 1 + 80 = 81 and the value 1 gives 9, its square root. The minimum must not be
// 1.
void KDXLiveTraceWidget::AutoVScale() { SetVScaler((fVMin + fVMax - 2) / ((1 - fVMin) * (1 - fVMin))); }

void KDXLiveTraceWidget::SetBinWidth(double octaves) {
  // Zero turns the bands off and keeps the old width. Neither path draws; the change appears with
  // the next drawing.
  if (octaves == 0) {
    fBinned = 0;
    fHDirty = 1;
    return;
  }
  fBinWidth = octaves;
  fBinned = 1;
  fHDirty = 1;
  fCursorValue = SnapToBin(fCursorValue);
}

double KDXLiveTraceWidget::SnapToBin(double f) {
  if (!fBinned) return f;
  const double ref = fHCalibrationReference, w = fBinWidth;
  // Rounds the distance from the reference to whole bands, in octaves. With reference 1000 and
  // width 1/3, 1300 is 1.14 bands up and becomes 1260. Both f and the reference must be positive.
  return ref * std::pow(2.0, w * std::round(std::log2(f / ref) / w));
}

void KDXLiveTraceWidget::SetCursorState(int state, double f) {
  fCursorState = state;
  fCursorValue = f;
  Draw();
  FlushParent();
}

// ---- reading the data

double KDXLiveTraceWidget::Wrap(double v) const {
  const double range = fAngularRange;
  if (v > range) return v - 2 * range;
  if (v < -range) return v + 2 * range;
  return v;
}

// On false, value is left untouched. The gain is applied before wrapping, so the result is in
// range for angles up to one turn outside.
bool KDXLiveTraceWidget::Point(long k, double& value) const {
  if (fDataSource[0] == nullptr || k < 0 || k >= fDataCount[0]) return false;
  value = double(fDataSource[0][k]) * fFunctionGain;
  if (fDataSourceIsAngular) value = Wrap(value);
  return true;
}

double KDXLiveTraceWidget::FadeWeight(double point) const {
  if (fFadeSource[0] == nullptr) return 1.0;
  const double w = point >= 0 && point < double(fFadeCount[0]) ? double(fFadeSource[0][long(point)]) : 1.0;
  // NaN is tested first, since clamp would let it through. A point without a weight counts as 1,
  // and no weight falls below 0.4.
  return std::isnan(w) ? 0.4 : std::clamp(w, 0.4, 1.0);
}

// The mean over a frequency span, where point k covers k to k + 1 and the end points count by the
// part covered. For points 10, 20, 30 and a span of 0.5 to 2.5 this is (5 + 20 + 15) / 2 = 20. No
// source gives 0; a span that can't be read gives NaN.
float KDXLiveTraceWidget::GetSummedFunction(float f1, float f2) {
  const float* d = fDataSource[0];
  const long count = fDataCount[0];
  if (d == nullptr) return 0;
  const double s = fHToIndexMapScaler;
  double x1 = f1 / s, x2 = f2 / s;
  if (!(s > 0) || !std::isfinite(x1) || !std::isfinite(x2)) return std::nanf("");
  x1 = std::max(x1, 0.0);
  // The second index is never below the first, so a reversed span reads a single point.
  long i1 = long(x1), i2 = long(std::max(x2, x1));
  if (i1 >= count) return std::nanf("");
  if (i2 >= count) {  // the span runs past the points: up to the last one
    i2 = count - 1;
    // An end at count gives the last point its full weight.
    x2 = double(count);
  }
  double sum, width;
  // Inside a single point its value is taken whole, which also avoids dividing by a zero width.
  if (i1 == i2) {
    sum = d[i1];
    width = 1;
  } else {
    sum = d[i1] * (i1 + 1 - x1) + d[i2] * (x2 - i2);
    if (x2 - x1 > 1)
      for (long k = i1 + 1; k < i2; ++k) sum += d[k];
    width = x2 - x1;
  }
  double v = sum * fFunctionGain / width;
  if (fDataSourceIsAngular) v = Wrap(v);
  return float(v);
}

bool KDXLiveTraceWidget::GetFunctionRange(float f1, float f2, float& lo, float& hi) {
  const float* d = fDataSource[0];
  const double s = fHToIndexMapScaler;
  if (d == nullptr || !(s > 0)) return false;
  const double x1 = f1 / s, x2 = f2 / s;
  if (!std::isfinite(x1) || !std::isfinite(x2)) return false;
  double low = INFINITY, high = -INFINITY, sum = 0;
  long n = 0;
  // Whole points only, starting with the one that holds x1. If the span holds none, the result is
  // false and lo and hi keep their old values.
  for (long k = std::max(long(x1), 0L); k <= x2 && k < fDataCount[0]; ++k, ++n) {
    const double v = double(d[k]) * fFunctionGain;
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
  }
  if (n == 0) return false;
  // Angles are never averaged here, even with fSmoothBins set. Each extreme is wrapped by itself,
  // so with a range of 180, 170 and 190 come back as 170 and -170.
  if (fDataSourceIsAngular) {
    lo = float(Wrap(low));
    hi = float(Wrap(high));
  } else if (fSmoothBins) {
    lo = hi = float(sum / double(n));
  } else {
    lo = float(low);
    hi = float(high);
  }
  return true;
}

// ---- texts

long KDXLiveTraceWidget::ValueToTextH(char* text, double f) {
  // The caller's buffer needs 32 bytes. Kilohertz are rounded to whole numbers, so 16000 reads
  // 16k.
  return f >= 1000 ? std::snprintf(text, 32, "%.fk", f * 0.001) : std::snprintf(text, 32, "%.f", f);
}

long KDXLiveTraceWidget::ValueToTextV(char* text, double v) {
  // fAngularRange stands for 180 degrees, so half of it reads +90.00. Other values are powers
  // shown in whole decibels: 0.5 reads -3.
  if (fDataSourceIsAngular) return std::snprintf(text, 32, "%+4.2f", v * 180 / fAngularRange);
  return std::snprintf(text, 32, "%+.0f", 10 * std::log10(v));
}

const RGBColor& KDXLiveTraceWidget::TraceColor() {
  // Asked anew on each call unless the trace has a fixed colour, so a change in the host's colours
  // is picked up. Without a host the last colour stands.
  if (!fUseTraceColor && QueryWidgetHost() != nullptr) QueryWidgetHost()->QueryTraceColor(fTraceColor, fTraceNumber);
  return fTraceColor;
}
