// The alpha buttons: buttons drawn from a shared switch image set (four
// looks with per-pixel transparency: up off, down off, up on, down on)
// instead of pictures, so that they blend into any background, with an
// optional label of one or more lines centred above the image (or over the
// whole button). A pressed button previews the state a click would give.
// The set belongs to the button's class (KDXCGButton.h, KDXColorSwitch.h),
// which subscribes to it; the button only draws it. A change is reported
// to the plain callback, then the generic-parameter callback. Main thread
// only; the tracking loop runs inside HitTest and gives the system one
// short wait per pass.
#pragma once

#include "widgets/KDXWidget.h"

class KDXSwitchBuffers;

typedef void (*KDXAlphaButtonHelper)(int state, void* refCon);

class KDXAlphaTrackedButtonWidget : public KDXWidget {
 public:
  KDXAlphaTrackedButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXAlphaTrackedButtonWidget() override = default;

  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // SetState of the value truncated toward zero; the index is not used.
  void SetGenericParameterValue(long index, double value, int notify) override;
  // The set's look for the state and press, its hot spot on the middle of
  // the bounds and its bottom on theirs, and the label. Not flushed.
  void Draw() override;
  // Tracks until the button goes up; a toggle released inside changes
  // (only to on when a click sets on). True when the mouse was inside at
  // its last change; false when released outside or not hit.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // SetState(value, 1) unless the user touches the button.
  void UpdateGraphicFromParameter(double value) override;
  // Called on every pass of the tracking loop while the mouse is inside.
  virtual void DoWhileDown() {}

  // Nothing when unchanged; else stored, drawn, flushed and, with notify,
  // reported. Answers the previous state.
  int SetState(int state, int notify);
  int QueryState() const { return fState; }
  void SetHelper(KDXAlphaButtonHelper helper) { fHelper = helper; }
  void SetRefCon(void* refCon) { fRefCon = refCon; }
  KDXSwitchBuffers* QuerySwitchBuffers() const { return fSwitchBuffers; }

  // ---- fields, in declaration order
  SInt32 fState = 0;
  SInt32 fToggles = 0;
  SInt32 fClickSetsOn = 0;  // with fToggles, a click only turns the button on
  SInt32 fClicked = 0;
  KDXSwitchBuffers* fSwitchBuffers = nullptr;  // shared; a button without one draws nothing
  KDXAlphaButtonHelper fHelper = nullptr;
  void* fRefCon = nullptr;

 protected:
  // The callback and the generic callback hear the state.
  void ReportState();
};

class KDXAlphaTrackedToggleButtonWidget : public KDXAlphaTrackedButtonWidget {
 public:
  KDXAlphaTrackedToggleButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
};
