// KDXWidgetWindow: a framework window (TWind) that is at the same time the
// widget host of its content. Its widgets draw into a backing offscreen of
// the content's size, targeted at the window's port, which the update path
// copies to the window whole. Clicks, keys, idle time, the cursor and the
// scroll wheel (through a window event handler) reach the widgets through
// the host interface; the window takes the keyboard when it is activated
// or clicked, and the widget that had the keyboard focus when the window
// lost it gets it back with it. Closing the
// window deletes it. The base of the multi-pane and DITL widget windows.
// KDXGlobalToLocal converts wheel positions for every window that hands
// them to widgets. Main thread only.
#pragma once

#include "framework/TWind.h"
#include "platform/carbon/CarbonEvents.h"
#include "widgets/KDXWidgetHost.h"

class KDXFastOffscreen;

// A mouse wheel event's parameters; window null when the event names none,
// inverted false when it does not say.
struct KDXWheelEventParameters {
  HIPoint where{0, 0};
  WindowRef window = nullptr;
  UInt32 modifiers = 0;
  UInt16 axis = 0;
  SInt32 delta = 0;
  Boolean inverted = false;
};
KDXWheelEventParameters KDXReadWheelEvent(EventRef event);

class KDXWidgetWindow : public TWind, public KDXWidgetHost {
 public:
  // Invisible, with a close box, in front of all windows; its host bounds
  // the content bounds; a backing of the content's size (8 x 8 from the
  // top-left when the content is empty).
  KDXWidgetWindow(const KDXRect& bounds, const KDXString& title, short windowDefinition, int floating);
  // The backing, then the host part, then the window.
  ~KDXWidgetWindow() override;

  // ---- window operations
  bool CanGrow() override { return true; }
  // A floating widget window takes the click that brings it to the front.
  bool GetFrontClicks() override { return fFloating != 0; }
  // After the frame changed the bounds: the backing, the layout
  // (ResizeWidgets) and the host bounds follow the content bounds.
  void PostZoom() override;
  // Every widget (into the backing; the caller focuses it).
  void DrawContent() override;
  // The widgets drawn when they need it; the backing flushed, except the
  // grow box of an active growable window, which the frame draws.
  void CarbonDraw() override;
  // Activation gives the window the keyboard (Focus); deactivation lets
  // the window manager's focus go.
  void Activate(int active) override;
  // The window takes the keyboard, its remembered widget the keyboard
  // focus back.
  void Focus() override;
  // A click gives the window the keyboard first (Focus), then goes to the
  // widgets: the number of the widget that took it, -1 for none or without
  // a port.
  short HandleHitTest(const KDXPoint& where) override;
  // Whether the widgets took the key; 0 while hidden or without a port.
  int HandleKeyDown(long key, short modifiers) override;
  // The widgets' idle while visible, not collapsed and with a port.
  void Idle() override;
  // Remembers the focused widget and clears the host's focus.
  void BecomingUnfocused() override;
  // The update path: the widgets drawn when they need it, then the whole
  // backing copied to the window inside an update.
  void Draw() override;
  void SizeWindow(short width, short height, int update) override;
  UInt32 GetWindowType() override { return 'wdtw'; }
  bool IsWindowType(UInt32 type) override { return type == 'wdtw' || type == 'wind'; }
  int DoSetMouseCursor(KDXPoint& where) override;

  // ---- host operations
  // Sizes the window to the rectangle's size (its place is kept); nothing
  // while a SetBounds is already under way.
  void SetBounds(const KDXRect& bounds) override;
  void QueryNeutralColor(RGBColor& c) override;
  void QueryShadowColor(RGBColor& c) override;
  void QueryHiliteColor(RGBColor& c) override;
  // The host's focus; a widget brings the window the keyboard focus.
  void SetKeyboardFocus(KDXWidget* widget) override;
  void FocusBacking() override;
  void UnfocusBacking() override;
  KDXFastOffscreen* QueryBacking() override { return fBacking; }
  // Nothing while frozen: the backing's own flushes.
  void BoundedFlush(const KDXRect& from, const KDXRect& to) override;
  // r is inclusive of its right and bottom; flushed one pixel wider and taller.
  void BoundedFlush(const KDXRect& r) override;
  // Forgets the remembered focus when it is the widget that goes.
  void RemoveNthWidget(long n) override;
  // Nothing here: subclasses lay their widgets out.
  void ResizeWidgets(const KDXRect&) override {}

  // Mouse wheel: to the widgets at the local point, always taken (noErr);
  // every other event is left to the standard handlers (eventNotHandledErr).
  static OSStatus sWindowEventHandler(EventHandlerCallRef call, EventRef event, void* userData);

  KDXWidget* QueryRememberedFocus() const { return fRememberedFocus; }

 protected:
  // Reads the wheel event's parameters, makes the event's window port
  // current and hands the step to host's HitTestWidgetsWheel.
  static void DispatchWheel(EventRef event, KDXWidgetHost* host, WindowRef fallback);
  // The grow box of the content bounds b: 14 pixels square for a floating
  // window, 15 otherwise, at the bottom right.
  KDXRect GrowBoxOf(const KDXRect& b) const;

  int fInSetBounds = 0;
  KDXFastOffscreen* fBacking = nullptr;    // owned
  KDXWidget* fRememberedFocus = nullptr;   // not owned
  EventHandlerRef fEventHandler = nullptr;
};

// p from global coordinates to the current port's local ones, less the
// tracking origin offset; each coordinate a sign-extended 16-bit value.
void KDXGlobalToLocal(KDXPoint& p);
