/*
 * Finds controls in a window by signature and id and wraps them by kind: edit text, popup button,
 * slider, split bar, segmented control and image view. A control that is not found leaves fControl
 * null, and the wrapper then does nothing to it. Text and slider wrappers put their own address in
 * the control's reference, through which static toolbox callbacks get back to the object and from
 * there to the client's procs. Destructors therefore detach from a control that still exists, and
 * have the handler objects forget an installation that went away with a disposed one.
 */
#include "framework/KDXNibControl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/KDXMenu.h"
#include "framework/TWind.h"
#include "platform/carbon/Nib.h"

namespace {

ControlRef FindControl(WindowRef window, OSType signature, SInt32 id) {
  if (window == nullptr) return nullptr;
  ControlID cid{signature, id};
  ControlRef c = nullptr;
  if (GetControlByID(window, &cid, &c) != noErr) return nullptr;
  return c;
}

// The caller owns the string and must release it.
CFStringRef MakeString(const char* utf8, size_t length) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8), CFIndex(length),
                                 kCFStringEncodingUTF8, false);
}

}  // namespace

// ---- KDXNibControl

KDXNibControl::KDXNibControl(WindowRef window, OSType signature, SInt32 id)
    : fControl(FindControl(window, signature, id)), fWindowRef(window) {}

KDXNibControl::KDXNibControl(TWind* window, OSType signature, SInt32 id)
    : fWindow(window), fWindowRef(window != nullptr ? window->GetWindowRef() : nullptr) {
  // Looked up in the body, when fWindowRef is certainly set, whatever the order in which the
  // members are declared.
  fControl = FindControl(fWindowRef, signature, id);
}

KDXNibControl::KDXNibControl(ControlRef control)
    : fControl(IsValidControlHandle(control) ? control : nullptr), fWindowRef(GetControlOwner(control)) {}

void KDXNibControl::Hide() {
  if (fControl) HIViewSetVisible(fControl, false);
}
void KDXNibControl::Show() {
  if (fControl) HIViewSetVisible(fControl, true);
}
void KDXNibControl::Enable() {
  if (fControl) EnableControl(fControl);
}
void KDXNibControl::Disable() {
  if (fControl) DisableControl(fControl);
}
void KDXNibControl::SetEnable(bool enable) {
  if (enable)
    Enable();
  else
    Disable();
}
bool KDXNibControl::QueryEnable() { return fControl != nullptr && IsControlEnabled(fControl); }

void KDXNibControl::SetValue(long value) {
  if (fControl) SetControlValue(fControl, SInt16(value));
}
long KDXNibControl::GetValue() { return fControl ? GetControl32BitValue(fControl) : 0; }

void KDXNibControl::CenterHorizontallyOn(long x) {
  if (fControl == nullptr) return;
  // The control also takes its best size here, not just a new place. The right edge is derived
  // from the new left one to keep the width: x = 200 and width 81 give 160 to 241.
  Rect best;
  GetBestControlRect(fControl, &best, nullptr);
  const SInt32 width = best.right - best.left;
  best.left = SInt16(x - width / 2);
  best.right = SInt16(best.left + width);
  SetControlBounds(fControl, &best);
}

void KDXNibControl::QueryBounds(KDXRect& bounds) {
  if (fControl == nullptr) {
    bounds = KDXRect();
    return;
  }
  Rect r;
  GetControlBounds(fControl, &r);
  bounds = KDXRect(r);
}

void KDXNibControl::QueryWindowRelativeBounds(KDXRect& bounds) {
  if (fControl == nullptr) {
    bounds = KDXRect();
    return;
  }
  HIRect r;
  HIViewGetBounds(fControl, &r);
  HIViewConvertRect(&r, fControl, nullptr);
  Rect structure{0, 0, 0, 0}, content{0, 0, 0, 0};
  GetWindowBounds(fWindowRef, kWindowStructureRgn, &structure);
  GetWindowBounds(fWindowRef, kWindowContentRgn, &content);
  // The converted rectangle counts from the top of the window's structure, title bar included.
  // With the structure at 44 and the content at 66, 22 is subtracted, so a control at y = 122 is
  // reported at 100.
  r.origin.y -= float(content.top - structure.top);
  bounds.left = SInt32(r.origin.x);
  bounds.top = SInt32(r.origin.y);
  bounds.right = SInt32(r.origin.x + r.size.width);
  bounds.bottom = SInt32(r.origin.y + r.size.height);
}

void KDXNibControl::SetBounds(const KDXRect& bounds) {
  if (fControl == nullptr) return;
  Rect r = bounds;
  SetControlBounds(fControl, &r);
}

// Each edge has its own delta. Adding 10 to the right alone widens the control, while adding 10 to
// both left and right moves it.
void KDXNibControl::SetRelativeBounds(const KDXRect& delta) {
  KDXRect r;
  QueryBounds(r);
  r.top += delta.top;
  r.left += delta.left;
  r.right += delta.right;
  r.bottom += delta.bottom;
  SetBounds(r);
}

void KDXNibControl::SetTitle(const KDXString& title) {
  if (fControl == nullptr) return;
  CFStringRef s = static_cast<CFStringRef>(title);
  // Text that does not convert directly is tried again as Mac Roman. Either way the string is
  // owned here and released below.
  if (s == nullptr) s = title.GetMacRomanCFStringRef();
  SetControlTitleWithCFString(fControl, s);
  if (s) CFRelease(s);
}

void KDXNibControl::GetTitle(KDXString& title) {
  CFStringRef s = nullptr;
  // A failure clears the title, unlike GetText, which leaves its argument as it was.
  if (fControl == nullptr || CopyControlTitleAsCFString(fControl, &s) != noErr || s == nullptr) {
    title = "";
    return;
  }
  title = s;
  CFRelease(s);
}

void KDXNibControl::KeyboardFocus() {
  if (fControl == nullptr) return;
  // The request below is for the next part, so the focus is cleared first; a control that already
  // had it could otherwise be moved past its text.
  ClearKeyboardFocus(fWindowRef);
  SetKeyboardFocus(fWindowRef, fControl, kControlFocusNextPart);
}

bool KDXNibControl::QueryIsKeyboardFocus() {
  ControlRef focus = nullptr;
  GetKeyboardFocus(fWindowRef, &focus);
  // The null test matters: in a window without focus, focus is null too and would equal a missing
  // control.
  return fControl != nullptr && focus == fControl;
}

// ---- KDXNibTextControl

KDXNibTextControl::KDXNibTextControl(TWind* window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {
  SetUp();
}
KDXNibTextControl::KDXNibTextControl(WindowRef window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {
  SetUp();
}
KDXNibTextControl::KDXNibTextControl(ControlRef control) : KDXNibControl(control) { SetUp(); }

void KDXNibTextControl::SetUp() {
  if (fControl == nullptr) return;
  // The toolbox calls the handler installed last first: the control key
  // handler runs first and passes on to the key handler, then the control.
  fKeyHandler = new KDXKeyEventHandler(this);
  fControlKeyHandler = new KDXControlKeyEventHandler(this);
  // Must be set before the key filter goes in, because FilterProc finds the wrapper through this
  // reference.
  SetControlReference(fControl, SRefCon(this));
  fKeyFilterUPP = NewControlKeyFilterUPP(FilterProc);
  SetControlData(fControl, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof fKeyFilterUPP, &fKeyFilterUPP);
  fPostUpdateProc = PostUpdateProc;
  ControlEditTextPostUpdateRec rec{fPostUpdateProc, nullptr};
  SetControlData(fControl, kControlEntireControl, kControlEditTextPostUpdateProcTag, sizeof rec, &rec);
  const EventTypeSpec changed{kEventClassControl, kEventControlValueFieldChanged};
  // The two event handlers get the wrapper as their user data and do not depend on the control's
  // reference.
  InstallControlEventHandler(fControl, ValueChangedHandler, 1, &changed, this, &fValueChangedHandler);
  const EventTypeSpec cancel{kEventClassSearchField, kEventSearchFieldCancelClicked};
  InstallControlEventHandler(fControl, CancelHandler, 1, &cancel, this, &fCancelHandler);
}

KDXNibTextControl::~KDXNibTextControl() {
  if (fControl != nullptr && IsValidControlHandle(fControl)) {
    // A null filter and a null update proc stop the control from calling into a deleted wrapper if
    // it lives on.
    ControlKeyFilterUPP none = nullptr;
    SetControlData(fControl, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof none, &none);
    ControlEditTextPostUpdateRec rec{nullptr, nullptr};
    SetControlData(fControl, kControlEntireControl, kControlEditTextPostUpdateProcTag, sizeof rec, &rec);
    // Cleared only while it is still this wrapper's, so that a reference set later by someone else
    // survives.
    if (GetControlReference(fControl) == SRefCon(this)) SetControlReference(fControl, 0);
  }
  // A control disposed of first took its handlers with it.
  const bool gone = fControl != nullptr && !IsValidControlHandle(fControl);
  if (fValueChangedHandler && !gone) RemoveEventHandler(fValueChangedHandler);
  if (fCancelHandler && !gone) RemoveEventHandler(fCancelHandler);
  // The handler objects have to be told before they are deleted below.
  if (gone && fControlKeyHandler) fControlKeyHandler->ForgetInstallation();
  if (gone && fKeyHandler) fKeyHandler->ForgetInstallation();
  delete fControlKeyHandler;
  delete fKeyHandler;
}

ControlKeyFilterResult KDXNibTextControl::FilterProc(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                     EventModifiers* modifiers) {
  auto* self = reinterpret_cast<KDXNibTextControl*>(GetControlReference(control));
  // No wrapper is attached, so the key goes to the control unchanged.
  if (self == nullptr) return kControlKeyFilterPassKey;
  // An installed client filter replaces the virtual KeyFilter; the two are not chained.
  if (self->fKeyFilter != nullptr) return self->fKeyFilter(control, keyCode, charCode, modifiers, self->fKeyFilterReference);
  return self->KeyFilter(control, keyCode, charCode, modifiers);
}

// Accepts every change by itself; it does not reach the wrapper.
Boolean KDXNibTextControl::PostUpdateProc(ControlRef, CFStringRef, void*) { return true; }

OSStatus KDXNibTextControl::ValueChangedHandler(EventHandlerCallRef, EventRef, void* self) {
  static_cast<KDXNibTextControl*>(self)->ReportValueUpdated();
  // Reported as not handled, so that the remaining handlers see the change too.
  return eventNotHandledErr;
}

OSStatus KDXNibTextControl::CancelHandler(EventHandlerCallRef, EventRef, void* self) {
  auto* t = static_cast<KDXNibTextControl*>(self);
  // The field is emptied first, so the client's proc and then the virtual CancelClicked both find
  // the new state.
  t->SetText("");
  if (t->fCancelClicked != nullptr) t->fCancelClicked(t->fCancelReference);
  t->CancelClicked();
  return noErr;
}

// The client's proc runs before the virtual method.
void KDXNibTextControl::ReportValueUpdated() {
  if (fValueUpdate != nullptr) fValueUpdate(fValueUpdateReference);
  ValueUpdated();
}

bool KDXNibTextControl::PostUpdate() { return true; }

ControlKeyFilterResult KDXNibTextControl::KeyFilter(ControlRef, SInt16*, SInt16*, EventModifiers*) {
  return kControlKeyFilterPassKey;
}

void KDXNibTextControl::SetValue(double value) {
  char text[64];
  // %g keeps six significant digits: 0.5 shows as 0.5, and 1234567 as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  SetText(text);
}

double KDXNibTextControl::GetParameterValue() {
  KDXString text;
  GetText(text);
  const char* s = text.GetStorage();
  if (s == nullptr) return 0;
  char* end = nullptr;
  // Reads the leading number and ignores what follows: "12.5 dB" gives 12.5. Text without a number
  // at its start gives 0.
  const double v = std::strtod(s, &end);
  return end == s ? 0 : v;
}

// A null proc hands the keys back to the virtual KeyFilter.
void KDXNibTextControl::SetKeyFilter(KeyFilterProc proc, long reference) {
  fKeyFilter = proc;
  fKeyFilterReference = reference;
}
void KDXNibTextControl::SetValueUpdateProc(CallbackProc proc, long reference) {
  fValueUpdate = proc;
  fValueUpdateReference = reference;
}
void KDXNibTextControl::SetCancelClickedProc(CallbackProc proc, long reference) {
  fCancelClicked = proc;
  fCancelReference = reference;
}

void KDXNibTextControl::SetText(const char* text) {
  if (fControl == nullptr) return;
  // Null text counts as empty and clears the field.
  const size_t n = text == nullptr ? 0 : std::strlen(text);
  SetControlData(fControl, kControlEntireControl, kControlEditTextTextTag, Size(n), text);
  HIViewSetNeedsDisplay(fControl, true);
}

void KDXNibTextControl::SetText(const KDXString& text) {
  if (fControl == nullptr) return;
  CFStringRef s = static_cast<CFStringRef>(text);
  if (s == nullptr) s = text.GetMacRomanCFStringRef();
  // The last resort is an empty string, because CFRelease below must not be given null.
  if (s == nullptr) s = MakeString("", 0);
  SetControlData(fControl, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s);
  CFRelease(s);
  HIViewSetNeedsDisplay(fControl, true);
}

// On failure the argument keeps its old content, so a caller that must tell the difference passes
// in a fresh string, as GetParameterValue does.
void KDXNibTextControl::GetText(KDXString& text) {
  if (fControl == nullptr) return;
  CFStringRef s = nullptr;
  if (GetControlData(fControl, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s, nullptr) != noErr ||
      s == nullptr)
    return;
  text = s;
  CFRelease(s);
}

void KDXNibTextControl::SetSelection(SInt16 start, SInt16 end) {
  if (fControl == nullptr) return;
  ControlEditTextSelectionRec sel{start, end};
  SetControlData(fControl, kControlEntireControl, kControlEditTextSelectionTag, sizeof sel, &sel);
}

// ---- KDXNibPopupControl

KDXNibPopupControl::KDXNibPopupControl(TWind* window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {
  SetUp();
}
KDXNibPopupControl::KDXNibPopupControl(WindowRef window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {
  SetUp();
}

void KDXNibPopupControl::SetUp() {
  if (fControl == nullptr) return;
  MenuRef menu = nullptr;
  GetControlData(fControl, kControlEntireControl, kControlPopupButtonMenuHandleTag, sizeof menu, &menu, nullptr);
  if (menu != nullptr) {
    // This KDXMenu constructor retains the menu, so deleting the wrapper later drops only its own
    // reference. fOwnsMenu is about the wrapper object, not the platform menu.
    fMenu = new KDXMenu(menu);
    fOwnsMenu = true;
  }
  fTrackHandler = new KDXNibPopupTrackHandler(this);
}

KDXNibPopupControl::~KDXNibPopupControl() {
  if (fTrackHandler && !IsValidControlHandle(fControl)) fTrackHandler->ForgetInstallation();
  delete fTrackHandler;
  // A menu handed in through SetMenu stays the caller's and is not deleted.
  if (fOwnsMenu) delete fMenu;
}

// The client's helper may add or remove items, so the limits are taken from the menu only after it
// has run.
void KDXNibPopupControl::PreTrack() {
  if (fBuildHelper != nullptr) fBuildHelper(fMenu, fBuildReference);
  RefreshControlLimits();
}

void KDXNibPopupControl::SetValue(long index) {
  if (fControl == nullptr) return;
  PreTrack();  // the menu is rebuilt first
  // Indexes count from 0 and control values from 1: index 2 is stored as 3. The limits must
  // already fit the rebuilt menu, or the new value could be held to the old maximum.
  SetControl32BitValue(fControl, SInt32(index + 1));
  HIViewSetNeedsDisplay(fControl, true);
}

long KDXNibPopupControl::GetValue() { return fControl ? GetControl32BitValue(fControl) - 1 : -1; }

void KDXNibPopupControl::SetMenu(KDXMenu* menu) {
  if (menu == nullptr || fControl == nullptr) return;
  // Passing the current menu again must not delete it, as it is used just below. From here on the
  // caller owns the menu and has to keep it alive while the control uses it.
  if (fOwnsMenu && fMenu != menu) delete fMenu;
  fMenu = menu;
  fOwnsMenu = false;
  MenuRef ref = menu->QueryMenuRef();
  SetControlData(fControl, kControlEntireControl, kControlPopupButtonMenuHandleTag, sizeof ref, &ref);
  // The last selected item counts from 1, so item 3 becomes index 2. fMenu is already the new
  // menu, so the build helper run by SetValue works on that one.
  SetValue(menu->GetLastSelectedItem() - 1);
}

void KDXNibPopupControl::GetCurrentItem(KDXString& text) {
  const long index = GetValue();
  // Covers a missing control as well, for which GetValue answers -1.
  if (fMenu == nullptr || index < 0 || index >= fMenu->GetNumberOfItems()) {
    text = "";
    return;
  }
  fMenu->GetItem(short(index + 1), text);
}

void KDXNibPopupControl::SetCheckCurrentItem(bool check) {
  if (fControl == nullptr) return;
  Boolean on = check;
  SetControlData(fControl, kControlEntireControl, kControlPopupButtonCheckCurrentTag, 1, &on);
}

void KDXNibPopupControl::RefreshControlLimits() {
  if (fControl == nullptr) return;
  SetControl32BitMinimum(fControl, 1);
  // Without a menu the maximum is 0, below the minimum of 1.
  SetControl32BitMaximum(fControl, fMenu ? SInt32(fMenu->GetNumberOfItems()) : 0);
}

void KDXNibPopupControl::SetBuildHelper(BuildHelperProc helper, long reference) {
  fBuildHelper = helper;
  fBuildReference = reference;
}

// ---- KDXNibSlider

KDXNibSlider::KDXNibSlider(TWind* window, OSType signature, SInt32 id) : KDXNibControl(window, signature, id) {
  if (fControl == nullptr) return;
  // The control itself always runs over whole steps from 0 to kControlRange; SetValue and
  // SetControlValue translate between these and the slider's own minimum and maximum.
  SetControl32BitMaximum(fControl, kControlRange);
  SetControl32BitMinimum(fControl, 0);
  SetControl32BitValue(fControl, 0);
  // Set before the action proc, which finds the slider through it.
  SetControlReference(fControl, SRefCon(this));
  fAction = NewControlActionUPP(HandleAction);
  SetControlAction(fControl, fAction);
  fTracking = new KDXNibSliderTrackingHandler(this);
}

KDXNibSlider::~KDXNibSlider() {
  if (fControl != nullptr && IsValidControlHandle(fControl)) {
    // The control may outlive the wrapper, so the action proc is taken off and the reference
    // cleared if it is still ours.
    SetControlAction(fControl, nullptr);
    if (GetControlReference(fControl) == SRefCon(this)) SetControlReference(fControl, 0);
  } else if (fTracking != nullptr) {
    fTracking->ForgetInstallation();
  }
  delete fTracking;
}

void KDXNibSlider::Enable() {
  KDXNibControl::Enable();
  // fEnabled is what makes SetControlValue ignore the thumb; the reporter field is switched along
  // with the slider.
  fEnabled = true;
  if (fReporter) fReporter->Enable();
}

void KDXNibSlider::Disable() {
  KDXNibControl::Disable();
  fEnabled = false;
  if (fReporter) fReporter->Disable();
}

double KDXNibSlider::SetMax(double maximum) {
  const double previous = fMaximum;
  if (maximum == fMaximum) return previous;
  fMaximum = maximum;
  const double value = fValue;
  // Clamping cannot yield a value below the minimum, so the comparison in SetValue has to differ.
  // With a value of 8 and a new maximum of 5, the helper is told 5; with a value of 3 it is told 3
  // again.
  fValue = fMinimum - 1;  // so that the value is seen to change and is reported
  SetValue(value, 1);
  return previous;
}

double KDXNibSlider::SetMin(double minimum) {
  const double previous = fMinimum;
  // Stores the limit only; unlike SetMax it leaves the value to the next SetValue.
  fMinimum = minimum;
  return previous;
}

double KDXNibSlider::SetDefaultValue(double value) {
  const double previous = fDefault;
  fDefault = value;
  return previous;
}

// Every change of value passes through here: it is clamped, snapped to the detent, stored,
// reported, shown in the reporter, and finally turned into a thumb position. A report of 0
// silences the helper but not the reporter field.
double KDXNibSlider::SetValue(double value, int report) {
  const double previous = fValue;
  double v = std::fmax(fMinimum, std::fmin(fMaximum, value));
  if (fDetent != 0) {
    // Steps count from the minimum, not from zero: with minimum 1 and detent 2, a value of 4 is
    // 1.5 steps, rounds to 2 and becomes 5.
    v = std::round((v - fMinimum) / fDetent) * fDetent + fMinimum;  // halves away from zero
    // Rounding up may pass the maximum (0 to 10, detent 4: 10 would be 12).
    v = std::fmax(fMinimum, std::fmin(fMaximum, v));
  }
  if (v != fValue) {
    // Stored before the helper is called, so a call back into the slider starts from the new
    // value.
    fValue = v;
    if (report != 0 && fHelper != nullptr) fHelper(fReference, v);
  }
  if (fReporter != nullptr) {
    char text[64];
    // Shown with one decimal, also when the value did not change: 3.14159 reads 3.1.
    std::snprintf(text, sizeof text, "%.1f", fValue);
    fReporter->SetText(text);
  }
  // While the thumb is the source it is left where it was dragged, even if the value snapped to a
  // detent elsewhere.
  if (!fFromControl && fControl != nullptr) {
    // An empty range has no position: the control sits at 0.
    const double span = fMaximum - fMinimum;
    // In a range of 0 to 10 a value of 2.5 puts the thumb at a quarter of kControlRange, with
    // fractions cut off.
    const SInt32 position = span == 0 ? 0 : SInt32(std::trunc((fValue - fMinimum) / span * kControlRange));
    SetControl32BitValue(fControl, position);
    // The position follows, so that a later move of the thumb back to where
    // it was before this value is not taken for no move at all.
    fPosition = double(position) / kControlRange;
  }
  return previous;
}

// Takes the thumb's position as a fraction from 0 to 1; values outside are clamped. A disabled
// slider ignores it.
void KDXNibSlider::SetControlValue(double position, int report) {
  if (!fEnabled) return;
  position = std::fmax(0.0, std::fmin(1.0, position));
  // The action proc can be called repeatedly while the thumb is held still; an unchanged position
  // ends here and reports nothing.
  if (position == fPosition) return;
  fPosition = position;
  fFromControl = true;
  // From -10 to 10, position 0.25 gives -10 + 20 * 0.25 = -5. The flag around the call must be
  // cleared again, or later values set by the program would no longer move the thumb.
  SetValue(fMinimum + (fMaximum - fMinimum) * position, report);
  fFromControl = false;
}

KDXNibSlider::HelperProc KDXNibSlider::SetHelper(HelperProc helper) {
  HelperProc previous = fHelper;
  fHelper = helper;
  return previous;
}
long KDXNibSlider::SetReference(long reference) {
  long previous = fReference;
  fReference = reference;
  return previous;
}
double KDXNibSlider::SetDetent(double step) {
  double previous = fDetent;
  fDetent = step;
  return previous;
}
KDXNibTextControl* KDXNibSlider::SetReporter(KDXNibTextControl* reporter) {
  KDXNibTextControl* previous = fReporter;
  fReporter = reporter;
  return previous;
}

// Dividing by a double keeps the fraction; whole-number division would leave only 0 and 1.
void KDXNibSlider::UpdateFromNibControl(SInt32 controlValue) { SetControlValue(controlValue / double(kControlRange), 1); }

void KDXNibSlider::HandleAction(ControlRef control, ControlPartCode) {
  auto* slider = reinterpret_cast<KDXNibSlider*>(GetControlReference(control));
  // The reference is null once the wrapper has detached itself.
  if (slider != nullptr) slider->UpdateFromNibControl(GetControl32BitValue(control));
}

// ---- KDXNibSplitBar

namespace {

// Shared by every split bar; loaded once (a missing image stays none).
CGImageRef SplitThumb(bool vertical) {
  static CGImageRef v = vxo::carbon::CreateBundleImage("VSplitThumb", "png", nullptr);
  static CGImageRef h = vxo::carbon::CreateBundleImage("HSplitThumb", "png", nullptr);
  return vertical ? v : h;
}

}  // namespace

KDXNibSplitBar::KDXNibSplitBar(TWind* window, OSType signature, SInt32 id) : KDXNibControl(window, signature, id) {
  if (fControl != nullptr) fTracking = new KDXSplitTrackingHandler(this);
}

KDXNibSplitBar::~KDXNibSplitBar() {
  // The tracking handler exists only if a control was found, so an invalid control here means it
  // has been disposed of.
  if (fTracking && !IsValidControlHandle(fControl)) fTracking->ForgetInstallation();
  delete fTracking;
}

// Both pointers are borrowed: the bar does not delete these wrappers, and they must stay alive
// while it uses them.
void KDXNibSplitBar::SetControls(KDXNibControl* before, KDXNibControl* after) {
  fBefore = before;
  fAfter = after;
}

void KDXNibSplitBar::SetHorizontalSplit() {
  fHorizontal = true;
  UpdateUnderlyingControl();
}

void KDXNibSplitBar::UpdateUnderlyingControl() {
  if (fControl == nullptr) return;
  ControlKind kind{};
  GetControlKind(fControl, &kind);
  CGImageRef image = SplitThumb(fHorizontal);
  // Only an image view can take the thumb image. The kind starts as zero, so a failed query
  // matches nothing and the control is left alone.
  if (kind.kind == kControlKindHIImageView && image != nullptr) HIImageViewSetImage(fControl, image);
}

// ---- KDXNibSegmentedControl

KDXNibSegmentedControl::KDXNibSegmentedControl(TWind* window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {
  if (fControl == nullptr) return;
  const UInt32 n = HISegmentedViewGetSegmentCount(fControl);
  // The toolbox numbers segments from 1. Radio behaviour makes choosing one segment release the
  // others.
  for (UInt32 i = 1; i <= n; ++i) HISegmentedViewSetSegmentBehavior(fControl, i, kHISegmentBehaviorRadio);
}

void KDXNibSegmentedControl::SetNumberOfSegments(UInt32 count) {
  if (fControl == nullptr) return;
  HISegmentedViewSetSegmentCount(fControl, count);
  // The count may have grown, so the behaviour is set again on all segments, new ones included.
  if (fRadio)
    for (UInt32 i = 1; i <= count; ++i) HISegmentedViewSetSegmentBehavior(fControl, i, kHISegmentBehaviorRadio);
}

void KDXNibSegmentedControl::SetNthTitle(UInt32 n, const KDXString& title) {
  if (fControl == nullptr) return;
  CFStringRef s = static_cast<CFStringRef>(title);
  if (s == nullptr) s = title.GetMacRomanCFStringRef();
  // n counts from 0 and the toolbox from 1: n = 0 labels the first segment.
  HISegmentedViewSetSegmentLabel(fControl, n + 1, s);
  if (s) CFRelease(s);
}

// ---- KDXNibImageViewControl

KDXNibImageViewControl::KDXNibImageViewControl(TWind* window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {}

void KDXNibImageViewControl::SetImage(CGImageRef image) {
  if (fControl) HIImageViewSetImage(fControl, image);
}

void KDXNibImageViewControl::SetImage(const char* name, const char* type, const char* subdirectory) {
  CGImageRef image = vxo::carbon::CreateBundleImage(name, type, subdirectory);
  // A missing image leaves the one already shown in place.
  if (image == nullptr) return;
  SetImage(image);
  // Drops the reference from creating the image; the view holds its own.
  CGImageRelease(image);
}
