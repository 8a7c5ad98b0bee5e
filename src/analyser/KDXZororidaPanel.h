// The zororida panel: the analyser panel that shows the power spectra of a
// first channel and a second trace (a second channel or a combination of
// both), each as an instantaneous, an averaged and a peak-hold curve,
// optionally banded into fractional octaves, and takes snapshots of them.
// The link server lists it under kZororidaPanelLinkKind; the snapshot
// lists tell it when its underlays (the snapshots it shows) changed.
// Main thread only.
#pragma once

#include "analyser/KDXSpectralPanelBase.h"

// 's', 'p', 's' and a zero byte.
constexpr UInt32 kZororidaPanelLinkKind = 0x73707300;

class KDXZororidaPanel : public KDXSpectralPanelBase {
 public:
  using KDXSpectralPanelBase::KDXSpectralPanelBase;

  UInt32 QueryLinkKind() const override { return kZororidaPanelLinkKind; }
  // One parameter: a code the panel does not know does nothing; a known
  // one with a value of another size stores nothing; after a known code
  // the panel updates, except after 'chn1' and 'chn2'.
  void DoHandleParameterUpdate(const KDXParameterInfoTuple& t) override;
  void TakeSnapshot() override;

  using KDXPanel::DrawGraphicalView;
  // The panel's graphical view into the current port: the shown curves of
  // both traces in their colours, in decibels of the power reference
  // ('mnNp' to 'mxNp') over a logarithmic frequency axis ('mnNf' to
  // 'mxNf', at most half the sample rate), banded when the binning mode
  // asks for bands; not live, the frame alone.
  void DrawGraphicalView(const KDXRect& area, int live = 1) override;
  // "Zororida: " and the name of channel 1 (and of channel 2 while it is
  // analysed, after " & ").
  KDXString QueryPanelTitle() override;
  // The plot's frame and mappings for area, as DrawGraphicalView sets
  // them: pixel column of a frequency, and row of a power.
  double MapFrequencyToPixel(const KDXRect& area, double hz) const;
};
