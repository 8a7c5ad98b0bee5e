// Control Manager and HIView stand-in: controls in windows (push buttons,
// check boxes, radio buttons, static and edit text, search fields, popup
// buttons, sliders, segmented views, image views, user panes used as split
// bars, scroll bars and the data browser list), found by position
// (FindControl), by control ID (GetControlByID) and tracked with the mouse
// through the Event Manager. Each control has an event target whose parent
// is its window's; a standard handler installed first (so run last) does
// the hit test, the tracking, the text keys and the wheel, and its value
// field and command events. Controls draw themselves in one plain look on
// their window's port. The text box (TETextBox) is here too.
// The data browser's items and callbacks are in DataBrowser.h.
// Main thread only. Results: noErr, errUnknownControl, errDataNotSupported,
// errControlPropertyNotFound, paramErr; queries on null answer 0/false/none.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/CGContext.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "platform/cf/CFString.h"

typedef ControlRef HIViewRef;
typedef SInt16 ControlPartCode;
typedef SInt16 ControlFocusPart;
typedef OSType ResType;
typedef void (*ControlActionProcPtr)(ControlRef control, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;
inline ControlActionUPP NewControlActionUPP(ControlActionProcPtr p) { return p; }
inline void DisposeControlActionUPP(ControlActionUPP) {}

enum : OSStatus {
  errUnknownControl = -30584,
  errDataNotSupported = -30580,
  errControlPropertyNotFound = -5603,
  errControlPropertyInvalid = -5602,
  controlHandleInvalidErr = -30599,
};

struct ControlID {
  OSType signature;
  SInt32 id;
};

struct ControlKind {
  OSType signature;
  OSType kind;
};

struct HIRect {
  struct {
    float x, y;
  } origin;
  struct {
    float width, height;
  } size;
};

// Part codes.
enum : ControlPartCode {
  kControlNoPart = 0,
  kControlLabelPart = 1,
  kControlMenuPart = 2,
  kControlTrianglePart = 4,
  kControlEditTextPart = 5,
  kControlPicturePart = 6,
  kControlIconPart = 7,
  kControlClockPart = 8,
  kControlListBoxPart = 24,
  kControlButtonPart = 10,
  kControlCheckBoxPart = 11,
  kControlRadioButtonPart = 12,
  kControlUpButtonPart = 20,
  kControlDownButtonPart = 21,
  kControlPageUpPart = 22,
  kControlPageDownPart = 23,
  kControlIndicatorPart = 129,
  kControlDisabledPart = 254,
  kControlInactivePart = 255,
};
enum : ControlFocusPart { kControlFocusNoPart = 0, kControlFocusNextPart = -1, kControlFocusPrevPart = -2 };

// Procedure ids of NewControl and 'CNTL' resources.
enum : SInt16 {
  pushButProc = 0,
  checkBoxProc = 1,
  radioButProc = 2,
  scrollBarProc = 16,
  kControlEditTextProc = 272,
  kControlStaticTextProc = 288,
  kControlPopupButtonProc = 400,
  kControlSliderProc = 48,
  kControlUserPaneProc = 256,
};

// Control kinds (signature 'appl').
enum : OSType {
  kControlKindSignatureApple = 'appl',
  kControlKindPushButton = 'push',
  kControlKindCheckBox = 'cbox',
  kControlKindRadioButton = 'rdio',
  kControlKindScrollBar = 'sbar',
  kControlKindStaticText = 'stxt',
  kControlKindEditUnicodeText = 'eutx',
  kControlKindHISearchField = 'srfd',
  kControlKindPopupButton = 'popb',
  kControlKindSlider = 'sldr',
  kControlKindHISegmentedView = 'sgmt',
  kControlKindHIImageView = 'imag',
  kControlKindUserPane = 'upan',
  kControlKindDataBrowser = 'datb',
};

// Data tags.
enum : ResType {
  kControlEditTextTextTag = 'text',
  kControlEditTextCFStringTag = 'cfst',
  kControlEditTextSelectionTag = 'sele',
  kControlEditTextKeyFilterTag = 'fltr',
  kControlEditTextValidationProcTag = 'vali',
  kControlEditTextSingleLineTag = 'sglc',  // Boolean: line breaks of text set become blanks
  kControlEditTextPasswordTag = 'pasw',    // Boolean: the field shows an asterisk for every byte typed
  kControlStaticTextTextTag = 'text',
  kControlStaticTextCFStringTag = 'cfst',
  kControlPopupButtonMenuHandleTag = 'mhan',  // the popup's menu; setting it retains the menu
  kControlPopupButtonMenuRefTag = 'mhan',
  kControlPopupButtonCheckCurrentTag = 'chck',
  kControlFontStyleTag = 'font',
  kControlEditTextPostUpdateProcTag = 'upup',
  kControlPushButtonDefaultTag = 'dflt',
  kControlPushButtonCancelTag = 'cncl',
  kControlSizeTag = 'size',  // a ControlSize, any kind
};
enum : ControlPartCode { kControlEntireControl = 0 };

// The edit field's selection ('sele').
struct ControlEditTextSelectionRec {
  SInt16 selStart;
  SInt16 selEnd;
};

// Key filter ('fltr'): may change the key, or block it.
typedef SInt16 ControlKeyFilterResult;
enum : ControlKeyFilterResult { kControlKeyFilterBlockKey = 0, kControlKeyFilterPassKey = 1 };
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                          EventModifiers* modifiers);
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
inline ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr p) { return p; }
// Post-update ('upup'): false undoes the change just made.
typedef Boolean (*ControlEditTextPostUpdateProcPtr)(ControlRef control, CFStringRef oldText, void* userData);
struct ControlEditTextPostUpdateRec {
  ControlEditTextPostUpdateProcPtr proc;
  void* userData;
};

// Font style ('font'): only the size (flag kControlUseSizeMask) and, for
// static text, the text colour (kControlUseForeColorMask) are kept.
enum : SInt16 { kControlUseFontMask = 1, kControlUseFaceMask = 2, kControlUseSizeMask = 4, kControlUseForeColorMask = 0x40 };
struct ControlFontStyleRec {
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;
  RGBColor foreColor;
  RGBColor backColor;
};

// Control events the standard handler sends or answers.
enum : UInt32 {
  kEventControlSetFocusPart = 7,
  kEventControlHit = 1,
  kEventControlValueFieldChanged = 151,
  kEventSearchFieldCancelClicked = 1,
  kEventClassSearchField = 'srfd',
};
enum : EventParamName {
  kEventParamControlPart = 'cprt',
  kEventParamDirectionInverted = 'diri',
  kEventParamKeyCode = 'kcod',
  kEventParamKeyMacCharCodes = 'kchr',
};
enum : EventParamType {
  typeControlPartCode = 'cprt',
};
// The class and kinds of raw key events carried in 'tske'.
enum : UInt32 { kEventRawKeyDown = 1 };

ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 value,
                      SInt16 minimum, SInt16 maximum, SInt16 procID, SRefCon refCon);
// From the 'CNTL' resource: bounds (8 bytes), value, visible, maximum,
// minimum, procedure id (16-bit each), reference (32-bit), title (Pascal).
ControlRef GetNewControl(SInt16 resourceID, WindowRef window);
// A control of a kind (the interface files' way): bounds local to the content.
OSStatus CreateControlOfKind(WindowRef window, const Rect* bounds, OSType kind, ControlRef* outControl);
void DisposeControl(ControlRef control);
void KillControls(WindowRef window);
Boolean IsValidControlHandle(ControlRef control);
WindowRef GetControlOwner(ControlRef control);
OSStatus GetControlKind(ControlRef control, ControlKind* kind);

ControlPartCode FindControl(Point localPoint, WindowRef window, ControlRef* outControl);
ControlRef FindControlUnderMouse(Point localPoint, WindowRef window, ControlPartCode* outPart);
ControlPartCode TestControl(ControlRef control, Point localPoint);
// Sends hit test and track to the control's target; the standard track
// follows the mouse until the button is up (the mouse-up is consumed),
// calling the action procedure (the given one, or the control's own when
// it is (ControlActionUPP)-1) while the mouse is in the part. Returns the
// part the button was released in, 0 outside.
ControlPartCode TrackControl(ControlRef control, Point localPoint, ControlActionUPP action);
ControlPartCode HandleControlClick(ControlRef control, Point localPoint, EventModifiers modifiers,
                                  ControlActionUPP action);
// A key to the control (text fields edit with it). Returns the part, 0 when not taken.
ControlPartCode HandleControlKey(ControlRef control, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers);

void HiliteControl(ControlRef control, ControlPartCode part);
ControlPartCode GetControlHilite(ControlRef control);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
Boolean IsControlVisible(ControlRef control);
OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw);
OSStatus EnableControl(ControlRef control);
OSStatus DisableControl(ControlRef control);
Boolean IsControlEnabled(ControlRef control);
OSStatus ActivateControl(ControlRef control);
OSStatus DeactivateControl(ControlRef control);
Boolean IsControlActive(ControlRef control);

SInt16 GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, SInt16 value);
SInt16 GetControlMinimum(ControlRef control);
void SetControlMinimum(ControlRef control, SInt16 value);
SInt16 GetControlMaximum(ControlRef control);
void SetControlMaximum(ControlRef control, SInt16 value);
SInt32 GetControl32BitValue(ControlRef control);
void SetControl32BitValue(ControlRef control, SInt32 value);
SInt32 GetControl32BitMinimum(ControlRef control);
void SetControl32BitMinimum(ControlRef control, SInt32 value);
SInt32 GetControl32BitMaximum(ControlRef control);
void SetControl32BitMaximum(ControlRef control, SInt32 value);

void SetControlTitle(ControlRef control, ConstStr255Param title);
void GetControlTitle(ControlRef control, Str255 title);
OSStatus SetControlTitleWithCFString(ControlRef control, CFStringRef title);
OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* title);
void SetControlReference(ControlRef control, SRefCon data);
SRefCon GetControlReference(ControlRef control);
void SetControlAction(ControlRef control, ControlActionUPP action);
ControlActionUPP GetControlAction(ControlRef control);
OSStatus SetControlCommandID(ControlRef control, UInt32 commandID);
OSStatus GetControlCommandID(ControlRef control, UInt32* commandID);

Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
void MoveControl(ControlRef control, SInt16 h, SInt16 v);
void SizeControl(ControlRef control, SInt16 w, SInt16 h);
// The size that fits the title (buttons, check boxes, texts, popups); other
// kinds answer their bounds.
OSStatus GetBestControlRect(ControlRef control, Rect* outRect, SInt16* outBaseLineOffset);

void Draw1Control(ControlRef control);
void DrawControls(WindowRef window);
void UpdateControls(WindowRef window, RgnHandle region);

OSStatus SetWindowDefaultButton(WindowRef window, ControlRef control);
OSStatus SetWindowCancelButton(WindowRef window, ControlRef control);
OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* control);
OSStatus GetWindowCancelButton(WindowRef window, ControlRef* control);

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl);
OSStatus SetControlID(ControlRef control, const ControlID* id);
OSStatus GetControlID(ControlRef control, ControlID* id);

typedef UInt16 ControlSize;
enum : ControlSize { kControlSizeNormal = 0, kControlSizeSmall = 1, kControlSizeLarge = 2, kControlSizeMini = 3 };

// Data of a part ('tags' above); errDataNotSupported for a tag the kind lacks.
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data);
OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                     Size* actualSize);
OSErr GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size);

// Properties: bytes by creator and tag.
OSStatus SetControlProperty(ControlRef control, OSType creator, OSType tag, UInt32 size, const void* data);
OSStatus GetControlProperty(ControlRef control, OSType creator, OSType tag, UInt32 bufferSize, UInt32* actualSize,
                            void* buffer);
OSStatus GetControlPropertySize(ControlRef control, OSType creator, OSType tag, UInt32* size);
OSStatus RemoveControlProperty(ControlRef control, OSType creator, OSType tag);

// Keyboard focus: one control per window.
OSErr SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part);
OSErr GetKeyboardFocus(WindowRef window, ControlRef* control);
OSErr ClearKeyboardFocus(WindowRef window);
// The focus moves to the next (previous) visible, enabled text field of the
// window, in the order the controls were made, wrapping; its text is selected.
OSErr AdvanceKeyboardFocus(WindowRef window);
OSErr ReverseKeyboardFocus(WindowRef window);

// HIView: frames in the coordinates of the window's content.
OSStatus HIViewGetFrame(HIViewRef view, HIRect* frame);
OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame);
OSStatus HIViewGetBounds(HIViewRef view, HIRect* bounds);
OSStatus HIViewSetVisible(HIViewRef view, Boolean visible);
Boolean HIViewIsVisible(HIViewRef view);
OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay);
WindowRef HIViewGetWindow(HIViewRef view);
// Converting to a null view gives the window's root coordinates, which
// start at the top-left of the window's structure (the frame and title bar
// included); from a null view it is the reverse.
OSStatus HIViewConvertRect(HIRect* rect, HIViewRef from, HIViewRef to);
OSStatus HIViewFindByID(WindowRef window, ControlID id, HIViewRef* outView);

// Segmented views: segments numbered from 1.
typedef UInt32 HISegmentBehavior;
enum : HISegmentBehavior {
  kHISegmentBehaviorMomentary = 1,
  kHISegmentBehaviorRadio = 2,
  kHISegmentBehaviorToggles = 3,
  kHISegmentBehaviorSticky = 4,
};
OSStatus HISegmentedViewSetSegmentCount(HIViewRef view, UInt32 count);
UInt32 HISegmentedViewGetSegmentCount(HIViewRef view);
OSStatus HISegmentedViewSetSegmentBehavior(HIViewRef view, UInt32 segment, HISegmentBehavior behavior);
HISegmentBehavior HISegmentedViewGetSegmentBehavior(HIViewRef view, UInt32 segment);
OSStatus HISegmentedViewSetSegmentLabel(HIViewRef view, UInt32 segment, CFStringRef label);
OSStatus HISegmentedViewCopySegmentLabel(HIViewRef view, UInt32 segment, CFStringRef* label);

// Image views hold a reference to their image (CGContext.h).
OSStatus HIImageViewSetImage(HIViewRef view, CGImageRef image);
CGImageRef HIImageViewCopyImage(HIViewRef view);
// The opacity the image is drawn at, 0 ... 1 (1 at creation).
OSStatus HIImageViewSetAlpha(HIViewRef view, CGFloat alpha);
CGFloat HIImageViewGetAlpha(HIViewRef view);
// The bounds of the view a control lies in: controls here are not nested,
// so it is the window's content, at origin 0.
OSStatus HIViewGetBoundsOfSuperview(HIViewRef view, HIRect* bounds);

// The longest time between the clicks of a double click, in ticks.
UInt32 GetDblTime();

// The text box: text drawn in a rectangle of the current port, wrapped at
// words (on one line when the rectangle is at most 16 pixels high), clipped
// to the rectangle.
enum : SInt16 { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };
void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just);

struct OpaqueMenuRef;

namespace vxo::carbon {
// Removes the controls of a window that is going (the Window Manager calls it).
void DisposeControlsOf(WindowRef window);
// The first control of the window whose id (any signature) is n.
ControlRef ControlWithIDNumber(WindowRef window, SInt32 n);
// The lines a static text shows, wrapped at its width as it draws them
// (its text broken at "\n", then at blanks), and the height of one line:
// the lines from the top that fit its height are drawn, the rest clipped.
std::vector<std::string> StaticTextLines(ControlRef control, SInt16* lineHeight = nullptr);
// The window's controls in creation order (the modal loops' log lines).
std::vector<ControlRef> ControlsOfWindow(WindowRef window);
// Text of a text field or static text as UTF-8 (tests, scripted answers).
std::string ControlText(ControlRef control);
// Types a UTF-8 text into a text control as keys would (tests, scripted answers).
void TypeIntoControl(ControlRef control, const char* utf8);
// The menu the popup button holds (tag 'mhan'), or none.
OpaqueMenuRef* PopupMenuOf(ControlRef control);
// A PNG file of the bundle's resources folder, [subdirectory/]name.type; none
// when it is missing or not a PNG. The caller releases it.
CGImageRef CreateBundleImage(const char* name, const char* type, const char* subdirectory);
// Sends a command event (kEventCommandProcess) to a window's target, as a
// button with a command id does; the result of the handlers.
OSStatus SendWindowCommand(WindowRef window, UInt32 commandID);
}  // namespace vxo::carbon
