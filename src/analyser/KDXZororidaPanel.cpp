/*
 * Applies the panel's parameters, offers snapshots and draws the spectral curves. DrawSpectralView
 * settles the frequency and decibel ranges, draws the frame, then hands CurveAt to the plotter for
 * each curve that is shown, with a Curve record as its context. MapFrequencyToPixel takes its
 * range and plotter settings from the same two helpers as the drawing, so a change to either
 * helper moves both together.
 */
#include "analyser/KDXZororidaPanel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "widgets/QVDrawingTarget.h"
#include "widgets/QVPlotter.h"

void KDXZororidaPanel::DoHandleParameterUpdate(const KDXParameterInfoTuple& t) {
  SInt16 channel = 0;
  switch (t.code) {
    case 'chn1':
      if (ValueOf(t, &channel, 2)) {
        fChannel1 = -1;
        if (channel != -1) {
          fChannel1 = channel;
          UpdateChannelMask();
        }
      }
      return;
    case 'chn2':
      if (ValueOf(t, &channel, 2)) {
        // Set to none first, so that the current value is applied again.
        fChannel2 = -1;
        SetSumChannel(channel);
      }
      return;
    default:
      if (ApplyCommonParameter(t, true, double(float(fPowerReferenceFactor)))) UpdatePanel(0);
      return;
  }
}

void KDXZororidaPanel::TakeSnapshot() {
  KDXString first, label;
  if (BuildSnapshot(first, label)) {
    if (fZororida2 != nullptr) FillInstantaneous2(SecondTraceSource());
    OfferSnapshot(first, label);
  }
  // Runs even when BuildSnapshot fails, so a partly built snapshot is released too.
  FreeSnapshot();
}

// ---- drawing (both spectral panels draw alike)

namespace {

QVColor ColorOf(const RGBColor& c) { return QVColor(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0); }

struct Curve {
  const KDXSpectralPanelBase* panel;
  KDXSpectralPanelBase::Snap which;
  double hertzPerBin;
  double reference;
};

double Decibels(double power, double reference) {
  // Zero power gives minus infinity instead of reaching the logarithm; a hundredth of the
  // reference gives -20 dB.
  return power > 0 ? 10.0 * std::log10(power / reference) : -std::numeric_limits<double>::infinity();
}

// The curve at a frequency: the bin's power, or with bands the mean power
// of the band that holds it (the bin at its centre when the band is
// narrower than a bin).
double CurveAt(double hz, void* context) {
  const Curve& c = *static_cast<const Curve*>(context);
  if (!c.panel->QueryIsBanded()) return Decibels(c.panel->CurvePower(c.which, std::lround(hz / c.hertzPerBin)), c.reference);
  const double w = c.panel->QueryBandWidth();
  // Band centres lie w octaves apart, counted from 7.8125 Hz. With w = 1/3, 1100 Hz is 21.4 steps
  // up, rounds to 21 and gets the centre 1000 Hz. The floor of 1e-9 keeps the logarithm finite at
  // 0 Hz.
  const double centre = 7.8125 * std::pow(2.0, w * std::round(std::log2(std::max(hz, 1e-9) / 7.8125) / w));
  // The lower edge is included and the upper one excluded, so neighbouring bands share no bin.
  // Around 1000 Hz with w = 1/3 and 10 Hz bins, the edges 890.9 and 1122.5 Hz give bins 90 to 112.
  const long first = long(std::ceil(centre * std::pow(2.0, -w / 2) / c.hertzPerBin));
  const long last = long(std::ceil(centre * std::pow(2.0, w / 2) / c.hertzPerBin)) - 1;
  // Around 31.25 Hz with w = 1/3 and 43 Hz bins, first is 1 and last is 0, so bin 1 is read.
  if (last < first) return Decibels(c.panel->CurvePower(c.which, std::lround(centre / c.hertzPerBin)), c.reference);
  double sum = 0;
  for (long k = first; k <= last; ++k) sum += c.panel->CurvePower(c.which, k);
  // Powers are averaged before the conversion; averaging decibels would give a different level.
  return Decibels(sum / double(last - first + 1), c.reference);
}

}  // namespace

namespace {

void Configure(QVPlotter& p, const KDXRect& area, double minHz, double maxHz, double mindB, double maxdB) {
  p.SetHRange(area.left, area.right);
  p.SetVRange(area.top, area.bottom);
  p.SetXIsLog(2);
  p.SetXRange(minHz, maxHz);
  p.SetYRange(mindB, maxdB);
  p.SetTickStepX(10);
  p.SetMinorTickStepX(1);
  p.SetTickStepY(10);
  p.SetLabelerX(qvXferFrequencyLabeler);
  p.InitFrame();
}

}  // namespace

void KDXSpectralPanelBase::QuerySpectralFrequencyRange(double& minHz, double& maxHz) const {
  // Used as the sample rate despite the getter's name: half of it caps the range, and
  // DrawSpectralView divides it by fN to get the bin width.
  const double rate = QueryHertzPerBin();
  minHz = std::max(fMnNf, 1.0);
  // The top is kept at least an octave above the bottom, even past half the rate, so the
  // logarithmic axis never collapses. A rate of 0 or less leaves fMxNf uncapped.
  maxHz = std::max(rate > 0 ? std::min(fMxNf, rate / 2) : fMxNf, minHz * 2);
}

double KDXZororidaPanel::MapFrequencyToPixel(const KDXRect& area, double hz) const {
  double minHz, maxHz;
  QuerySpectralFrequencyRange(minHz, maxHz);
  QVPlotter p;
  Configure(p, area, minHz, maxHz, -120, 0);  // the vertical range does not move columns
  return p.MapToH(hz);
}

KDXString KDXZororidaPanel::QueryPanelTitle() {
  KDXString title("Zororida: ");
  title += GetChannelName(fChannel1);
  if (fSecondChannelAnalysed && fChannel2 > 0) {
    title += " & ";
    title += GetChannelName(fChannel2);
  }
  return title;
}

void KDXZororidaPanel::DrawGraphicalView(const KDXRect& area, int live) { DrawSpectralView(area, live); }

void KDXSpectralPanelBase::DrawSpectralView(const KDXRect& area, int live) {
  const double rate = QueryHertzPerBin();
  const double reference = fPowerReference * fPowerReferenceFactor;
  double minHz, maxHz;
  QuerySpectralFrequencyRange(minHz, maxHz);
  double maxdB = Decibels(fMxNp, reference), mindB = Decibels(fMnNp, reference);
  // A zero or negative power limit arrives here as minus infinity. The top then falls back to 0
  // dB, and an unusable bottom to 120 dB below the top.
  if (!std::isfinite(maxdB)) maxdB = 0;
  if (!std::isfinite(mindB) || mindB >= maxdB) mindB = maxdB - 120;
  QVPlotter p;
  Configure(p, area, minHz, maxHz, mindB, maxdB);
  RGBColor background, grid, text;
  QueryGraphBackgroundColor(background);
  QueryGridColor(grid);
  QueryDarkColor(text);  // the labels stand beside the frame, on the panel
  QVQDDrawingTarget target;
  p.SetDrawingTarget(&target);
  p.SetBackgroundColor(ColorOf(background));
  p.SetFrameColor(ColorOf(grid));
  p.SetGridColor(ColorOf(grid));
  p.SetTextColor(ColorOf(text));
  p.SetXTicksAcross(1);
  p.SetYTicksAcross(1);
  p.DrawFrame();
  // The checks on rate and fN also keep the bin width passed to CurveAt above zero.
  if (!live || !(rate > 0) || fN < 2) return;
  struct Shown {
    Snap which;
    Show flag;
  };
  const Shown curves[6] = {{kAverage1, kShowAverage1}, {kPeak1, kShowPeak1}, {kInstantaneous1, kShowNow1},
                           {kAverage2, kShowAverage2}, {kPeak2, kShowPeak2}, {kInstantaneous2, kShowNow2}};
  for (const Shown& s : curves) {
    const bool second = s.which == kInstantaneous2 || s.which == kAverage2 || s.which == kPeak2;
    // Second-trace curves need their own flag, an analysed second channel and a nonzero sum mode.
    if (!fShow[s.flag] || (second && (!fSecondChannelAnalysed || fSumMode == 0))) continue;
    Curve c{this, s.which, rate / fN, reference};
    p.SetTraceColor(ColorOf(fColors[s.flag]));
    p.PlotTraceFromFunction(CurveAt, 0, &c);
  }
}
