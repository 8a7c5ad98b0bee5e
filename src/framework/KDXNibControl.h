// Wrappers of the controls that windows and sheets load from interface
// files: KDXNibControl finds a control by its control ID and forwards the
// common operations; its kinds add what the platform control lacks (text
// fields with callbacks, popups rebuilt before they open, sliders in user
// units with clamping and detents, split bars that resize the views beside
// them, segmented and image views). A control ID the window does not hold
// leaves the wrapper without a control: its operations then do nothing and
// its queries answer empty values. The data browser is in KDXDataBrowser.h.
// Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/Controls.h"

class TWind;
typedef struct OpaqueMenuRef* MenuRef;
class KDXMenu;

class KDXNibControl {
 public:
  KDXNibControl(WindowRef window, OSType signature, SInt32 id);
  KDXNibControl(TWind* window, OSType signature, SInt32 id);
  // For the kinds made from an existing control.
  explicit KDXNibControl(ControlRef control);
  virtual ~KDXNibControl() = default;

  virtual void Hide();
  virtual void Show();
  virtual void Enable();
  virtual void Disable();
  virtual void SetEnable(bool enable);
  virtual bool QueryEnable();
  virtual void SetValue(long value);
  virtual long GetValue();
  virtual void CenterHorizontallyOn(long x);
  virtual void QueryBounds(KDXRect& bounds);
  virtual void QueryWindowRelativeBounds(KDXRect& bounds);
  virtual void SetBounds(const KDXRect& bounds);
  virtual void SetRelativeBounds(const KDXRect& delta);
  virtual void SetTitle(const KDXString& title);
  virtual void GetTitle(KDXString& title);

  void KeyboardFocus();
  bool QueryIsKeyboardFocus();

  ControlRef QueryControlRef() const { return fControl; }
  WindowRef QueryWindowRef() const { return fWindowRef; }
  TWind* QueryWindow() const { return fWindow; }

 protected:
  ControlRef fControl = nullptr;
  TWind* fWindow = nullptr;
  WindowRef fWindowRef = nullptr;
};

class KDXNibTextControl : public KDXNibControl {
 public:
  typedef void (*CallbackProc)(long reference);
  typedef ControlKeyFilterResult (*KeyFilterProc)(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                  EventModifiers* modifiers, long reference);

  KDXNibTextControl(TWind* window, OSType signature, SInt32 id);
  KDXNibTextControl(WindowRef window, OSType signature, SInt32 id);
  explicit KDXNibTextControl(ControlRef control);
  virtual ~KDXNibTextControl();

  virtual bool PostUpdate();
  virtual ControlKeyFilterResult KeyFilter(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                           EventModifiers* modifiers);
  virtual void CancelClicked() {}
  virtual void ValueUpdated() {}
  using KDXNibControl::SetValue;
  virtual void SetValue(double value);
  virtual double GetParameterValue();

  void SetKeyFilter(KeyFilterProc proc, long reference);
  void SetValueUpdateProc(CallbackProc proc, long reference);
  void SetCancelClickedProc(CallbackProc proc, long reference);
  void SetText(const char* text);
  void SetText(const KDXString& text);
  void GetText(KDXString& text);
  void SetSelection(SInt16 start, SInt16 end);

  // The value-update callback, then ValueUpdated (the key handler's call).
  void ReportValueUpdated();

 private:
  void SetUp();
  static ControlKeyFilterResult FilterProc(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                           EventModifiers* modifiers);
  static Boolean PostUpdateProc(ControlRef control, CFStringRef oldText, void* userData);
  static OSStatus ValueChangedHandler(EventHandlerCallRef, EventRef, void* self);
  static OSStatus CancelHandler(EventHandlerCallRef, EventRef, void* self);

  ControlEditTextPostUpdateProcPtr fPostUpdateProc = nullptr;
  KDXKeyEventHandler* fKeyHandler = nullptr;
  CallbackProc fCancelClicked = nullptr;
  long fCancelReference = 0;
  ControlKeyFilterUPP fKeyFilterUPP = nullptr;
  EventHandlerRef fValueChangedHandler = nullptr;
  EventHandlerRef fCancelHandler = nullptr;
  CallbackProc fValueUpdate = nullptr;
  long fValueUpdateReference = 0;
  KeyFilterProc fKeyFilter = nullptr;
  long fKeyFilterReference = 0;
  KDXControlKeyEventHandler* fControlKeyHandler = nullptr;
};

class KDXNibSearchControl : public KDXNibTextControl {
 public:
  using KDXNibTextControl::KDXNibTextControl;
};

class KDXNibPopupControl : public KDXNibControl {
 public:
  // The build helper: the menu and the reference; its result is ignored.
  typedef long (*BuildHelperProc)(KDXMenu* menu, long reference);

  KDXNibPopupControl(TWind* window, OSType signature, SInt32 id);
  KDXNibPopupControl(WindowRef window, OSType signature, SInt32 id);
  virtual ~KDXNibPopupControl();
  virtual void PreTrack();
  virtual void PostTrack() {}
  void SetValue(long index) override;  // from 0
  long GetValue() override;            // from 0; -1 without a current item

  // The control's menu, wrapped; none when the control has no menu.
  KDXMenu* QueryMenu() const { return fMenu; }
  // Adopts the menu without owning it (null: nothing), installs it in the
  // control and selects its last selected item.
  void SetMenu(KDXMenu* menu);
  void GetCurrentItem(KDXString& text);
  void SetCheckCurrentItem(bool check);
  void RefreshControlLimits();
  void SetBuildHelper(BuildHelperProc helper, long reference);

 private:
  void SetUp();
  KDXMenu* fMenu = nullptr;
  bool fOwnsMenu = false;
  KDXNibPopupTrackHandler* fTrackHandler = nullptr;
  BuildHelperProc fBuildHelper = nullptr;
  long fBuildReference = 0;
};

class KDXNibSlider : public KDXNibControl {
 public:
  typedef void (*HelperProc)(long reference, double value);
  // The platform control's range.
  static constexpr SInt32 kControlRange = 10000;

  KDXNibSlider(TWind* window, OSType signature, SInt32 id);
  virtual ~KDXNibSlider();
  void Enable() override;
  void Disable() override;
  using KDXNibControl::SetValue;
  virtual double SetMax(double maximum);
  virtual double SetMin(double minimum);
  // Returns the previous value.
  virtual double SetValue(double value, int report);
  virtual double SetDefaultValue(double value);
  virtual void SetControlValue(double position, int report);

  HelperProc SetHelper(HelperProc helper);
  long SetReference(long reference);
  double SetDetent(double step);
  KDXNibTextControl* SetReporter(KDXNibTextControl* reporter);
  double QueryValue() const { return fValue; }
  double QueryPosition() const { return fPosition; }
  double QueryDefaultValue() const { return fDefault; }
  double QueryDetent() const { return fDetent; }
  bool QueryEnabled() const { return fEnabled; }
  void UpdateFromNibControl(SInt32 controlValue);
  static void HandleAction(ControlRef control, ControlPartCode part);

 private:
  KDXNibSliderTrackingHandler* fTracking = nullptr;
  double fPosition = 0;
  double fValue = 0;
  double fDefault = 0;
  double fDetent = 0;
  double fMinimum = 0;
  double fMaximum = 1;
  bool fFromControl = false;
  bool fEnabled = true;
  HelperProc fHelper = nullptr;
  long fReference = 0;
  KDXNibTextControl* fReporter = nullptr;
  ControlActionUPP fAction = nullptr;
};

class KDXNibSplitBar : public KDXNibControl {
 public:
  KDXNibSplitBar(TWind* window, OSType signature, SInt32 id);
  virtual ~KDXNibSplitBar();
  void Enable() override {}
  void Disable() override {}
  void SetControls(KDXNibControl* before, KDXNibControl* after);
  void SetHorizontalSplit();
  void UpdateUnderlyingControl();
  KDXNibControl* QueryBefore() const { return fBefore; }
  KDXNibControl* QueryAfter() const { return fAfter; }
  // Set: between a view above and one below, moving vertically.
  bool QueryHorizontalSplit() const { return fHorizontal; }

 private:
  KDXNibControl* fBefore = nullptr;
  KDXNibControl* fAfter = nullptr;
  bool fHorizontal = false;
  KDXSplitTrackingHandler* fTracking = nullptr;
};

class KDXNibSegmentedControl : public KDXNibControl {
 public:
  KDXNibSegmentedControl(TWind* window, OSType signature, SInt32 id);
  virtual ~KDXNibSegmentedControl() = default;
  void SetNumberOfSegments(UInt32 count);
  void SetNthTitle(UInt32 n, const KDXString& title);  // n from 0

 private:
  bool fRadio = true;
};

class KDXNibImageViewControl : public KDXNibControl {
 public:
  KDXNibImageViewControl(TWind* window, OSType signature, SInt32 id);
  virtual ~KDXNibImageViewControl() = default;
  void SetImage(CGImageRef image);
  // A PNG of the bundle's resources; a missing one leaves the image unchanged.
  void SetImage(const char* name, const char* type, const char* subdirectory);
};
