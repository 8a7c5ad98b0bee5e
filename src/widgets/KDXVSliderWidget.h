// KDXVSliderWidget: the vertical slider, a fader cap (the 'IndC' resource's
// picture with its mask) moving on a recessed track, with a calibration
// beside the track, a value readout box above it and its name below. Its
// position is pixels of cap travel, so a drag moves the cap with the
// mouse; Command makes it fine; Option-click (and a double click on the
// cap when the preference 'dobL' is on) sets the fiducial; a click in the
// readout opens the typed-value entry. The face (background, track,
// readout box, calibration, title) is drawn once into a cached buffer and
// copied at each redraw. Main thread only.
#pragma once

#include "framework/KDXResource.h"
#include "widgets/KDXParameterControlWidget.h"

class KDXFastOffscreen;
class KDXFont;

class KDXVSliderWidget : public KDXParameterControlWidget {
 public:
  // Positions 0 ... the cap's travel (track height - 2 x cap third + 1).
  // The indicator is an 'IndC' resource id (the fader cap is 4112).
  KDXVSliderWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, double* value, double minimum,
                   double maximum, double initial, double quantum, KDXScaleType scaleType, int reversed,
                   void* reference, KDXValueChangeHelper callback, long indicatorId);
  ~KDXVSliderWidget() override;

  // ---- KDXWidget and KDXParameterControlWidget slots
  // Shown: drawn; hidden: the background behind it flushed over it.
  void DoShowHide() override;
  // Nothing when unchanged.
  void ShowHide(int visible) override;
  // A new name redraws the title.
  void SetName(const KDXString& name) override;
  void ResetWidgetCache() override { fFaceValid = 0; }
  // The track, the position, both buffers follow; the face is made anew.
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Draw() override;
  // Tracks a click until the button goes up (see the .cpp); whether the
  // widget took it.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool CanPopup() override { return true; }
  // The typed-value entry over the readout box.
  bool DoPopup() override;
  void SetControl(double position) override;
  // Repaints only the old and new ghost areas.
  void SetGhostControl(double position) override;

  // ---- slots of its own, in order
  virtual void DrawTitle();
  virtual void DrawFace();
  virtual void DrawMeter() {}
  virtual void ComputeMetersBoundsRect(KDXRect&) {}
  virtual void DrawReadout();

  // ---- plain members
  int SetUseInsetReadout(int inset);
  // The track and the travel for the bounds.
  void ComputeSbarBounds(const KDXRect& bounds);
  // Places the cap picture's rectangle r (top at 0) for the position.
  void ComputeIndicatorRect(KDXRect& r, double position) const;
  // The cap's rectangle at a position.
  KDXRect CapRect(double position) const;
  // One calibration tick at a value, with a label when one is given.
  void DrawTick(double value, char* label, long length, int minor);
  void doTick(double value, int minor) { DrawTick(value, nullptr, 0, minor); }
  // The host's background into the face buffer and the hidden background.
  void CopyFace();
  // The entry's key filter: digits, '.', '+', '-', k, m, K, M.
  static int ValidateChar(unsigned char c, void* reference);
  static int ValidateString(char* text, void* reference);

  // ---- fields, in declaration order
  KDXIndicatorResource fIndicatorInfo;
  KDXFastOffscreen* fIndicator = nullptr;
  KDXPictureResource* fIndicatorPict = nullptr;
  KDXPictureResource* fIndicatorMaskPict = nullptr;
  KDXFastOffscreen* fGhostIndicator = nullptr;
  KDXPictureResource* fGhostIndicatorMaskPict = nullptr;
  SInt16 fTitleHeight = -1;
  KDXFastOffscreen* fBacking = nullptr;
  KDXFastOffscreen* fHiddenBacking = nullptr;
  SInt32 fFaceValid = 0;
  SInt32 fReady = 0;
  KDXRect fTrack;
  KDXRect fReadoutRect;
  SInt16 fTrackCentre = 0;
  SInt16 fCapThird = 0;
  KDXPoint fHotSpot;
  KDXFont* valFont = nullptr;
  SInt32 fInsetReadout = 0;

 protected:
  // The neutral colour of the host (a plain grey without one).
  RGBColor Neutral() const;
  // A one-pixel sunken frame around r: N x 0.5 left and top, N x 1.5 right
  // and bottom, blended at 60 %.
  void DrawInsetFrame(const KDXRect& r);

 private:
  void DrawRaisedBevel(const KDXRect& r);
  void DrawCalibration();
  void DrawLinearCalibration();
  void DrawExponentialCalibration();
};
