// KDXMixerStripFaderPane: the fader sub-pane of a strip: the metered fader
// and the small lamp buttons (solo, mute, record enable or pre-fader send,
// phase), each talking to the strip pane through its adapter. The meters
// are bound to the model's live meter records at every idle. gPaneFader
// is the fader's parameter block. Main thread only.
#pragma once

#include "console/KDXConsoleWidgetCreators.h"
#include "mixer/KDXMixerStripSubPanes.h"

class KDXMeteredFaderWidget;

// The strip fader: 0 to +10 dB, unity default, logarithmic; its decibel
// fields are set the first time a fader sub-pane is made.
extern KDXParameterControlBlock gPaneFader;

class KDXMixerStripFaderPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripFaderPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip, bool hasPhase,
                         bool sendView);
  ~KDXMixerStripFaderPane() override;

  void QueryFaderBounds(KDXRect& r) const;
  // Rows 18 to 32; slot n of three buttons of at most 15 pixels, centred.
  void QueryButtonBounds(KDXRect& r, long slot) const;
  void QueryPhaseControlBounds(KDXRect& r) const;
  // In the send view the state shown is (state == 0).
  void UpdateRecordEnable(long state, bool mixed);
  void UpdateFaderMeterWidth();
  // Both bind the meters first; with no live strip or bus, nothing to do.
  void Idle() override;
  bool HasIdleWork() override;

  KDXMeteredFaderWidget* QueryFader() const { return fFader; }
  VXOBevelButton* QueryMuteButton() const { return fMute; }
  VXOBevelButton* QuerySoloButton() const { return fSolo; }
  VXOBevelButton* QueryThirdButton() const { return fThird; }
  VXOBevelButton* QueryPhaseButton() const { return fPhase; }

 private:
  KDXMeteredFaderWidget* fFader = nullptr;
  VXOBevelButton* fMute = nullptr;
  VXOBevelButton* fSolo = nullptr;
  VXOBevelButton* fThird = nullptr;
  VXOBevelButton* fPhase = nullptr;
  bool fSendView;

  // The fader's meters to the live records; false without a live strip or bus.
  bool BindMeters();
};
