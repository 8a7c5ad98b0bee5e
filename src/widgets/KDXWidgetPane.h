// KDXWidgetPane: at once a widget inside its parent host and the host of
// widgets of its own, laid out in its content coordinates. The content's
// origin lies at (left - horizontal offset, top - vertical offset) of the
// parent's coordinates; raising an offset scrolls the content left or up.
// A pane has no drawing buffer: it draws into its pane window's on-screen
// backing by shifting the port origin into its content and narrowing the
// clip to its bounds on the way down the tree (scope guards restore both).
// Backing, frozen state, background and colours are asked of the parent
// pane, else of the owning window, else fall back to the host defaults.
// Optional scroll bars (widgets of some host, not owned) drive the offsets
// through KDXWidgetPaneScrollBarAdapter. Subclasses customise drawing and
// hit testing through the hooks. A pane deletes its adapters, not its
// widgets. Main thread only.
#pragma once

#include <vector>

#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"

class KDXWidgetPane;
class KDXWidgetPaneWindow;

// Turns the scroll bar's reported values into the pane's offset.
class KDXWidgetPaneScrollBarAdapter : public KDXScrollBarAdapter {
 public:
  KDXWidgetPaneScrollBarAdapter(KDXScrollBarWidget* bar, KDXWidgetPane* pane, bool vertical);
  // ScrollVerticalTo or ScrollHorizontalTo the value.
  void ValueChanged(double value) override;

 private:
  KDXWidgetPane* fPane;  // not owned
  bool fVertical;
};

class KDXWidgetPane : public KDXWidgetHost, public KDXWidget {
 public:
  // Added to the host (which may be null for a root pane); content
  // rectangle {0, 0, width, height}; widgets shown; no offsets.
  KDXWidgetPane(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // The adapters (not the scroll bars); the widgets stay.
  ~KDXWidgetPane() override;

  void SetDoIdle(bool idle) { fDoIdle = idle; }

  // ---- host operations
  // Stores the flag and draws the pane.
  void ShowHideWidgets(int show) override;
  // Each widget first to last, when its bounds leave a clip.
  void DrawWidgets() override;
  // The same from max(first, 0) up to, not including, last; a last of -1
  // or not below the count stands for the count (through the last widget).
  void DrawWidgets(long first, long last) override;
  void RedrawParent() override;
  void DrawWidgetInContext(KDXWidget* widget) override;
  // With the backing focused and the origin in the content: the
  // background of r and every widget that meets it.
  void Redraw(const KDXRect& r) override;
  // The widgets that meet the visible part of the content and have
  // something to do at idle. Idle calls it only when there is one (see
  // WidgetsHaveIdleWork): an override that idles more must widen that too.
  void IdleWidgets() override;
  // WidgetsHaveIdleWork; a pane whose Idle does more answers for that too.
  // A pane none of whose widgets can have idle work (none, or all found
  // to idle nothing) says it idles nothing, so that an owning pane stops
  // asking it, until a widget joins or leaves it: an override with idle
  // work of its own answers true for it without asking this one.
  bool HasIdleWork() override;
  // A pane that joins is asked again: what it holds may have changed.
  void AddWidget(KDXWidget* widget) override;
  // The point in the content; the hook first, then the widgets last to first.
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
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
  void FocusBacking() override;
  void UnfocusBacking() override;
  // Applies the parents' shifts and clips from the root down, then this
  // pane's: the port ends in this pane's content coordinates.
  void SetShiftAndClipForChild() override;
  KDXFastOffscreen* QueryBacking() override;
  using KDXWidgetHost::BoundedFlush;
  // r within the content, moved by the pane's top-left, to the parent;
  // nothing while frozen or hidden as a host.
  void BoundedFlush(const KDXRect& r) override;
  // The root: its own count; a child: its own, else the parent's.
  long IsFrozen() override;
  // Serves the host and the widget part: up the chain to the window.
  void NeutralizeBackground(const KDXRect& r) override;
  bool SetCursor(KDXPoint& p) override { return KDXWidgetHost::SetCursor(p); }
  bool TabPopupableControl(long index, bool wrap) override;
  // The host's layout by bindings; the host bounds stay as they were.
  void ResizeWidgets(const KDXRect& r) override;

  // ---- operations the pane adds (and the widget operations it answers)
  virtual void SetHorizontalScrollBar(KDXScrollBarWidget* bar);
  virtual void SetVerticalScrollBar(KDXScrollBarWidget* bar);
  // The offset becomes the value truncated (limited by the bar, when
  // there is one); the pixels on show move and only the uncovered part
  // is drawn again. Nothing when the offset does not change.
  virtual void ScrollVerticalTo(double value);
  virtual void ScrollHorizontalTo(double value);
  // Stores the window and hands it to every widget, last to first.
  void SetOwningWindow(KDXWidgetPaneWindow* window) override;
  KDXWidgetPaneWindow* QueryOwningWindow() override { return fOwningWindow; }
  virtual void SetAutoresizeContent(bool autoresize) { fAutoresizeContent = autoresize; }
  virtual bool QueryAutoresizeContent() { return fAutoresizeContent; }
  virtual void ShowHideHost(int show) { fShowHost = show; }
  // The widget bounds one pixel wider and taller neutralised.
  virtual void DrawBeforeWidgetsHook();
  virtual void DrawAfterWidgetsHook() {}
  bool CanPopup() override { return true; }
  bool DoPopup() override;
  // Clip to the whole plane, origin (0, 0), then the parents' shifts and clips.
  virtual void SetShiftAndClip();
  void ResetWidgetCache() override;
  // Draws the pane where it stands, from anywhere (nothing while frozen).
  virtual void RedrawMe();
  void Refresh() override { RedrawMe(); }
  // -1: let the widgets be hit-tested.
  virtual short HitTestWidgetsHook(TWind*, const KDXPoint&) { return -1; }
  // Nothing unless asked to idle: the widgets' idle in the content.
  void Idle() override;
  // The content through BoundedFlush.
  void FlushParent() override;
  KDXPoint MoveWidgetTo(const KDXPoint& topLeft) override;
  virtual KDXPoint MoveWidgetToV(long v);
  virtual KDXPoint MoveWidgetToH(long h);
  // The old place erased through the window; with autoresize the content
  // laid out at the new size; then moved and drawn as a widget is.
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // Shown and its parent not frozen: background, widgets (when shown) in
  // the content, the after hook, flushed.
  void Draw() override;
  // Hit strictly inside its bounds: the pre hook, the widgets, a flush;
  // the post hook gives the answer.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Strictly inside, shown and enabled: Shift over a scroll bar of the
  // axis scrolls at once; otherwise the widgets first, then the bar.
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;
  // 1: go on to the widgets.
  virtual int PreHitTestWidgetsHook(TWind*, const KDXPoint&) { return 1; }
  // Without a widget hit inside the pane, the pane's own widget hit test.
  virtual int PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit);

  SInt32 QueryHorizontalScrollOffset() const { return fHorizontalScrollOffset; }
  SInt32 QueryVerticalScrollOffset() const { return fVerticalScrollOffset; }
  short QueryLastHitWidget() const { return fLastHitWidget; }
  // The content origin in the parent's coordinates.
  KDXPoint ContentOrigin() const;

  // ---- fields, in order
  SInt16 fLastHitWidget = -1;
  SInt32 fShowWidgets = 1;
  SInt32 fShowHost = 1;
  SInt32 fHorizontalScrollOffset = 0;
  SInt32 fVerticalScrollOffset = 0;
  KDXWidgetPaneScrollBarAdapter* fVerticalAdapter = nullptr;    // owned
  KDXWidgetPaneScrollBarAdapter* fHorizontalAdapter = nullptr;  // owned
  bool fAutoresizeContent = true;
  bool fDoIdle = false;

 private:
  // Widgets begin ... end - 1, each under a clip narrowed to its bounds.
  void DrawRange(long begin, long end);
  void Scroll(bool vertical, double value);
  // The content rectangle now scrolled into view.
  KDXRect VisibleContent() const;
  static bool WidgetWantsIdle(KDXWidget* w, const KDXRect& visible);
  bool AnyWidgetWantsIdle();
  // Rebuilds fIdleCandidates when the list has changed.
  void RefreshIdleCandidates();
  // This pane, and each owning pane that had set it aside, are asked again.
  void WidgetListChanged() override;
  // The widgets not yet known to have nothing to do at idle, as of the
  // list's change count and length.
  std::vector<KDXWidget*> fIdleCandidates;
  UInt32 fIdleCandidatesFor = 0;
  SInt32 fIdleCandidatesCount = -1;
  bool fIdleCandidatesStale = true;

 protected:
  // Idling on, the widgets shown, and one of those in view with idle work.
  bool WidgetsHaveIdleWork();
};
