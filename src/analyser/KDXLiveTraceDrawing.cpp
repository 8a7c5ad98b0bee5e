// How the live trace draws: the cached background (frame, graticule, tag
// and underlays) in its offscreen, the calibrations beside and below it,
// the cursor and its label, the trace as a continuous line or as
// fractional-octave bars, the overlays on top.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analyser/KDXLiveTraceWidget.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "framework/KDXColor.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXText.h"
#include "framework/LineState.h"
#include "framework/TCursor.h"
#include "widgets/KDXWidgetHost.h"

namespace {

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The inset frame's palette from the widget host.
class HostColors : public KDXWidgetHostColors {
 public:
  // A null host is allowed; each query then falls back to the base class's colours.
  explicit HostColors(KDXWidgetHost* host) : fHost(host) {}
  void QueryHiliteColor(RGBColor& c) const override {
    fHost ? fHost->QueryHiliteColor(c) : KDXWidgetHostColors::QueryHiliteColor(c);
  }
  void QueryShadowColor(RGBColor& c) const override {
    fHost ? fHost->QueryShadowColor(c) : KDXWidgetHostColors::QueryShadowColor(c);
  }
  void QueryDarkColor(RGBColor& c) const override {
    fHost ? fHost->QueryDarkColor(c) : KDXWidgetHostColors::QueryDarkColor(c);
  }

 private:
  KDXWidgetHost* fHost;
};

// A QuickDraw coordinate; a NaN goes far off the port.
SInt16 Q(double v) { return std::isnan(v) ? SInt16(-32767) : SInt16(std::clamp(v, -32767.0, 32767.0)); }

// Both ends pass through Q, so a coordinate outside the 16-bit range is held at its limit instead
// of wrapping round to the other side.
void Line(double h0, double v0, double h1, double v1) {
  MoveTo(Q(h0), Q(v0));
  LineTo(Q(h1), Q(v1));
}

RGBColor Halved(const RGBColor& c) { return RGBColor{UInt16(c.red / 2), UInt16(c.green / 2), UInt16(c.blue / 2)}; }
// A component of 0x4000 becomes 0x8000, while 0x9000 wraps to 0x2000.
RGBColor Doubled(const RGBColor& c) {
  return RGBColor{UInt16(c.red * 2), UInt16(c.green * 2), UInt16(c.blue * 2)};  // modulo 65536
}
// The weight has to lie between 0 and 1, or a component leaves its 16 bits.
RGBColor Scaled(const RGBColor& c, double w) {
  return RGBColor{UInt16(c.red * w), UInt16(c.green * w), UInt16(c.blue * w)};
}

void DrawTextAt(const char* text, double h, double v) {
  MoveTo(Q(h), Q(v));
  KDXDrawText(text, 0, long(std::strlen(text)));
}

SInt32 WidthOf(const char* text) { return KDXTextWidth(text, 0, long(std::strlen(text))); }

// The most ticks a scale draws (a step too small for its range ends there).
constexpr int kMostTicks = 4096;

// A tick value to twelve significant digits: 7.8125 x (2^(1/6))^18 is
// 62.5 and its label rounds to even ("62"), not up from the product's
// last bits.
double Tidy(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", v);
  return std::strtod(text, nullptr);
}

}  // namespace

// ---- ticks

template <class F>
void KDXLiveTraceWidget::ForEachVTick(F f) {
  // Ticks are counted from the calibration reference, and a tick is major when its count divides
  // by fVLabelEvery, so the reference itself is major. A linear scale walks up from the reference
  // and then down; a logarithmic one walks upwards only, so its reference has to lie at or below
  // the range.
  const double r = fVCalibrationReference, s = fVTickStep;
  if (fVScaleType == kKDXLinearScale) {
    if (!(s > 0) || !std::isfinite(r)) return;
    long count = 0;
    for (double v = r; v <= fVMax && count < kMostTicks; v = r + s * double(++count)) f(v, count % fVLabelEvery == 0);
    // Starts at 1 because the upward walk has already given the reference.
    count = 1;
    for (double v = r - s; v >= fVMin && count < kMostTicks; v = r - s * double(++count))
      f(v, count % fVLabelEvery == 0);
    return;
  }
  // A step of 1 or less, or a reference of zero or less, would not climb towards the top; NaN
  // fails these tests as well.
  if (!(s > 1) || !(r > 0)) return;
  // The offset in whole 3 dB steps moves the ticks with the trace.
  const double offset = fFunctionOffset > 0 && std::isfinite(fFunctionOffset) ? fFunctionOffset : 1.0;
  // An offset of 4 is 6.02 dB, which rounds to two steps of 3 dB, so q is 10 to the 0.6, about
  // 3.98.
  const double q = std::pow(10.0, 3 * std::round(10 * std::log10(offset) / 3) / 10);
  long count = 0;
  // Ticks below the range are still counted, though not passed on, so the major ones keep their
  // places when the range moves.
  for (double v = r / q; v <= fVMax / q && count < kMostTicks; v *= s, ++count)
    if (v >= fVMin / q) f(v, count % fVLabelEvery == 0);
}

template <class F>
void KDXLiveTraceWidget::ForEachHTick(F f) {
  // Works like the vertical ticks but without the offset. Each logarithmic tick is computed afresh
  // from the reference and its count, so rounding errors do not build up along the axis.
  const double r = fHCalibrationReference, s = fHTickStep;
  if (fHScaleType == kKDXLinearScale) {
    if (!(s > 0) || !std::isfinite(r)) return;
    long count = 0;
    for (double v = r; v <= fHMax && count < kMostTicks; v = r + s * double(++count)) f(v, count % fHLabelEvery == 0);
    count = 1;
    for (double v = r - s; v >= fHMin && count < kMostTicks; v = r - s * double(++count))
      f(v, count % fHLabelEvery == 0);
    return;
  }
  if (!(s > 1) || !(r > 0)) return;
  long count = 0;
  for (double v = r; v <= fHMax && count < kMostTicks; v = Tidy(r * std::pow(s, double(++count))))
    if (v >= fHMin) f(v, count % fHLabelEvery == 0);
}

// ---- the whole widget

void KDXLiveTraceWidget::Draw() {
  // Paints in layers: the cached background, the cursor, the trace, the calibrations where needed,
  // and the overlay last. The background is rebuilt only when an axis is dirty or a redraw is
  // forced; otherwise the offscreen is simply copied out.
  KDXWidgetHost* host = QueryWidgetHost();
  if (!fVisible || !fDrawingEnabled || host == nullptr || host->IsFrozen()) return;
  gCursor.Busy();
  MakeFonts();
  if (fVDirty || fHDirty || fForceRedraw) {
    // Makes the stored value differ from any ordinary cursor frequency, so that DrawCursor paints
    // its label again.
    fLastCursorValue = -1000.0;
    fTraceOffscreen->Focus();
    // The offscreen has its own origin at 0, 0, which is why the graticule methods subtract the
    // trace rectangle's corner.
    const KDXRect local(0, 0, fTraceRect.Width(), fTraceRect.Height());
    DrawTraceFrame(local, local);
    if (fUnderlay != nullptr) fUnderlay->DrawOverlay();
    RGBColor background;
    host->QueryGraphBackgroundColor(background);
    if (KDXFastOffscreen* tag = QueryGlobalTagPixMap(background)) {
      KDXRect size;
      tag->QueryBounds(size);
      // The arguments run top, left, right, bottom: in a trace 400 wide a tag 60 wide spans 336 to
      // 396, five pixels from the top.
      const KDXRect place(5, local.right - 4 - size.Width(), local.right - 4, 5 + size.Height());
      tag->Target(fTraceOffscreen);
      tag->FlushAt(place);
    }
    fTraceOffscreen->Unfocus();
  }
  FocusParent();
  fTraceOffscreen->TargetCurrentPort();
  fTraceOffscreen->Flush();
  DrawCursor();
  PlotTrace();
  // PlotTrace may have left the details or drag font current, and the calibrations measure with
  // this one.
  fCustomFont->SetCurrent();
  // The calibration methods clear the dirty flags, so they have to follow the background test
  // above, which reads the same flags.
  if (fVDirty || fForceRedraw) DrawVerticalCalibration();
  if (fHDirty || fForceRedraw) DrawHorizontalCalibration();
  RGBForeColor(&kBlack);
  if (fOverlay != nullptr) fOverlay->DrawOverlay();
  UnfocusParent();
  gCursor.Done();
  gCursor.Arrow();
}

// The quick path for new data: it reuses the cached background, leaves the calibrations and dirty
// flags alone, and flushes the trace rectangle only.
void KDXLiveTraceWidget::RefreshTrace() {
  KDXWidgetHost* host = QueryWidgetHost();
  if (!fVisible || !fDrawingEnabled || host == nullptr || host->IsFrozen()) return;
  MakeFonts();
  FocusParent();
  fTraceOffscreen->TargetCurrentPort();
  fTraceOffscreen->Flush();
  DrawCursor();
  PlotTrace();
  RGBForeColor(&kBlack);
  if (fOverlay != nullptr) fOverlay->DrawOverlay();
  UnfocusParent();
  host->BoundedFlush(fTraceRect);
}

// Forces one complete Draw and then clears the flag, even when Draw returned early. The host
// gathers the screen updates in between and shows them together.
void KDXLiveTraceWidget::ReDraw() {
  KDXWidgetHost* host = QueryWidgetHost();
  if (host != nullptr) host->AccumulateGraphicUpdates();
  fForceRedraw = 1;
  Draw();
  fForceRedraw = 0;
  FlushParent();
  if (host != nullptr) host->FlushGraphicUpdates();
}

// ---- background and calibration

void KDXLiveTraceWidget::DrawTraceFrame(const KDXRect& outer, const KDXRect& inner) {
  if (inner.Width() <= 0) return;
  KDXWidgetHost* host = QueryWidgetHost();
  RGBColor background{0, 0, 0};
  if (host != nullptr) host->QueryGraphBackgroundColor(background);
  const HostColors colors(host);
  KDXDrawInsetFrame(outer, inner, background, &colors);
  if (fDrawGraticule) {
    DrawVerticalGraticule();
    DrawHorizontalGraticule();
  }
}

void KDXLiveTraceWidget::DrawVerticalGraticule() {
  RGBColor grid{0x4000, 0x4000, 0x4000};
  if (QueryWidgetHost() != nullptr) QueryWidgetHost()->QueryGridColor(grid);
  const double top = fTraceRect.top, h = fCustomFont->GetHeight();
  // The same limits as for the labels, shifted to the offscreen's origin: half a text height and
  // three pixels inside the span, so that a major line appears where its label can.
  const double low = fVCalibrationArea.top - top + 3 + h / 2, high = fVCalibrationArea.bottom - top - 3 - h / 2;
  const double right = fTraceRect.Width() - 3;
  ForEachVTick([&](double v, bool major) {
    const double y = MapValueToPixelV(v) - top;
    // Written as a negation so that a NaN position is rejected too.
    if (!(y >= low && y <= high)) return;
    const RGBColor c = major ? grid : Halved(grid);
    RGBForeColor(&c);
    Line(3, y, right, y);
  });
  if (fVScaleType == kKDXLogarithmicScale) {
    const RGBColor unity = Doubled(grid);
    RGBForeColor(&unity);
    // A ratio of 1 is 0 dB; its line is brighter and is drawn whether or not a tick falls there.
    const double y = MapValueToPixelV(1.0) - top;
    if (std::isfinite(y)) Line(3, y, right, y);
  }
}

void KDXLiveTraceWidget::DrawHorizontalGraticule() {
  RGBColor grid{0x4000, 0x4000, 0x4000};
  if (QueryWidgetHost() != nullptr) QueryWidgetHost()->QueryGridColor(grid);
  const double left = fTraceRect.left;
  // Three pixels in from each end, matching the limits of the ticks and labels below the trace.
  const double low = fHCalibrationArea.left - left + 3, high = fHCalibrationArea.right - left - 3;
  const double bottom = fTraceRect.Height() - 3;
  ForEachHTick([&](double f, bool major) {
    const double x = MapValueToPixelH(f) - left;
    if (!(x >= low && x <= high)) return;
    const RGBColor c = major ? grid : Halved(grid);
    RGBForeColor(&c);
    Line(x, 3, x, bottom);
  });
}

// Collects the major ticks that lie within the limits, each with its text and its position in the
// widget's coordinates. The parent must be in focus with the custom font current, since the label
// widths are measured here.
void KDXLiveTraceWidget::QueryCalibrationLabels(bool horizontal, std::vector<CalibrationLabel>& labels) {
  labels.clear();
  MakeFonts();
  FocusParent();
  fCustomFont->SetCurrent();
  const double h = fCustomFont->GetHeight();
  CalibrationLabel label;
  if (!horizontal) {
    const double low = fVCalibrationArea.top + 3 + h / 2, high = fVCalibrationArea.bottom - 3 - h / 2;
    ForEachVTick([&](double v, bool major) {
      label.at = MapValueToPixelV(v);
      if (!major || !(label.at >= low && label.at <= high)) return;
      ValueToTextV(label.text, v);
      labels.push_back(label);
    });
  } else {
    const double low = fHCalibrationArea.left + 3, high = fHCalibrationArea.right - 3;
    ForEachHTick([&](double f, bool major) {
      label.at = MapValueToPixelH(f);
      if (!major || !(label.at >= low && label.at <= high)) return;
      ValueToTextH(label.text, f);
      // Only a label that fits within the span's limits.
      const double width = WidthOf(label.text);
      // A label 30 pixels wide between limits 53 and 447 needs its tick between 68 and 432.
      if (label.at - width / 2 >= low && label.at + width / 2 <= high) labels.push_back(label);
    });
  }
  UnfocusParent();
}

// Erases the strip, draws the ticks and then the labels, and marks the vertical axis as up to
// date.
void KDXLiveTraceWidget::DrawVerticalCalibration() {
  NeutralizeBackground(fVCalibrationArea);
  RGBForeColor(&kBlack);
  const double h = fCustomFont->GetHeight();
  const double low = fVCalibrationArea.top + 3 + h / 2, high = fVCalibrationArea.bottom - 3 - h / 2;
  const double right = fVCalibrationArea.right;
  ForEachVTick([&](double v, bool major) {
    const double y = MapValueToPixelV(v);
    // Ticks grow leftwards from the strip's right edge: a major one covers right - 1 to right - 6,
    // a minor one stops at right - 3.
    if (y >= low && y <= high) Line(right - 1, y, right - (major ? 6 : 3), y);
  });
  std::vector<CalibrationLabel> labels;
  QueryCalibrationLabels(false, labels);
  // The colour is set again because collecting the labels changes the focus.
  RGBForeColor(&kBlack);
  // Right-aligned text ends eight pixels from the edge, clear of the longest tick, with its
  // baseline half a text height below the tick's centre.
  for (const CalibrationLabel& l : labels) DrawTextAt(l.text, right - 8 - WidthOf(l.text), l.at + h / 2);
  fVDirty = 0;
}

void KDXLiveTraceWidget::DrawHorizontalCalibration() {
  NeutralizeBackground(fHCalibrationArea);
  RGBForeColor(&kBlack);
  const double h = fCustomFont->GetHeight();
  const double low = fHCalibrationArea.left + 3, high = fHCalibrationArea.right - 3;
  const double top = fHCalibrationArea.top;
  ForEachHTick([&](double f, bool major) {
    const double x = MapValueToPixelH(f);
    // The end row counts, so a major tick covers six rows, top to top + 5, and a minor one three.
    if (x >= low && x <= high) Line(x, top, x, top + (major ? 6 : 3) - 1);
  });
  std::vector<CalibrationLabel> labels;
  QueryCalibrationLabels(true, labels);
  RGBForeColor(&kBlack);
  // Text is centred on its tick and starts below it, the baseline a text height and eight pixels
  // down.
  for (const CalibrationLabel& l : labels) DrawTextAt(l.text, l.at - WidthOf(l.text) / 2.0, top + 8 + h);
  fHDirty = 0;
}

// ---- the cursor

void KDXLiveTraceWidget::DrawCursor() {
  // With the cursor off, the readouts are cleared once, when the stored value differs from the
  // current one, and later calls return at once.
  if (!fCursorState) {
    if (fCursorValue == fLastCursorValue) return;
    fLastCursorValue = fCursorValue;
    NeutralizeBackground(fReadoutStrip);
    if (fReadout != nullptr) fReadout->SetName(KDXString(""));
    return;
  }
  // The line is drawn on each call because the copied background has just covered it; the label
  // lies outside the background and is painted again only when the value changes.
  const double x = MapValueToPixelH(fCursorValue);
  if (std::isfinite(x)) {
    RGBForeColor(&kWhite);
    Line(x, fVCalibrationArea.top, x, fVCalibrationArea.bottom);
  }
  if (fCursorValue == fLastCursorValue) return;
  fLastCursorValue = fCursorValue;
  char text[32];
  if (fCursorValue >= 1000)
    std::snprintf(text, sizeof text, "%.3g kHz", fCursorValue / 1000);
  else
    std::snprintf(text, sizeof text, "%.3g Hz", fCursorValue);
  fCustomFont->SetCurrent();
  const SInt32 width = WidthOf(text);
  // Centres the label on the cursor, or starts it at the strip's left edge when the position is
  // not finite.
  double left = (std::isfinite(x) ? x : fReadoutStrip.left) - width / 2.0;
  if (left < fReadoutStrip.left + 1) left = fReadoutStrip.left + 1;
  // Tested after the left edge, so a label wider than the strip is lined up with the right edge.
  if (left + width > fReadoutStrip.right - 1) left = fReadoutStrip.right - width - 1;
  NeutralizeBackground(fReadoutStrip);
  const KDXRect box(fReadoutStrip.top, SInt32(left) - 1, SInt32(left) + width + 1, fReadoutStrip.bottom);
  RGBForeColor(&kWhite);
  KDXPaintRect(box);
  RGBForeColor(&kBlack);
  KDXFrameRect(box);
  DrawTextAt(text, SInt32(left), fReadoutStrip.bottom - fCustomFont->GetDepth());
}

// ---- the trace

void KDXLiveTraceWidget::PlotTrace() {
  // Without a data source the trace is skipped, but the drag label below can still appear.
  if (fDataSource[0] != nullptr) {
    if (fDetailsFont != nullptr) fDetailsFont->SetCurrent();
    if (fBinned)
      PlotBinnedTrace();
    else
      PlotSmoothedContinuousTrace();
  }
  if (!fDragging) return;
  SaveClip clip(Rect(fTraceRect), 0);
  RGBForeColor(&kWhite);
  // The bold font is made on the first drag and kept for the following ones.
  if (fDragFont == nullptr) {
    fDragFont = new KDXFont(gStandardGUIFontName, gStandardGUIFontSize);
    fDragFont->Bold();
  }
  fDragFont->SetCurrent();
  char text[32];
  // The offset is a power factor: 2 is shown as 3.01 dB.
  std::snprintf(text, sizeof text, "%.3g dB", 10 * std::log10(fFunctionOffset));
  double baseline = fDragLabelPoint.v;
  const double ascent = fDragFont->GetHeight();
  // Keeps the whole text at least three pixels inside the trace rectangle, however far the pointer
  // is dragged.
  if (baseline - ascent < fTraceRect.top + 3) baseline = fTraceRect.top + ascent + 3;
  if (baseline > fTraceRect.bottom - 3) baseline = fTraceRect.bottom - 3;
  DrawTextAt(text, fDragLabelPoint.h, baseline);
}

namespace {

// A vertical segment between two pixel rows of one column, clipped to the
// span: nothing when both ends lie above it or both below, else each end
// held to it; nothing for an end that is not a number.
void Segment(LineState& line, long x, double a, double b, double top, double bottom) {
  if (std::isnan(a) || std::isnan(b)) return;
  if ((a < top && b < top) || (a > bottom && b > bottom)) return;
  // With a span of 10 to 200, a segment from -5 to 40 is drawn from 10 to 40.
  a = std::clamp(a, top, bottom);
  b = std::clamp(b, top, bottom);
  line.MoveTo(Q(double(x)), Q(std::trunc(a)));
  line.VLine(Q(std::trunc(b)));
}

}  // namespace

// Works in two stages from left to right. While neighbouring points lie more than a pixel apart it
// blends between them; from there on each pixel column shows the range of the points that fall
// into it. The scaler s turns a point's index into its frequency.
void KDXLiveTraceWidget::PlotSmoothedContinuousTrace() {
  const double s = fHToIndexMapScaler;
  if (!(s > 0) || !std::isfinite(s)) return;
  const double L = fHCalibrationArea.left, R = fHCalibrationArea.right;
  const double T = fVCalibrationArea.top, B = fVCalibrationArea.bottom;
  // Pixels held near the span, so that no value, however large, becomes
  // an integer it does not fit.
  auto V = [&](double value) {
    const double y = MapValueToPixelV(value);
    return std::isnan(y) ? y : std::clamp(y, T - 2, B + 2);
  };
  auto H = [&](double hz) {
    const double x = MapValueToPixelH(hz);
    return std::isnan(x) ? x : std::clamp(x, L - 2, R + 2);
  };
  auto Y = [&](long k) {
    double v;
    // A point without a value becomes NaN, which Segment skips, so the trace shows a gap there.
    return Point(k, v) ? V(v) : std::nan("");
  };
  const double cursorX = MapValueToPixelH(fCursorValue);
  // A cursor off the axis gets a column left of the span, which the loops below do not reach, so
  // no readout is made.
  const long xc = std::isfinite(cursorX) ? long(std::clamp(cursorX, L - 2, R + 2)) : long(L) - 10;
  const RGBColor colour = TraceColor();
  LineState line(nullptr, 0, 0);
  line.SetClip(KDXRect(SInt32(T) - 1, SInt32(L) - 1, SInt32(R) + 1, SInt32(B) + 1));
  line.SetPixelColor(colour);
  auto readout = [&](double y) {
    // The pixel is turned back into a value and the drag offset taken out, so the readout gives
    // the level of the data and not of the shifted trace.
    if (std::isfinite(y)) UpdateCursorReadout(WithoutOffset(MapPixelToValueV(float(y)), fFunctionOffset));
  };
  auto column = [&](long x, double y) {
    // Records the trace's row for each column, counted from the span's left edge; columns outside
    // the array are passed over.
    if (x - long(L) >= 0 && x - long(L) < fVPixelCount) fVPixelValues[x - long(L)] = float(y);
  };

  // With points 10 Hz apart and 25 Hz at the first column the index is 2.5, so drawing begins at
  // point 2, just left of the span.
  const double first = MapPixelToValueH(float(L + 1)) / s;
  if (!(first < double(fDataCount[0]))) return;  // beyond the points, or not a number
  long k = long(std::max(first, 0.0));
  double x0 = H(double(k) * s), x1 = H(double(k + 1) * s);
  double y0 = Y(k), y1 = Y(k + 1);
  // p is the row drawn in the column before and c the row to draw next; joining the two keeps
  // steep parts unbroken.
  double p = y0, c = y0;
  // Points wider than a pixel: a raised-cosine blend between them.
  while (fHMax / s > double(k) && k + 1 < fDataCount[0] && std::trunc(x1) - std::trunc(x0) > 1) {
    const long n = long(std::trunc(x1) - std::trunc(x0));
    // With an angular range of pi the two squared cosines add up to 1 at each step and run from
    // all y0 at i = 0 to all y1 at i = n.
    const double a = fAngularRange / (2.0 * double(n));
    if (fFadeSource[0] != nullptr) line.SetPixelColor(Scaled(colour, FadeWeight(double(k))));
    const long last = std::min(long(std::trunc(x1)), long(R));
    for (long i = 0; i <= n; ++i) {
      const long x = long(std::trunc(x0)) + i;
      if (x > last) break;
      // The first point can lie left of the span, so the blend's leading columns are passed over.
      if (x < long(L) + 1) continue;
      Segment(line, x, p, c, T, B);
      if (x == xc) readout(c);
      column(x, c);
      p = c;
      const double ca = std::cos(double(i) * a), cb = std::cos(double(n - i) * a);
      c = y0 * ca * ca + y1 * cb * cb;
    }
    x0 = x1;
    // H holds positions at R + 2, so beyond the right edge the spacing falls to zero and the loop
    // ends.
    x1 = H(double(k + 2) * s);
    y0 = y1;
    y1 = Y(k + 2);
    ++k;
  }
  // Several points to a pixel: each column spans its points' extremes.
  double previousEnd = double(k) * s, previousTop = p, previousBottom = p;
  // A NaN must not reach the conversion to an integer below.
  if (!std::isfinite(x1)) return;
  for (long x = long(std::trunc(x1)); x <= long(R); ++x) {
    const double end = MapPixelToValueH(float(x + 1));
    float lo = 0, hi = 0;
    const bool any = GetFunctionRange(float(previousEnd), float(end), lo, hi);
    // Moves on even when the column has no value, so the next column does not take in this one's
    // frequencies.
    previousEnd = end;
    if (!any) {
      // NaN tells the next column that there is nothing to join, which leaves the gap open.
      previousTop = previousBottom = std::nan("");
      continue;
    }
    double yl = V(lo), yh = V(hi);
    const double m = (yl + yh) / 2;
    if (x == xc) readout(m);
    // Smoothed angular data is drawn as its midpoint instead of its full spread.
    if (fDataSourceIsAngular && fSmoothBins) yl = yh = m;
    if (fFadeSource[0] != nullptr) line.SetPixelColor(Scaled(colour, FadeWeight(end / s)));
    // Reaching the previous column's ends, so that neighbours touch.
    const double top = std::min(yl, yh), bottom = std::max(yl, yh);
    // If the previous column covered rows 50 to 60 and this one 80 to 90, the segment runs from 60
    // to 90 and the two touch.
    const double from = std::isnan(previousBottom) ? top : std::min(top, previousBottom);
    const double to = std::isnan(previousTop) ? bottom : std::max(bottom, previousTop);
    Segment(line, x, from, to, T, B);
    if (x - long(L) > 0) column(x, m);
    previousTop = top;
    previousBottom = bottom;
  }
}

void KDXLiveTraceWidget::PlotBinnedTrace() {
  // Draws one bar for each fractional-octave band, from the reference frequency up to the top of
  // the range. Bands have equal widths on a logarithmic axis, so a linear one draws nothing.
  if (fHScaleType != kKDXLogarithmicScale) return;
  const double s = fHToIndexMapScaler;
  if (!(s > 0) || !std::isfinite(s) || !(fBinWidth > 0)) return;
  const double L = fHCalibrationArea.left, R = fHCalibrationArea.right;
  const double T = fVCalibrationArea.top, B = fVCalibrationArea.bottom;
  LineState line(nullptr, 0, 0);
  KDXRect clip = fTraceRect;
  // Three pixels on each side keep the bars off the inset frame.
  clip.top += 3, clip.left += 3, clip.right -= 3, clip.bottom -= 3;
  line.SetClip(clip);
  const RGBColor colour = TraceColor();
  line.SetPixelColor(colour);
  RGBForeColor(&kWhite);
  // Bars stand on the row of value 1, which is 0 dB; when that row is off the scale they start
  // just beyond the span's edge.
  const double unity = std::clamp(MapValueToPixelV(1.0), T - 2, B + 2);
  const double w = fBinWidth, r = std::pow(2.0, w);
  double fc = fHCalibrationReference;
  // For a third of an octave around 1000 Hz the edges are about 891 and 1122 Hz, and r is about
  // 1.26.
  double lo = fc * std::pow(2.0, -w / 2), hi = lo * r;
  double xl = MapValueToPixelH(lo), xh = MapValueToPixelH(hi);
  for (int band = 0; fc < fHMax && band < kMostTicks; ++band) {
    const float v = GetSummedFunction(float(lo), float(hi));
    if (lo <= fCursorValue && fCursorValue <= hi && std::isfinite(v)) {
      UpdateCursorReadout(v);
      // Updating the readout may change the colour and font, and the band labels below rely on
      // both.
      RGBForeColor(&kWhite);
      if (fDetailsFont != nullptr) fDetailsFont->SetCurrent();
    }
    // A band without a value stays NaN and gets neither bar nor label.
    const double y = std::isnan(v) ? std::nan("") : std::clamp(MapValueToPixelV(v), T - 2, B + 2);
    if (std::isfinite(y) && std::isfinite(xl) && std::isfinite(xh)) {
      if (fFadeSource[0] != nullptr) {
        double sum = 0;
        long n = 0;
        // Averages the fade over the band's points: at 10 Hz per point, 891 to 1122 Hz takes
        // points 89 to 112.
        for (double k = std::trunc(lo / s); k < hi / s && n < fFadeCount[0]; ++k, ++n) sum += FadeWeight(k);
        // The floor of 0.4 keeps a faded bar visible, and a band without fade points has its full
        // colour.
        line.SetPixelColor(Scaled(colour, n > 0 ? std::max(sum / double(n), 0.4) : 1.0));
      }
      // The added pixel keeps neighbours apart: edges at 100.4 and 120.7 give columns 101 to 120,
      // and the next bar begins at 121.
      const long left = long(std::max(std::clamp(xl, L - 2, R + 2) + 1, L));
      const long right = long(std::min(std::clamp(xh, L - 2, R + 2), R));
      // With unity at row 150, a level at row 80 fills 80 to 150 and one at row 200 fills 150 to
      // 200.
      const long top = long(std::max(std::min(y, unity), T)), bottom = long(std::min(std::max(y, unity), B));
      for (long x = left; x <= right; ++x)
        if (x - long(L) >= 0 && x - long(L) < fVPixelCount) fVPixelValues[x - long(L)] = float(y);
      // Clipped to the inset trace rectangle like the pixel writer.
      const KDXRect bar(std::max<SInt32>(SInt32(top), clip.top), std::max<SInt32>(SInt32(left), clip.left),
                        std::min<SInt32>(SInt32(right), clip.right), std::min<SInt32>(SInt32(bottom), clip.bottom));
      if (!bar.IsEmpty()) line.FillRect(bar);
      if (fShowBandLabels && fCustomFont != nullptr) {
        const KDXFont* font = fDetailsFont != nullptr ? fDetailsFont : fCustomFont;
        // Labels go beyond the bar's free end: below it for a level under unity, otherwise high
        // enough above it for two lines of text.
        const bool below = y > unity;
        double baseline = below ? bottom + fCustomFont->GetBaseline()
                                : top - (font->GetBaselineskip() + font->GetDepth() + font->GetLeading());
        // Both lines are left out when they would not fit within the span.
        if (baseline > fVCalibrationArea.top + font->GetHeight() &&
            baseline < fVCalibrationArea.bottom - font->GetBaselineskip()) {
          char level[32], centre[32];
          std::snprintf(level, sizeof level, "%.2f", 10 * std::log10(double(v)));
          // A centre of 630 is written as 630, one of 1250 as 1.25k.
          if (fc < 1000)
            std::snprintf(centre, sizeof centre, "%.0f", fc);
          else
            std::snprintf(centre, sizeof centre, "%.2fk", fc / 1000);
          const double middle = (left + right) / 2.0;
          DrawTextAt(level, middle - WidthOf(level) / 2.0, baseline);
          DrawTextAt(centre, middle - WidthOf(centre) / 2.0, baseline + font->GetBaselineskip());
        }
      }
    }
    fc *= r;
    // Each band starts exactly where the last one ended, so no point falls between two bands; the
    // last band is cut off at the top of the range.
    lo = hi;
    xl = xh;
    hi = std::min(hi * r, fHMax);
    xh = MapValueToPixelH(hi);
  }
}
