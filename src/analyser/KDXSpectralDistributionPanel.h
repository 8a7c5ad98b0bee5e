// The spectral distribution panel: a second analyser panel with the
// zororida panel's two-trace model, parameters and banding, and its own
// copy of every field. It differs in its parameter handling (a value of
// the wrong size ends the call; no parameter marks it changed or updates
// it; 'chn1' with the current channel and 'chn2' with the current one do
// nothing) and in its snapshots, whose second instantaneous curve is
// always channel 2's. Main thread only.
#pragma once

#include "analyser/KDXSpectralPanelBase.h"

class KDXSpectralDistributionPanel : public KDXSpectralPanelBase {
 public:
  using KDXSpectralPanelBase::KDXSpectralPanelBase;

  void DoHandleParameterUpdate(const KDXParameterInfoTuple& t) override;
  // The six curves go to the zororida snapshot dialog as the zororida
  // panel's do.
  void TakeSnapshot() override;
  using KDXPanel::DrawGraphicalView;
  // Drawn as the zororida panel draws.
  void DrawGraphicalView(const KDXRect& area, int live = 1) override { DrawSpectralView(area, live); }
  // "Spectral Distribution: " and the name of channel 1.
  KDXString QueryPanelTitle() override;
};
