// KDXKnobWidget: the rotary control of the mixer strips, the console
// window and the plug-in windows. A parameter control whose position runs
// from 0 to 29, shown as one picture of a pre-rendered sequence chosen by
// the position, with an optional value readout box above it and the name
// at the top. Style 0, the drawn knob, shows one of the frames the 'IndF'
// resource 4104 lists and paints a shaded dot at the knob's angle; styles
// 1 and 2 show an image of the sets "LargeRenderedKnob" and
// "SmallRenderedKnob". The frames and sets are shared by every knob of
// their kind, loaded by the first and freed with the last. A drag right or
// up raises the value, 6 pixels a position (36 with Command); Option-click
// (and a double click with the preference 'dobL') sets the fiducial; a
// click in the readout opens the typed-value entry. Main thread only.
#pragma once

#include "framework/KDXResource.h"
#include "widgets/KDXParameterControlWidget.h"

class KDXBackingPixmap;
class KDXFastOffscreen;
class KDXFont;
class KDXSwitchBuffers;

class KDXKnobWidget : public KDXParameterControlWidget {
 public:
  enum : SInt32 { kDrawnKnob = 0, kLargeRenderedKnob = 1, kSmallRenderedKnob = 2 };

  KDXKnobWidget(long style, const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, double* value,
                double minimum, double maximum, double initial, double quantum, KDXScaleType scaleType,
                int reversed, void* reference, KDXValueChangeHelper callback);
  // The drawn knob.
  KDXKnobWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, double* value, double minimum,
                double maximum, double initial, double quantum, KDXScaleType scaleType, int reversed,
                void* reference, KDXValueChangeHelper callback);
  // Leaves the shared frames or set (the last knob frees them).
  ~KDXKnobWidget() override;

  // ---- KDXWidget and KDXParameterControlWidget slots
  void DoShowHide() override { KDXWidget::DoShowHide(); }
  // Nothing when unchanged.
  void ShowHide(int visible) override;
  bool CanPopup() override { return fEnabled != 0; }
  // The typed-value entry over the readout box.
  bool DoPopup() override;
  // The background is captured again before the next drawing.
  void ResetWidgetCache() override { fBackgroundStale = 1; }
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Draw() override;
  // Tracks a click until the button goes up; whether the widget took it.
  bool HitTest(TWind* window, const KDXPoint& where) override;
  // Clamped, not quantised; a change is told to the listeners (with
  // notify) and drawn. Answers the previous value.
  double SetValue(double value, int notify) override;

  // ---- slots of its own, in order
  virtual void DrawMeter() {}
  virtual void DrawReadout();
  // As SetValue, also when the value is unchanged.
  virtual void SetValueForce(double value, int notify);

  // ---- plain members
  // The dot's colour, and from now on the readout's.
  void SetColor(const RGBColor& color);
  void SetUseInsetReadout(int inset) { fInsetReadout = inset; }
  // Name and readout shortened to the knob's own width (a grid of knobs,
  // where a longer text would run over its neighbours or be cut off).
  void SetFitsToCell(int fits) { fFitsToCell = fits; }
  // The knob area, the place of the picture and the control range for the bounds.
  void ComputeSbarBounds(const KDXRect& bounds);
  // Moves the picture's rectangle r (its own bounds) to the knob centre.
  void ComputeIndicatorRect(KDXRect& r, double position) const;
  void DrawFace();
  void DrawIndicatorDot();
  // The frames this style shows: the drawn knob's frame count or the set's
  // number of images (0 without pictures).
  SInt32 QueryNumberOfPictures() const;

  // ---- fields, in declaration order
  KDXPoint fHotSpot;
  SInt32 fStyle;
  KDXRect fKnobArea;
  KDXRect fReadoutRect;  // set when the face is drawn with the value shown
  KDXPoint fKnobCenter;
  SInt32 fReady = 0;
  KDXFont* valFont = nullptr;
  RGBColor fDotColor{32768, 32768, 0};
  SInt32 fCustomColor = 0;
  SInt32 fInsetReadout = 0;
  KDXFastOffscreen* fHiddenBacking = nullptr;
  SInt32 fBackgroundStale = 1;
  SInt32 fFitsToCell = 0;

  // ---- shared by the knobs of the class
  static KDXMultiIndicatorResource fKnobInfo;  // 'IndF' 4104: the drawn knob's frames
  static SInt32 numIndicatorFrames;
  static KDXIndicatorResource** fIndicatorInfo;
  static KDXPictureResource** fIndicatorPicts;
  static KDXPictureResource** fIndicatorMaskPicts;  // null entries: no mask
  static KDXFastOffscreen** fIndicators;
  static SInt32 gfRefCount;  // drawn knobs using the frames
  static KDXSwitchBuffers* gfRenderedKnobs[2];

 private:
  void SharedInit();
  // The rectangle of the picture the style shows (frame 0, or the set's).
  KDXRect PictureBounds() const;
  void DrawRaisedBevel(const KDXRect& r, const RGBColor& neutral);
  void DrawInsetBevel(const KDXRect& r, const RGBColor& neutral);
};
