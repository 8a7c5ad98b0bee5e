/*
 * Runs the window layer around one front-to-back list of windows, kept in descending level order,
 * from which hit testing, activation and update events work. Display input enters through OnInput
 * and becomes queued or directly sent events. Window changes mark screen areas through Changed,
 * while PendingEvents turns waiting activations and update regions into event records on demand.
 * Window calls look a reference up with Known before reading it, so a disposed window is ignored
 * or answered with an error. EnsureInitialised connects the layer to the display, for the first
 * window made or for StartDesktop.
 */
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/WindowPlacement.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/carbon/Cursors.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/WindowFrames.h"
#include "platform/core/Clock.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/HotKeys.h"
#include "platform/carbon/MacWindowsInternal.h"
#include "platform/carbon/Processes.h"
#include "platform/display/Display.h"
// The window layer, and the helpers the Window Manager's files share
// (MacWindowsInternal.h).
namespace vxo::carbon::windows {

// Allocated once and not deleted here, so calls made while statics are being destroyed still find
// the layer.
Layer& L() {
  static Layer* l = new Layer;
  return *l;
}

// The number is the group's level, which orders the list: documents at 0 lie behind floating
// windows at 3, dialogs at 8, utility windows at 19 and overlays at 20.
OpaqueWindowGroupRef gDocumentGroup{0}, gFloatingGroup{3}, gModalGroup{8}, gUtilityGroup{19}, gOverlayGroup{20};

// Compares the pointer with the list and does not read through it, so it may be asked about a null
// or disposed reference.
bool Known(WindowRef w) {
  const auto& v = L().windows;
  return w != nullptr && std::find(v.begin(), v.end(), w) != v.end();
}

// A sheet takes its parent's level by recursion, so a sheet of a sheet follows the outermost
// parent. The window's own group counts only when it has no listed parent, and no group means
// level 0.
CGWindowLevel LevelOf(WindowRef w) {
  if (w->sheetParent != nullptr && Known(w->sheetParent)) return LevelOf(w->sheetParent);
  return w->group ? w->group->level : 0;
}

// Means any level above 0 except the modal one, so overlays count too, while dialogs can still
// become the active window.
bool IsFloatingOrUtility(WindowRef w) { return LevelOf(w) > 0 && LevelOf(w) != gModalGroup.level; }

// A window with a defProc gets no title bar from this layer, and any window goes without one while
// it has a sheet parent.
bool HasTitleBar(WindowRef w) {
  if (w->defProc != nullptr) return false;
  switch (w->wclass) {
    case kDocumentWindowClass:
    case kFloatingWindowClass:
    case kUtilityWindowClass:
    case kMovableModalWindowClass:
    case kMovableAlertWindowClass:
    case kToolbarWindowClass:
      return w->sheetParent == nullptr;
    default:
      return false;
  }
}

bool HasBorder(WindowRef w) { return w->defProc == nullptr && w->wclass != kOverlayWindowClass; }

// The Rect holds four thicknesses, not a place: a title bar takes the border's position at the
// top.
Rect Widths(WindowRef w) {
  SInt16 b = HasBorder(w) ? kBorder : 0;
  return Rect{HasTitleBar(w) ? kTitleBarHeight : b, b, b, b};
}

// Grows the content outwards by the widths. With widths of 20 above and 1 elsewhere, content top
// 100, left 50, bottom 300, right 450 gives 80, 49, 301, 451. Collapsed, the bottom becomes 100,
// the content's top, so just the part above the content remains.
Rect Structure(WindowRef w) {
  Rect wd = Widths(w), c = w->content;
  Rect s{SInt16(c.top - wd.top), SInt16(c.left - wd.left), SInt16(c.bottom + wd.bottom), SInt16(c.right + wd.right)};
  if (w->collapsed) s.bottom = c.top;
  return s;
}

Rect TitleBar(WindowRef w) {
  Rect s = Structure(w);
  return Rect{s.top, s.left, SInt16(s.top + (HasTitleBar(w) ? kTitleBarHeight : 0)), s.right};
}

Rect BoxAt(WindowRef w, SInt16 left) {
  Rect s = Structure(w);
  return Rect{SInt16(s.top + kBoxTop), SInt16(s.left + left), SInt16(s.top + kBoxTop + kBoxSize),
              SInt16(s.left + left + kBoxSize)};
}

bool HasBox(WindowRef w, WindowPartCode part) {
  if (!HasTitleBar(w)) return false;
  switch (part) {
    case inGoAway: return (w->attributes & kWindowCloseBoxAttribute) != 0;
    case inCollapseBox: return (w->attributes & kWindowCollapseBoxAttribute) != 0;
    case inZoomIn:
    case inZoomOut: return (w->attributes & kWindowFullZoomAttribute) != 0;
    default: return false;
  }
}

// inZoomIn and inZoomOut share one box through the default, and any other part gets that box too.
Rect BoxOf(WindowRef w, WindowPartCode part) {
  switch (part) {
    case inGoAway: return BoxAt(w, kCloseBoxLeft);
    case inCollapseBox: return BoxAt(w, kCollapseBoxLeft);
    default: return BoxAt(w, kZoomBoxLeft);
  }
}

Rect GrowBox(WindowRef w) {
  Rect c = w->content;
  return Rect{SInt16(c.bottom - kGrowBoxSize), SInt16(c.right - kGrowBoxSize), c.bottom, c.right};
}

bool Contains(const Rect& r, Point p) { return PtInRect(p, &r); }

UInt32 NowTicks() { return UInt32(TickCount()); }

// Goes straight to the window's target instead of through the queue, so handlers have run by the
// time this returns.
void SendWindowEvent(WindowRef w, UInt32 kind) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kind, 0, kEventAttributeNone, &e) != noErr) return;
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
  SendEventToEventTarget(e, GetWindowEventTarget(w));
  ReleaseEvent(e);
}

// A bounds-changed event with the 'attr' bits of what changed since before.
void SendBoundsChanged(WindowRef w, const Rect& before, UInt32 attributes = 0) {
  // Size and origin are judged separately: a move from left 10 to 30 at the same width sets just
  // the origin bit, while pulling in the left edge alone sets both. Bits passed in, such as the
  // user-drag one, are kept.
  const Rect& now = w->content;
  if (now.right - now.left != before.right - before.left || now.bottom - now.top != before.bottom - before.top)
    attributes |= kWindowBoundsChangeSizeChanged;
  if (now.left != before.left || now.top != before.top) attributes |= kWindowBoundsChangeOriginChanged;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanged, 0, kEventAttributeNone, &e) != noErr) return;
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
  SetEventParameter(e, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
  SendEventToEventTarget(e, GetWindowEventTarget(w));
  ReleaseEvent(e);
}

// The window layer as a whole changed (levels, groups): everything is
// composed again. A screen-update freeze holds the composing, not the
// record of what changed.
void Changed() { vxo::display::Invalidate(); }

// One window's look or place changed: where its structure is now is
// composed again (callers moving or reshaping it also name where it was).
void Changed(WindowRef w) {
  const Rect s = Structure(w);
  vxo::display::InvalidateRect(s.left, s.top, s.right, s.bottom);
}

void QueueActivation(WindowRef w, bool active) {
  auto& q = L().activations;
  // A newer activation of the same window replaces a waiting one.
  q.erase(std::remove_if(q.begin(), q.end(), [&](const Layer::Activation& a) { return a.window == w; }), q.end());
  q.push_back({w, active});
  // Activations wait in their own list, not in the event queue, so the event code has to be told
  // that PendingEvents has something to give.
  vxo::events::detail::NotifyArrival();
}

// Moves the activation from the old window to w; null leaves none active. l.active changes first,
// so a handler of either event that asks for the active window gets the new one. The old window's
// deactivation is queued ahead of the new one's activation, and naming the window already active
// does nothing, so no duplicate events arise.
void SetActive(WindowRef w) {
  Layer& l = L();
  if (l.active == w) return;
  WindowRef old = l.active;
  l.active = w;
  if (old != nullptr && Known(old)) {
    old->hilited = false;
    QueueActivation(old, false);
    SendWindowEvent(old, kEventWindowDeactivated);
    Changed(old);
  }
  if (w != nullptr) {
    w->hilited = true;
    QueueActivation(w, true);
    SendWindowEvent(w, kEventWindowActivated);
    Changed(w);
  }
}

// After the active window went away or was hidden: the front-most visible
// non-floating window takes over.
void ActivateFrontMost() {
  for (WindowRef w : L().windows)
    if (w->visible && !IsFloatingOrUtility(w)) {
      SetActive(w);
      return;
    }
  SetActive(nullptr);
}

// A window's shown sheets stay directly in front of it wherever it moves
// (a parent brought forward must not cover its own sheet).
void KeepSheetsInFront(WindowRef w) {
  auto& v = L().windows;
  // Collected first, because the moves below would upset a loop over the same list.
  std::vector<WindowRef> sheets;
  for (WindowRef o : v)
    if (o != w && o->sheetParent == w && o->visible) sheets.push_back(o);
  for (WindowRef sheet : sheets) {
    v.erase(std::remove(v.begin(), v.end(), sheet), v.end());
    // Each goes directly before w in the order found, so the sheets keep their own order: [w, x,
    // s1, s2] becomes [s1, w, x, s2] and then [s1, s2, w, x].
    v.insert(std::find(v.begin(), v.end(), w), sheet);
  }
}

// Inserts at the front of the window's level.
void InsertAtFrontOfLevel(WindowRef w) {
  auto& v = L().windows;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  CGWindowLevel level = LevelOf(w);
  // Finds the first window not above this level. With others at levels [20, 3, 0] and w at 3, that
  // is index 1, giving [20, w, 3, 0]. w was taken out before, so the search cannot stop at w
  // itself.
  auto it = std::find_if(v.begin(), v.end(), [&](WindowRef o) { return LevelOf(o) <= level; });
  v.insert(it, w);
  KeepSheetsInFront(w);
}

void InsertBehind(WindowRef w, WindowRef behind) {
  auto& v = L().windows;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  CGWindowLevel level = LevelOf(w);
  // w is already out of the list, so w given as its own "behind" is not Known here and goes to the
  // back of its level.
  if (behind != nullptr && Known(behind) && LevelOf(behind) == level) {
    v.insert(std::find(v.begin(), v.end(), behind) + 1, w);
  } else {
    // Behind nothing (or a window of another level): at the back of the level.
    auto it = std::find_if(v.begin(), v.end(), [&](WindowRef o) { return LevelOf(o) < level; });
    // For level 3 among [20, 3, 0] the first lower one is the 0, giving [20, 3, w, 0]; with none
    // lower, w goes last.
    v.insert(it, w);
  }
  KeepSheetsInFront(w);
}

// Update regions are kept relative to the content's corner: a content 400 wide and 200 high is
// wholly stale as 0, 0, 400, 200 wherever the window stands.
void InvalidateAll(WindowRef w) {
  SetRectRgn(w->update, 0, 0, SInt16(w->content.right - w->content.left), SInt16(w->content.bottom - w->content.top));
  vxo::events::detail::NotifyArrival();
}

// Has to follow each change of w->content, or the port would still map to the window's old place
// on the screen.
void PlacePort(WindowRef w) {
  w->port->globalOrigin = Point{w->content.top, w->content.left};
}

// The event code calls this for events made on demand. Activations come first and are removed as
// they are given. An update is only reported, so the same window is named again until BeginUpdate
// or ValidWindowRect has emptied its region.
Boolean PendingEvents(EventMask mask, EventRecord* out) {
  Layer& l = L();
  auto fill = [&](EventKind what, WindowRef w, EventModifiers mods) {
    out->what = what;
    out->message = reinterpret_cast<unsigned long>(w);
    out->when = NowTicks();
    GetGlobalMouse(&out->where);
    // btnState is set while the button is up, as in classic event records.
    out->modifiers = EventModifiers(GetCurrentKeyModifiers() | mods | (Button() ? 0 : btnState));
  };
  if ((mask & activMask) != 0) {
    while (!l.activations.empty()) {
      Layer::Activation a = l.activations.front();
      l.activations.erase(l.activations.begin());
      if (!Known(a.window)) continue;
      fill(activateEvt, a.window, a.active ? activeFlag : 0);
      return true;
    }
  }
  if ((mask & updateMask) != 0) {
    // The front-most stale window is reported first; hidden and collapsed ones keep their region
    // until they can be seen.
    for (WindowRef w : l.windows)
      if (w->visible && !w->collapsed && !EmptyRgn(w->update)) {
        fill(updateEvt, w, 0);
        return true;
      }
  }
  return false;
}

WindowRef WindowUnder(Point p) {
  WindowRef w = nullptr;
  FindWindow(p, &w);
  return w;
}

// Turns one display input into toolbox events. Clicks and keys are injected into the event queue,
// mouse moves just update the position, modifiers and cursor, and wheel turns are sent directly to
// a target as Carbon events.
void OnInput(const vxo::display::InputEvent& in) {
  Point where{in.v, in.h};
  EventRecord r{nullEvent, 0, 0, where, EventModifiers(in.modifiers)};
  switch (in.kind) {
    case vxo::display::InputEvent::mouseDown:
    case vxo::display::InputEvent::mouseUp:
      r.what = in.kind == vxo::display::InputEvent::mouseDown ? mouseDown : mouseUp;
      // An EventRecord has no field for the click count, so it is kept aside for LastClickCount.
      L().lastClickCount = in.clickCount;
      if (r.what == mouseDown) vxo::events::SetSecondaryButton(in.button == 2);
      // A click on one of our windows brings this program to the front.
      if (r.what == mouseDown && WindowUnder(where) != nullptr) vxo::carbon::BringThisProcessToFront();
      vxo::events::InjectEvent(r);
      break;
    case vxo::display::InputEvent::mouseMoved:
      vxo::events::SetModifiers(EventModifiers(in.modifiers));  // a chord held while moving counts
      vxo::events::SetMousePosition(where);
      vxo::carbon::CursorMouseMoved();
      break;
    case vxo::display::InputEvent::keyDown:
      // A registered hot key comes as its own event, never as a key-down.
      if (vxo::carbon::PressHotKey(in.keyCode, in.modifiers)) break;
      [[fallthrough]];
    case vxo::display::InputEvent::keyUp:
    case vxo::display::InputEvent::autoKey:
      r.what = in.kind == vxo::display::InputEvent::keyDown ? keyDown
               : in.kind == vxo::display::InputEvent::keyUp ? keyUp
                                                             : autoKey;
      // Key code and character share one message, with the key code shifted above the character;
      // the shift binds tighter than the or.
      r.message = (unsigned long)(in.keyCode) << kKeyCodeShift | in.charCode;
      vxo::events::InjectEvent(r);
      break;
    case vxo::display::InputEvent::wheel: {
      EventRef e = nullptr;
      if (CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, kEventAttributeUserEvent, &e) != noErr)
        break;
      UInt16 axis = UInt16(in.wheelAxis);
      SInt32 delta = in.wheelDelta;
      UInt32 mods = in.modifiers;
      SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
      SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
      SetEventParameter(e, kEventParamMouseWheelDelta, 'long', sizeof delta, &delta);
      SetEventParameter(e, kEventParamKeyModifiers, 'magn', sizeof mods, &mods);
      WindowRef w = WindowUnder(where);
      if (w != nullptr) SetEventParameter(e, kEventParamWindowRef, typeWindowRef, sizeof w, &w);
      // Over no window the application gets the wheel. Over one, the mouse is first made local by
      // subtracting the content's corner, as controls are looked up in window coordinates: global
      // h 130 with the content's left at 100 is local 30.
      EventTargetRef target = w ? GetWindowEventTarget(w) : GetApplicationEventTarget();
      // The control under the mouse first; it passes the wheel on to its window.
      if (ControlRef c = w ? FindControlUnderMouse(Point{SInt16(where.v - w->content.top),
                                                         SInt16(where.h - w->content.left)},
                                                   w, nullptr)
                           : nullptr)
        target = GetControlEventTarget(c);
      SendEventToEventTarget(e, target);
      ReleaseEvent(e);
      break;
    }
  }
}

// The flag goes up before any call out, so coming back here meanwhile does nothing. The procs are
// registered before Start, so the display has them from its first input on.
void EnsureInitialised() {
  Layer& l = L();
  if (l.initialised) return;
  l.initialised = true;
  vxo::events::SetPendingEventSource(PendingEvents);
  vxo::display::SetComposeProc(Compose);
  vxo::display::SetInputProc(OnInput);
  vxo::display::Start();
}

// Window creation ends here whichever call began it. The group must be set before
// InsertAtFrontOfLevel, which places by level, and the port must exist before PlacePort. The
// window then belongs to the list until DisposeWindow deletes it.
WindowRef MakeWindow(WindowClass wclass, WindowAttributes attributes, const Rect& content, WindowDefUPP def) {
  EnsureInitialised();
  WindowRef w = new OpaqueWindowPtr;
  w->wclass = wclass;
  w->attributes = attributes;
  w->group = GetWindowGroupOfClass(wclass);
  w->content = content;
  w->userState = content;
  w->defProc = def;
  w->port = vxo::qd::NewPort(content.right - content.left, content.bottom - content.top);
  w->port->window = w;
  PlacePort(w);
  w->update = NewRgn();
  InsertAtFrontOfLevel(w);
  return w;
}

// Tracks the mouse until release; calls moved with each position read.
template <class Moved>
Point Track(Moved moved) {
  // Ends on a mouse-up event or, should that have been taken elsewhere, as soon as Button reads
  // up. Only mouse-ups are asked for, so other events stay queued, and the wait of one tick keeps
  // the loop from spinning. moved runs at least once before the return.
  for (;;) {
    EventRecord e;
    if (WaitNextEvent(mUpMask, &e, 1, nullptr)) {
      moved(e.where);
      return e.where;
    }
    Point now;
    GetGlobalMouse(&now);
    moved(now);
    if (!Button()) return now;
  }
}

// The old area is marked before the rectangle changes and the new one after it, so both are
// composed again. Only a new size resizes the port and makes the whole content stale; a plain move
// leaves the drawn content as it is.
void SetContent(WindowRef w, const Rect& r) {
  Changed(w);
  const SInt16 oldW = SInt16(w->content.right - w->content.left), oldH = SInt16(w->content.bottom - w->content.top);
  w->content = r;
  const SInt16 newW = SInt16(r.right - r.left), newH = SInt16(r.bottom - r.top);
  if (newW != oldW || newH != oldH) {
    vxo::qd::ResizePort(w->port, newW, newH);
    InvalidateAll(w);
  }
  PlacePort(w);
  Changed(w);
}

// The first byte is the length, so zero bytes inside the text survive; null gives an empty string.
std::string FromPascal(ConstStr255Param s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : ""; }

}  // namespace vxo::carbon::windows

using namespace vxo::carbon::windows;


// Reads the groups' current levels, so a change made by SetWindowGroupLevel shows here; keys not
// listed give 0.
CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key) {
  switch (key) {
    case kCGFloatingWindowLevelKey: return gFloatingGroup.level;
    case kCGModalPanelWindowLevelKey: return gModalGroup.level;
    case kCGUtilityWindowLevelKey: return gUtilityGroup.level;
    default: return 0;
  }
}

// Maps an old-style procID to a class and attributes, then makes the window, orders it, names it
// and shows it last, so that the activation and the shown event meet a complete window. Null
// bounds give null, and the storage pointer is ignored.
WindowRef NewCWindow(void*, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                     WindowRef behind, Boolean goAwayFlag, SRefCon refCon) {
  if (bounds == nullptr) return nullptr;
  WindowClass wclass = kDocumentWindowClass;
  WindowAttributes attrs = kWindowCollapseBoxAttribute;
  // The low four bits are the variant: 1991 splits into base 1984 and variant 7, whose bits 2 and
  // 4 make the floating window resizable and give it a zoom box.
  const SInt16 base = SInt16(procID & ~0x0F), variant = SInt16(procID & 0x0F);
  if (base == floatProc - 1 || procID >= floatProc) {  // 1984 ... 1999: floating windows
    wclass = kFloatingWindowClass;
    attrs = 0;
    if (variant & 2) attrs |= kWindowResizableAttribute;
    if (variant & 4) attrs |= kWindowFullZoomAttribute;
  } else {
    switch (procID) {
      case documentProc: attrs |= kWindowResizableAttribute; break;
      case dBoxProc: wclass = kModalWindowClass, attrs = 0; break;
      case plainDBox:
      case altDBoxProc: wclass = kPlainWindowClass, attrs = 0; break;
      case noGrowDocProc: break;
      case movableDBoxProc: wclass = kMovableModalWindowClass, attrs = 0; break;
      case zoomDocProc: attrs |= kWindowResizableAttribute | kWindowFullZoomAttribute; break;
      case zoomNoGrow: attrs |= kWindowFullZoomAttribute; break;
      default: break;
    }
  }
  if (goAwayFlag) attrs |= kWindowCloseBoxAttribute;
  WindowRef w = MakeWindow(wclass, attrs, *bounds, nullptr);
  // MakeWindow has already put it at the front of its level, which is what kFirstWindowOfClass
  // asks for; null sends it to the back of the level.
  if (behind != kFirstWindowOfClass) InsertBehind(w, behind);
  w->title = FromPascal(title);
  w->refCon = refCon;
  if (visible) ShowWindow(w);
  return w;
}

WindowRef NewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                    WindowRef behind, Boolean goAwayFlag, SRefCon refCon) {
  return NewCWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

OSStatus CreateNewWindow(WindowClass wclass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
  if (contentBounds == nullptr || outWindow == nullptr) return paramErr;
  *outWindow = MakeWindow(wclass, attributes, *contentBounds, nullptr);
  return noErr;
}

// Accepts only a def that carries a procedure pointer. Such a window gets no title bar, border or
// boxes from this layer, and FindWindow asks the procedure what was hit.
OSStatus CreateCustomWindow(const WindowDefSpec* def, WindowClass wclass, WindowAttributes attributes,
                            const Rect* contentBounds, WindowRef* outWindow) {
  if (def == nullptr || def->defType != kWindowDefProcPtr || def->defProc == nullptr || contentBounds == nullptr ||
      outWindow == nullptr)
    return paramErr;
  *outWindow = MakeWindow(wclass, attributes, *contentBounds, def->defProc);
  return noErr;
}

// The steps are ordered by what they need: controls, event target and the last Changed still read
// w, so the delete comes after them, and another window is activated only once this one has left
// the list. An unknown or already disposed window is ignored.
void DisposeWindow(WindowRef w) {
  if (!Known(w)) return;
  Layer& l = L();
  // Sheets go with their parent.
  std::vector<WindowRef> sheets;
  for (WindowRef o : l.windows)
    if (o->sheetParent == w) sheets.push_back(o);
  // Works on a copy, since each call erases from l.windows. Disposing an active sheet can activate
  // w itself, which is why w's queued activations are purged after this and not before.
  for (WindowRef s : sheets) DisposeWindow(s);
  ReadFrame(w);  // a frame's owner waits for its read
  vxo::carbon::DisposeControlsOf(w);
  l.windows.erase(std::remove(l.windows.begin(), l.windows.end(), w), l.windows.end());
  l.activations.erase(std::remove_if(l.activations.begin(), l.activations.end(),
                                     [&](const Layer::Activation& a) { return a.window == w; }),
                      l.activations.end());
  if (l.focus == w) l.focus = nullptr;
  vxo::carbon::DisposeEventTargetOf(w);
  Changed(w);
  vxo::qd::DisposePort(w->port);
  DisposeRgn(w->update);
  const bool wasActive = l.active == w;
  // Cleared before ActivateFrontMost, so SetActive finds no old window to send a deactivation to.
  if (wasActive) l.active = nullptr;
  delete w;
  if (wasActive) ActivateFrontMost();
}

Boolean IsValidWindowPtr(WindowRef w) { return Known(w); }

CGrafPtr GetWindowPort(WindowRef w) { return Known(w) ? w->port : nullptr; }

// The port points back to its window, as MakeWindow set it; Known makes sure that window is still
// listed.
WindowRef GetWindowFromPort(CGrafPtr port) { return port && Known(port->window) ? port->window : nullptr; }

Rect* GetWindowPortBounds(WindowRef w, Rect* bounds) { return GetPortBounds(GetWindowPort(w), bounds); }

OSStatus HIWindowFlush(WindowRef w) {
  if (!Known(w)) return paramErr;
  QDFlushPortBuffer(GetWindowPort(w), nullptr);
  return noErr;
}

void SetPortWindowPort(WindowRef w) {
  if (Known(w)) SetPort(w->port);
}

void SetWindowKind(WindowRef w, SInt16 kind) {
  if (Known(w)) w->kind = kind;
}
SInt16 GetWindowKind(WindowRef w) { return Known(w) ? w->kind : 0; }
void SetWRefCon(WindowRef w, SRefCon refCon) {
  if (Known(w)) w->refCon = refCon;
}
SRefCon GetWRefCon(WindowRef w) { return Known(w) ? w->refCon : 0; }

void SetWTitle(WindowRef w, ConstStr255Param title) {
  if (!Known(w)) return;
  // Pascal titles are Mac OS Roman.
  std::string t;
  std::string raw = FromPascal(title);
  // Each Roman byte becomes one code point, written as UTF-8: below 0x80 in one byte, below 0x800
  // in two, else in three. Roman 0x8E is U+00E9 and gives C3 A9; the bullet 0xA5 is U+2022 and
  // gives E2 80 A2.
  for (unsigned char c : raw) {
    UniChar u = vxo::cf::MacRomanToUnicode(c);
    if (u < 0x80) {
      t += char(u);
    } else if (u < 0x800) {
      t += char(0xC0 | (u >> 6)), t += char(0x80 | (u & 0x3F));
    } else {
      t += char(0xE0 | (u >> 12)), t += char(0x80 | ((u >> 6) & 0x3F)), t += char(0x80 | (u & 0x3F));
    }
  }
  w->title = t;
  Changed(w);
}

void GetWTitle(WindowRef w, Str255 title) {
  if (title == nullptr) return;
  title[0] = 0;
  if (!Known(w)) return;
  // Characters outside Mac OS Roman's ASCII half are given as '?'.
  size_t n = 0;
  // 255 is the most a length byte can tell, so a longer title is cut there.
  for (size_t i = 0; i < w->title.size() && n < 255; ++i) {
    unsigned char c = UInt8(w->title[i]);
    // Continuation bytes are skipped, so a character of several bytes yields a single '?': C3 A9
    // gives one, from the C3.
    if ((c & 0xC0) == 0x80) continue;
    title[++n] = c < 0x80 ? c : '?';
  }
  title[0] = UInt8(n);
}

OSStatus SetWindowTitleWithCFString(WindowRef w, CFStringRef title) {
  if (!Known(w)) return errInvalidWindowRef;
  w->title = title ? vxo::cf::UTF8Of(title) : std::string();
  Changed(w);
  return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef w, CFStringRef* title) {
  if (!Known(w) || title == nullptr) return errInvalidWindowRef;
  *title = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(w->title.data()), CFIndex(w->title.size()),
                                   kCFStringEncodingUTF8, false);
  return noErr;
}

OSStatus GetWindowClass(WindowRef w, WindowClass* outClass) {
  if (!Known(w) || outClass == nullptr) return errInvalidWindowRef;
  *outClass = w->wclass;
  return noErr;
}

OSStatus HIWindowChangeClass(WindowRef w, WindowClass newClass) {
  if (!Known(w)) return errInvalidWindowRef;
  // Marked before and after the change, since another class can have other borders and so another
  // structure.
  Changed(w);
  w->wclass = newClass;
  w->group = GetWindowGroupOfClass(newClass);
  InsertAtFrontOfLevel(w);
  // A window that has become floating may not keep the activation, so the front-most ordinary one
  // takes it.
  if (w == L().active && IsFloatingOrUtility(w)) ActivateFrontMost();
  Changed(w);
  return noErr;
}

OSStatus GetWindowAttributes(WindowRef w, WindowAttributes* out) {
  if (!Known(w) || out == nullptr) return errInvalidWindowRef;
  *out = w->attributes;
  return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef w, WindowAttributes setThese, WindowAttributes clearThese) {
  if (!Known(w)) return errInvalidWindowRef;
  Changed(w);
  // Clearing comes last, so a bit named in both masks ends up clear: setting 3 and clearing 1 on a
  // value of 0 leaves 2.
  w->attributes = (w->attributes | setThese) & ~clearThese;
  Changed(w);
  return noErr;
}

OSStatus HIWindowChangeAvailability(WindowRef w, HIWindowAvailability setThese, HIWindowAvailability clearThese) {
  if (!Known(w)) return errInvalidWindowRef;
  w->availability = (w->availability | setThese) & ~clearThese;
  return noErr;
}

OSStatus HIWindowGetAvailability(WindowRef w, HIWindowAvailability* availability) {
  if (!Known(w)) return errInvalidWindowRef;
  if (availability == nullptr) return paramErr;
  *availability = w->availability;
  return noErr;
}

OSStatus SetWindowActivationScope(WindowRef w, WindowActivationScope scope) {
  if (!Known(w)) return errInvalidWindowRef;
  w->scope = scope;
  return noErr;
}

OSStatus SetWindowAlpha(WindowRef w, float alpha) {
  if (!Known(w)) return errInvalidWindowRef;
  // Held within 0 to 1: -0.5 becomes 0 and 1.5 becomes 1.
  w->alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  return noErr;
}

OSStatus SetWindowModified(WindowRef w, Boolean modified) {
  if (!Known(w)) return errInvalidWindowRef;
  w->modified = modified != 0;
  return noErr;
}

Boolean IsWindowModified(WindowRef w) { return Known(w) && w->modified; }

OSStatus HIWindowSetProxyFSRef(WindowRef w, const FSRef* file) {
  if (!Known(w)) return errInvalidWindowRef;
  if (file == nullptr) return paramErr;
  // The hidden bytes are used as a path ending in a zero. That zero has to lie inside the array,
  // or the assign below would read past it.
  const void* end = std::memchr(file->hidden, 0, sizeof file->hidden);
  if (end == nullptr || file->hidden[0] == 0) return paramErr;  // no path, or one without its end
  w->proxyPath.assign(reinterpret_cast<const char*>(file->hidden));
  return noErr;
}

OSStatus HIWindowGetProxyFSRef(WindowRef w, FSRef* file) {
  if (!Known(w) || file == nullptr) return errInvalidWindowRef;
  if (w->proxyPath.empty()) return errWindowDoesNotHaveProxy;
  // HIWindowSetProxyFSRef took the path from an array of this size with its zero inside, so the
  // text and the zero copied by the + 1 fit.
  std::memcpy(file->hidden, w->proxyPath.c_str(), w->proxyPath.size() + 1);
  return noErr;
}

OSStatus RemoveWindowProxy(WindowRef w) {
  if (!Known(w)) return errInvalidWindowRef;
  w->proxyPath.clear();
  return noErr;
}

OSStatus GetWindowAlpha(WindowRef w, float* alpha) {
  if (!Known(w) || alpha == nullptr) return errInvalidWindowRef;
  *alpha = w->alpha;
  return noErr;
}

OSStatus GetWindowActivationScope(WindowRef w, WindowActivationScope* scope) {
  if (!Known(w) || scope == nullptr) return errInvalidWindowRef;
  *scope = w->scope;
  return noErr;
}

// Decides the level a window starts at: alerts and modal dialogs share one group, and classes not
// listed count as documents.
WindowGroupRef GetWindowGroupOfClass(WindowClass wclass) {
  switch (wclass) {
    case kFloatingWindowClass:
    case kToolbarWindowClass:
      return &gFloatingGroup;
    case kUtilityWindowClass:
    case kHelpWindowClass:
      return &gUtilityGroup;
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
      return &gModalGroup;
    case kOverlayWindowClass:
      return &gOverlayGroup;
    default:
      return &gDocumentGroup;
  }
}

WindowGroupRef GetWindowGroup(WindowRef w) { return Known(w) ? w->group : nullptr; }

OSStatus SetWindowGroup(WindowRef w, WindowGroupRef group) {
  if (!Known(w) || group == nullptr) return paramErr;
  // Read before the group changes, to tell raising from lowering. A sheet with a parent has the
  // parent's level both times, so it takes the second path and is not moved to the front.
  const CGWindowLevel before = LevelOf(w);
  w->group = group;
  if (LevelOf(w) > before) {
    // Raised to a higher layer: in front of it, as a new window is.
    InsertAtFrontOfLevel(w);
  } else {
    // Same or lower layer: the window keeps its place among the others, so
    // that windows joining one group keep their order (an entry window
    // stays in front of the parent that joins after it).
    std::stable_sort(L().windows.begin(), L().windows.end(),
                     [](WindowRef a, WindowRef b) { return LevelOf(a) > LevelOf(b); });
  }
  if (w == L().active && IsFloatingOrUtility(w)) ActivateFrontMost();
  Changed();
  return noErr;
}

OSStatus SetWindowGroupLevel(WindowGroupRef group, CGWindowLevel level) {
  if (group == nullptr) return paramErr;
  // LevelOf reads this value, so the group's windows change level at once and the list needs
  // sorting again.
  group->level = level;
  // Keep the order sorted by level, stable within a level.
  std::stable_sort(L().windows.begin(), L().windows.end(),
                   [](WindowRef a, WindowRef b) { return LevelOf(a) > LevelOf(b); });
  Changed();
  return noErr;
}

OSStatus GetWindowGroupLevel(WindowGroupRef group, CGWindowLevel* level) {
  if (group == nullptr || level == nullptr) return paramErr;
  *level = group->level;
  return noErr;
}

// A new group starts at level 0 and is marked as own, which is what lets ReleaseWindowGroup delete
// it.
OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup) {
  if (outGroup == nullptr) return paramErr;
  *outGroup = new OpaqueWindowGroupRef{0, attributes, nullptr, true};
  return noErr;
}

OSStatus ReleaseWindowGroup(WindowGroupRef group) {
  // The built-in groups are static objects and must not be deleted; own tells them from created
  // ones.
  if (group == nullptr || !group->own) return paramErr;
  // Windows go back to their class's group before the delete, or LevelOf would read a freed group.
  // Their level can change by this, hence the sort.
  for (WindowRef w : L().windows)
    if (w->group == group) w->group = GetWindowGroupOfClass(w->wclass);
  std::stable_sort(L().windows.begin(), L().windows.end(),
                   [](WindowRef a, WindowRef b) { return LevelOf(a) > LevelOf(b); });
  delete group;
  Changed();
  return noErr;
}

OSStatus SetWindowGroupOwner(WindowGroupRef group, WindowRef owner) {
  if (group == nullptr || (owner != nullptr && !Known(owner))) return paramErr;
  group->owner = owner;
  return noErr;
}

WindowRef GetWindowGroupOwner(WindowGroupRef group) { return group ? group->owner : nullptr; }

// Brings the window to the front of its level. A floating window is then just highlighted and
// leaves the active window as it is; any other takes the activation.
void SelectWindow(WindowRef w) {
  if (!Known(w)) return;
  InsertAtFrontOfLevel(w);
  if (IsFloatingOrUtility(w)) {
    w->hilited = true;
  } else {
    SetActive(w);
  }
  Changed(w);
}

// Changes the order without touching the activation, unlike SelectWindow.
void BringToFront(WindowRef w) {
  if (!Known(w)) return;
  InsertAtFrontOfLevel(w);
  Changed(w);
}

void SendBehind(WindowRef w, WindowRef behind) {
  if (!Known(w)) return;
  InsertBehind(w, behind);
  Changed(w);
}

void HiliteWindow(WindowRef w, Boolean on) {
  if (!Known(w)) return;
  w->hilited = on;
  Changed(w);
}

Boolean IsWindowHilited(WindowRef w) { return Known(w) && w->hilited; }
// There is one active ordinary window, but several floating ones can count as active beside it,
// each by its highlight.
Boolean IsWindowActive(WindowRef w) { return Known(w) && (w == L().active || (IsFloatingOrUtility(w) && w->hilited)); }

WindowRef FrontWindow() {
  for (WindowRef w : L().windows)
    if (w->visible) return w;
  return nullptr;
}

WindowRef FrontNonFloatingWindow() {
  for (WindowRef w : L().windows)
    if (w->visible && !IsFloatingOrUtility(w)) return w;
  return nullptr;
}

WindowRef ActiveNonFloatingWindow() { return L().active; }

// Hidden windows are included; the last window and an unknown one both give null.
WindowRef GetNextWindow(WindowRef w) {
  auto& v = L().windows;
  auto it = std::find(v.begin(), v.end(), w);
  if (it == v.end() || it + 1 == v.end()) return nullptr;
  return *(it + 1);
}

WindowRef GetFrontWindowOfClass(WindowClass wclass, Boolean mustBeVisible) {
  for (WindowRef w : L().windows)
    if ((wclass == kAllWindowClasses || w->wclass == wclass) && (!mustBeVisible || w->visible)) return w;
  return nullptr;
}

// Null is valid and clears the focus. DisposeWindow clears it as well when the focused window
// goes.
OSStatus SetUserFocusWindow(WindowRef w) {
  if (w != nullptr && !Known(w)) return errInvalidWindowRef;
  L().focus = w;
  return noErr;
}

WindowRef GetUserFocusWindow() { return L().focus; }

void ShowWindow(WindowRef w) {
  if (!Known(w) || w->visible) return;
  w->visible = true;
  InvalidateAll(w);
  // An ordinary window takes the activation only when it is now the front-most ordinary one or
  // nothing is active, so a window shown behind the active one stays inactive.
  if (IsFloatingOrUtility(w)) {
    w->hilited = true;
  } else if (FrontNonFloatingWindow() == w || L().active == nullptr) {
    SetActive(w);
  }
  SendWindowEvent(w, kEventWindowShown);
  Changed(w);
}

void HideWindow(WindowRef w) {
  if (!Known(w) || !w->visible) return;
  w->visible = false;
  if (IsFloatingOrUtility(w)) w->hilited = false;
  if (L().active == w) {
    // Cleared first, so that SetActive, reached through ActivateFrontMost, finds no old window and
    // does not deactivate this one a second time.
    L().active = nullptr;
    w->hilited = false;
    QueueActivation(w, false);
    SendWindowEvent(w, kEventWindowDeactivated);
    ActivateFrontMost();
  }
  SendWindowEvent(w, kEventWindowHidden);
  Changed(w);
}

void ShowHide(WindowRef w, Boolean show) { show ? ShowWindow(w) : HideWindow(w); }

Boolean IsWindowVisible(WindowRef w) { return Known(w) && w->visible; }

// Ties the sheet to its parent before placing it, because its level and its lack of a title bar
// follow from having one. The sheet hangs from the top of the parent's content.
OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parent) {
  if (!Known(sheet) || !Known(parent) || sheet == parent) return paramErr;
  sheet->sheetParent = parent;
  sheet->wclass = kSheetWindowClass;
  const SInt16 width = SInt16(sheet->content.right - sheet->content.left),
               height = SInt16(sheet->content.bottom - sheet->content.top);
  // Centred on the parent: content from 100 to 500 and a sheet 200 wide give (100 + 500 - 200) / 2
  // = 200, so the sheet spans 200 to 400.
  const SInt16 left = SInt16((parent->content.left + parent->content.right - width) / 2);
  SetContent(sheet, Rect{parent->content.top, left, SInt16(parent->content.top + height), SInt16(left + width)});
  // Directly in front of the parent.
  auto& v = L().windows;
  v.erase(std::remove(v.begin(), v.end(), sheet), v.end());
  v.insert(std::find(v.begin(), v.end(), parent), sheet);
  sheet->visible = true;
  InvalidateAll(sheet);
  // A sheet of a floating window leaves the activation where it is, as its parent would.
  if (!IsFloatingOrUtility(parent)) SetActive(sheet);
  Changed(sheet);
  return noErr;
}

OSStatus HideSheetWindow(WindowRef sheet) {
  if (!Known(sheet) || sheet->sheetParent == nullptr) return paramErr;
  WindowRef parent = sheet->sheetParent;
  // Hidden while still tied to the parent, since HideWindow judges by the parent's level whether
  // the sheet is floating. A visible ordinary parent then becomes active even if HideWindow has
  // just activated another window.
  HideWindow(sheet);
  sheet->sheetParent = nullptr;
  if (Known(parent) && parent->visible && !IsFloatingOrUtility(parent)) SetActive(parent);
  return noErr;
}

OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* parent) {
  if (!Known(sheet) || parent == nullptr) return paramErr;
  *parent = sheet->sheetParent;
  return noErr;
}

// h and v are the new global corner of the content, not of the title bar. The event is sent even
// when nothing moved, then with no attribute bits.
void MoveWindow(WindowRef w, SInt16 h, SInt16 v, Boolean front) {
  if (!Known(w)) return;
  const Rect before = w->content;
  Rect c = w->content;
  OffsetRect(&c, SInt16(h - c.left), SInt16(v - c.top));
  SetContent(w, c);
  SendBoundsChanged(w, before);
  if (front) SelectWindow(w);
}

void SizeWindow(WindowRef w, SInt16 width, SInt16 height, Boolean) {
  if (!Known(w) || width < 0 || height < 0) return;
  const Rect before = w->content;
  Rect c = w->content;
  c.right = SInt16(c.left + width);
  c.bottom = SInt16(c.top + height);
  SetContent(w, c);
  SendBoundsChanged(w, before);
}

// Gives global rectangles. A box the window does not have comes back empty with noErr; paramErr is
// for region codes not listed here.
OSStatus GetWindowBounds(WindowRef w, WindowRegionCode code, Rect* r) {
  if (!Known(w) || r == nullptr) return errInvalidWindowRef;
  switch (code) {
    case kWindowStructureRgn: *r = Structure(w); break;
    case kWindowContentRgn: *r = w->content; break;
    case kWindowTitleBarRgn:
    case kWindowDragRgn: *r = TitleBar(w); break;
    case kWindowCloseBoxRgn: *r = HasBox(w, inGoAway) ? BoxOf(w, inGoAway) : Rect{0, 0, 0, 0}; break;
    case kWindowZoomBoxRgn: *r = HasBox(w, inZoomIn) ? BoxOf(w, inZoomIn) : Rect{0, 0, 0, 0}; break;
    case kWindowCollapseBoxRgn: *r = HasBox(w, inCollapseBox) ? BoxOf(w, inCollapseBox) : Rect{0, 0, 0, 0}; break;
    case kWindowGrowRgn: *r = (w->attributes & kWindowResizableAttribute) ? GrowBox(w) : Rect{0, 0, 0, 0}; break;
    default: return paramErr;
  }
  return noErr;
}

OSStatus SetWindowBounds(WindowRef w, WindowRegionCode code, const Rect* r) {
  if (!Known(w) || r == nullptr) return errInvalidWindowRef;
  Rect c = *r;
  if (code == kWindowStructureRgn) {
    // The reverse of Structure: with widths of 20 above and 1 elsewhere, a structure of 80, 49,
    // 301, 451 gives the content 100, 50, 300, 450.
    Rect wd = Widths(w);
    c = Rect{SInt16(r->top + wd.top), SInt16(r->left + wd.left), SInt16(r->bottom - wd.bottom),
             SInt16(r->right - wd.right)};
  } else if (code != kWindowContentRgn) {
    return paramErr;
  }
  const Rect before = w->content;
  SetContent(w, c);
  SendBoundsChanged(w, before);
  return noErr;
}

OSStatus GetWindowRegion(WindowRef w, WindowRegionCode code, RgnHandle rgn) {
  if (!Known(w) || rgn == nullptr) return errInvalidWindowRef;
  if (code == kWindowUpdateRgn) {
    CopyRgn(w->update, rgn);
    // The update region is kept relative to the content's corner; this makes the copy global.
    OffsetRgn(rgn, w->content.left, w->content.top);
    return noErr;
  }
  Rect r;
  OSStatus err = GetWindowBounds(w, code, &r);
  if (err == noErr) RectRgn(rgn, &r);
  return err;
}

OSStatus GetWindowStructureWidths(WindowRef w, Rect* widths) {
  if (!Known(w) || widths == nullptr) return errInvalidWindowRef;
  *widths = Widths(w);
  return noErr;
}

OSStatus SetWindowStandardState(WindowRef w, const Rect* state) {
  if (!Known(w) || state == nullptr) return errInvalidWindowRef;
  w->standardState = *state;
  w->hasStandardState = true;
  return noErr;
}

OSStatus GetWindowStandardState(WindowRef w, Rect* state) {
  if (!Known(w) || state == nullptr) return errInvalidWindowRef;
  *state = w->hasStandardState ? w->standardState : w->content;
  return noErr;
}

OSStatus SetWindowUserState(WindowRef w, const Rect* state) {
  if (!Known(w) || state == nullptr) return errInvalidWindowRef;
  w->userState = *state;
  return noErr;
}

OSStatus GetWindowUserState(WindowRef w, Rect* state) {
  if (!Known(w) || state == nullptr) return errInvalidWindowRef;
  *state = w->userState;
  return noErr;
}

Boolean IsWindowInStandardState(WindowRef w, Point*, Rect* idealStandardState) {
  if (!Known(w)) return false;
  if (idealStandardState) *idealStandardState = w->hasStandardState ? w->standardState : w->content;
  // Without a standard state the answer is false, even though the rectangle handed out then equals
  // the content.
  return w->hasStandardState && EqualRect(&w->standardState, &w->content);
}

// inZoomOut saves the present place as the user state and goes to the standard state; inZoomIn
// goes back. Pass the part that FindWindow gave: zooming out a window already in its standard
// state would replace the saved place with the standard one.
OSStatus ZoomWindow(WindowRef w, WindowPartCode part, Boolean front) {
  if (!Known(w)) return errInvalidWindowRef;
  const Rect before = w->content;
  if (part == inZoomOut) {
    // With no standard state the window stays where it is, but the event and the selection below
    // still happen.
    if (w->hasStandardState) {
      w->userState = w->content;
      SetContent(w, w->standardState);
    }
  } else if (part == inZoomIn) {
    SetContent(w, w->userState);
  } else {
    return paramErr;
  }
  SendBoundsChanged(w, before);
  if (front) SelectWindow(w);
  return noErr;
}

OSStatus CollapseWindow(WindowRef w, Boolean collapse) {
  if (!Known(w)) return errInvalidWindowRef;
  Changed(w);
  w->collapsed = collapse;
  // A collapsed window is given no update events, so its whole content is made stale on opening.
  if (!collapse) InvalidateAll(w);
  Changed(w);
  return noErr;
}

Boolean IsWindowCollapsed(WindowRef w) { return Known(w) && w->collapsed; }

// Walks the list from the front and stops at the first visible window that is hit, so a covered
// window is not found. Boxes are tried before the title bar and the grow box before the content,
// since each lies inside the other.
WindowPartCode FindWindow(Point where, WindowRef* window) {
  if (window) *window = nullptr;
  // The menu bar wins over windows beneath it, and *window stays null.
  if (where.v >= 0 && where.v < GetMBarHeight()) return inMenuBar;
  for (WindowRef w : L().windows) {
    if (!w->visible) continue;
    Rect s = Structure(w);
    if (!Contains(s, where)) continue;
    if (window) *window = w;
    if (w->defProc != nullptr) {
      // The point is packed with v above h, so v 100 and h 50 give 100 * 65536 + 50 = 6553650. The
      // 16-bit casts stop a negative h from spreading its sign bits into v.
      SInt32 hit = w->defProc(0, w, kWindowMsgHitTest, long(UInt32(UInt16(where.v)) << 16 | UInt16(where.h)));
      switch (hit) {
        case wInContent: return inContent;
        case wInDrag: return inDrag;
        case wInGrow: return inGrow;
        case wInGoAway: return inGoAway;
        case wInZoomIn: return inZoomIn;
        case wInZoomOut: return inZoomOut;
        case wInCollapseBox: return inCollapseBox;
        case wInProxyIcon: return inProxyIcon;
        default: continue;  // not hit: look behind it
      }
    }
    for (WindowPartCode part : {inGoAway, inCollapseBox, inZoomIn})
      if (HasBox(w, part) && Contains(BoxOf(w, part), where)) {
        // One box serves both directions, so the part returned names the zoom that would come
        // next.
        if (part == inZoomIn) return IsWindowInStandardState(w, nullptr, nullptr) ? inZoomIn : inZoomOut;
        return part;
      }
    if (Contains(TitleBar(w), where)) return inDrag;
    if (!w->collapsed && Contains(w->content, where)) {
      if ((w->attributes & kWindowResizableAttribute) && Contains(GrowBox(w), where)) return inGrow;
      return inContent;
    }
    return inDrag;  // the border
  }
  return inDesk;
}

void DragWindow(WindowRef w, Point start, const Rect*) {
  if (!Known(w)) return;
  // Dragging with the command key held moves a window without bringing it forward.
  if ((GetCurrentKeyModifiers() & cmdKey) == 0) SelectWindow(w);
  const Rect origin = w->content;
  // The room the title bar needs under the menu bar. Were these 20 and 22 high, a content top of
  // 30 would be moved by 22 + 20 - 30 = 12 to 42.
  const SInt16 title = Widths(w).top;
  // Each position is worked out from the origin and the start point, not from the last step, so
  // being held at the menu bar leaves no offset when the mouse comes back down.
  Track([&](Point p) {
    Rect c = origin;
    SInt16 dh = SInt16(p.h - start.h), dv = SInt16(p.v - start.v);
    OffsetRect(&c, dh, dv);
    // The title bar stays below the menu bar.
    if (c.top - title < GetMBarHeight()) OffsetRect(&c, 0, SInt16(GetMBarHeight() + title - c.top));
    if (!EqualRect(&c, &w->content)) SetContent(w, c);
  });
  // SetContent sends no event, so handlers get this one for the whole drag and none for its steps.
  SendBoundsChanged(w, origin, kWindowBoundsChangeUserDrag);
}

// Only measures: the window keeps its size, and the result is for the caller to pass on to
// SizeWindow. 0 means no change; a size of 300 wide and 200 high comes back as 200 * 65536 + 300 =
// 13107500.
SInt32 GrowWindow(WindowRef w, Point start, const Rect* limits) {
  if (!Known(w)) return 0;
  const SInt32 w0 = w->content.right - w->content.left, h0 = w->content.bottom - w->content.top;
  SInt32 width = w0, height = h0;
  Track([&](Point p) {
    width = w0 + (p.h - start.h);
    height = h0 + (p.v - start.v);
    if (limits != nullptr) {
      // limits is not a place: left and top are the smallest width and height, right and bottom
      // the largest. std::clamp needs its low bound not above the high one, hence the max.
      width = std::clamp<SInt32>(width, limits->left, std::max(limits->left, limits->right));
      height = std::clamp<SInt32>(height, limits->top, std::max(limits->top, limits->bottom));
    }
  });
  if (width == w0 && height == h0) return 0;
  return SInt32(UInt32(height) << 16 | UInt32(width & 0xFFFF));
}

Boolean TrackBox(WindowRef w, Point pt, WindowPartCode part) {
  if (!Known(w)) return false;
  Rect box = (part == inGoAway || part == inCollapseBox || part == inZoomIn || part == inZoomOut) ? BoxOf(w, part)
                                                                                               : w->content;
  // Only the point of release decides, so moving out of the box before letting go cancels the
  // click.
  Point end = Track([](Point) {});
  (void)pt;
  return Contains(box, end);
}

Boolean TrackGoAway(WindowRef w, Point pt) { return TrackBox(w, pt, inGoAway); }

void DrawGrowIcon(WindowRef w) {
  if (!Known(w) || !(w->attributes & kWindowResizableAttribute)) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(w->port);
  Rect local = w->port->portRect;
  cairo_t* cr = vxo::qd::BeginDrawing(w->port);
  const double r = local.right, b = local.bottom;
  SetRGB(cr, 0x707070);
  cairo_set_line_width(cr, 1);
  // Three diagonal lines across the corner, starting 4, 8 and 12 units from it.
  for (int i = 4; i <= 12; i += 4) {
    cairo_move_to(cr, r - i, b);
    cairo_line_to(cr, r, b - i);
  }
  cairo_stroke(cr);
  vxo::qd::EndDrawing(cr);
  SetPort(saved);
}

Boolean IsWindowPathSelectClick(WindowRef, const EventRecord*) { return false; }
OSStatus WindowPathSelect(WindowRef, void*, SInt32*) { return paramErr; }

// Limits drawing to the stale part by narrowing the port's visRgn, and empties the update region
// so that damage from now on counts as new. EndUpdate has to follow, as it is what opens visRgn to
// the whole port again.
void BeginUpdate(WindowRef w) {
  if (!Known(w)) return;
  CGrafPtr p = w->port;
  RgnHandle local = NewRgn();
  CopyRgn(w->update, local);
  // From content-relative to port coordinates, whose top left corner need not be 0, 0.
  OffsetRgn(local, p->portRect.left, p->portRect.top);
  SectRgn(p->visRgn, local, p->visRgn);
  DisposeRgn(local);
  SetEmptyRgn(w->update);
  w->inUpdate = true;
}

void EndUpdate(WindowRef w) {
  if (!Known(w)) return;
  RectRgn(w->port->visRgn, &w->port->portRect);
  w->inUpdate = false;
  Changed(w);
}

OSStatus InvalWindowRect(WindowRef w, const Rect* bounds) {
  if (!Known(w) || bounds == nullptr) return errInvalidWindowRef;
  RgnHandle r = NewRgn();
  RectRgn(r, bounds);
  OSStatus err = InvalWindowRgn(w, r);
  DisposeRgn(r);
  return err;
}

OSStatus InvalWindowRgn(WindowRef w, RgnHandle region) {
  if (!Known(w) || region == nullptr) return errInvalidWindowRef;
  RgnHandle r = NewRgn();
  CopyRgn(region, r);
  // From port to content-relative coordinates: with portRect.left at 10, an x of 15 becomes 5.
  OffsetRgn(r, SInt16(-w->port->portRect.left), SInt16(-w->port->portRect.top));
  RgnHandle all = NewRgn();
  SetRectRgn(all, 0, 0, SInt16(w->content.right - w->content.left), SInt16(w->content.bottom - w->content.top));
  // Clipped to the content, so a region wholly outside it adds nothing to update.
  SectRgn(r, all, r);
  UnionRgn(w->update, r, w->update);
  DisposeRgn(all);
  DisposeRgn(r);
  if (!EmptyRgn(w->update)) vxo::events::detail::NotifyArrival();
  return noErr;
}

OSStatus ValidWindowRect(WindowRef w, const Rect* bounds) {
  if (!Known(w) || bounds == nullptr) return errInvalidWindowRef;
  Rect r = *bounds;
  OffsetRect(&r, SInt16(-w->port->portRect.left), SInt16(-w->port->portRect.top));
  RgnHandle rr = NewRgn();
  RectRgn(rr, &r);
  // Takes the rectangle out of the stale area; once nothing is left, PendingEvents no longer
  // reports the window.
  DiffRgn(w->update, rr, w->update);
  DisposeRgn(rr);
  return noErr;
}


void DisableScreenUpdates() {
  // Calls nest: only the first one holds the composing.
  if (L().screenFreeze++ == 0) vxo::display::HoldComposing(true);
}

// The last release composes what changed meanwhile, and only that.
void EnableScreenUpdates() {
  // A release without a freeze is ignored, so the count does not fall below 0.
  if (L().screenFreeze > 0 && --L().screenFreeze == 0) vxo::display::HoldComposing(false);
}

// Hands out the same handle on each call, which lets callers compare handles, and refreshes the
// rectangle behind it to the current screen size.
GDHandle GetMainDevice() {
  static GDevice device{};
  static GDPtr master = &device;
  auto size = vxo::display::QueryScreenSize();
  device.gdRect = Rect{0, 0, SInt16(size.height), SInt16(size.width)};
  return &master;
}

GDHandle GetDeviceList() { return GetMainDevice(); }
GDHandle GetNextDevice(GDHandle) { return nullptr; }

Boolean TestDeviceAttribute(GDHandle device, SInt16 attribute) {
  return device == GetMainDevice() && (attribute == mainScreen || attribute == screenDevice || attribute == screenActive);
}

OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* r) {
  if (device == nullptr || r == nullptr) return paramErr;
  *r = (*device)->gdRect;
  if (device == GetMainDevice()) r->top = SInt16(r->top + GetMBarHeight());
  return noErr;
}

SInt16 GetMBarHeight() { return vxo::display::kMenuBarHeight; }

void SysBeep(SInt16 duration) {
  // Counted for BeepCount and written to stderr; no sound is made here.
  ++L().beeps;
  std::fprintf(stderr, "SysBeep(%d)\n", duration);
}

OSStatus SetThemeCursor(ThemeCursor cursor) {
  L().cursor = cursor;
  return noErr;
}

namespace vxo::carbon {
int BeepCount() { return L().beeps; }
void ResetBeeps() { L().beeps = 0; }
ThemeCursor LastThemeCursor() { return L().cursor; }
int LastClickCount() { return L().lastClickCount; }
// The usable part of the screen that holds most of the content (the main
// one when none does): below the menu bar on the main screen.
static Rect ScreenUnder(const Rect& content) {
  GDHandle screen = nullptr;
  long best = 0;
  for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d)) {
    if (!TestDeviceAttribute(d, screenDevice) || !TestDeviceAttribute(d, screenActive)) continue;
    const Rect g = (*d)->gdRect;
    const long width = std::min<long>(g.right, content.right) - std::max<long>(g.left, content.left);
    const long height = std::min<long>(g.bottom, content.bottom) - std::max<long>(g.top, content.top);
    // Both must be positive before they are multiplied, as two negative overlaps would give a
    // positive area.
    if (width > 0 && height > 0 && width * height > best) best = width * height, screen = d;
  }
  if (screen == nullptr) screen = GetMainDevice();
  Rect s = (*screen)->gdRect;
  if (screen == GetMainDevice()) s.top = SInt16(s.top + GetMBarHeight());
  return s;
}

// Trims only the right and bottom edges, so the top left corner stays put. Windows that cannot be
// resized are left alone. The title bar's height is taken off the room, which is kept from falling
// below 0.
void ConstrainContentSizeToScreen(WindowRef w, Rect* content) {
  if (!Known(w) || content == nullptr || !(w->attributes & kWindowResizableAttribute)) return;
  const Rect s = ScreenUnder(*content);
  const long title = Widths(w).top;
  const long width = long(s.right) - s.left, height = std::max<long>(long(s.bottom) - s.top - title, 0);
  if (long(content->right) - content->left > width) content->right = SInt16(content->left + width);
  if (long(content->bottom) - content->top > height) content->bottom = SInt16(content->top + height);
}

void ConstrainContentToScreen(WindowRef w, Rect* content) {
  if (!Known(w) || content == nullptr) return;
  ConstrainContentSizeToScreen(w, content);
  // Looked up again, since the trimmed rectangle may lie on another screen than before.
  const Rect s = ScreenUnder(*content);
  const long title = Widths(w).top;
  long dh = 0, dv = 0;
  if (long(content->right) - content->left <= long(s.right) - s.left) {
    // The left edge is tested last and so wins. On a screen from 0 to 1000, content from 900 to
    // 1100 gets dh = 1000 - 1100 = -100 and ends up at 800 to 1000.
    if (content->right > s.right) dh = long(s.right) - content->right;
    if (content->left + dh < s.left) dh = long(s.left) - content->left;
  } else {
    // Too wide to fit, as a window that cannot be resized may be: its left edge is lined up with
    // the screen and the right one hangs over.
    dh = long(s.left) - content->left;
  }
  if (long(content->bottom) - content->top <= long(s.bottom) - s.top - title) {
    if (content->bottom > s.bottom) dv = long(s.bottom) - content->bottom;
    if (content->top + dv < s.top + title) dv = long(s.top) + title - content->top;
  } else {
    // Too tall to fit: the top is kept in view with room for the title bar, and the bottom hangs
    // over.
    dv = long(s.top) + title - content->top;
  }
  OffsetRect(content, SInt16(dh), SInt16(dv));
}

// Disposing a window takes its sheets along, so the front of the list is read afresh on each turn
// instead of looping over it.
void DisposeAllWindows() {
  while (!L().windows.empty()) DisposeWindow(L().windows.front());
  L().active = nullptr;
  L().focus = nullptr;
  L().activations.clear();
}
}  // namespace vxo::carbon

namespace vxo::carbon {
// Brings the display up before any window exists; once that is done, further calls do nothing.
void StartDesktop() { EnsureInitialised(); }
}  // namespace vxo::carbon
