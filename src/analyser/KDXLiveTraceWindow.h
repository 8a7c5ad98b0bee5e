// A widget window with one live magnitude trace and its readout, fed each
// display tick with the power of analyser channel 1 from the Fourier
// tracker (the active processor's Fourier server), relative to the power
// of a full-scale sine: N/2 + 1 points from DC to Nyquist, on a
// logarithmic scale centred on 0 dB. The console opens it to show the
// analyser live. Main thread only.
#pragma once

#include <vector>

#include "widgets/KDXWidgetWindow.h"

class KDXLiveTraceWidget;
class KDXReadoutWidget;

// Analyser channel 1 as the live graphs show it: from the tracker's newest
// spectrum (the active processor's Fourier server) each point's power
// relative to a full-scale sine and its phase in radians, N/2 + 1 points
// from DC to Nyquist.
class KDXChannelOneSpectrum {
 public:
  KDXChannelOneSpectrum() = default;
  ~KDXChannelOneSpectrum();
  KDXChannelOneSpectrum(const KDXChannelOneSpectrum&) = delete;
  KDXChannelOneSpectrum& operator=(const KDXChannelOneSpectrum&) = delete;
  // False, and nothing changed, without a tracker or without channel 1 in
  // its selection.
  bool Update();
  std::vector<float> fPower, fPhase;
  double fHertzPerBin = 0.0;

 private:
  float* fSpectrum = nullptr;  // the tracker's packed spectrum
  long fSpectrumCount = 0;
};

class KDXLiveTraceWindow : public KDXWidgetWindow {
 public:
  // Content bounds in global coordinates; invisible until shown.
  explicit KDXLiveTraceWindow(const KDXRect& bounds);
  ~KDXLiveTraceWindow() override;

  // One display tick: the tracker's newest spectrum of channel 1 as the
  // trace's data, and the trace redrawn over its cached background.
  // Nothing without a tracker or without channel 1 in its selection.
  void Tick();

  KDXLiveTraceWidget* QueryTrace() const { return fTrace; }
  KDXReadoutWidget* QueryReadout() const { return fReadout; }
  // The trace's data of the last tick.
  const std::vector<float>& QueryPower() const { return fSpectrum.fPower; }

  UInt32 GetWindowType() override { return 'ltrW'; }
  bool IsWindowType(UInt32 type) override { return type == 'ltrW' || KDXWidgetWindow::IsWindowType(type); }
  // The trace and the readout follow the window's size.
  void ResizeWidgets(const KDXRect& bounds) override;

 private:
  KDXLiveTraceWidget* fTrace = nullptr;
  KDXReadoutWidget* fReadout = nullptr;
  KDXChannelOneSpectrum fSpectrum;
};
