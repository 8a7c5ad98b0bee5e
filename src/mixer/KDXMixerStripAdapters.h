// The adapters between a strip's controls and its strip pane: each holds
// the pane (not owned), is owned by its widget, and turns the widget's
// value changes, touches and releases into the pane's edit operations.
// Touch and release name the channel strip's parameter numbers (0 fader,
// 1 and 2 pan, 7 input gain, 8 phantom power). Main thread only.
#pragma once

#include "mixer/KDXSurroundPanWidget.h"
#include "widgets/KDXParameterControlWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"

class KDXMixerStripPane;

class KDXFaderAdapter : public KDXParameterControlWidgetAdapter {
 public:
  explicit KDXFaderAdapter(KDXMixerStripPane* pane) : fPane(pane) {}
  void HandleValueChange(double value) override;
  void Touch() override;
  void Release() override;

 private:
  KDXMixerStripPane* fPane;
};

class KDXPanAdapter : public KDXParameterControlWidgetAdapter {
 public:
  explicit KDXPanAdapter(KDXMixerStripPane* pane) : fPane(pane) {}
  void HandleValueChange(double value) override;
  void Touch() override;
  void Release() override;

 private:
  KDXMixerStripPane* fPane;
};

class KDXTrimKnobAdapter : public KDXParameterControlWidgetAdapter {
 public:
  explicit KDXTrimKnobAdapter(KDXMixerStripPane* pane) : fPane(pane) {}
  void HandleValueChange(double value) override;
  void Touch() override;
  void Release() override;

 private:
  KDXMixerStripPane* fPane;
};

// Touch opens one mixer undo group for both pan parameters; release
// closes it.
class KDXSurroundPanAdapter : public KDXSurroundPanWidgetAdapter {
 public:
  explicit KDXSurroundPanAdapter(KDXMixerStripPane* pane) : fPane(pane) {}
  ~KDXSurroundPanAdapter() override;
  void HandleValueChange(double x, double y) override;
  void Touch() override;
  void Release() override;

 private:
  KDXMixerStripPane* fPane;
  bool fGroupOpen = false;
};

// The tracked-button adapters: one class a button, each an edit of the pane.
class KDXStripButtonAdapter : public KDXTrackedButtonWidgetAdapter {
 public:
  explicit KDXStripButtonAdapter(KDXMixerStripPane* pane) : fPane(pane) {}

 protected:
  KDXMixerStripPane* fPane;
};

class KDXMuteButtonAdapter : public KDXStripButtonAdapter {
 public:
  using KDXStripButtonAdapter::KDXStripButtonAdapter;
  void HandleValueChange(long state) override;
};
class KDXSoloButtonAdapter : public KDXStripButtonAdapter {
 public:
  using KDXStripButtonAdapter::KDXStripButtonAdapter;
  void HandleValueChange(long state) override;
};
class KDXRecordEnableButtonAdapter : public KDXStripButtonAdapter {
 public:
  using KDXStripButtonAdapter::KDXStripButtonAdapter;
  void HandleValueChange(long state) override;
};
// "Pre" lit means the send strip's parameter 16 is 0.
class KDXPreFaderSendButtonAdapter : public KDXStripButtonAdapter {
 public:
  using KDXStripButtonAdapter::KDXStripButtonAdapter;
  void HandleValueChange(long state) override;
};
class KDXPhaseButtonAdapter : public KDXStripButtonAdapter {
 public:
  using KDXStripButtonAdapter::KDXStripButtonAdapter;
  void HandleValueChange(long state) override;
};
class KDXPhantomButtonAdapter : public KDXStripButtonAdapter {
 public:
  using KDXStripButtonAdapter::KDXStripButtonAdapter;
  void HandleValueChange(long state) override;
};
