// KDXMultiWidgetHostWindow: a widget window that owns several DITL widget
// hosts, its panes, and shows one of them at a time, the active pane. It
// sizes itself to the active pane, lets only that pane's backing flush
// into it, and hands most of the widget-host interface to the active pane
// (until a pane is activated, to its own empty host part). Each switch of
// panes leaves an almost transparent one-pixel overlay window for two idle
// passes; a selector proxy, when set, follows the activations. The
// window's size changes lay a resizable pane out anew. Deleting the window
// deletes its panes. Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXWidgetWindow.h"

class KDXDITLWidgetHost;

// Told of every activation (a pane-selector control sets its selection).
// The window does not delete it.
class KDXMultiWidgetHostSelectorProxy {
 public:
  virtual void ActivateNthHost(long n) = 0;
  virtual void ActivateNthProxy(long n) { ActivateNthHost(n); }

 protected:
  ~KDXMultiWidgetHostSelectorProxy() = default;
};

class KDXMultiWidgetHostWindow : public KDXWidgetWindow {
 public:
  // The widget window, no panes, nothing active; the bounds-changed and
  // wheel handler installed (three debug lines at level 4); live resize.
  KDXMultiWidgetHostWindow(const KDXRect& bounds, const KDXString& title, short windowDefinition, int floating);
  // The panes in index order, the overlay window, then the widget window.
  ~KDXMultiWidgetHostWindow() override;

  // Makes pane n (clamped to the panes) the active pane, sized, targeted,
  // flushed and told to its proxy; nothing without panes, and only the
  // index for the pane already active.
  void ActivateNthHost(long n);
  long QueryActiveHost() const { return fActiveIndex; }
  // Sizes the window to the active pane's visible bounds and flushes it.
  virtual void RefreshWindowVisibleBounds();
  // Empty: the subclass redraws in it.
  virtual void SetRedraw() {}
  // The active pane's popup after widget n, wrapping.
  virtual bool TabPopupableControl(long n);
  using KDXWidgetHost::TabPopupableControl;
  // Empty: the subclass marks its document.
  virtual void DocumentIsDirty() {}

  // ---- the subclass's access to the panes
  // Appends a pane (owned from now on) and makes this its hosting window.
  void AddPane(KDXDITLWidgetHost* pane);
  long QueryPaneCount() const { return fPaneCount; }
  KDXDITLWidgetHost* QueryNthPane(long n) const;
  // The host that answers the forwarded operations: the window's own host
  // part before the first activation, null after ClearActivePane.
  KDXWidgetHost* QueryActivePane() const { return fActivePane; }
  // The next activation runs in full, even for the pane of the index.
  void ClearActivePane() { fActivePane = nullptr; }
  void SetSelectorProxy(KDXMultiWidgetHostSelectorProxy* proxy) { fSelectorProxy = proxy; }
  // While set, size changes do not lay the active pane out again.
  void SetSuppressRelayout(bool suppress) { fSuppressRelayout = suppress; }
  WindowRef QueryOverlayWindow() const { return fOverlayWindow; }
  long QueryOverlayCountdown() const { return fOverlayCountdown; }

  // ---- window operations
  // With a resizable active pane and no suppression: its backing, layout
  // and bounds follow the content bounds.
  void PostZoom() override;
  // The active pane drawn in full into its backing and flushed, the grow
  // box of an active growable window left to the frame.
  void Draw() override;
  UInt32 GetWindowType() override { return 'mwhw'; }
  bool IsWindowType(UInt32 type) override { return type == 'mwhw' || KDXWidgetWindow::IsWindowType(type); }
  int DoSetMouseCursor(KDXPoint& where) override;

  // ---- host operations answered by the active pane
  UInt32 QueryLibraryType() override;
  void ShowHideWidgets(int show) override;
  KDXWidget* FindWidgetFromLocation(const KDXPoint& p) override;
  KDXWidget* GetNthWidget(long n) override;
  void AddWidget(KDXWidget* widget) override;
  void RemoveNthWidget(long n) override;
  long QueryNumberOfWidgets() override;
  // The active pane's bounds; the window keeps its size.
  void SetBounds(const KDXRect& r) override;
  void QueryBounds(KDXRect& r) override;
  // The active pane's QueryBounds.
  void QueryVisibleBounds(KDXRect& r) override;
  bool WidgetsNeedUpdate() override;
  void DrawWidgets() override;
  void DrawWidgets(long first, long last) override;
  // The active pane's, then the overlay countdown.
  void IdleWidgets() override;
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
  bool HandleWidgetKeyDown(long message, short modifiers) override;
  void QueryNeutralColor(RGBColor& c) override;
  void QueryShadowColor(RGBColor& c) override;
  void QuerySoftShadowColor(RGBColor& c) override;
  void QueryHiliteColor(RGBColor& c) override;
  void QueryDarkColor(RGBColor& c) override;
  void QueryLiteColor(RGBColor& c) override;
  void QueryTraceColor(RGBColor& c, long n) override;
  void QueryGridColor(RGBColor& c) override;
  void QueryWindowRegionColor(RGBColor& c) override;
  void QueryLoopRegionColor(RGBColor& c) override;
  void QueryCursorColor(RGBColor& c) override;
  void QueryGraphBackgroundColor(RGBColor& c) override;
  void QueryRMSPowerColor(RGBColor& c, long n) override;
  void QueryMaxPowerColor(RGBColor& c, long n) override;
  void QueryVUColor(RGBColor& c, long n) override;
  void QueryClippingColor(RGBColor& c) override;
  // The active pane's; a widget brings the window the keyboard focus.
  void SetKeyboardFocus(KDXWidget* widget) override;
  KDXWidget* QueryKeyboardFocus() override;
  void KeyboardFocusNextWidget() override;
  void KeyboardFocusPreviousWidget() override;
  bool CanKeyboardFocus() override;
  void FocusBacking() override;
  void UnfocusBacking() override;
  KDXFastOffscreen* QueryBacking() override;
  using KDXWidgetWindow::BoundedFlush;
  void BoundedFlush(const KDXRect& r) override;
  void Freeze() override;
  void Unfreeze() override;
  long IsFrozen() override;
  void NeutralizeBackground(const KDXRect& r) override;
  bool SetCursor(KDXPoint& p) override;
  long QueryActiveSnapshotNumber() override;
  void SetActiveSnapshotNumber(long n) override;
  unsigned long QueryActiveSnapshotTimestamp() override;
  void SetActiveSnapshotTimestamp(unsigned long t) override;
  void* CreateConfigurationSnapshot() override;
  void UseConfiguration(void* configuration) override;
  long QueryConfigurationSize() override;
  void AutomationSendHelper(long n, double value) override;
  void TouchControl(long n) override;
  void ReleaseControl(long n) override;

  // Bounds changed with a new size: PostZoom (noErr); a move alone and
  // every other event but the wheel are left to the standard handlers;
  // the wheel goes to the active pane (noErr, also without one).
  static OSStatus sWindowEventHandler(EventHandlerCallRef call, EventRef event, void* userData);

 protected:
  // The active pane unless it is none or the window's own host part.
  KDXWidgetHost* Forward() const;

  SInt32 fPaneCount = 0;
  SInt32 fActiveIndex = -1;
  KDXWidgetHost* fActivePane;  // not owned
  KDXHandleBasedArray<KDXDITLWidgetHost*> fPanes;  // owned
  KDXMultiWidgetHostSelectorProxy* fSelectorProxy = nullptr;  // not owned
  SInt32 fOverlayCountdown = 0;
  WindowRef fOverlayWindow = nullptr;  // owned
  KDXRect fOverlayRect;  // relative to its own top-left
  EventHandlerRef fMultiEventHandler = nullptr;
  bool fSuppressRelayout = false;
};
