/*
 * Draws a plot and its traces by mapping values to pixels inside a frame rectangle. The setters
 * only store settings; InitFrame turns the H and V spans into fFrame, and the four MapTo functions
 * and the trace work from that rectangle. DrawFrame calls InitFrame itself, then paints
 * background, ticks, labels and fiducial through the target. A trace reuses the frame as it
 * stands, so InitFrame or DrawFrame has to run after a change of span and before
 * PlotTraceFromFunction or a mapping. The tick loops rely on Usable and Next to end.
 */
#include "widgets/QVPlotter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// 16-bit coordinates, as the frame's edges are taken for the trace's clip.
double Short(double v) {
  // std::clamp passes a NaN through, so it is replaced before the clamp.
  if (std::isnan(v)) return 0;
  // Truncates toward zero: 612.7 gives 612 and 40000 gives 32767.
  return std::trunc(std::clamp(v, -32768.0, 32767.0));
}

// The next tick value; false when the step is no use on that axis (a
// linear step must be above 0, a logarithmic one above 1, a logarithmic
// axis must start above 0) or the value stopped moving.
bool Next(double& value, double step, bool log) {
  // Logarithmic steps are factors: from 100 a step of 10 goes to 1000, where a linear one goes to
  // 110.
  const double next = log ? value * step : value + step;
  // Written as a negation so that a NaN also fails. A step too small to change the double, such as
  // 1 added to 1e20, fails too, which keeps the tick loops from running forever.
  if (!(next > value)) return false;
  value = next;
  return true;
}

// Does not compare start with end: with an empty or reversed range the callers' loops simply do
// not run.
bool Usable(double start, double end, double step, bool log) {
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step)) return false;
  return log ? step > 1 && start > 0 : step > 0;
}

}  // namespace

QVPlotter::QVPlotter() = default;
QVPlotter::~QVPlotter() = default;

void QVPlotter::SetXRange(double min, double max) {
  fXMin = min;
  fXMax = max;
}

void QVPlotter::SetYRange(double min, double max) {
  fYMin = min;
  fYMax = max;
}

// The spans reach fFrame only at the next InitFrame or DrawFrame; until then the mappings use the
// old rectangle.
void QVPlotter::SetHRange(double min, double max) {
  fHMin = min;
  fHMax = max;
}

void QVPlotter::SetVRange(double min, double max) {
  fVMin = min;
  fVMax = max;
}

// The flag is not cleared anywhere, so later calls only move the line.
void QVPlotter::SetFiducialY(double y) {
  fFiducialY = y;
  fHasFiducial = true;
}

void QVPlotter::InitFrame() {
  // With H 0 to 1000 the inset is 100 a side and the frame runs from 100 to 900. The border left
  // over is where the labels go.
  const double dx = fDoInset ? 0.1 * (fHMax - fHMin) : 0, dy = fDoInset ? 0.1 * (fVMax - fVMin) : 0;
  fFrame = QVRect(fVMin + dy, fHMin + dx, fVMax - dy, fHMax - dx);
}

// The logarithmic form is a ratio of logs: on 20 to 20000, x = 200 lies a third of the way across,
// so a frame from 100 to 900 gives about 366.7. Values outside the range map outside the frame,
// and the range must not be empty, as its width is the divisor.
double QVPlotter::MapToH(double x) const {
  const double l = fFrame.left, r = fFrame.right;
  if (fXIsLog) return l + (r - l) * std::log(x / fXMin) / std::log(fXMax / fXMin);
  return l + (r - l) * (x - fXMin) / (fXMax - fXMin);
}

// Measured up from the bottom, since V grows downwards: on a linear 0 to 1 axis in a frame from
// 100 to 500, y = 0.25 gives 400.
double QVPlotter::MapToV(double y) const {
  const double t = fFrame.top, b = fFrame.bottom;
  if (fYIsLog) return b - (b - t) * std::log(y / fYMin) / std::log(fYMax / fYMin);
  return b - (b - t) * (y - fYMin) / (fYMax - fYMin);
}

// Inverts MapToH, so 366.7 in its example returns about 200. The frame must have a width, which is
// the divisor here.
double QVPlotter::MapToX(double h) const {
  const double l = fFrame.left, r = fFrame.right;
  if (fXIsLog) return fXMin * std::exp((h - l) * std::log(fXMax / fXMin) / (r - l));
  return fXMin + (h - l) * (fXMax - fXMin) / (r - l);
}

// Inverts MapToV, again from the bottom edge: 400 in its example returns 0.25.
double QVPlotter::MapToY(double v) const {
  const double t = fFrame.top, b = fFrame.bottom;
  if (fYIsLog) return fYMin * std::exp((b - v) * std::log(fYMax / fYMin) / (b - t));
  return fYMin + (b - v) * (fYMax - fYMin) / (b - t);
}

// A labeler is not told the buffer's size and must itself stay within kQVLabelSize; the fallback
// is cut to fit.
void QVPlotter::Label(QVLabeler labeler, double value, char* text) const {
  if (labeler != nullptr)
    labeler(value, text);
  else
    std::snprintf(text, kQVLabelSize, "%g", value);
}

void QVPlotter::DrawYTick(double v, double length) {
  const double l = fFrame.left, r = fFrame.right;
  // The grid line goes first so that the tick, in the frame colour, covers its left end.
  if (fYTicksAcross) {
    fTarget->SetCurColor(fGridColor);
    fTarget->DrawLine(l, v - 1, r - 2, v - 1);
  }
  fTarget->SetCurColor(fFrameColor);
  fTarget->DrawLine(l, v - 1, l + length, v - 1);
}

void QVPlotter::DrawXTick(double h, double length) {
  const double t = fFrame.top, b = fFrame.bottom;
  if (fXTicksAcross) {
    fTarget->SetCurColor(fGridColor);
    fTarget->DrawLine(h, b - 1, h, t + 1);
  }
  fTarget->SetCurColor(fFrameColor);
  fTarget->DrawLine(h, b - 1, h, b - length);
}

void QVPlotter::DrawFrame() {
  if (fTarget == nullptr) return;
  const double hSpan = fHMax - fHMin;
  // Both axes take their tick lengths from the H span: 1000 pixels give 10 and 5, while 150 pixels
  // fall to the floors of 2 and 1.
  const double major = std::max(2.0, 0.01 * hSpan), minor = std::max(1.0, 0.005 * hSpan);
  InitFrame();
  const double t = fFrame.top, l = fFrame.left, b = fFrame.bottom, r = fFrame.right;
  // The whole plot area and not just the frame, because labels are drawn outside the frame.
  fTarget->TellBoundingBox(QVRect(fVMin, fHMin, fVMax, fHMax));
  fTarget->SetPenSize(fGridLineWidth);
  if (fDoFrame) {
    fTarget->SetCurColor(fBackgroundColor);
    fTarget->FillRect(fFrame);
  }
  fTarget->SetCurColor(fFrameColor);
  if (fDoFrame) fTarget->DrawRect(fFrame);
  char text[kQVLabelSize];

  // Y: labels for every major value, also where its tick falls outside.
  const bool yLog = fYIsLog != 0;
  if (Usable(fYMin, fYMax, fTickStepY, yLog)) {
    // The end is excluded: a range of 0 to 1 with a step of 0.25 labels 0, 0.25, 0.5 and 0.75, but
    // not 1.
    for (double y = fYMin; y < fYMax;) {
      const double v = MapToV(y);
      // The test is strict, so the tick at fYMin, which falls on the bottom edge, is left out
      // although its label is drawn.
      if (t + 1 < v && v < b) DrawYTick(v, major);
      Label(fLabelerY, y * fValueToReadoutY, text);
      fTarget->SetCurColor(fTextColor);
      fTarget->DrawCString(text, l - 2, v, QVDrawingTarget::kRight, QVDrawingTarget::kMiddle);
      fTarget->SetCurColor(fFrameColor);
      // Steps a copy, because the minor ticks still need y as their starting point.
      double next = y;
      if (!Next(next, fTickStepY, yLog)) break;
      if (fMinorTickStepY != 0 && Usable(y, next, fMinorTickStepY, yLog)) {
        // Begins on the major value itself, where the shorter tick falls within the major one. The
        // last interval can reach past fYMax, and the inside test drops those ticks.
        for (double m = y; m < next;) {
          const double vm = MapToV(m);
          if (t + 1 < vm && vm < b) DrawYTick(vm, minor);
          if (!Next(m, fMinorTickStepY, yLog)) break;
        }
      }
      y = next;
    }
  }

  if (fHasFiducial) {
    const double v = MapToV(fFiducialY);
    if (t + 1 < v && v < b) {
      fTarget->SetCurColor(fFrameColor);
      fTarget->DrawLine(l, v - 1, r - 2, v - 1);
    }
  }

  // X: the minor ticks stop at X max and have no inside test.
  const bool xLog = fXIsLog != 0;
  if (Usable(fXMin, fXMax, fTickStepX, xLog)) {
    for (double x = fXMin; x < fXMax;) {
      const double h = MapToH(x);
      if (l + 1 < h && h < r) DrawXTick(h, major);
      Label(fLabelerX, x * fValueToReadoutX, text);
      fTarget->SetCurColor(fTextColor);
      fTarget->DrawCString(text, h, b + 2, QVDrawingTarget::kCentre, QVDrawingTarget::kTop);
      fTarget->SetCurColor(fFrameColor);
      double next = x;
      if (!Next(next, fTickStepX, xLog)) break;
      // In mode 2 the minor step only switches the decade ticks on; its size is not used. From 100
      // to 1000 they fall at 200 to 900, or stop at 400 when fXMax is 500.
      if (fMinorTickStepX != 0) {
        if (fXIsLog == 2) {
          // A decade: 2x, 3x, ... below the next major value.
          for (double k = 2; k * x < next && k * x < fXMax; ++k) DrawXTick(MapToH(k * x), minor);
        } else if (Usable(x, next, fMinorTickStepX, xLog)) {
          for (double m = x; m < next && m < fXMax;) {
            DrawXTick(MapToH(m), minor);
            if (!Next(m, fMinorTickStepX, xLog)) break;
          }
        }
      }
      x = next;
    }
  }
  fTarget->SetCurColor(fFrameColor);
}

void QVPlotter::PlotTraceFromFunction(double (*f)(double x, void* context), long points, void* context) {
  if (fTarget == nullptr || f == nullptr) return;
  const double l = fFrame.left, r = fFrame.right;
  // Less than a pixel: n would be 0 and the step a division by it.
  if (!(r - l >= 1)) return;
  // One point per whole pixel: a frame 800.6 wide gives 800 points, slightly more than a pixel
  // apart. A negative count returns below.
  const long n = points == 0 ? long(r - l) : points;
  if (n < 1) return;
  const double step = (r - l) / double(n);
  // A value beyond the Y range, or none at all, lands one pixel beyond the
  // V range, so a steep curve leaves the frame cleanly.
  auto value = [&](double h) {
    // Lifted by one pixel, as the ticks and the fiducial are, so that the curve lines up with
    // them.
    const double v = MapToV(f(MapToX(h), context)) - 1;
    // Has to come before the comparisons, which are both false for a NaN.
    if (std::isnan(v)) return fVMax + 1;
    if (v < fVMin) return fVMin - 1;
    if (v > fVMax) return fVMax + 1;
    return v;
  };
  // Keeps the trace off the frame's lower and right lines: a bottom of 600 with a grid line width
  // of 1 clips at 598.
  const double bottom = std::trunc(Short(fFrame.bottom) - 1 - fGridLineWidth);
  const double right = std::trunc(Short(r) - 1 - fGridLineWidth);
  fTarget->SetClip(QVRect(fFrame.top, l, bottom, right));
  fTarget->SetCurColor(fTraceColor);
  fTarget->SetPenSize(fTraceLineWidth);
  fTarget->StartLine();
  double h = l, v = value(l);
  for (long i = 1; i < n; ++i) {
    // Computed from the left edge on each pass, so rounding errors do not add up along the trace.
    const double nh = l + double(i) * step, nv = value(nh);
    fTarget->DrawLine(h, v, nh, nv);
    h = nh;
    v = nv;
  }
  // Closes the curve at the right edge with the value found one pixel before it. When n is 1 the
  // loop is skipped and this is the whole trace.
  fTarget->DrawLine(h, v, h + step, value(r - 1));
  fTarget->FinishLine();
  // Set to a fixed 1.0, not to the width in force before the call.
  fTarget->SetPenSize(1.0);
  fTarget->UnsetClip();
}

// Only values below 1000 are rounded: 62.5 gives "63", while 1234 gives "1.234k".
void qvXferFrequencyLabeler(double value, char* text) {
  if (value < 1000)
    std::snprintf(text, kQVLabelSize, "%g", std::round(value));
  else
    std::snprintf(text, kQVLabelSize, "%gk", value / 1000);
}

// Takes an amplitude ratio: 0.5 is about -6.02 dB and gives "-6". A ratio of 0.98 rounds to -0,
// which compares equal to 0 and so avoids "%g" printing "-0".
void qvXferdBLabeler(double value, char* text) {
  const double d = std::round(20 * std::log10(value));
  if (d == 0)
    std::snprintf(text, kQVLabelSize, "0");
  else
    std::snprintf(text, kQVLabelSize, "%g", d);
}
