// What puts a spectral panel on the display tick: KDXSpectralTransformation
// takes the Fourier tracker's spectra (the processor's kind 4) into its
// storage, and KDXSpectralPanelClient, the panel's data client, hands its
// channels' spectra to the panel each tick and has the panel's rack draw
// it live. Main thread only.
#pragma once

#include "analyser/KDXSpectralPanelBase.h"
#include "analyser/KDXTransformationProcessor.h"

class KDXSpectralTransformation : public KDXTransformation {
 public:
  // channels: the analyser's; the buffers follow the spectra's length.
  explicit KDXSpectralTransformation(long channels) : KDXTransformation(channels, 0) {}
  long QueryTransformationKind() override { return kKDXSpectralKind; }
  // data[c]: channel c's spectrum of count floats (none: zeros).
  void ProcessData(float** data, long count, long channels, float time) override;
};

class KDXSpectralPanelClient : public KDXBasicDataClient {
 public:
  // Of panel (not owned; it sets the client's mask).
  explicit KDXSpectralPanelClient(KDXSpectralPanelBase* panel = nullptr) : fPanel(panel) {}
  void SetPanel(KDXSpectralPanelBase* panel) { fPanel = panel; }
  int QueryNeedsFullRedraw() override { return fPanel != nullptr && fPanel->QueryChanged(); }
  int QueryWantsData() override { return fPanel != nullptr && fMask != 0; }
  // The panel's channel 1 and channel 2 spectra, in that order.
  void ComputeData() override;
  void DrawData(int full) override;

 private:
  // The map's buffer of analyser channel (from 1), or none.
  float* BufferOf(long channel) const;

  KDXSpectralPanelBase* fPanel;
};
