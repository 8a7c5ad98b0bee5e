/*
 * Connects a framework window to the widgets it hosts, with an offscreen backing between them and
 * the screen. The two draw paths first let the widgets paint into the backing when they need it,
 * then flush the backing to the window's port. A change of size runs through SizeWindow, and
 * PostZoom then brings the backing, the layout and the host bounds into line. Clicks, keys and
 * idle time reach the host between Setup and Restore, and the wheel comes through an installed
 * event handler. The remembered focus links BecomingUnfocused, which stores it, to Focus, which
 * hands it back.
 */
#include "widgets/KDXWidgetWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXUtilities.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXWidget.h"

namespace {

constexpr SInt32 kEmptyBackingSize = 8;
constexpr SInt32 kGrowBox = 15, kFloatingGrowBox = 14;

void PascalTitle(const KDXString& title, Str255 out) {
  const char* s = title.GetStorage() != nullptr ? title.GetStorage() : "";
  // The length has to fit the leading byte, so a title of 300 characters is cut to 255; a title
  // without storage gives length 0.
  out[0] = UInt8(std::min<size_t>(std::strlen(s), 255));
  std::memcpy(out + 1, s, out[0]);
}

// The port of the window made current for the object's life, when it
// was not already.
class WindowPortScope {
 public:
  explicit WindowPortScope(WindowRef window) {
    GetPort(&fSaved);
    CGrafPtr port = window != nullptr ? GetWindowPort(window) : nullptr;
    // The destructor puts the old port back only if this is true, so a null window or one whose
    // port is already current leaves everything as it was.
    fChanged = port != nullptr && port != fSaved;
    if (fChanged) SetPort(port);
  }
  ~WindowPortScope() {
    if (fChanged) SetPort(fSaved);
  }
  WindowPortScope(const WindowPortScope&) = delete;
  WindowPortScope& operator=(const WindowPortScope&) = delete;

 private:
  GrafPtr fSaved = nullptr;
  bool fChanged = false;
};

}  // namespace

void KDXGlobalToLocal(KDXPoint& p) {
  // Point holds the vertical coordinate first. Both values are narrowed to 16 bits before the
  // conversion, so 70000 wraps to 4464.
  Point q{SInt16(p.v), SInt16(p.h)};
  GlobalToLocal(&q);
  p.h = SInt16(q.h - gTrackingOriginOffset.h);
  p.v = SInt16(q.v - gTrackingOriginOffset.v);
}

KDXWidgetWindow::KDXWidgetWindow(const KDXRect& bounds, const KDXString& title, short windowDefinition,
                                 int floating) {
  Str255 name;
  PascalTitle(title, name);
  NewWindow(Rect(bounds), floating, 0, 1, name, windowDefinition, kKDXInFront);
  fCloseDeletes = 1;
  KDXRect content;
  if (fWindPtr != nullptr) QueryWindowBounds(content);
  // Sizes the window to itself; through PostZoom the host bounds become the content.
  SetBounds(content);
  KDXRect backing = content;
  // The offscreen is never created empty; PostZoom gives it the real size later.
  if (backing.IsEmpty()) {
    backing.right = backing.left + kEmptyBackingSize;
    backing.bottom = backing.top + kEmptyBackingSize;
  }
  fBacking = new KDXFastOffscreen(backing, backing, 0);
  if (fWindPtr != nullptr) fBacking->Target(GetWindowPort(fWindPtr));
  fRememberedFocus = nullptr;
  if (fWindPtr != nullptr) {
    static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowDrawContent},
                                          {kEventClassMouse, kEventMouseWheelMoved}};
    // The cast fixes which address travels as user data. The class has two bases, and the handler
    // casts the void pointer back to exactly this type.
    InstallWindowEventHandler(fWindPtr, sWindowEventHandler, 2, kinds, static_cast<KDXWidgetWindow*>(this),
                              &fEventHandler);
  }
}

KDXWidgetWindow::~KDXWidgetWindow() {
  delete fBacking;
  fBacking = nullptr;
}

KDXWheelEventParameters KDXReadWheelEvent(EventRef event) {
  KDXWheelEventParameters p;
  GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof p.where, nullptr, &p.where);
  GetEventParameter(event, kEventParamWindowRef, typeWindowRef, nullptr, sizeof p.window, nullptr, &p.window);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof p.modifiers, nullptr, &p.modifiers);
  GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof p.axis, nullptr, &p.axis);
  GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof p.delta, nullptr, &p.delta);
  // An event that carries no direction counts as not inverted, whatever the failed call left in
  // the field.
  if (GetEventParameter(event, kEventParamDirectionInverted, typeBoolean, nullptr, sizeof p.inverted, nullptr,
                        &p.inverted) != noErr)
    p.inverted = false;
  return p;
}

void KDXWidgetWindow::DispatchWheel(EventRef event, KDXWidgetHost* host, WindowRef fallback) {
  auto [where, window, modifiers, axis, delta, inverted] = KDXReadWheelEvent(event);
  if (window == nullptr) window = fallback;
  // The port must be switched before KDXGlobalToLocal, which converts into whichever port is
  // current. Fractions are then cut towards zero: 12.9 becomes 12 and -0.5 becomes 0.
  WindowPortScope port(window);
  KDXPoint p(SInt32(std::trunc(where.x)), SInt32(std::trunc(where.y)));
  KDXGlobalToLocal(p);
  host->HitTestWidgetsWheel(p, long(modifiers), long(axis), long(delta), inverted != 0);
}

OSStatus KDXWidgetWindow::sWindowEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  // The draw-content events the constructor also subscribes to leave here, so they go on to the
  // next handler.
  if (GetEventClass(event) != kEventClassMouse || GetEventKind(event) != kEventMouseWheelMoved)
    return eventNotHandledErr;
  auto* self = static_cast<KDXWidgetWindow*>(userData);
  if (self == nullptr) return noErr;
  DispatchWheel(event, self, self->fWindPtr);
  return noErr;
}

KDXRect KDXWidgetWindow::GrowBoxOf(const KDXRect& b) const {
  // For a content of 200 by 100 from the origin a standard window gets left 185, top 85, right
  // 200, bottom 100.
  const SInt32 k = fFloating ? kFloatingGrowBox : kGrowBox;
  return KDXRect(b.bottom - k, b.right - k, b.right, b.bottom);
}

void KDXWidgetWindow::PostZoom() {
  Setup();
  KDXRect b;
  QueryWindowBounds(b);
  if (fBacking != nullptr) fBacking->ResizeBounds(b, b);
  ResizeWidgets(b);
  // The host's version is named explicitly, because this class's own SetBounds would size the
  // window again.
  KDXWidgetHost::SetBounds(b);
  Restore();
}

void KDXWidgetWindow::DrawContent() { DrawWidgets(); }

void KDXWidgetWindow::CarbonDraw() {
  if (WidgetsNeedUpdate()) {
    fBacking->Focus();
    DrawContent();
    fBacking->Unfocus();
  }
  // Restore follows Setup even when Setup reports failure; the other methods here keep the same
  // pairing.
  if (!Setup()) {
    Restore();
    return;
  }
  KDXRect b;
  QueryWindowBounds(b);
  if (IsHilited() && CanGrow()) {
    const KDXRect g = GrowBoxOf(b);
    {
      // The flush is clipped to the content less the grow box, so it cannot paint over the icon.
      // The inner braces end that clip before the opposite one is set.
      KDXRegion outside(b);
      outside -= KDXRegion(g);
      SaveClip clip(outside, 1);
      fBacking->Flush();
    }
    SaveClip clip(Rect(g), 1);
    DrawWindowGrowIcon();
  } else {
    fBacking->Flush();
  }
  Restore();
}

void KDXWidgetWindow::Activate(int active) {
  if (!active) {
    // The comparison keeps a late deactivation from taking the focus away from another window.
    if (gWindowServer.GetFocusedWindow() == this) gWindowServer.SetFocusedWindow(nullptr);
  } else {
    // The window's own keys (those no widget takes) need the keyboard too.
    Focus();
  }
  TWind::Activate(active);
}

void KDXWidgetWindow::Focus() {
  // Read before the base call, which may already make this the focused window and so hide that the
  // focus has only just come back.
  const bool had = gWindowServer.GetFocusedWindow() == this;
  TWind::Focus();
  // Through the host interface: a multi-pane window hands it to its pane.
  if (!had && CanKeyboardFocus() && fRememberedFocus != nullptr) SetKeyboardFocus(fRememberedFocus);
}

short KDXWidgetWindow::HandleHitTest(const KDXPoint& where) {
  // The focus comes first so that the remembered widget is restored before the click is handed
  // out; a clicked widget can then still take it over.
  if (gWindowServer.GetFocusedWindow() != this) Focus();
  short hit = -1;
  if (Setup()) hit = HitTestWidgets(this, where);
  Restore();
  return hit;
}

int KDXWidgetWindow::HandleKeyDown(long key, short modifiers) {
  if (!IsVisible()) return 0;
  int taken = 0;
  if (Setup()) taken = HandleWidgetKeyDown(key, modifiers) ? 1 : 0;
  Restore();
  return taken;
}

void KDXWidgetWindow::Idle() {
  if (!IsVisible() || IsCollapsed()) return;
  if (Setup()) IdleWidgets();
  Restore();
}

void KDXWidgetWindow::BecomingUnfocused() {
  // Stored before the clearing, after which the host would only report null.
  fRememberedFocus = QueryKeyboardFocus();
  SetKeyboardFocus(nullptr);
}

void KDXWidgetWindow::Draw() {
  if (WidgetsNeedUpdate()) {
    FocusBacking();
    DrawContent();
    UnfocusBacking();
  }
  if (Setup()) {
    // BeginUpdate limits drawing to the area that needs it, so flushing the whole backing touches
    // only that part of the window.
    BeginUpdate();
    fBacking->Flush();
    EndUpdate();
  }
  Restore();
}

void KDXWidgetWindow::SizeWindow(short width, short height, int update) {
  KDXScreenUpdateHold hold;
  if (Setup()) {
    // Without spare memory both sides have to shrink: from 400 by 300, 399 by 299 goes through but
    // 399 by 300 does not.
    KDXRect current;
    QueryWindowBounds(current);
    // Without memory to spare the window may only shrink.
    if (CanAllocateMoreMemory() || (width < current.Width() && height < current.Height()))
      TWind::SizeWindow(width, height, update);
  }
  Restore();
}

int KDXWidgetWindow::DoSetMouseCursor(KDXPoint& where) { return KDXWidgetHost::SetCursor(where) ? 1 : 0; }

void KDXWidgetWindow::SetBounds(const KDXRect& bounds) {
  if (fInSetBounds) return;
  fInSetBounds = 1;
  SizeWindow(short(bounds.right - bounds.left), short(bounds.bottom - bounds.top), 1);
  fInSetBounds = 0;
}

void KDXWidgetWindow::QueryNeutralColor(RGBColor& c) { c = RGBColor{0xE000, 0xE000, 0xE000}; }
void KDXWidgetWindow::QueryShadowColor(RGBColor& c) { c = RGBColor{0x8000, 0x8000, 0x8000}; }
void KDXWidgetWindow::QueryHiliteColor(RGBColor& c) { c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; }

void KDXWidgetWindow::SetKeyboardFocus(KDXWidget* widget) {
  KDXWidgetHost::SetKeyboardFocus(widget);
  // The base version is called because this class's Focus can itself call SetKeyboardFocus with
  // the remembered widget.
  if (widget != nullptr) TWind::Focus();
}

void KDXWidgetWindow::FocusBacking() { fBacking->Focus(); }
void KDXWidgetWindow::UnfocusBacking() { fBacking->Unfocus(); }

void KDXWidgetWindow::BoundedFlush(const KDXRect& from, const KDXRect& to) {
  if (!IsFrozen()) fBacking->FlushAt(from, to);
}

void KDXWidgetWindow::BoundedFlush(const KDXRect& r) {
  if (IsFrozen()) return;
  const KDXRect wide(r.top, r.left, r.right + 1, r.bottom + 1);
  fBacking->FlushAt(wide, wide);
}

void KDXWidgetWindow::RemoveNthWidget(long n) {
  // The remembered focus must not outlive its widget.
  if (fRememberedFocus != nullptr && GetNthWidget(n) == fRememberedFocus && !fBeingDestroyed)
    fRememberedFocus = nullptr;
  // Removal comes last, since n must still name the departing widget in the test above.
  KDXWidgetHost::RemoveNthWidget(n);
}
