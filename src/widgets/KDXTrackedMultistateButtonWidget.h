// KDXTrackedMultistateButtonWidget: a button that steps through n states,
// one image per state (and one while pressed), by click or by mouse wheel,
// with an optional label to the right of its image. Subclasses fill the
// two image arrays (the filter-type, compressor-type and pane buttons, the
// popup readout). It reports only to the widget's generic-parameter
// callback, after every click and wheel step, changed or not. Main thread
// only; the tracking loop runs inside HitTest.
#pragma once

#include "widgets/KDXWidget.h"

class KDXFastOffscreen;

class KDXTrackedMultistateButtonWidget : public KDXWidget {
 public:
  KDXTrackedMultistateButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                   long numberOfStates);

  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // SetState of the value truncated toward zero.
  void SetGenericParameterValue(long index, double value, int notify) override;
  void Draw() override;
  // A click released inside advances the state (unless DoWhileDown set
  // fSkipAdvance); the state is reported either way. True when the mouse
  // was inside at its last change.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // One state up for a positive delta, down otherwise, wrapping; false
  // outside, with the preference 'scWl' / 'ena ' set or the wheel off.
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool directionInverted) override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}
  // SetState(value, 1) unless the user touches the button.
  void UpdateGraphicFromParameter(double value) override;

  // The state limited to 0 ... n - 1, stored and redrawn when it differs;
  // with notify the generic callback hears it, changed or not. Answers
  // the previous state.
  virtual long SetState(long n, int notify);
  // Called on every pass of the tracking loop while the mouse is inside.
  virtual void DoWhileDown() {}

  long QueryState() const { return fState; }
  void SetRespondsToWheel(bool responds) { fRespondsToWheel = responds ? 1 : 0; }

  // ---- fields, in declaration order
  SInt32 fState = 0;
  SInt32 fNumberOfStates;
  SInt32 fPressed = 0;
  // Arrays of fNumberOfStates images, indexed by state; not owned.
  KDXFastOffscreen** fStateImages = nullptr;
  KDXFastOffscreen** fPressedStateImages = nullptr;
  SInt32 fSkipAdvance = 0;
  UInt8 fRespondsToWheel = 1;
};
