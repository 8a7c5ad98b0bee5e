/*
 * Turns the analyser's packed spectrum into a power and a phase per frequency point and shows the
 * power as a live trace. On each Tick, Update copies and unpacks the tracker's buffer into
 * fSpectrum, then the trace gets the frequency step and range, a pointer to the power values and a
 * refresh.
 */
#include "analyser/KDXLiveTraceWindow.h"

#include <cmath>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXLiveTraceWidget.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "platform/carbon/MacWindows.h"

namespace {

constexpr SInt32 kReadoutHeight = 18;

// The trace above, the readout along the bottom.
void Layout(const KDXRect& content, KDXRect& trace, KDXRect& readout) {
  // KDXRect takes top, left, right, bottom. In content 300 high the trace spans rows 4 to 276 and
  // the readout rows 278 to 296.
  trace = KDXRect(4, 4, content.Width() - 4, content.Height() - kReadoutHeight - 6);
  readout = KDXRect(content.Height() - kReadoutHeight - 4, 40, content.Width() - 8, content.Height() - 4);
}

}  // namespace

KDXLiveTraceWindow::KDXLiveTraceWindow(const KDXRect& bounds)
    : KDXWidgetWindow(bounds, KDXString("Live Trace"), documentProc, 0) {
  const KDXRect content(0, 0, bounds.Width(), bounds.Height());
  KDXRect trace, readout;
  Layout(content, trace, readout);
  fTrace = new KDXLiveTraceWidget(trace, this);
  fReadout = new KDXReadoutWidget(readout, KDXString(""), this);
  fTrace->SetReadout(fReadout);
  fTrace->SetWidgetBounds(trace);
  fTrace->AutoVScale();
}

// The widgets go while fSpectrum, whose power values the trace points to, still exists: members
// are destroyed after this body.
KDXLiveTraceWindow::~KDXLiveTraceWindow() {
  while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
}

void KDXLiveTraceWindow::ResizeWidgets(const KDXRect& bounds) {
  if (fTrace == nullptr) return;
  KDXRect trace, readout;
  Layout(KDXRect(0, 0, bounds.Width(), bounds.Height()), trace, readout);
  fTrace->SetWidgetBounds(trace);
  fReadout->SetWidgetBounds(readout);
}

KDXChannelOneSpectrum::~KDXChannelOneSpectrum() { delete[] fSpectrum; }

bool KDXChannelOneSpectrum::Update() {
  KDXVComplexFourierSink* tracker = gActiveProcessor != nullptr ? gActiveProcessor->QueryFourierServer() : nullptr;
  if (tracker == nullptr) return false;
  long n = fSpectrumCount;
  // The tracker replaces the buffer when its length changes.
  float* spectrum = tracker->CopyCurrentBuffer(fSpectrum, 1, n);
  fSpectrum = spectrum;
  fSpectrumCount = n;
  if (spectrum == nullptr || n < 2) return false;
  // The packed layout: DC, Nyquist, then bins 1 ... N/2 - 1 as re, im.
  const double fullScale = KDXFullScaleSinePower(n / 2);
  // With n = 8 there are 5 points: values 0 and 1 hold DC and Nyquist, and the loop takes bins 1
  // to 3 from values 2 to 7.
  const size_t points = size_t(n / 2 + 1);
  fPower.resize(points);
  fPhase.resize(points);
  auto point = [&](size_t k, double re, double im) {
    fPower[k] = float((re * re + im * im) / fullScale);
    fPhase[k] = float(std::atan2(im, re));
  };
  point(0, spectrum[0], 0.0);
  for (long k = 1; k < n / 2; ++k) point(size_t(k), spectrum[2 * k], spectrum[2 * k + 1]);
  point(points - 1, spectrum[1], 0.0);
  fHertzPerBin = tracker->HertzPerBin();
  return true;
}

void KDXLiveTraceWindow::Tick() {
  if (!fSpectrum.Update()) return;
  std::vector<float>& power = fSpectrum.fPower;
  const double hertzPerBin = fSpectrum.fHertzPerBin;
  if (hertzPerBin > 0) {
    fTrace->SetHToIndexMapScaler(hertzPerBin);
    // The last point marks the end of the axis: 1025 points 5 Hz apart give 5120 Hz.
    fTrace->SetHMax(hertzPerBin * double(power.size() - 1));
  }
  fTrace->SetDataSource(0, power.data(), long(power.size()));
  fTrace->RefreshTrace();
}
