// The monitor window's rotary volume knob: an image view of an interface
// file showing one frame of the strip "med_knob_line" ("01.png" ...
// "99.png" of the bundle's resources, loaded once a process), with a value
// between a minimum and a maximum quantised down to a step, a text readout
// and a callback told of each change. Its operations are the nib slider's,
// in the same order, so that both monitor windows drive their volume
// control alike. Dragged (right or up raises it), wheeled, double- or
// Option-clicked through KDXParamControlTrackingHandler; a context click
// offers path calibration. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXNibControl.h"
#include "platform/carbon/CGContext.h"

class KDXAluminumKnob;

class KDXShadowDrawHandler : public KDXControlDrawEventHandler {
 public:
  explicit KDXShadowDrawHandler(KDXNibControl* control);
  OSStatus HandleDraw(ControlRef& control, CGContextRef& context, EventHandlerCallRef callRef,
                      EventRef event) override;
};

class KDXParamControlTrackingHandler : public KDXControlTrackingEventHandlers {
 public:
  explicit KDXParamControlTrackingHandler(KDXAluminumKnob* knob);
  OSStatus HandleHitTest(ControlRef control, CGContextRef context, CGPoint where, EventHandlerCallRef callRef,
                         EventRef event) override;
  OSStatus HandleTrack(ControlRef control, CGContextRef context, CGPoint where, EventHandlerCallRef callRef,
                       EventRef event) override;
  OSStatus HandleContextClick(ControlRef control, CGContextRef context, CGPoint where, EventHandlerCallRef callRef,
                              EventRef event) override;
  OSStatus HandleScrollWheel(CGPoint where, UInt32 modifiers, UInt16 axis, SInt32 delta, EventHandlerCallRef callRef,
                             EventRef event) override;
  void HandleDoubleClick();

 private:
  KDXAluminumKnob* fKnob;
  UInt32 fLastClickTicks = 0;  // 0: no previous click
  float fLastClickX = 0;
  float fLastClickY = 0;
};

class KDXAluminumKnob : public KDXNibControl {
 public:
  typedef void (*ValueCallback)(long reference, double value);

  KDXAluminumKnob(TWind* window, OSType signature, SInt32 id);
  virtual ~KDXAluminumKnob();

  void Enable() override;
  void Disable() override;
  using KDXNibControl::SetValue;
  virtual double SetMax(double maximum);
  virtual double SetMin(double minimum);
  // Returns the previous value.
  virtual double SetValue(double value, int report);
  virtual double SetDefaultValue(double value);
  // Returns the previous position.
  virtual double SetControlValue(double position, int report);

  void SetFrame(long frame);
  static void InitImages();
  static long QueryNumberOfImages() { return mNumberOfImages; }

  // Set by the owner right after construction.
  ValueCallback fCallback = nullptr;
  long fReference = 0;
  double fStep = 0;
  KDXNibTextControl* fReadout = nullptr;

  double QueryValue() const { return fValue; }
  double QueryPosition() const { return fControlValue; }
  double QueryMin() const { return fMinimum; }
  double QueryMax() const { return fMaximum; }
  double QueryDefaultValue() const { return fDefaultValue; }
  long QueryFrame() const { return long(fCurrentFrame); }
  bool QueryEnabled() const { return fEnabled; }

 private:
  // Made once and never destroyed: the frames last as long as the process.
  static std::vector<CGImageRef>& mImages;
  static long mNumberOfImages;
  static bool mImagesInited;

  KDXShadowDrawHandler* fShadow = nullptr;
  KDXParamControlTrackingHandler* fTracking = nullptr;
  double fControlValue = -1;
  double fCurrentFrame = 0;
  double fValue = 0;
  double fDefaultValue = 0;
  double fMinimum = 0;
  double fMaximum = 1;
  bool fInControlValue = false;
  bool fEnabled = true;
};
