/*
 * Turns the dynamics settings into curve coefficients and plots output against input from them.
 * The setters store a value, have ComputeKneeData derive the coefficients where the type uses it,
 * and mostly end in Redraw, which marks the image stale and draws only while the lock count is
 * zero. Draw renders into the backing when the image is stale and otherwise just copies the
 * backing out again. The plotter reaches the curve through fKneeFunction and reads fKneeData as it
 * stands at that moment.
 */
#include "widgets/KDXKneeWidget.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Appearance.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVDrawingTarget.h"

// The do/while makes the macro one statement, fit for an unbraced if. cond is evaluated only while
// _checkAssert() is true, so it must have no side effects.
#define KDXMeterAssert(cond, text, message)                                             \
  do {                                                                                  \
    if (_checkAssert() && !(cond)) KDXFailAssertion(text, message, __LINE__, "KDXMeterWidget"); \
  } while (0)

double KDXStandardComputeKnee(double x, KDXKneeData* data) {
  switch (data->type) {
    case 1:
      // Below T the gain is r * (2 - r), which reaches 1 at x = T, so the curve joins the straight
      // line without a step. With T = 0.1 and x = 0.05, r is 0.5, the gain 0.75 and the output
      // 0.0375. R, M and G play no part.
      if (data->T > x) {
        const double r = x / data->T;
        return x * r * (2 - r);
      }
      return x;
    case 0:
      return KDXStandardComputeCompKnee(x, data);
    case 2:
    case 3:
      return KDXStandardComputeVXOStripCompKnee(x, data);
    default:
      return 0;
  }
}

double KDXStandardComputeCompKnee(double x, KDXKneeData* data) {
  // The two branches meet at K because K = (R - 1) * T. With T = 0.1 and R = 4, K is 0.3: the
  // lower branch gives 0.09999 / 0.4 = 0.249975 there, the upper one 1 / R = 0.25.
  const double gain = data->K > x ? data->T * 0.9999 / (data->T + x)
                                  : std::pow(x / data->K, 1 / data->R - 1) / data->R;
  return gain * x * data->G;
}

double KDXStandardComputeVXOStripCompKnee(double x, KDXKneeData* data) {
  double gain = 1;
  // p is 1 at x = T, so the gain starts from 1 whatever a is. With T = 0.1, R = 2 and x = 0.4, p
  // is 0.5: a = 0 gives a gain of 0.5, a = 1 gives (2 - 0.5) * 0.5 = 0.75.
  if (x >= data->T) {
    const double p = std::pow(x / data->T, 1 / data->R - 1);
    gain = (1 + data->a - data->a * p) * p;
  }
  return gain * x * data->G;
}

void ComputeKneeData(KDXKneeData* d) {
  if (d->type == 0) {
    d->T = std::min(d->threshold, 1.0);
    d->K = (d->R - 1) * d->T;
    // c is the upper branch's gain at x = 1 times 10^0.35 (about 2.24). While K is at most 1,
    // automatic gain therefore puts the output for x = 1 at M / 2.24, 7 dB under M.
    const double c = d->autoGain != 0 ? std::pow(10.0, 0.35) * std::pow(1 / d->K, 1 / d->R - 1) / d->R : 1;
    d->G = d->M / c;
  } else if (d->type == 2 || d->type == 3) {
    d->T = std::min(d->threshold, 1.0);
    if (d->autoGain != 0) {
      // The same formula as the strip curve at x = 1, so dividing by it makes the output there
      // exactly M. With T = 0.25, R = 2 and a = 0, p is 0.5 and G is 2 * M. Capping T at 1 keeps x
      // = 1 on the compressed branch.
      const double p = std::pow(1 / d->T, 1 / d->R - 1);
      d->G = d->M / ((d->a + 1 - d->a * p) * p);
    } else {
      d->G = d->M;
    }
  }
}

KDXKneeWidget::KDXKneeWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {
  fBacking.reset(new (std::nothrow) KDXFastOffscreen(bounds, bounds));
  KDXMeterAssert(fBacking != nullptr, "fBacking != NULL", "");
  fBacking->SetFlushThrough(false);
  // The count is set and cleared directly: the setters below then compute without drawing, and
  // UnlockUpdates would call Draw from inside the constructor.
  fLockCount = 1;
  SetType(0);
  SetThreshold(1.0);
  SetRatio(2.0);
  SetKneeAlpha(0);
  fLockCount = 0;
  SetWidgetBounds(bounds);
}

KDXKneeWidget::~KDXKneeWidget() = default;

void KDXKneeWidget::SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) {
  KDXWidget::SetGenericParameterHelper(helper, data);
  fParameterData[0] = data;
}

void KDXKneeWidget::SetNthGenericParameterData(long n, void* data) {
  if (n >= 0 && n < 5) fParameterData[n] = data;
}

void KDXKneeWidget::SetGenericParameterValue(long n, double value, int) {
  switch (n) {
    case 0:
      // Checked here because converting NaN or infinity to int is undefined; the other setters
      // test their own argument. The conversion truncates, so 0.9 means off.
      if (std::isfinite(value)) SetAutoCGF(int(value));
      break;
    case 1: SetMakeupGain(value); break;
    case 2: SetThreshold(value); break;
    case 3: SetRatio(value); break;
    case 4: SetKneeAlpha(value); break;
    default: break;
  }
}

void KDXKneeWidget::Redraw() {
  // Marked stale even while locked, so that the next Draw renders the change.
  fImageValid = false;
  if (fLockCount == 0) {
    Draw();
    FlushParent();
  }
}

void KDXKneeWidget::UnlockUpdates() {
  // Calls must pair with LockUpdates. After two locks the first unlock only leaves the image stale
  // and the second draws; a count below zero would also keep Redraw from drawing.
  --fLockCount;
  Redraw();
}

void KDXKneeWidget::SetType(KDXKneeType t) {
  fKneeData.type = t;
  // The type must already be stored, since SetThreshold then writes T directly. 0.00001 lies below
  // the left end of the axis (0.0001), so a new gate plots as a straight line.
  if (t == 1) SetThreshold(0.00001);
  Redraw();
}

void KDXKneeWidget::SetThreshold(double x) {
  if (!std::isfinite(x)) return;
  if (Recomputes()) {
    fKneeData.threshold = x;
    ComputeKneeData(&fKneeData);
  } else {
    fKneeData.T = x;
  }
  Redraw();
}

void KDXKneeWidget::SetRatio(double r) {
  if (!std::isfinite(r)) return;
  fKneeData.R = r;
  if (Recomputes()) ComputeKneeData(&fKneeData);
  Redraw();
}

void KDXKneeWidget::SetAutoCGF(int on) {
  if (Recomputes()) {
    fKneeData.autoGain = on;
    ComputeKneeData(&fKneeData);
  }
  Redraw();
}

void KDXKneeWidget::SetMakeupGain(double m) {
  if (!std::isfinite(m)) return;
  if (Recomputes()) {
    fKneeData.M = m;
    ComputeKneeData(&fKneeData);
  }
  Redraw();
}

void KDXKneeWidget::SetKneeAlpha(double a) {
  if (!std::isfinite(a)) return;
  fKneeData.a = a;
  // Only the strip curves use a; for the other types it is just kept, with no redraw.
  if (fKneeData.type == 2 || fKneeData.type == 3) {
    ComputeKneeData(&fKneeData);
    Redraw();
  }
}

void KDXKneeWidget::SetSampleRate(float rate) {
  if (rate == fSampleRate) return;
  fSampleRate = rate;
  Redraw();
}

KDXRect KDXKneeWidget::SetWidgetBounds(const KDXRect& r) {
  // KDXRect takes top, left, right, bottom. The plot rectangle must be set before
  // InitializePlotter, which reads its ranges from it.
  fPlotRect = KDXRect(r.top + 13, r.left + 16, r.right - 2, r.bottom - 15);
  InitializePlotter();
  fBacking->ResizeBounds(r, r);
  fImageValid = false;
  return KDXWidget::SetWidgetBounds(r);
}

void KDXKneeWidget::LabelColor(RGBColor& c) {
  RGBColor n{0, 0, 0};
  if (fOwner != nullptr) fOwner->QueryNeutralColor(n);
  // 196605 is 3 * 65535, so brightness runs from 0 to 1. A neutral of 52428 in each component
  // gives 0.8 and a label of 10485; with no owner n stays black and the label is white.
  const double brightness = (double(n.red) + n.green + n.blue) / 196605.0;
  if (brightness > 0.5) {
    auto dim = [](UInt16 v) { return UInt16(std::min(65535.0, std::trunc(v * 0.2))); };
    c = RGBColor{dim(n.red), dim(n.green), dim(n.blue)};
  } else {
    c = RGBColor{65535, 65535, 65535};
  }
}

void KDXKneeWidget::InitializePlotter() {
  const KDXRect& p = fPlotRect;
  fPlotter.SetHRange(p.left + 1, p.right);
  fPlotter.SetVRange(p.top + 1, p.bottom);
  fPlotter.SetValueToReadoutMappingX(1.0);
  fPlotter.SetXTicksAcross(0);
  fPlotter.SetYTicksAcross(0);
  fPlotter.SetLabelerX(qvXferdBLabeler);
  fPlotter.SetLabelerY(qvXferdBLabeler);
  const double grid = 16384.0 / 65535;
  RGBColor label;
  LabelColor(label);
  fPlotter.SetGridColor(QVColor(grid, grid, grid));
  fPlotter.SetBackgroundColor(QVColor(0, 0, 0));
  fPlotter.SetFrameColor(QVColor(1, 1, 1));
  fPlotter.SetTextColor(QVColor(label.red / 65535.0, label.green / 65535.0, label.blue / 65535.0));
  fPlotter.SetTraceColor(QVColor(0, 61440.0 / 65535, 0));
  fPlotter.SetGridLineWidth(0.5);
  fPlotter.SetTraceLineWidth(2.5);
  fPlotter.SetXRange(fXMin, fXMax);
  fPlotter.SetXIsLog(1);
  // On the log axes a step is a factor: 10 is 20 dB, 3.1623 is 10 dB and 10^0.25 is 5 dB.
  fPlotter.SetTickStepX(10);
  fPlotter.SetMinorTickStepX(std::pow(10.0, 0.25));
  fPlotter.SetYRange(fYMin, fYMax);
  fPlotter.SetYIsLog(1);
  fPlotter.SetTickStepY(3.1622776601683795);
  fPlotter.SetMinorTickStepY(std::pow(10.0, 0.25));
  fPlotter.SetDoInset(0);
  fPlotter.SetDoFrame(0);
  fPlotter.InitFrame();
}

namespace {
double KneeTrace(double x, void* context) {
  auto* self = static_cast<std::pair<KDXKneeFunction, KDXKneeData*>*>(context);
  return self->first(x, self->second);
}
}  // namespace

void KDXKneeWidget::DrawFunctionWithPlotter() {
  QVQDDrawingTarget target;
  fPlotter.SetDrawingTarget(&target);
  fPlotter.DrawFrame();
  const KDXRect& p = fPlotRect;
  const RGBColor grey{16384, 16384, 16384};
  RGBForeColor(&grey);
  // Both axes cover the same range, so this diagonal is the line where output equals input.
  MoveTo(SInt16(p.left + 1), SInt16(p.bottom - 1));
  LineTo(SInt16(p.right - 1), SInt16(p.top + 1));
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  std::pair<KDXKneeFunction, KDXKneeData*> context(fKneeFunction, &fKneeData);
  fPlotter.PlotTraceFromFunction(KneeTrace, 0, &context);
  // target lives on this stack frame, so the plotter must not keep its address after the return.
  fPlotter.SetDrawingTarget(nullptr);
}

void KDXKneeWidget::Draw() {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  FocusParent();
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont(gStandardGUIFontName, gStandardGUIFontSize);
    KDXMeterAssert(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  if (!fImageValid) {
    fBacking->Focus();
    fCustomFont->SetCurrent();
    NeutralizeBackground(fBounds);
    DrawShadowedBox(fPlotRect);
    RGBColor label;
    LabelColor(label);
    RGBForeColor(&label);
    const SInt32 w = fName.Measure();
    const SInt32 h = (fPlotRect.left + fPlotRect.right) / 2 - w / 2;
    MoveTo(SInt16(h), SInt16(fPlotRect.top - 1));
    fName.Draw();
    // Set again at each render, because the host's neutral colour may have changed since
    // InitializePlotter.
    fPlotter.SetTextColor(QVColor(label.red / 65535.0, label.green / 65535.0, label.blue / 65535.0));
    DrawFunctionWithPlotter();
    fBacking->Unfocus();
    fImageValid = true;
  }
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  fBacking->TargetCurrentPort();
  fBacking->Flush();
  UnfocusParent();
}
