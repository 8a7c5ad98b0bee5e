// KDXWidgetHostWidget: a widget that is itself a widget host. Its widget
// part is a rectangle in its parent host; its host part holds children laid
// out in local coordinates (0, 0 at its top-left), drawn into an offscreen
// buffer of its own size that is copied into the parent's drawing target.
// It translates clicks and tracking (through the global tracking offset),
// cursor points and flushes between parent and children, and offers hooks
// to draw before and after the children and to intercept hits. It does not
// delete its children: a subclass that builds them deletes them.
// Main thread only.
#pragma once

#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"

class KDXWidgetHostWidget : public KDXWidgetHost, public KDXWidget {
 public:
  // An empty host part, then the widget part in the parent; a buffer of
  // the widget's size at the screen's depth, flushing into the parent's
  // drawing target.
  KDXWidgetHostWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* parent);
  // Deletes the buffer.
  ~KDXWidgetHostWidget() override;

  // ---- host operations it replaces

  // Shows or hides the children as a group (their own flags stay), then Draw.
  void ShowHideWidgets(int show) override;
  // The children from the last to the first at p less the widget's
  // top-left, with the tracking offset moved by it meanwhile; the hook first.
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
  // The parent's.
  void QueryNeutralColor(RGBColor& c) override;
  // The buffer, re-targeted at the parent's drawing target, made current.
  void FocusBacking() override;
  void UnfocusBacking() override;
  KDXFastOffscreen* QueryBacking() override { return fBacking; }
  using KDXWidgetHost::BoundedFlush;
  // r (local) copied from the buffer to the parent and flushed there,
  // unless this host is frozen or fShowHost is clear.
  void BoundedFlush(const KDXRect& r) override;
  // Its own counter, else the parent's: children paint nothing while any
  // ancestor is frozen.
  long IsFrozen() override;
  // The children, with the point in their coordinates.
  bool SetCursor(KDXPoint& p) override;
  // Nothing: subclasses lay out their children.
  void ResizeWidgets(const KDXRect&) override {}

  // ---- operations it adds

  // Whether flushes and moves reach the parent.
  virtual void ShowHideHost(int show) { fShowHost = show; }
  // The host bounds erased with the theme background, the fore colour
  // left at the dark colour.
  virtual void DrawBeforeWidgetsHook();
  virtual void DrawAfterWidgetsHook() {}
  // A child index, or -1 to let the children be hit-tested.
  virtual short HitTestWidgetsHook(TWind*, const KDXPoint&) { return -1; }

  // ---- widget operations it replaces

  void Idle() override;
  // The whole host through BoundedFlush.
  void FlushParent() override;
  // Moves only; the buffer is flushed at the new place, the old place is
  // left for the caller to repaint. Answers the old top-left.
  KDXPoint MoveWidgetTo(const KDXPoint& topLeft) override;
  virtual KDXPoint MoveWidgetToV(long v);
  virtual KDXPoint MoveWidgetToH(long h);
  // Lays out, resizes the buffer, then erases and draws as a widget does.
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // Background hook, the children, the after hook, into the buffer; flushed.
  void Draw() override;
  // Strictly inside: the children take the click, then the parent is
  // flushed. The post hook may change the answer.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  virtual void PostHitTestWidgetsHook(short, int&) {}

  // BoundedFlush without the parent's own flush afterwards.
  void BoundedFlushToParent(const KDXRect& r);

  // ---- fields added, in order

  KDXFastOffscreen* fBacking;  // owned
  SInt16 fLastHitWidget = -1;
  SInt32 fShowWidgets = 1;
  SInt32 fShowHost = 1;

 private:
  // The parent's drawing target becomes the buffer's flush target.
  void RetargetAtParent();
  // r in local coordinates clipped to the host and moved into the parent's;
  // false when nothing is left or the flush is held back.
  bool FlushToParent(const KDXRect& r, KDXRect& where);
};
