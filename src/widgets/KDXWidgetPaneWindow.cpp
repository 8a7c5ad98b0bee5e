/*
 * Runs a Carbon window whose whole content is one tree of panes, and carries window events,
 * drawing, idling, keys and clicks down to the root pane of that tree. Most entry points bracket
 * their work with Setup and Restore, and lock the port's bits while the panes draw or hit-test.
 * Drawing goes through the on-screen backing, which is focused before the root pane draws and
 * unfocused afterwards. Colour and background requests that climb the panes without an answer end
 * here. Keyboard focus is remembered when the window loses it and handed back on activation or on
 * a click.
 */
#include "widgets/KDXWidgetPaneWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXWidgetColors.h"
#include "widgets/KDXWidgetPane.h"
#include "widgets/KDXWidgetWindow.h"

namespace {

constexpr SInt32 kGrowBox = 15, kFloatingGrowBox = 14;
constexpr SInt16 kPaneFontSize = 9;

// The panes' text: the interface font, 9 point, bold.
void SetPaneFont() { KDXFont("Lucida Grande", kPaneFontSize, KDXFont::kBold).SetCurrent(); }

// SetClip copies the region into the port, so the temporary one can be disposed of at once.
void OpenClip() {
  RgnHandle all = NewRgn();
  SetRectRgn(all, -32767, -32767, 32767, 32767);
  SetClip(all);
  DisposeRgn(all);
}

// The whole plane as clip and the origin at (0, 0) for the object's life;
// both put back afterwards.
class PlaneScope {
 public:
  // The origin is read from the top-left of the port bounds: a port whose bounds start at (40, 10)
  // goes to (0, 0) here and back to (40, 10) in the destructor. Both calls act on the current
  // port, so the same port must be current when the object dies.
  PlaneScope() : fClip(true) {
    GrafPtr port = nullptr;
    GetPort(&port);
    Rect b{0, 0, 0, 0};
    GetPortBounds(port, &b);
    fLeft = b.left;
    fTop = b.top;
    OpenClip();
    SetOrigin(0, 0);
  }
  ~PlaneScope() { SetOrigin(fLeft, fTop); }
  PlaneScope(const PlaneScope&) = delete;
  PlaneScope& operator=(const PlaneScope&) = delete;

 private:
  SaveClip fClip;
  SInt16 fLeft = 0, fTop = 0;
};

// The port's visible region as the clip within the current one, when it is not empty.
class VisibleClip {
 public:
  // With an empty visible region fClip stays null and the current clip remains in force, so
  // drawing is not narrowed at all.
  explicit VisibleClip(CGrafPtr port) : fVisible(NewRgn()) {
    GetPortVisibleRegion(port, fVisible);
    if (!EmptyRgn(fVisible)) fClip = new SaveClip(fVisible, 1);
  }
  // The narrowed clip is undone first, while its region still exists.
  ~VisibleClip() {
    delete fClip;
    DisposeRgn(fVisible);
  }
  VisibleClip(const VisibleClip&) = delete;
  VisibleClip& operator=(const VisibleClip&) = delete;

 private:
  RgnHandle fVisible;
  SaveClip* fClip = nullptr;
};

// Writes a length byte and then the characters, without a terminator. A title of 300 bytes is cut
// to 255, which just fills the 256 bytes of a Str255; null storage gives length 0.
void PascalTitle(const KDXString& title, Str255 out) {
  const char* s = title.GetStorage() != nullptr ? title.GetStorage() : "";
  out[0] = UInt8(std::min<size_t>(std::strlen(s), 255));
  std::memcpy(out + 1, s, out[0]);
}

}  // namespace

KDXWidgetPaneWindow::KDXWidgetPaneWindow(const KDXRect& bounds, const KDXString& title, short windowDefinition,
                                         int floating) {
  Str255 name;
  PascalTitle(title, name);
  NewWindow(Rect(bounds), floating, 0, 1, name, windowDefinition, kKDXInFront);
  fCloseDeletes = 1;
  auto* root = new KDXWidgetPane(KDXRect(0, 0, bounds.right - bounds.left + 1, bounds.bottom - bounds.top + 1),
                                 KDXString("Root Widget"), nullptr);
  SetRootPane(root);
  root->SetDrawingEnable(1);
  root->SetDoIdle(true);
  // When no window could be made, the root pane still exists but there is no backing and no event
  // handler, which is why later methods test these pointers.
  if (fWindPtr == nullptr) return;
  fBacking = new KDXFastOnscreen(GetWindowPort(fWindPtr));
  fBacking->Target(GetWindowPort(fWindPtr));
  fSavedFocus = nullptr;
  static const EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseWheelMoved},
                                        {kEventClassWindow, kEventWindowUpdate},
                                        {kEventClassWindow, kEventWindowDrawContent}};
  InstallWindowEventHandler(fWindPtr, sWindowEventHandler, 3, kinds, this, &fEventHandler);
}

// The backing is already gone and its pointer null while the root pane is being destroyed.
KDXWidgetPaneWindow::~KDXWidgetPaneWindow() {
  delete fBacking;
  fBacking = nullptr;
  delete fRootPane;
  fRootPane = nullptr;
}

// The pane replaced is only detached from the window, not deleted, so it falls to the caller; the
// pane held at the end is deleted by the destructor. Null is accepted and leaves the window
// without a root.
void KDXWidgetPaneWindow::SetRootPane(KDXWidgetPane* pane) {
  if (fRootPane != nullptr && fRootPane != pane) fRootPane->SetOwningWindow(nullptr);
  fRootPane = pane;
  if (pane == nullptr) return;
  if (fWindPtr != nullptr) {
    KDXRect content;
    QueryWindowBounds(content);
    // The qualified call sets the host bounds alone, bypassing any override in the pane.
    pane->KDXWidgetHost::SetBounds(content);
  }
  pane->SetOwningWindow(this);
}

// Update and draw-content events are claimed with noErr. A wheel event is claimed too once there
// is a root pane, whether or not a widget used it; anything else is passed on as not handled.
OSStatus KDXWidgetPaneWindow::sWindowEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* self = static_cast<KDXWidgetPaneWindow*>(userData);
  const UInt32 eventClass = GetEventClass(event), kind = GetEventKind(event);
  if (self == nullptr) return eventNotHandledErr;
  if (eventClass == kEventClassWindow && kind == kEventWindowUpdate) {
    self->Draw();
    return noErr;
  }
  if (eventClass == kEventClassWindow && kind == kEventWindowDrawContent) {
    self->CarbonDraw();
    return noErr;
  }
  if (eventClass != kEventClassMouse || kind != kEventMouseWheelMoved) return eventNotHandledErr;
  if (self->fRootPane == nullptr) return eventNotHandledErr;
  auto [where, window, modifiers, axis, delta, inverted] = KDXReadWheelEvent(event);
  if (window == nullptr) window = self->fWindPtr;
  CGrafPtr ownPort = GetWindowPort(self->fWindPtr);
  LockPortBits(ownPort);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  CGrafPtr port = GetWindowPort(window);
  const bool changed = port != nullptr && port != saved;
  // The port must be switched before the point is converted, since local coordinates are those of
  // the current port. Fractions are dropped towards zero first: 10.9 becomes 10.
  if (changed) SetPort(port);
  KDXPoint p(SInt32(std::trunc(where.x)), SInt32(std::trunc(where.y)));
  KDXGlobalToLocal(p);
  {
    // The inner block ends this scope before the saved port returns; otherwise the origin would be
    // restored on the wrong port.
    PlaneScope plane;
    self->fRootPane->HitTestWidgetsWheel(p, long(modifiers), long(axis), long(delta), inverted != 0);
  }
  if (changed) SetPort(saved);
  UnlockPortBits(ownPort);
  return noErr;
}

void KDXWidgetPaneWindow::NeutralizeBackground(const KDXRect& r) { KDXEraseRect(r); }

// Null clears the focus inside the panes but leaves the window's own focus as it is.
void KDXWidgetPaneWindow::SetKeyboardFocus(KDXWidget* widget) {
  if (fRootPane != nullptr) fRootPane->SetKeyboardFocus(widget);
  if (widget != nullptr) TWind::Focus();
}

bool KDXWidgetPaneWindow::WidgetsNeedUpdate() { return fRootPane != nullptr && fRootPane->WidgetsNeedUpdate(); }

void KDXWidgetPaneWindow::QueryNeutralColor(RGBColor& c) { c = RGBColor{0xE000, 0xE000, 0xE000}; }
void KDXWidgetPaneWindow::QueryShadowColor(RGBColor& c) { c = gKDXShadowColor; }
void KDXWidgetPaneWindow::QuerySoftShadowColor(RGBColor& c) { c = gKDXSoftShadowColor; }
void KDXWidgetPaneWindow::QueryHiliteColor(RGBColor& c) { c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; }
void KDXWidgetPaneWindow::QueryDarkColor(RGBColor& c) { c = gKDXDarkColor; }
void KDXWidgetPaneWindow::QueryLiteColor(RGBColor& c) { c = gKDXLiteColor; }

void KDXWidgetPaneWindow::QueryTraceColor(RGBColor& c, long n) { KDXQueryStandardTraceColor(c, n); }

void KDXWidgetPaneWindow::QueryGridColor(RGBColor& c) { c = gKDXGridColor; }
void KDXWidgetPaneWindow::QueryWindowRegionColor(RGBColor& c) { c = gKDXWindowRegionColor; }
void KDXWidgetPaneWindow::QueryLoopRegionColor(RGBColor& c) { c = gKDXLoopRegionColor; }
void KDXWidgetPaneWindow::QueryCursorColor(RGBColor& c) { c = gKDXCursorColor; }

void KDXWidgetPaneWindow::QueryGraphBackgroundColor(RGBColor& c) {
  // One object serves every window; it is built on the first call and queried on each.
  static KDXGraphBackgroundColor sBackground;
  sBackground.Query(c);
}

void KDXWidgetPaneWindow::QueryRMSPowerColor(RGBColor& c, long) { c = gKDXRMSPowerColor; }
void KDXWidgetPaneWindow::QueryMaxPowerColor(RGBColor& c, long) { c = gKDXMaxPowerColor; }
void KDXWidgetPaneWindow::QueryVUColor(RGBColor& c, long) { c = gKDXVUColor; }
void KDXWidgetPaneWindow::QueryClippingColor(RGBColor& c) { c = gKDXClippingColor; }

void KDXWidgetPaneWindow::PostZoom() {
  if (Setup()) {
    BeginUpdate();
    SetPaneFont();
    {
      // BeginUpdate cuts the visible region down to the area awaiting update, so the clip must be
      // taken after it and dropped before EndUpdate restores the region.
      VisibleClip visible(GetWindowPort(fWindPtr));
      LockPortBits(GetWindowPort(fWindPtr));
      KDXRect b;
      QueryWindowBounds(b);
      // The backing takes the new size before the pane does, because setting the pane's bounds
      // lays out and draws into it.
      if (fBacking != nullptr) fBacking->ResizeBounds(b, b);
      if (fRootPane != nullptr) fRootPane->SetWidgetBounds(b);
      UnlockPortBits(GetWindowPort(fWindPtr));
    }
    EndUpdate();
  }
  Restore();
}

// Expects the backing focused and the pane font set, as Draw and CarbonDraw do. The origin stays
// at (0, 0) afterwards.
void KDXWidgetPaneWindow::DrawContent() {
  if (fRootPane == nullptr || fWindPtr == nullptr) return;
  CGrafPtr port = GetWindowPort(fWindPtr);
  LockPortBits(port);
  SetOrigin(0, 0);
  fRootPane->Draw();
  UnlockPortBits(port);
}

void KDXWidgetPaneWindow::Draw() {
  if (Setup()) {
    BeginUpdate();
    {
      VisibleClip visible(GetWindowPort(fWindPtr));
      // Even when no widget needs drawing, BeginUpdate and EndUpdate still run; they empty the
      // update region, without which the same update event would keep coming.
      if (WidgetsNeedUpdate()) {
        FocusBacking();
        SetPaneFont();
        DrawContent();
        UnfocusBacking();
      }
    }
    EndUpdate();
  }
  Restore();
}

// Unlike Draw, this opens no update of its own and does not narrow the clip to the visible region.
void KDXWidgetPaneWindow::CarbonDraw() {
  if (WidgetsNeedUpdate()) {
    FocusBacking();
    SetPaneFont();
    DrawContent();
    UnfocusBacking();
  }
  if (!IsHilited() || !CanGrow()) return;
  if (Setup()) {
    KDXRect b;
    QueryWindowBounds(b);
    const SInt32 k = fFloating ? kFloatingGrowBox : kGrowBox;
    SaveClip clip(Rect(KDXRect(b.bottom - k, b.right - k, b.right, b.bottom)), 1);
    DrawWindowGrowIcon();
  }
  Restore();
}

void KDXWidgetPaneWindow::Idle() {
  if (!IsVisible() || IsCollapsed() || fRootPane == nullptr) return;
  if (Setup()) {
    // Lives inside the if block, so origin and clip are put back before Restore runs.
    PlaneScope plane;
    CGrafPtr port = GetWindowPort(fWindPtr);
    LockPortBits(port);
    fRootPane->Idle();
    UnlockPortBits(port);
  }
  Restore();
}

void KDXWidgetPaneWindow::SizeWindow(short width, short height, int update) {
  // Declared first, so the hold is released last, after the resize and Restore are both done.
  KDXScreenUpdateHold hold;
  Setup();
  TWind::SizeWindow(width, height, update);
  Restore();
}

// Returns 1 only when a widget took the key; a hidden window, a missing root or a failed Setup
// gives 0.
int KDXWidgetPaneWindow::HandleKeyDown(long key, short modifiers) {
  if (fRootPane == nullptr || !IsVisible()) return 0;
  int taken = 0;
  if (Setup()) taken = fRootPane->HandleWidgetKeyDown(key, modifiers) ? 1 : 0;
  Restore();
  return taken;
}

int KDXWidgetPaneWindow::DoSetMouseCursor(KDXPoint& where) {
  return fRootPane != nullptr && fRootPane->SetCursor(where) ? 1 : 0;
}

// Answers 1 for a hit and 0 for a miss; -1 means the click was not tested, for want of a root
// pane, a window or a successful Setup.
short KDXWidgetPaneWindow::HandleHitTest(const KDXPoint& where) {
  if (fRootPane == nullptr || fWindPtr == nullptr) return -1;
  CGrafPtr port = GetWindowPort(fWindPtr);
  LockPortBits(port);
  // A click in a window that had lost the focus restores it before the hit test, so the widgets
  // are tested with the remembered one already focused.
  if (gWindowServer.GetFocusedWindow() != this && fSavedFocus != nullptr && fRootPane->CanKeyboardFocus()) {
    TWind::Focus();
    fRootPane->SetKeyboardFocus(fSavedFocus);
  }
  short answer = -1;
  if (Setup()) {
    PlaneScope plane;
    answer = short(fRootPane->HitTest(this, where) ? 1 : 0);
  }
  Restore();
  UnlockPortBits(port);
  return answer;
}

void KDXWidgetPaneWindow::Activate(int active) {
  if (active) {
    if (fRootPane != nullptr && fRootPane->CanKeyboardFocus() && fSavedFocus != nullptr) {
      TWind::Focus();
      fRootPane->SetKeyboardFocus(fSavedFocus);
    }
  } else if (gWindowServer.GetFocusedWindow() == this) {
    gWindowServer.SetFocusedWindow(nullptr);
  }
  TWind::Activate(active);
}

void KDXWidgetPaneWindow::BecomingUnfocused() {
  if (fRootPane == nullptr) return;
  // The focus must be read before it is cleared, or null would be remembered. If no widget had it,
  // null is stored and neither Activate nor HandleHitTest restores anything.
  fSavedFocus = fRootPane->QueryKeyboardFocus();
  fRootPane->SetKeyboardFocus(nullptr);
}
