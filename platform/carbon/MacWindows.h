// Window Manager stand-in: windows by class, attributes and procedure id,
// window groups and their levels (floating above document, modal above
// both, utility above all), z-order, activation and highlighting, part
// codes (FindWindow), tracking of drag, grow and boxes through the Event
// Manager's mouse, zoom and collapse, sheets, update regions with update
// and activate events, the screen device and menu-bar height, and the
// compositor that draws every visible window with a plain frame of our own
// on the virtual desktop (platform/display). Every window is buffered: its
// port keeps its content pixels, so overlapping costs no redraw.
// Not here: menus, controls, dialogs (their own stand-ins).
// Main thread only. Results: noErr, paramErr (null or unknown window),
// errInvalidWindowRef; queries on null answer 0/false/none.
#pragma once

#include <string>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"
#include "platform/cf/CFString.h"

typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;
typedef SInt16 WindowPartCode;
typedef long SRefCon;  // pointer-wide: it often holds an object's address
typedef UInt32 WindowActivationScope;
typedef SInt32 CGWindowLevel;
typedef SInt32 CGWindowLevelKey;
typedef struct OpaqueWindowGroupRef* WindowGroupRef;
typedef WindowRef WindowPtr;

enum : OSStatus { errInvalidWindowRef = -5600, errWindowNotFound = -5604, errWindowDoesNotHaveProxy = -5605 };

enum : WindowClass {
  kAlertWindowClass = 1,
  kMovableAlertWindowClass = 2,
  kModalWindowClass = 3,
  kMovableModalWindowClass = 4,
  kFloatingWindowClass = 5,
  kDocumentWindowClass = 6,
  kUtilityWindowClass = 8,
  kHelpWindowClass = 10,
  kSheetWindowClass = 11,
  kToolbarWindowClass = 12,
  kPlainWindowClass = 13,
  kOverlayWindowClass = 14,
  kSheetAlertWindowClass = 15,
  kAltPlainWindowClass = 16,
  kDrawerWindowClass = 20,
  kAllWindowClasses = 0xFFFFFFFF,
};

enum : WindowAttributes {
  kWindowNoAttributes = 0,
  kWindowCloseBoxAttribute = 1u << 0,
  kWindowHorizontalZoomAttribute = 1u << 1,
  kWindowVerticalZoomAttribute = 1u << 2,
  kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute,
  kWindowCollapseBoxAttribute = 1u << 3,
  kWindowResizableAttribute = 1u << 4,
  kWindowStandardDocumentAttributes =
      kWindowCloseBoxAttribute | kWindowFullZoomAttribute | kWindowCollapseBoxAttribute | kWindowResizableAttribute,
  kWindowStandardFloatingAttributes = kWindowCloseBoxAttribute | kWindowCollapseBoxAttribute,
  kWindowFloatsOverAllAttribute = 1u << 14,  // a utility window above every application's windows
  kWindowCompositingAttribute = 1u << 19,
  kWindowNoShadowAttribute = 1u << 21,
  kWindowHideOnSuspendAttribute = 1u << 24,
  kWindowStandardHandlerAttribute = 1u << 25,
  kWindowHideOnFullScreenAttribute = 1u << 26,
  kWindowInWindowMenuAttribute = 1u << 27,
  kWindowLiveResizeAttribute = 1u << 28,
};

enum : WindowRegionCode {
  kWindowTitleBarRgn = 0,
  kWindowTitleTextRgn = 1,
  kWindowCloseBoxRgn = 2,
  kWindowZoomBoxRgn = 3,
  kWindowDragRgn = 5,
  kWindowGrowRgn = 6,
  kWindowCollapseBoxRgn = 7,
  kWindowStructureRgn = 32,
  kWindowContentRgn = 33,
  kWindowUpdateRgn = 34,
};

enum : WindowPartCode {
  inDesk = 0,
  inNoWindow = 0,
  inMenuBar = 1,
  inSysWindow = 2,
  inContent = 3,
  inDrag = 4,
  inGrow = 5,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
  inCollapseBox = 11,
  inProxyIcon = 12,
  inToolbarButton = 13,
  inStructure = 15,
};

// Window procedure ids of NewCWindow.
enum : SInt16 {
  documentProc = 0,
  dBoxProc = 1,
  plainDBox = 2,
  altDBoxProc = 3,
  noGrowDocProc = 4,
  movableDBoxProc = 5,
  zoomDocProc = 8,
  zoomNoGrow = 12,
  floatProc = 1985,
  floatGrowProc = 1987,
  floatZoomProc = 1989,
  floatZoomGrowProc = 1991,
};

enum : WindowActivationScope {
  kWindowActivationScopeNone = 0,
  kWindowActivationScopeIndependent = 1,
  kWindowActivationScopeAll = 2,
};

// Levels of the standard groups; the keys of CGWindowLevelForKey.
enum : CGWindowLevelKey {
  kCGBaseWindowLevelKey = 0,
  kCGNormalWindowLevelKey = 4,
  kCGFloatingWindowLevelKey = 5,
  kCGModalPanelWindowLevelKey = 8,
  kCGUtilityWindowLevelKey = 19,
};
CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key);

// Window events sent to a window's target.
enum : UInt32 {
  kEventWindowActivated = 5,
  kEventWindowDeactivated = 6,
  kEventWindowGetClickActivation = 7,
  kEventWindowShown = 24,
  kEventWindowHidden = 25,
};
enum : EventParamName { kEventParamClickActivation = 'clac', kEventParamWindowDefPart = 'wdpc' };
enum : EventParamType { typeClickActivationResult = 'clac' };
enum : UInt32 {
  kActivateAndIgnoreClick = 1,
  kActivateAndHandleClick = 3,
  kDoNotActivateAndHandleClick = 2,
};

// Custom window definitions (the procedure form only).
enum : SInt16 {
  kWindowMsgDraw = 0,
  kWindowMsgHitTest = 1,
  kWindowMsgGetFeatures = 7,
  kWindowMsgGetRegion = 8,
};
enum : SInt32 {
  wNoHit = 0,
  wInContent = 1,
  wInDrag = 2,
  wInGrow = 3,
  wInGoAway = 4,
  wInZoomIn = 5,
  wInZoomOut = 6,
  wInCollapseBox = 9,
  wInProxyIcon = 10,
};
// param is pointer-wide: some messages pass the address of a record.
typedef SInt32 (*WindowDefProcPtr)(SInt16 varCode, WindowRef window, SInt16 message, long param);
typedef WindowDefProcPtr WindowDefUPP;
inline WindowDefUPP NewWindowDefUPP(WindowDefProcPtr p) { return p; }
enum : UInt32 { kWindowDefProcPtr = 1 };
struct WindowDefSpec {
  UInt32 defType;
  WindowDefUPP defProc;
};
// The kWindowMsgGetRegion parameter: which region, and where it goes.
struct GetWindowRegionRec {
  RgnHandle winRgn;
  WindowRegionCode regionCode;
};

// The in-front marker of the behind parameters.
#define kFirstWindowOfClass ((WindowRef)(-1))

WindowRef NewCWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                     WindowRef behind, Boolean goAwayFlag, SRefCon refCon);
WindowRef NewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                    WindowRef behind, Boolean goAwayFlag, SRefCon refCon);
// Created hidden, at the front of its group. paramErr for a null out or
// bounds, errInvalidWindowRef... never; an empty content is allowed.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
OSStatus CreateCustomWindow(const WindowDefSpec* def, WindowClass windowClass, WindowAttributes attributes,
                            const Rect* contentBounds, WindowRef* outWindow);
void DisposeWindow(WindowRef window);
Boolean IsValidWindowPtr(WindowRef window);

CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);
void SetPortWindowPort(WindowRef window);

void SetWindowKind(WindowRef window, SInt16 kind);
SInt16 GetWindowKind(WindowRef window);
void SetWRefCon(WindowRef window, SRefCon refCon);
SRefCon GetWRefCon(WindowRef window);
void SetWTitle(WindowRef window, ConstStr255Param title);
void GetWTitle(WindowRef window, Str255 title);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title);

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
OSStatus HIWindowChangeClass(WindowRef window, WindowClass newClass);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese, WindowAttributes clearThese);
// How the window takes part in the desktop's overviews: kept, not acted on.
typedef UInt64 HIWindowAvailability;
enum : HIWindowAvailability {
  kHIWindowExposeHidden = 1u << 0,
  kHIWindowVisibleInAllSpaces = 1u << 8,
};
OSStatus HIWindowChangeAvailability(WindowRef window, HIWindowAvailability setThese, HIWindowAvailability clearThese);
OSStatus HIWindowGetAvailability(WindowRef window, HIWindowAvailability* availability);
OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope);
OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* scope);
// The window's opacity, 0 ... 1 (1 at creation): the desktop lays the
// window, frame and content, over what lies below at that opacity.
OSStatus SetWindowAlpha(WindowRef window, float alpha);
OSStatus GetWindowAlpha(WindowRef window, float* alpha);
// The modified mark of a document window (clear at creation).
OSStatus SetWindowModified(WindowRef window, Boolean modified);
Boolean IsWindowModified(WindowRef window);
// The proxy icon: the file a document window stands for. Set takes a
// reference holding a path; Get answers errWindowDoesNotHaveProxy without one.
struct FSRef;
OSStatus HIWindowSetProxyFSRef(WindowRef window, const FSRef* file);
OSStatus HIWindowGetProxyFSRef(WindowRef window, FSRef* file);
OSStatus RemoveWindowProxy(WindowRef window);

WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass);
WindowGroupRef GetWindowGroup(WindowRef window);
// A window raised to a higher level goes in front of that level; one that
// moves to the same or a lower level keeps its place in the window order.
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
OSStatus SetWindowGroupLevel(WindowGroupRef group, CGWindowLevel level);
OSStatus GetWindowGroupLevel(WindowGroupRef group, CGWindowLevel* level);
// Groups of one's own: their windows share the group's level (they layer
// together); the attributes are kept as given. Releasing a group puts its
// windows back in the group of their class.
typedef UInt32 WindowGroupAttributes;
enum : WindowGroupAttributes {
  kWindowGroupAttrSelectAsLayer = 1 << 0,
  kWindowGroupAttrMoveTogether = 1 << 1,
  kWindowGroupAttrLayerTogether = 1 << 2,
  kWindowGroupAttrSharedActivation = 1 << 3,
};
OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup);
OSStatus ReleaseWindowGroup(WindowGroupRef group);
OSStatus SetWindowGroupOwner(WindowGroupRef group, WindowRef owner);
WindowRef GetWindowGroupOwner(WindowGroupRef group);

// Order and activation. The active window is the one SelectWindow chose
// among the non-floating windows; floating windows are highlighted while
// visible. BringToFront and SendBehind do not change activation.
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
void SendBehind(WindowRef window, WindowRef behindWindow);
void HiliteWindow(WindowRef window, Boolean fHilite);
Boolean IsWindowHilited(WindowRef window);
Boolean IsWindowActive(WindowRef window);
WindowRef FrontWindow();
WindowRef FrontNonFloatingWindow();
WindowRef ActiveNonFloatingWindow();
WindowRef GetNextWindow(WindowRef window);
WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible);
OSStatus SetUserFocusWindow(WindowRef window);
WindowRef GetUserFocusWindow();

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void ShowHide(WindowRef window, Boolean showFlag);
Boolean IsWindowVisible(WindowRef window);
// Sheets: shown at the top centre of the parent's content, in front of it.
OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parent);
OSStatus HideSheetWindow(WindowRef sheet);
OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* parent);

// Geometry in global coordinates.
void MoveWindow(WindowRef window, SInt16 hGlobal, SInt16 vGlobal, Boolean front);
void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean fUpdate);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
// Structure or content bounds; other codes are paramErr.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle region);
// The frame's widths on each side of the content (top is the title bar).
OSStatus GetWindowStructureWidths(WindowRef window, Rect* widths);
OSStatus SetWindowStandardState(WindowRef window, const Rect* state);
OSStatus GetWindowStandardState(WindowRef window, Rect* state);
OSStatus SetWindowUserState(WindowRef window, const Rect* state);
OSStatus GetWindowUserState(WindowRef window, Rect* state);
Boolean IsWindowInStandardState(WindowRef window, Point* idealSize, Rect* idealStandardState);
OSStatus ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front);
OSStatus CollapseWindow(WindowRef window, Boolean collapse);
Boolean IsWindowCollapsed(WindowRef window);

// The part of the front-most window under a global point.
WindowPartCode FindWindow(Point where, WindowRef* window);
// Tracking: each reads the mouse through the Event Manager until the
// button is released (the mouse-up is consumed).
void DragWindow(WindowRef window, Point startPt, const Rect* boundsRect);
// (new height << 16) | new width, 0 when the size did not change;
// sizeConstraints: minimum height and width in top and left, maximum in bottom and right.
SInt32 GrowWindow(WindowRef window, Point startPt, const Rect* sizeConstraints);
Boolean TrackBox(WindowRef window, Point thePt, WindowPartCode partCode);
Boolean TrackGoAway(WindowRef window, Point thePt);
void DrawGrowIcon(WindowRef window);
// No window paths: never a path-select click.
Boolean IsWindowPathSelectClick(WindowRef window, const EventRecord* event);
OSStatus WindowPathSelect(WindowRef window, void* menu, SInt32* outMenuResult);

// Updates: local coordinates of the window's port. BeginUpdate limits the
// visible region to the update region and empties it; EndUpdate restores.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
OSStatus InvalWindowRgn(WindowRef window, RgnHandle region);
OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
void DisableScreenUpdates();
void EnableScreenUpdates();

// The one screen.
struct GDevice {
  Rect gdRect;
};
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;
enum : SInt16 { mainScreen = 11, screenDevice = 13, screenActive = 15 };
GDHandle GetMainDevice();
GDHandle GetDeviceList();
GDHandle GetNextDevice(GDHandle device);
Boolean TestDeviceAttribute(GDHandle device, SInt16 attribute);
// The device less the menu bar.
OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* availableRect);
SInt16 GetMBarHeight();

void SysBeep(SInt16 duration);

// Hands what was drawn in the window to the screen now.
OSStatus HIWindowFlush(WindowRef window);

// The arrow and the other theme cursors; the desktop shows no cursor shape
// of its own, so this only records the choice.
typedef UInt32 ThemeCursor;
enum : ThemeCursor { kThemeArrowCursor = 0 };
OSStatus SetThemeCursor(ThemeCursor cursor);

namespace vxo::carbon {
// Brings up the desktop the windows live on (shown or headless, as the
// display decides); the first window does it too. Main thread.
void StartDesktop();
// Beeps since the start or the last reset (tests).
int BeepCount();
void ResetBeeps();
ThemeCursor LastThemeCursor();
// The click count of the last mouse down that the display delivered.
int LastClickCount();
// Disposes of every window and forgets activation and focus (tests).
void DisposeAllWindows();
// Shrinks the content rectangle (global coordinates) that a window the user
// can size is about to take, so that it fits, title bar included, on the
// screen it mostly covers (the main screen when none): bounds stored on a
// larger screen. The top-left corner stays; a fixed-size window's rectangle
// is left as it is.
void ConstrainContentSizeToScreen(WindowRef window, Rect* content);
}  // namespace vxo::carbon
