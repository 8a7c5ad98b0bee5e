// KDXWidgetPaneWindow: a window whose whole content is a tree of widget
// panes under one root pane ("Root Widget"). Every pane draws into the
// window's one on-screen backing (its own port), so the window flushes
// nothing; its drawing, idle, clicks, keys, cursor and wheel steps start
// from the port origin (0, 0) with the whole plane as clip and go down the
// tree. The widget of the root pane that had the keyboard focus when the
// window lost it gets it back. It answers the panes' backing, background
// and colours. Closing the window deletes it, with its root pane (not the
// root pane's widgets: the subclass that made them deletes them).
// Main thread only.
#pragma once

#include "framework/TWind.h"
#include "platform/carbon/CarbonEvents.h"

class KDXFastOffscreen;
class KDXWidget;
class KDXWidgetPane;

class KDXWidgetPaneWindow : public TWind {
 public:
  // Invisible, with a close box, in front; a root pane of the bounds' size
  // plus one each way, drawing and idling; the on-screen backing; the
  // wheel, update and draw-content handler.
  KDXWidgetPaneWindow(const KDXRect& bounds, const KDXString& title, short windowDefinition, int floating);
  // The backing and the root pane.
  ~KDXWidgetPaneWindow() override;

  KDXWidgetPane* QueryRootPane() const { return fRootPane; }
  // The old root pane is detached (not deleted); a new one takes the
  // content bounds as its host bounds and this window.
  void SetRootPane(KDXWidgetPane* pane);

  // ---- what the panes ask of their window
  // Erased with the background in the current port.
  virtual void NeutralizeBackground(const KDXRect& r);
  // The root pane's; a widget brings the window the keyboard focus.
  virtual void SetKeyboardFocus(KDXWidget* widget);
  virtual void FocusBacking() { Setup(); }
  virtual void UnfocusBacking() { Restore(); }
  virtual KDXFastOffscreen* QueryBacking() { return fBacking; }
  // Nothing: the backing is the window's port.
  virtual void BoundedFlush(const KDXRect&, const KDXRect&) {}
  virtual void BoundedFlush(const KDXRect&) {}
  virtual bool WidgetsNeedUpdate();
  virtual void QueryNeutralColor(RGBColor& c);
  virtual void QueryShadowColor(RGBColor& c);
  virtual void QuerySoftShadowColor(RGBColor& c);
  virtual void QueryHiliteColor(RGBColor& c);
  virtual void QueryDarkColor(RGBColor& c);
  virtual void QueryLiteColor(RGBColor& c);
  // 0, 1 and 3: green, red, blue; other indexes leave c.
  virtual void QueryTraceColor(RGBColor& c, long n);
  virtual void QueryGridColor(RGBColor& c);
  virtual void QueryWindowRegionColor(RGBColor& c);
  virtual void QueryLoopRegionColor(RGBColor& c);
  virtual void QueryCursorColor(RGBColor& c);
  // The preference 'bkgn' / 'colr' (black), read at the first query only.
  virtual void QueryGraphBackgroundColor(RGBColor& c);
  virtual void QueryRMSPowerColor(RGBColor& c, long n);
  virtual void QueryMaxPowerColor(RGBColor& c, long n);
  virtual void QueryVUColor(RGBColor& c, long n);
  virtual void QueryClippingColor(RGBColor& c);

  // ---- window operations
  bool CanGrow() override { return true; }
  bool GetFrontClicks() override { return true; }
  // The backing and the root pane follow the window bounds.
  void PostZoom() override;
  // The root pane drawn from the origin (0, 0).
  void DrawContent() override;
  // The content when it needs it; then the grow box of an active window.
  void CarbonDraw() override;
  void Activate(int active) override;
  // The root pane's hit test (1 or 0); -1 without a root pane or port.
  short HandleHitTest(const KDXPoint& where) override;
  int HandleKeyDown(long key, short modifiers) override;
  void Idle() override;
  void BecomingUnfocused() override;
  // The update path: the content, clipped to the visible region.
  void Draw() override;
  void SizeWindow(short width, short height, int update) override;
  UInt32 GetWindowType() override { return 'wdPw'; }
  bool IsWindowType(UInt32 type) override { return type == 'wdPw' || type == 'wind'; }
  int DoSetMouseCursor(KDXPoint& where) override;

  // Update: Draw; draw-content: CarbonDraw; both taken. The wheel goes to
  // the root pane's widgets at the local point (taken, but left to others
  // without a root pane); every other event is left to others.
  static OSStatus sWindowEventHandler(EventHandlerCallRef call, EventRef event, void* userData);

  KDXWidget* QuerySavedFocus() const { return fSavedFocus; }

 protected:
  KDXWidgetPane* fRootPane = nullptr;    // owned
  KDXFastOffscreen* fBacking = nullptr;  // owned
  KDXWidget* fSavedFocus = nullptr;      // not owned
  EventHandlerRef fEventHandler = nullptr;
};
