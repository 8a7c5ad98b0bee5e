// The tracked buttons: picture buttons that show one of four images (off,
// on, pressed while off, pressed while on) with an optional label to their
// right, follow the mouse while it is held (the pressed image only while
// the pointer is inside) and report a state change when it is released
// inside. KDXTrackedButtonWidget is the push button and the common base;
// KDXTrackedToggleButtonWidget flips on each click; KDXRadioButtonCluster
// keeps exactly one of its toggles on. A change is reported to the
// button's adapter, then its plain callback, then the widget's generic
// parameter callback, each when set. Subclasses give the images or draw a
// state themselves through the four image hooks. Main thread only; the
// tracking loop runs inside HitTest and gives the system one short wait
// per pass.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXWidget.h"

class KDXFastOffscreen;
class KDXRadioButtonCluster;

// Receives a button's state changes; the button owns it.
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

  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // SetState of the value truncated toward zero; the index is not used.
  void SetGenericParameterValue(long index, double value, int notify) override;
  // The image of the state (or the hook's drawing) and the label; the
  // bounds are fitted to them by justification. Not flushed.
  void Draw() override;
  // The tracking loop; true when the mouse was inside at its last change
  // (or tracking is off), false when released outside or not hit.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  // Each answers true when it has drawn that state itself.
  virtual bool DrawOnClickedImage(const KDXRect&) { return false; }
  virtual bool DrawClickedImage(const KDXRect&) { return false; }
  virtual bool DrawOnImage(const KDXRect&) { return false; }
  virtual bool DrawOffImage(const KDXRect&) { return false; }
  // Called on every pass of the tracking loop while the mouse is inside.
  virtual void DoWhileDown() {}

  // A different state is stored, drawn and flushed and, with notify,
  // reported (a button turned on in a cluster then tells the cluster);
  // the mixed state is cleared in every case. Answers the previous state.
  int SetState(int state, int notify);
  int QueryState() const { return fState; }
  // Stores it and redraws; the drawing does not depend on it.
  void SetMixedState(int mixed);
  void AttachToCluster(KDXRadioButtonCluster* cluster);
  // A different adapter replaces (and deletes) the current one.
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

  // ---- fields, in declaration order (subclasses set the images)
  SInt32 fState = 0;
  SInt32 fToggles = 0;
  SInt32 fDoTrack = 1;
  SInt32 fClicked = 0;  // the mouse is held inside: the pressed images
  SInt32 fMixedState = 1;
  SInt32 fClusterIndex = 0;
  KDXRadioButtonCluster* fCluster = nullptr;         // not owned
  KDXTrackedButtonWidgetAdapter* fAdapter = nullptr;  // owned
  Helper fHelper = nullptr;
  void* fRefCon = nullptr;
  // Not owned; a button without fOffImage draws nothing.
  KDXFastOffscreen* fOffImage = nullptr;
  KDXFastOffscreen* fOnImage = nullptr;
  KDXFastOffscreen* fClickedImage = nullptr;
  KDXFastOffscreen* fOnClickedImage = nullptr;
  KDXPoint fImageLocation;
  SInt32 fNeutralize = 1;
  SInt32 fDim = 0;

 protected:
  // The adapter, the callback and the generic callback hear the state.
  void ReportState();
  // The image of the state and press.
  KDXFastOffscreen* CurrentImage() const;
  // The label font, made from the current port's font when missing, is
  // made current.
  void UseLabelFont();
};

class KDXTrackedToggleButtonWidget : public KDXTrackedButtonWidget {
 public:
  KDXTrackedToggleButtonWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Read(FILE*) override {}
  void Write(FILE*) override {}
};

// Toggles of which exactly one is on. It holds the buttons, not owning
// them; they must outlive their use of it.
class KDXRadioButtonCluster {
 public:
  KDXRadioButtonCluster() = default;
  KDXRadioButtonCluster(const KDXRadioButtonCluster&) = delete;
  KDXRadioButtonCluster& operator=(const KDXRadioButtonCluster&) = delete;

  // The next index; the button is set on (when it is at the active index)
  // or off, with notify. So the first button attached turns on and
  // reports it.
  long AttachButton(KDXTrackedToggleButtonWidget* button);
  // Turns the active button off and button n on, with notify; nothing for
  // the active index or an index outside the cluster.
  void SelectNthButton(long n);
  // A button was turned on: the previously active one goes off.
  void NthButtonIsNowActive(long n);
  long QueryActiveButton() const { return fActiveButton; }

 private:
  bool IsOther(long n) const { return n != fActiveButton && n >= 0 && n < fNumberOfButtons; }
  KDXTrackedToggleButtonWidget* Button(long n);

  SInt32 fNumberOfButtons = 0;
  KDXHandleBasedArray<KDXTrackedToggleButtonWidget*> fButtons;
  SInt32 fActiveButton = 0;
};
