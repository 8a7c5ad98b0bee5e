/*
 * Creates, draws, places, focuses and tears down a window through the Carbon Window Manager, with
 * gWindowServer holding the layer lists and the focused window. Both NewWindow forms end in
 * RecordPlatformWindow, which fills fWindPtr, and most later methods do nothing or return a
 * default while that field is null. Drawing and hit testing run between Setup and Restore, which
 * must be paired because they share a depth counter and a port lock count. SetWindowBounds,
 * SizeWindow and CenterWindow all pass through SetWindowBoundsNoForce, where the constraint hooks
 * and zoom states are applied. Close and the destructor dispose of the platform window, leave the
 * layer list and then give up focus, in that order.
 */
#include "framework/TWind.h"

#include <algorithm>
#include <cstring>

#include "framework/KDXDebug.h"
#include "framework/KDXDocument.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"

namespace {

constexpr SInt16 kGrowBoxSize = 15;
constexpr SInt32 kDefaultMinimumDimension = 64;
constexpr SInt32 kDefaultMaximumDimension = 32767;
constexpr WindowAttributes kResizableAttributes = 0x10000016;  // live resize, resizable, zoom both ways
constexpr WindowAttributes kUtilityFloatingAttribute = kWindowFloatsOverAllAttribute;
constexpr SInt16 kFallbackTitleHeight = 20;
constexpr SInt16 kMaximumBoundsInset = 3;

KDXRect ContentOf(WindowRef w) {
  Rect r{0, 0, 0, 0};
  GetWindowBounds(w, kWindowContentRgn, &r);
  return KDXRect(r);
}

// The active screen with the largest intersection with r; the main screen when none.
GDHandle ScreenFor(const KDXRect& r) {
  GDHandle best = nullptr;
  // Starting from zero with a strict comparison means a screen that is merely touched never wins
  // and a tie keeps the earlier device. With 300 x 600 of a window on one screen and 500 x 600 on
  // the next, the areas are 180000 and 300000, so the second is chosen.
  SInt64 bestArea = 0;
  for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d)) {
    if (!TestDeviceAttribute(d, screenDevice) || !TestDeviceAttribute(d, screenActive)) continue;
    KDXRect i = r & KDXRect((*d)->gdRect);
    SInt64 area = SInt64(i.Width()) * i.Height();
    if (area > bestArea) bestArea = area, best = d;
  }
  return best != nullptr ? best : GetMainDevice();
}

// The out buffer must hold 256 bytes: up to 255 are copied and a terminator always follows. A
// 300-byte text is cut to 255, and null gives an empty string.
void CopyPrompt(const char* text, char* out) {
  size_t n = text ? std::min<size_t>(std::strlen(text), 255) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Answers the click-activation query so that the click which brings an inactive window forward is
// also delivered to its content. Returning noErr ends the event here, so the standard answer does
// not replace this one.
OSStatus ClickActivationHandler(EventHandlerCallRef, EventRef event, void*) {
  UInt32 answer = kActivateAndHandleClick;
  SetEventParameter(event, kEventParamClickActivation, typeClickActivationResult, sizeof answer, &answer);
  return noErr;
}

}  // namespace

TWind::TWind() = default;

// NewWindow may reach the virtual MakeSystemGlobal, and during construction that call runs TWind's
// own version, not a subclass override.
TWind::TWind(const char* nibName, const char* windowName, int floating, WindowRef behind) {
  NewWindow(nibName, windowName, floating, behind);
}

// Must run before MakeSystemGlobal or SetWindowClass: those act on fWindPtr, and fCreationClass
// has to be read while the window still has its first class, because MakeSystemGlobal(false)
// returns to it.
void TWind::RecordPlatformWindow(WindowRef window, int floating) {
  fWindPtr = window;
  fWindowGroup = GetWindowGroup(window);
  GetWindowClass(window, &fCreationClass);
  fFloating = floating;
}

WindowRef TWind::NewWindow(const char* nibName, const char* windowName, int floating, WindowRef behind) {
  WindowRef w = gWindowServer.NewWindow(nibName, windowName, this, floating, behind);
  RecordPlatformWindow(w, floating);
  // A window from an interface file reports CanClose as false unless a subclass overrides it; the
  // other NewWindow takes the value from goAway.
  fCanClose = 0;
  static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowActivated},
                                        {kEventClassWindow, kEventWindowDeactivated}};
  // The raw this pointer is the handler's user data, so the handler has to be removed before the
  // object goes away; Close and the destructor both do so first.
  InstallWindowEventHandler(w, ActivationHandler, 2, kinds, this, &fActivateHandler);
  if (gWindowServer.QueryFloatingAppMode()) MakeSystemGlobal(true);
  return w;
}

WindowRef TWind::NewWindow(const Rect& bounds, int floating, int visible, int goAway, ConstStr255Param title,
                           short procID, WindowRef behind) {
  WindowRef w = gWindowServer.NewWindow(bounds, nullptr, this, floating, visible, goAway, title, procID, behind);
  if (w == nullptr) return nullptr;
  RecordPlatformWindow(w, floating);
  fCanClose = goAway;
  if (gWindowServer.QueryFloatingAppMode()) MakeSystemGlobal(true);
  if (behind == kKDXInFront) SelectWindow();
  return w;
}

OSStatus TWind::ActivationHandler(EventHandlerCallRef, EventRef event, void* self) {
  TWind* w = static_cast<TWind*>(self);
  // SelectWindow can itself cause another activation event for this window. The flag makes that
  // nested event fall through instead of selecting again without end.
  if (GetEventKind(event) == kEventWindowActivated && !w->fHandlingActivation) {
    w->fHandlingActivation = true;
    w->SelectWindow();
    w->fHandlingActivation = false;
  }
  return eventNotHandledErr;  // others may want it too
}

void TWind::InformVisibilityChanged(bool) {}

void TWind::DisposePlatformWindow(bool& portWasCurrent) {
  GrafPtr current = nullptr;
  GetPort(&current);
  // The comparison has to come before DisposeWindow, since the window's port cannot be asked for
  // afterwards. Callers use the answer to move the current port to the front document window, so
  // that it does not stay on a disposed one.
  portWasCurrent = fWindPtr != nullptr && current == GetWindowPort(fWindPtr);
  if (fWindPtr != nullptr) DisposeWindow(fWindPtr);
  fWindPtr = nullptr;
}

// The order matters. The handler goes first so that teardown events cannot call into a dying
// object, and sheets are hidden or deleted while fWindPtr still names a live window. The
// replacement port is looked up only after this window has left the layer list.
TWind::~TWind() {
  if (fActivateHandler != nullptr) RemoveEventHandler(fActivateHandler);
  fActivateHandler = nullptr;
  if (fShownAsSheet && fWindPtr != nullptr) HideSheetWindow(fWindPtr);
  gWindowServer.DeleteSheetsOn(fWindPtr);
  bool wasCurrent = false;
  DisposePlatformWindow(wasCurrent);
  fTag = 0;
  gWindowServer.RemoveFromList(this);
  Unfocus();
  if (wasCurrent) {
    if (TWind* front = gWindowServer.DocumentLayer(); front && front->fWindPtr) SetPortWindowPort(front->fWindPtr);
  }
}

// With fCloseDeletes set, the object is gone on return, so it must have been created with new and
// the caller may not touch it again. Otherwise only the platform window is released and the object
// lives on with a null fWindPtr.
void TWind::Close() {
  if (fCloseDeletes) {
    delete this;
    return;
  }
  if (fActivateHandler != nullptr) RemoveEventHandler(fActivateHandler);
  fActivateHandler = nullptr;
  bool wasCurrent = false;
  DisposePlatformWindow(wasCurrent);
  gWindowServer.RemoveFromList(this);
  Unfocus();
  if (wasCurrent) {
    if (TWind* front = gWindowServer.DocumentLayer(); front && front->fWindPtr) SetPortWindowPort(front->fWindPtr);
  }
}

void TWind::PositionChanged() {}
void TWind::QueryMinimumDimensions(long& width, long& height) {
  width = kDefaultMinimumDimension;
  height = kDefaultMinimumDimension;
}
void TWind::QueryMaximumDimensions(long& width, long& height) {
  width = kDefaultMaximumDimension;
  height = kDefaultMaximumDimension;
}
void TWind::ConstrainPosition(short&, short&) {}
void TWind::Constrain(long&, long&, int) {}
KDXRect& TWind::ConstrainBounds(KDXRect& r) { return r; }
void TWind::GetZoomOutBounds(KDXRect& r) { QueryMaximumWindowBounds(r); }
// DrawContent, Activate and SizeWindow all skip the grow box while this is false.
// MakeWindowResizable changes only the platform attributes, so a subclass that wants the icon must
// override this as well.
bool TWind::CanGrow() { return false; }
bool TWind::CanClose() { return fCanClose != 0; }
bool TWind::DoDragAlign() { return false; }
bool TWind::GetFrontClicks() { return false; }

void TWind::MakeWindowResizable(bool resizable) {
  if (fWindPtr == nullptr) return;
  ChangeWindowAttributes(fWindPtr, resizable ? kResizableAttributes : 0, resizable ? 0 : kResizableAttributes);
}

bool TWind::AllClicksBringToFront() { return true; }
void TWind::PreZoom() {}
void TWind::PostZoom() {}

void TWind::DrawContent() {
  if (CanGrow()) DrawWindowGrowIcon();
}

void TWind::CarbonDraw() { DrawContent(); }

// The argument is ignored because the grow icon looks different in active and inactive windows and
// has to be repainted on either change.
void TWind::Activate(int) {
  if (!CanGrow() || fWindPtr == nullptr) return;
  Setup();
  KDXRect r;
  QueryWindowBounds(r);
  TWindInvalRect(KDXRect(r.bottom - kGrowBoxSize, r.right - kGrowBoxSize, r.right, r.bottom));
  Restore();
}

short TWind::HitTest(Point global) {
  if (fWindPtr == nullptr) return -1;
  // GlobalToLocal converts against the current port, so this window's port must be made current
  // first. The origin is then reset so that the local point counts from the content's top left
  // corner.
  Setup();
  SetOrigin(0, 0);
  Point local = global;
  GlobalToLocal(&local);
  short r = HandleHitTest(KDXPoint(local));
  Restore();
  return r;
}

short TWind::HandleHitTest(const KDXPoint&) { return -1; }
int TWind::HandleKeyDown(long, short) { return 0; }
void TWind::Insert(char*) {}
void TWind::Print() {}
void TWind::EndPrinting() {}
void TWind::Idle() {}
void TWind::IdleHidden() {}
void TWind::BecomingUnfocused() {}

void TWind::Focus() {
  if (fWindPtr != nullptr) SetUserFocusWindow(fWindPtr);
  gWindowServer.SetFocusedWindow(this);
}

void TWind::Draw() {
  // Setup pushes a stack level even when it returns false for a missing window, so the failure
  // path needs its Restore too.
  if (!Setup()) {
    Restore();
    return;
  }
  // Between these calls drawing is clipped to the area marked invalid, and that mark is cleared.
  // Calling Draw on a window with nothing invalid therefore paints nothing.
  BeginUpdate();
  DrawContent();
  EndUpdate();
  Restore();
}

void TWind::SizeWindow(short width, short height, int redrawGrowBox) {
  if (fWindPtr == nullptr) return;
  const bool grow = redrawGrowBox && CanGrow();
  KDXRect local;
  // The grow box is invalidated at its old place before the resize and at its new place after it.
  // Without the first step the old icon could stay behind in the content of an enlarged window.
  if (grow) {
    Setup();
    QueryWindowBounds(local);
    TWindInvalRect(KDXRect(local.bottom - kGrowBoxSize, local.right - kGrowBoxSize, local.right, local.bottom));
  }
  KDXRect r = ContentOf(fWindPtr);
  r.right = r.left + width;
  r.bottom = r.top + height;
  SetWindowBoundsNoForce(r, 0);
  if (grow) {
    QueryWindowBounds(local);
    TWindInvalRect(KDXRect(local.bottom - kGrowBoxSize, local.right - kGrowBoxSize, local.right, local.bottom));
    Restore();
  }
}

void TWind::Show() {
  if (fWindPtr == nullptr) return;
  // Sampled before ShowWindow so that the placement hook runs only on a real change from hidden to
  // visible. InformVisibilityChanged is less strict and is called on every Show.
  const bool wasVisible = IsVisible();
  ShowWindow(fWindPtr);
  gWindowServer.SelectWindow(fWindPtr);
  Draw();
  if (!gWindowServer.QueryFloatingAppMode()) Focus();
  InformVisibilityChanged(true);
  if (!wasVisible && gTWindPlacementHook != nullptr) gTWindPlacementHook(this);
}

void TWind::ShowSheet(TWind* parent) {
  if (fWindPtr == nullptr || parent == nullptr || parent->fWindPtr == nullptr) return;
  // Hide and the destructor rely on this flag to choose HideSheetWindow, and Unfocus uses it to
  // decide whether focus goes back to another window.
  fShownAsSheet = true;
  ShowSheetWindow(fWindPtr, parent->fWindPtr);
  gWindowServer.SelectWindow(fWindPtr);
  Draw();
  Focus();
  InformVisibilityChanged(true);
}

void TWind::Hide() {
  if (fWindPtr == nullptr) return;
  const bool wasVisible = IsVisible();
  // Taken before hiding, so that a front window passes selection to the next visible one in its
  // own layer. If none is visible, nothing is selected.
  const bool wasFront = gWindowServer.DocumentLayer() == this || gWindowServer.FloatingLayer() == this;
  if (fShownAsSheet) {
    HideSheetWindow(fWindPtr);
    fShownAsSheet = false;
  } else {
    HideWindow(fWindPtr);
  }
  if (wasFront) {
    if (TWind* next = NextWindowInLayer(1)) next->SelectWindow();
  }
  InformVisibilityChanged(false);
  if (wasVisible && gTWindPlacementHook != nullptr) gTWindPlacementHook(this);
}

void TWind::MoveWindowTo(short h, short v, int select) { gWindowServer.MoveWindow(fWindPtr, h, v, select); }

// Pulls a rectangle back within reach of a screen before applying it. The top check comes last so
// that it wins and the title bar stays below the menu bar. With a screen top of 0, a menu bar of
// 22 and a title of 22, a requested top of 10 is shifted by 34 to 44.
void TWind::SetWindowBounds(const KDXRect& r, int flag) {
  KDXRect c = r;
  GDHandle screen = ScreenFor(c);
  KDXRect s((*screen)->gdRect);
  if (screen == GetMainDevice()) s.top += GetMBarHeight();
  Rect widths{0, 0, 0, 0};
  if (fWindPtr != nullptr) GetWindowStructureWidths(fWindPtr, &widths);
  const SInt32 title = widths.top;
  // A rectangle that overlaps no active screen is measured against the main one. If it lies wholly
  // past the right edge, its right side is lined up with the screen's right side, and the left and
  // bottom cases work the same way.
  if (c.left > s.right) c.Offset(s.right - c.right, 0);
  if (c.right < s.left) c.Offset(s.left - c.left, 0);
  if (c.top > s.bottom) c.Offset(0, s.bottom - c.bottom);
  if (c.top < s.top + title) c.Offset(0, s.top + title - c.top);
  SetWindowBoundsNoForce(c, flag);
}

// The requested rectangle goes through ConstrainBounds on a copy, so the caller's value is
// untouched. PreZoom and PostZoom bracket the whole change, which lets a subclass react to any
// move or resize made this way.
void TWind::SetWindowBoundsNoForce(const KDXRect& r, int) {
  if (fWindPtr == nullptr) return;
  PreZoom();
  KDXRect c = r;
  ConstrainBounds(c);
  Rect q = c;
  SetWindowStandardState(fWindPtr, &q);
  ::SetWindowBounds(fWindPtr, kWindowContentRgn, &q);
  SetWindowUserState(fWindPtr, &q);
  // The oversized rectangle covers any content the window can have, so everything is redrawn after
  // the change.
  Rect all{-32766, -32766, 32766, 32766};
  InvalWindowRect(fWindPtr, &all);
  KDXRect zoom;
  // Asked for only after the window has moved, because the default answer depends on the screen
  // the window now occupies. It replaces the standard state set above, leaving the user state as
  // the placed bounds and the standard state as the zoomed ones.
  GetZoomOutBounds(zoom);
  ConstrainBounds(zoom);
  Rect z = zoom;
  SetWindowStandardState(fWindPtr, &z);
  PostZoom();
}

void TWind::SelectWindow() {
  if (fWindPtr != nullptr) gWindowServer.SelectWindow(fWindPtr);
}

UInt32 TWind::GetWindowType() { return 'wind'; }
bool TWind::IsWindowType(UInt32 type) { return type == 'wind'; }
bool TWind::IsModal() { return false; }
int TWind::UserClickedOut() { return 1; }

void TWind::DrawWindowGrowIcon() {
  KDXAssertText(fWindPtr != NULL, "fWindPtr != NULL",
                "TWind::DrawWindowGrowIcon: The window ought to exist if we are going to draw into it!");
  DrawGrowIcon(fWindPtr);
}

int TWind::DoSetMouseCursor(KDXPoint&) { return 0; }

bool TWind::CanSave() { return fDocument ? fDocument->CanSave() : false; }
bool TWind::NeedsSave() { return fDocument ? fDocument->NeedsSave() : false; }
bool TWind::NeedsFileReference() { return fDocument ? fDocument->NeedsFileReference() : !fHasFileReference; }
int TWind::DoSave() { return fDocument ? fDocument->DoSave() : 0; }
int TWind::DoRead() { return fDocument ? fDocument->DoRead() : 0; }

// Without a document, a known file is written at once and an unknown one leads to SaveAs, which
// calls DoSave only if a target was chosen.
void TWind::Save() {
  if (fDocument) return fDocument->Save();
  if (fHasFileReference)
    DoSave();
  else
    SaveAs();
}

bool TWind::GetSaveFileTarget(FSSpec& file, char* prompt, char* defaultName) {
  if (fDocument) return fDocument->GetSaveFileTarget(file, prompt, defaultName);
  char p[256], d[256];
  CopyPrompt(prompt, p);
  CopyPrompt(defaultName, d);
  const KDXDocumentQuestions& q = KDXQueryDocumentQuestions();
  FSSpec chosen{};
  // A missing hook counts as a cancelled dialog. The caller's file is assigned only on success, so
  // a cancel leaves it unchanged.
  if (q.chooseSaveFile == nullptr || !q.chooseSaveFile(p, d, chosen)) return false;
  file = chosen;
  return true;
}

bool TWind::GetOpenFileTarget(FSSpec& file, char* prompt, long typeCount, unsigned long* types) {
  if (fDocument) return fDocument->GetOpenFileTarget(file, prompt, typeCount, types);
  const KDXDocumentQuestions& q = KDXQueryDocumentQuestions();
  FSSpec chosen{};
  if (q.chooseOpenFile == nullptr || !q.chooseOpenFile(prompt ? prompt : "", typeCount, types, chosen)) return false;
  file = chosen;
  return true;
}

void TWind::SaveAs() {
  if (fDocument) return fDocument->SaveAs();
  FSSpec file{};
  // The const is cast away only to fit the signature. The default prompt is a string literal, so
  // an override of GetSaveFileTarget must not write through it.
  if (GetSaveFileTarget(file, const_cast<char*>(fSavePrompt), nullptr)) {
    fFile = file;
    fHasFileReference = 1;
    DoSave();
  }
}

void TWind::SaveTo(FSSpec& file) {
  if (fDocument) return fDocument->SaveTo(file);
  fFile = file;
  fHasFileReference = 1;
  DoSave();
}

bool TWind::ReadFrom(FSSpec& file) {
  if (fDocument) return fDocument->ReadFrom(file, true);
  // DoRead takes no argument, so the file is stored before the call. Zero from DoRead means
  // success, and any other result leaves fHasFileReference as it was.
  fFile = file;
  bool ok = DoRead() == 0;
  if (ok) fHasFileReference = 1;
  return ok;
}

void TWind::MakeSystemGlobal(bool global) { SetWindowClass(global ? kUtilityWindowClass : fCreationClass); }
bool TWind::AlwaysShowInWindowMenu() { return false; }

// The rectangle is ignored: a null region flushes everything pending in the port's buffer.
void TWind::Flush(const KDXRect&) {
  if (fWindPtr != nullptr) QDFlushPortBuffer(GetWindowPort(fWindPtr), nullptr);
}

// Returns the class the window had before the call, or 0 without a window. Asking for the current
// class changes nothing, so attributes and group level are left alone.
UInt32 TWind::SetWindowClass(UInt32 windowClass) {
  if (fWindPtr == nullptr) return 0;
  WindowClass previous = 0;
  GetWindowClass(fWindPtr, &previous);
  if (previous == windowClass) return previous;
  const bool wasVisible = IsWindowVisible(fWindPtr);
  HIWindowChangeClass(fWindPtr, windowClass);
  if (windowClass == kUtilityWindowClass) {
    ChangeWindowAttributes(fWindPtr, kUtilityFloatingAttribute, kWindowHideOnSuspendAttribute);
    // The normal level applies only when floating application mode is on and gPluginModeDoesFloat
    // is zero; otherwise the window floats. The level belongs to the window group, so other
    // windows in that group move with it.
    CGWindowLevelKey key = (gWindowServer.QueryFloatingAppMode() && gPluginModeDoesFloat == 0) ? kCGNormalWindowLevelKey
                                                                                            : kCGFloatingWindowLevelKey;
    SetWindowGroupLevel(GetWindowGroup(fWindPtr), CGWindowLevelForKey(key));
  } else {
    ChangeWindowAttributes(fWindPtr, 0, kWindowHideOnSuspendAttribute | kUtilityFloatingAttribute);
  }
  // Changing the class can hide a window, so one that was visible is shown again.
  if (wasVisible && !IsWindowVisible(fWindPtr)) ShowWindow(fWindPtr);
  return previous;
}

// Calls may nest. In RefreshWindow the lock count goes from 0 to 1, Draw raises it to 2, and the
// two Restore calls bring it back to 0, where the bits are unlocked. Only the outermost level
// locks and unlocks.
bool TWind::Setup() {
  KDXAssertText(fStackDepth < kSavePortStackDepth, "fStackDepth < kSavePortStackDepth", "Port Stack overflowed!");
  GrafPtr current = nullptr;
  GetPort(&current);
  fSavedPorts[fStackDepth++] = current;
  if (fWindPtr == nullptr) return false;
  CGrafPtr port = GetWindowPort(fWindPtr);
  if (current != port) SetPort(port);
  if (fPortLockCount == 0) LockPortBits(port);
  ++fPortLockCount;
  return true;
}

void TWind::Restore() {
  KDXAssertText(fStackDepth > 0, "fStackDepth > 0", "Port Stack undeflowed!");
  if (fWindPtr != nullptr && fPortLockCount > 0) {
    if (--fPortLockCount == 0) UnlockPortBits(GetWindowPort(fWindPtr));
  }
  --fStackDepth;
}

void TWind::BeginUpdate() {
  if (fWindPtr != nullptr) ::BeginUpdate(fWindPtr);
}
void TWind::EndUpdate() {
  if (fWindPtr != nullptr) ::EndUpdate(fWindPtr);
}

int TWind::SetMouseCursor() {
  if (fWindPtr == nullptr) return 0;
  Setup();
  Point mouse;
  GetGlobalMouse(&mouse);
  GlobalToLocal(&mouse);
  KDXPoint local(mouse);
  int answer = 0;
  // The front window is consulted even when the mouse is outside it, others only when it is
  // inside. The comparisons are strict, so a point exactly on an edge counts as outside.
  const bool front = gWindowServer.DocumentLayer() == this || gWindowServer.FrontFloatWindow() == fWindPtr;
  KDXRect bounds;
  QueryWindowBounds(bounds);
  const bool inside = local.h > bounds.left && local.h < bounds.right && local.v > bounds.top && local.v < bounds.bottom;
  if (front || inside) answer = DoSetMouseCursor(local);
  Restore();
  return answer;
}

void TWind::RefreshWindow() {
  Setup();
  if (fWindPtr != nullptr) {
    // Marking everything invalid first is what makes the following Draw repaint the whole window
    // and not just pending parts.
    Rect all{-32766, -32766, 32766, 32766};
    InvalWindowRect(fWindPtr, &all);
  }
  Draw();
  Restore();
}

void TWind::TWindInvalRect(const KDXRect& r) { KDXInvalWindowRect(fWindPtr, r); }

void TWind::QueryWindowBounds(KDXRect& r) {
  KDXAssertText(fWindPtr != NULL, "fWindPtr != NULL",
                "TWind::QueryWindowBounds: The window ought to exist if we are query its bounds!");
  Rect b;
  GetWindowPortBounds(fWindPtr, &b);
  r = KDXRect(b);
}

// Gives the content area in global screen coordinates, whereas QueryWindowBounds gives the port's
// local ones. It also accepts a missing window, on which QueryWindowBounds asserts.
void TWind::QueryWindowPhysicalBounds(KDXRect& r) {
  r = fWindPtr ? ContentOf(fWindPtr) : KDXRect();
}

void TWind::QueryMaximumWindowBounds(KDXRect& r) {
  GDHandle screen = GetMainDevice();
  SInt32 title = kFallbackTitleHeight;
  if (fWindPtr != nullptr) {
    KDXRect c = ContentOf(fWindPtr);
    Rect s{0, 0, 0, 0};
    GetWindowBounds(fWindPtr, kWindowStructureRgn, &s);
    // Stretching the rectangle up over the title bar lets that part count when the screen is
    // chosen. With a structure top of 100 and a content top of 122, title becomes 21, so an
    // available top of 22 gives a maximum content top of 22 + 3 + 21 = 46.
    c.top = s.top + 1;
    title = ContentOf(fWindPtr).top - s.top - 1;
    screen = ScreenFor(c);
  }
  Rect avail;
  GetAvailableWindowPositioningBounds(screen, &avail);
  r = KDXRect(avail);
  r.top += kMaximumBoundsInset + title;
  r.left += kMaximumBoundsInset;
  r.right -= kMaximumBoundsInset;
  r.bottom -= kMaximumBoundsInset;
}

void TWind::CenterWindow() {
  if (fWindPtr == nullptr) return;
  KDXRect max, c = ContentOf(fWindPtr);
  QueryMaximumWindowBounds(max);
  c.Center(max.GeometricCenter());
  SetWindowBoundsNoForce(c, 0);
}

void TWind::GetVisibleRegion(KDXRegion& region) {
  if (fWindPtr != nullptr) GetPortVisibleRegion(GetWindowPort(fWindPtr), region.Get());
}

void TWind::SetWindowName(const KDXString& name) {
  if (fWindPtr == nullptr) return;
  CFStringRef s = static_cast<CFStringRef>(name);
  SetWindowTitleWithCFString(fWindPtr, s);
  // The conversion hands over a reference that this method must release once the title has been
  // set.
  if (s) CFRelease(s);
}

void TWind::QueryWindowName(KDXString& name) {
  name = KDXString();
  if (fWindPtr == nullptr) return;
  CFStringRef s = nullptr;
  if (CopyWindowTitleAsCFString(fWindPtr, &s) == noErr && s) {
    name = KDXString(vxo::cf::UTF8Of(s).c_str());
    CFRelease(s);
  }
}

bool TWind::IsCollapsed() { return fWindPtr && IsWindowCollapsed(fWindPtr); }
bool TWind::IsVisible() { return fWindPtr && IsWindowVisible(fWindPtr); }
bool TWind::IsHilited() { return fWindPtr && IsWindowHilited(fWindPtr); }

void TWind::ShowHide(int show) { show ? Show() : Hide(); }

// Remembers one level only: hiding stores whether the window was visible, and showing brings back
// just a window that was. One that was already hidden stays hidden.
void TWind::PushShowHide(int show) {
  if (!show) {
    fPushedVisibility = IsVisible();
    Hide();
  } else if (fPushedVisibility) {
    Show();
  }
}

// The layer is a ring, so arriving at the head again means the end has been passed. Neither the
// head nor an absent link is returned.
TWind* TWind::NextWindowInLayer(int visibleOnly) {
  TWind* head = fFloating ? gWindowServer.FloatingLayer() : gWindowServer.DocumentLayer();
  TWind* w = fNext;
  if (w == nullptr || w == head) return nullptr;
  if (visibleOnly)
    while (w != head && !w->IsVisible()) w = w->fNext;
  return w == head ? nullptr : w;
}

// Walks the floating layer first and then continues at the head of the document layer. If that
// head is hidden and only visible windows count, the search goes on behind it.
TWind* TWind::NextWindow(int visibleOnly) {
  if (TWind* w = NextWindowInLayer(visibleOnly)) return w;
  if (!fFloating) return nullptr;
  TWind* head = gWindowServer.DocumentLayer();
  if (head == nullptr || !visibleOnly || head->IsVisible()) return head;
  return head->NextWindowInLayer(1);
}

TWind* TWind::PreviousWindowInLayer(int visibleOnly) {
  TWind* head = fFloating ? gWindowServer.FloatingLayer() : gWindowServer.DocumentLayer();
  KDXAssertText(head == nullptr || head->fPrev != NULL, "ownerList->fPrev != NULL",
                "If we are working with a window in a particular layer, that layer should exist!");
  if (head == nullptr || this == head) return nullptr;
  // Going backwards, the head is a valid answer, so the loop stops there and the head's own
  // visibility is tested afterwards. Null comes back when this window is itself the head.
  TWind* w = fPrev;
  if (visibleOnly)
    while (w != head && !w->IsVisible()) w = w->fPrev;
  if (visibleOnly && w == head && !w->IsVisible()) return nullptr;
  return w;
}

// Does nothing unless this window holds the focus. Close and the destructor call it after the
// platform window is gone, which is why the test below uses the recorded fCreationClass instead of
// asking the system.
void TWind::Unfocus() {
  if (gWindowServer.GetFocusedWindow() == this) {
    BecomingUnfocused();
    gWindowServer.SetFocusedWindow(nullptr);
    // A dialog or sheet gives the keyboard back to the window it came over.
    const bool dialog = fShownAsSheet || fCreationClass == kSheetWindowClass || fCreationClass == kAlertWindowClass ||
                        fCreationClass == kMovableAlertWindowClass || fCreationClass == kModalWindowClass ||
                        fCreationClass == kMovableModalWindowClass;
    if (dialog) gWindowServer.GiveFocusBack(this);
  }
}

// Procedure ids 3 and 2 are built with the newer creation calls, and every other id goes to
// NewCWindow. A failed special case leaves w null and falls back to NewCWindow as well, so null is
// returned only when that fails too.
WindowRef KDXNewCWindow(void* storage, const Rect& bounds, ConstStr255Param title, int visible, short procID,
                        WindowRef behind, int goAway, SRefCon refCon) {
  WindowRef w = nullptr;
  if (procID == 3) {
    if (CreateNewWindow(kPlainWindowClass, kWindowNoAttributes, &bounds, &w) == noErr) {
      SetWindowGroup(w, GetWindowGroupOfClass(kFloatingWindowClass));
      // This window sits in the floating group but never takes activation, so showing it does not
      // deactivate the window the user is working in.
      SetWindowActivationScope(w, kWindowActivationScopeNone);
      SetWRefCon(w, refCon);
      if (visible) ShowWindow(w);
    }
  } else if (procID == 2) {
    WindowDefSpec def{kWindowDefProcPtr, NewWindowDefUPP(SimpleFrameDef)};
    if (CreateCustomWindow(&def, kDocumentWindowClass, 0x0820001F, &bounds, &w) == noErr) {
      SetWindowActivationScope(w, kWindowActivationScopeAll);
      ChangeWindowAttributes(w, kWindowNoShadowAttribute | kWindowInWindowMenuAttribute,
                             kWindowHideOnFullScreenAttribute);
      SetWindowGroup(w, GetWindowGroupOfClass(kDocumentWindowClass));
      // The creation call takes no reference value, so it has to be set separately; NewCWindow
      // receives it as an argument.
      SetWRefCon(w, refCon);
      if (visible) ShowWindow(w);
    }
  }
  if (w == nullptr) {
    w = NewCWindow(storage, &bounds, title, visible, procID, behind, goAway, refCon);
    if (w == nullptr) return nullptr;
    // Clearing this attribute keeps the window on screen when the application goes to the
    // background.
    ChangeWindowAttributes(w, 0, kWindowHideOnSuspendAttribute);
    // Floating ids keep the group they were created in, and the rest move to the document group.
    // The two dialog ids are then moved on to the modal group by the next test, so the order of
    // these statements matters.
    if (procID != floatProc && procID != floatGrowProc && procID != floatZoomGrowProc)
      SetWindowGroup(w, GetWindowGroupOfClass(kDocumentWindowClass));
    if (procID == dBoxProc || procID == movableDBoxProc) SetWindowGroup(w, GetWindowGroupOfClass(kModalWindowClass));
  }
  static const EventTypeSpec kClick[] = {{kEventClassWindow, kEventWindowGetClickActivation}};
  InstallWindowEventHandler(w, ClickActivationHandler, 1, kClick, nullptr, nullptr);
  return w;
}

// Window definition for procedure id 2. It draws no frame and reports every hit as content, so the
// system finds no title bar, close box or grow area to act on.
SInt32 SimpleFrameDef(SInt16, WindowRef window, SInt16 message, long param) {
  switch (message) {
    case kWindowMsgGetFeatures:
      *reinterpret_cast<UInt32*>(intptr_t(param)) = 0x40004052;
      return 1;
    case kWindowMsgGetRegion: {
      auto* rec = reinterpret_cast<GetWindowRegionRec*>(intptr_t(param));
      // Structure and content get the same rectangle, which makes the window borderless. Other
      // region codes leave winRgn as it was passed in.
      if (rec != nullptr && (rec->regionCode == kWindowStructureRgn || rec->regionCode == kWindowContentRgn)) {
        Rect r;
        GetWindowBounds(window, kWindowContentRgn, &r);
        RectRgn(rec->winRgn, &r);
      }
      return 0;
    }
    case kWindowMsgHitTest:
      return wInContent;
    default:
      return 0;
  }
}

void KDXInvalWindowRect(WindowRef window, const KDXRect& r) {
  if (window == nullptr) return;
  Rect q = r;
  InvalWindowRect(window, &q);
}
