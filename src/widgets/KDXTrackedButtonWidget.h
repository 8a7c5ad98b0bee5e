// The tracked buttons: picture buttons that show one of four images (off,
// on, pressed while off, pressed while on) with an optional label to the
// right, follow the mouse while held (the pressed image only while the
// pointer is inside) and report a state change to an adapter, a plain
// callback and the generic-parameter callback, in that order.
// KDXTrackedToggleButtonWidget flips its state on a click released inside;
// KDXRadioButtonCluster keeps exactly one of its toggles on. Subclasses
// give the images or draw the states themselves through the four image
// hooks. The images are not the button's; the adapter is. The tracking
// loop runs inside HitTest until the button goes up, one short event wait
// a pass. Main thread only.
#pragma once

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXWidget.h"

class KDXRadioButtonCluster;

// The receiver of a button's state changes; the button owns it.
class KDXTrackedButtonWidgetAdapter {
 public:
  virtual ~KDXTrackedButtonWidgetAdapter() = default;
  virtual void HandleValueChange(long) {}
};

class KDXTrackedButtonWidget : public KDXWidget {
 public:
  typedef void (*Helper)(int state, void* refCon);

  KDXTrackedButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Deletes the adapter.
  ~KDXTrackedButtonWidget() override;

  // ---- overridden operations of KDXWidget
  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // SetState(value truncated toward zero, notify); the index is ignored.
  void SetGenericParameterValue(long index, double value, int notify) override;
  // The state's image at the bounds' left (by the vertical justification)
  // and the label to its right, the bounds fitted to both; nothing without
  // an off image, while hidden, frozen or not yet enabled. Not flushed.
  void Draw() override;
  // Tracks until the button goes up; false when disabled or outside, or
  // when released outside. A toggle flips when released inside.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  // ---- added virtual operations, in order: each image hook answers true
  // when the subclass drew that state itself.
  virtual bool DrawOnClickedImage(const KDXRect&) { return false; }
  virtual bool DrawClickedImage(const KDXRect&) { return false; }
  virtual bool DrawOnImage(const KDXRect&) { return false; }
  virtual bool DrawOffImage(const KDXRect&) { return false; }
  // Called every pass of the tracking loop while the mouse is inside.
  virtual void DoWhileDown() {}

  // When the state changes: stored, redrawn and, with notify, reported;
  // a button of a cluster turned on tells the cluster. The mixed state is
  // cleared in every case. Answers the previous state.
  int SetState(int state, int notify);
  int QueryState() const { return fState; }
  void SetMixedState(int mixed);
  void AttachToCluster(KDXRadioButtonCluster* cluster);
  // Deletes the adapter it replaces.
  void SetAdapter(KDXTrackedButtonWidgetAdapter* adapter);
  void SetHelper(Helper helper) { fHelper = helper; }
  void SetRefCon(void* refCon) { fRefCon = refCon; }
  void SetDoTrack(int track) { fDoTrack = track; }
  // Erase the image's place before drawing it (on at construction).
  void SetShouldNeutralize(int neutralize) { fNeutralize = neutralize; }
  // A disabled button draws its transparent image opaque (off at construction).
  void SetDim(int dim) { fDim = dim; }
  // Where the last drawing put the image's top-left.
  const KDXPoint& QueryImageLocation() const { return fImageLocation; }

  // ---- fields, in order
  SInt32 fState = 0;
  SInt32 fToggles = 0;
  SInt32 fDoTrack = 1;
  SInt32 fClicked = 0;
  SInt32 fMixedState = 1;
  SInt32 fClusterIndex = 0;
  KDXRadioButtonCluster* fCluster = nullptr;            // not owned
  KDXTrackedButtonWidgetAdapter* fAdapter = nullptr;    // owned
  Helper fHelper = nullptr;
  void* fRefCon = nullptr;
  KDXFastOffscreen* fOffImage = nullptr;                // not owned, the four of them
  KDXFastOffscreen* fOnImage = nullptr;
  KDXFastOffscreen* fClickedImage = nullptr;
  KDXFastOffscreen* fOnClickedImage = nullptr;
  KDXPoint fImageLocation;
  SInt32 fNeutralize = 1;
  SInt32 fDim = 0;

 protected:
  // The adapter, the callback and the generic-parameter callback, each when set.
  void ReportState();
  // The image for the state and press.
  KDXFastOffscreen* CurrentImage() const;
  // The four images aimed at the current port and a w by h image's place
  // at the bounds' left, by the vertical justification (-5 bottom, 1
  // centred, else top); the place is remembered as the image location and
  // erased first when the button neutralizes.
  KDXRect PlaceImage(SInt32 w, SInt32 h);
};

// A button whose state flips on each click released inside it.
class KDXTrackedToggleButtonWidget : public KDXTrackedButtonWidget {
 public:
  KDXTrackedToggleButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXTrackedToggleButtonWidget() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}
};

// Toggles of which exactly one is on: the first attached is on; turning
// another on turns the active one off; the active one stays on when
// clicked. It deletes no button.
class KDXRadioButtonCluster {
 public:
  KDXRadioButtonCluster();
  ~KDXRadioButtonCluster();
  // Appends the button and gives it its state (on for the active index),
  // reported; answers its index.
  long AttachButton(KDXTrackedToggleButtonWidget* button);
  // Nothing for the active index or beyond the buttons.
  void SelectNthButton(long n);
  // From a button turned on: the active one goes off, n becomes active.
  void NthButtonIsNowActive(long n);
  long QueryActiveButton() const { return fActive; }

 private:
  KDXTrackedToggleButtonWidget* Button(long n) const;

  SInt32 fCount = 0;
  KDXHandleBasedArray<KDXTrackedToggleButtonWidget*> fButtons;
  SInt32 fActive = 0;
};
