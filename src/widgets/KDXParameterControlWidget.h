// KDXParameterControlWidget: the base of the continuous controls (the
// vertical slider, the metered fader, the knob). It binds the control to
// one double owned by its client (or to one of its own), keeps the
// control's position apart from that value and maps between the two on a
// linear or an exponential scale, quantises and clamps, reports changes to
// up to three listeners (an adapter object, a value callback, the widget's
// generic-parameter helper), runs the touch and release protocol with
// scroll-wheel gestures closed 0.25 s after their last step, and carries
// what the subclasses draw (calibration, fiducial, value readout). The
// base draws nothing and tracks no mouse; its subclasses do both.
// StandardLabeler is the default readout text. Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "widgets/KDXWidget.h"

class KDXTouchTimeout;

// How position and value map onto each other.
enum KDXScaleType : SInt32 {
  kKDXLinearScale = 0,
  kKDXExponentialScale = 1,
};

// Formats a value as text: length comes in as the room of text (less its
// NUL) and goes out as the number of characters written.
typedef void (*KDXLabeler)(void* reference, double value, char* text, long& length);
// Turns typed text into a value.
typedef double (*KDXTextValueConverter)(void* reference, char* text);
// Told every change of the value.
typedef void (*KDXValueChangeHelper)(void* reference, double value);

// A listener object: the mixer's faders and knobs derive theirs from it.
// The base versions do nothing. Owned by the control it is given to.
class KDXParameterControlWidgetAdapter {
 public:
  virtual ~KDXParameterControlWidgetAdapter() = default;
  virtual void HandleValueChange(double) {}
  virtual void Touch() {}
  virtual void Release() {}
};

// Two significant digits with an SI suffix: "5m" for 0.005, "15k" for
// 15000, "4.4e+02" for 440; from 10^9 up the plain "%.2g" of the value,
// "---" for a NaN. The reference is not used.
void StandardLabeler(void* reference, double value, char* text, long& length);

class KDXParameterControlWidget : public KDXWidget {
 public:
  // Writes initial into the bound variable (value, or the control's own
  // double when value is null), takes the position from it and, with a
  // callback, calls it once with the value. An exponential control needs
  // a non-zero quantum: its curvature is 1 / quantum.
  KDXParameterControlWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, double* value,
                            double minimum, double maximum, double controlMinimum, double controlMaximum,
                            double initial, double quantum, KDXScaleType scaleType, int reversed, void* reference,
                            KDXValueChangeHelper callback);
  // Deletes a pending wheel timeout without releasing, and the adapter.
  ~KDXParameterControlWidget() override;

  // ---- KDXWidget slots
  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // SetValue(value, notify); the index is not used.
  void SetGenericParameterValue(long index, double value, int notify) override;
  // An open wheel gesture is released first; then the widget's touch and
  // the adapter's.
  void Touch() override;
  // The widget's release, the adapter's, and the wheel timeout goes.
  void Release() override;
  void Draw() override {}
  // Nothing when the position maps to the bound value; otherwise the
  // position follows the value, the listeners hear it and it is drawn.
  void Refresh() override;
  // Its Refresh follows the value only: a change of enable is drawn here.
  int SetEnable(int enabled) override;
  bool HitTest(TWind* window, const KDXPoint& p) override { return KDXWidget::HitTest(window, p); }
  // One step of a wheel gesture; whether it was taken (see the .cpp).
  bool HitTestWheel(const KDXPoint& where, long modifiers, long axis, long delta, bool inverted) override;
  // SetValue(value, 1) unless the user holds the control.
  void UpdateGraphicFromParameter(double value) override;

  // ---- slots of its own, in order
  virtual void RefreshDisplay();
  // With convert, the value is mapped from the position and the position
  // snaps to that value; then the callback, the adapter and the generic
  // helper hear the value, changed or not.
  virtual void DoControlParameter(double position, int convert);
  // Store only; each answers the previous limit.
  virtual double SetMax(double maximum);
  virtual double SetMin(double minimum);
  // Clamps (and on a linear scale quantises); nothing when equal to the
  // stored value; else stores, tells the adapter, the callback and the
  // generic helper (when notify), moves the position and RefreshDisplay.
  // Answers the previous value.
  virtual double SetValue(double value, int notify);
  // The exponential curvature; the position follows without a redraw.
  virtual double SetScaleFactor(double factor);
  // DoControlParameter of the clamped position, drawn and flushed.
  virtual void SetControl(double position);
  virtual void BumpControlUp() { SetControl(fControlParameter + fBumpAmount); }
  virtual void BumpControlDown() { SetControl(fControlParameter - fBumpAmount); }
  virtual void StepControlUp() { SetControl(fControlParameter + fStepAmount); }
  virtual void StepControlDown() { SetControl(fControlParameter - fStepAmount); }
  virtual void SetGhostControl(double position);
  virtual bool IsMeterHit(const KDXPoint&) { return false; }
  virtual void ResetMeter() {}

  // ---- plain members; each setter answers the previous setting and
  // redraws nothing
  double QueryValue() const { return *fValue; }
  void* QueryReference() const { return fReference; }
  double QueryControlParameter() const { return fControlParameter; }
  KDXLabeler SetLabelHelper(KDXLabeler helper);
  void* SetLabelReference(void* reference);
  int SetDoDrawCalibration(int on);
  double SetCalibrationFiducial(double fiducial);
  double SetCalibrationStep(double step);
  double SetCalibrationScaler(double scaler);
  double SetNumberOfTicksPerStep(double ticks);
  int SetDoShowValue(int on);
  KDXTextValueConverter SetTextValueConverter(KDXTextValueConverter converter);
  KDXValueChangeHelper SetHelper(KDXValueChangeHelper helper);
  void* SetReference(void* reference);
  KDXLabeler SetLabeler(KDXLabeler labeler);
  void* SetLabelerReference(void* reference);
  void SetFiducial(double value, const KDXString& label);
  // A different adapter replaces (and deletes) the current one.
  void SetAdapter(KDXParameterControlWidgetAdapter* adapter);

  // The mappings, without side effects.
  double ConvertControlParameterToValue(double position) const;
  double InvertValueToControlParameter(double value) const;

  // ---- fields, in declaration order (subclasses use them)
  double fInternalValue = 0;
  double* fValue;
  double fControlParameter = 0;
  double fGhostControlParameter = -1.0;  // -1: no ghost
  double fControlMin, fControlMax;
  double fMin, fMax;
  SInt32 fDrawCalibration = 0;
  double fCalibrationFiducial = 0;
  double fCalibrationStep = 0;
  double fCalibrationScaler = 1;
  double fTicksPerStep = 1;
  double fBumpAmount = 1.0;
  double fStepAmount = 0.5;
  double fWheelStep = 0.1;
  KDXPoint fLastClickPoint;
  UInt32 fLastClickTime;
  KDXTextValueConverter fTextValueConverter = nullptr;
  KDXLabeler fLabelHelper = nullptr;
  void* fLabelReference = nullptr;
  double fFiducialValue = 0;
  KDXString fFiducialLabel;
  SInt32 fHasFiducial = 0;
  SInt32 fShowValue = 0;
  KDXLabeler fLabeler = StandardLabeler;
  void* fLabelerReference = nullptr;
  double fQuantum;
  void* fReference;
  KDXScaleType fScaleType;
  double fScaleFactor;
  KDXValueChangeHelper fHelper;
  SInt32 fReversed;
  KDXParameterControlWidgetAdapter* fAdapter = nullptr;  // owned
  KDXTouchTimeout* fTouchTimeout = nullptr;              // owned; an open wheel gesture

 protected:
  // The typed-value entry over the readout rectangle: starts from the
  // readout's text, offers only the keys keyFilter takes, applies what
  // comes back, and hands a Tab or a click outside on to the host.
  void RunValueEntry(const KDXRect& readout, int (*keyFilter)(unsigned char, void*));
  // The readout text: the labeler's, or "%.2g" without one.
  void FormatValue(char* text, long& length) const;
  // A click less than the double-click time after the previous one and
  // within 4 pixels of it each way.
  bool IsDoubleClick(const KDXPoint& where, UInt32 now) const;
  void RememberClick(const KDXPoint& where, UInt32 now) {
    fLastClickPoint = where;
    fLastClickTime = now;
  }
};
