// The EuCon controller as the mixer windows see it: the echoes each strip
// pane sends after a change (window 0 the main mixer window, 1 the send
// window; the strip's position) and the rebuilds after the strips changed.
// External control registers its link at start-up (SetMixerEuConLink);
// until then there is none. Main thread only.
#pragma once

class KDXMixerEuConLink {
 public:
  virtual ~KDXMixerEuConLink() {}
  virtual void SetSelected(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetMute(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetSolo(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetPhase(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetRecordEnable(long /*window*/, long /*strip*/, double /*value*/) {}
  virtual void SetFaderGain(long /*window*/, long /*strip*/, double /*gain*/) {}
  virtual void SetInputGain(long /*window*/, long /*strip*/, double /*gain*/) {}
  virtual void SetPan(long /*window*/, long /*strip*/, double /*lr*/, double /*fb*/) {}
  virtual void RefreshInputKnobs(long /*window*/, long /*strip*/) {}
  virtual void RefreshStrip(long /*window*/, long /*strip*/) {}
  // The strips' order or count changed.
  virtual void RefreshModel(long /*window*/) {}
};

// The link tests set, else the registered one; null when neither.
KDXMixerEuConLink* QueryMixerEuConLink();
// External control registers its link at start-up (null: none).
void SetMixerEuConLink(KDXMixerEuConLink* link);
// Tests record the echoes through this; null gives the registered one back.
void SetMixerEuConLinkForTesting(KDXMixerEuConLink* link);
