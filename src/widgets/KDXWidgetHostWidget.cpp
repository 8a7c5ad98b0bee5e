/*
 * Joins a widget in a parent host to a host with children of its own, which draw into a private
 * buffer. Two rectangles named fBounds exist side by side: the widget's, in the parent's
 * coordinates, and the host's, which starts at (0, 0). Clicks and cursor points have the widget's
 * top-left subtracted on the way in, and flushed areas have it added on the way out. Drawing
 * focuses the buffer, paints background and children, releases it and then copies it to the
 * parent, whose own flush carries the area further.
 */
#include "widgets/KDXWidgetHostWidget.h"

#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"

namespace {
// The arguments are top, left, right, bottom: a rectangle from (100, 50) to (300, 150) becomes 200
// wide and 100 high at the origin.
KDXRect LocalOf(const KDXRect& r) { return KDXRect(0, 0, r.right - r.left, r.bottom - r.top); }
}  // namespace

KDXWidgetHostWidget::KDXWidgetHostWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* parent)
    : KDXWidgetHost(), KDXWidget(bounds, name, parent) {
  const KDXRect local = LocalOf(bounds);
  // Depth 0: the screen's.
  fBacking = new KDXFastOffscreen(local, bounds, 0);
  RetargetAtParent();
  KDXWidgetHost::fBounds = local;
}

KDXWidgetHostWidget::~KDXWidgetHostWidget() { delete fBacking; }

void KDXWidgetHostWidget::RetargetAtParent() {
  // Asked for anew before focusing and flushing, so the buffer follows a parent whose drawing
  // target has changed; without a parent the target is null.
  fBacking->Target(fOwner != nullptr ? fOwner->QueryBacking() : nullptr);
}

void KDXWidgetHostWidget::ShowHideWidgets(int show) {
  fShowWidgets = show;
  Draw();
}

short KDXWidgetHostWidget::HitTestWidgets(TWind* window, const KDXPoint& p) {
  const KDXPoint origin(KDXWidget::fBounds.left, KDXWidget::fBounds.top);
  // A click at (130, 70) on a widget whose top-left is (100, 50) reaches the children as (30, 20).
  const KDXPoint child = p - origin;
  // The children's tracking loops read the mouse less the offset: moved by
  // our origin they see their own coordinates too.
  const KDXPoint saved = KDXShiftTrackingOffset(origin);
  short hit = HitTestWidgetsHook(window, child);
  if (hit == -1 && fShowWidgets) {
    // The children are asked directly, since the base HitTestWidgets would subtract the tracking
    // offset from a point that is already local.
    for (long i = fNumberWidgets - 1; i >= 0; --i) {
      KDXWidget* w = GetNthWidget(i);
      if (w != nullptr && w->HitTest(window, child)) {
        hit = short(i);
        break;
      }
    }
  }
  // Put back whether or not a child was hit; otherwise the parent's later tracking would be
  // shifted too.
  gTrackingOriginOffset = saved;
  return hit;
}

void KDXWidgetHostWidget::QueryNeutralColor(RGBColor& c) {
  if (fOwner != nullptr)
    fOwner->QueryNeutralColor(c);
  else
    KDXWidgetHost::QueryNeutralColor(c);
}

void KDXWidgetHostWidget::FocusBacking() {
  RetargetAtParent();
  fBacking->Focus();
}

void KDXWidgetHostWidget::UnfocusBacking() { fBacking->Unfocus(); }

bool KDXWidgetHostWidget::FlushToParent(const KDXRect& r, KDXRect& where) {
  // The result has two forms: s is local for reading the buffer, where is the same area in the
  // parent. At left 100, a local span of 10 to 30 lands on 110 to 130. On false, where is not set.
  const KDXRect s = r & KDXWidgetHost::fBounds;
  if (s.IsEmpty() || fFrozen != 0 || !fShowHost || fOwner == nullptr) return false;
  where = s;
  where.Offset(KDXWidget::fBounds.left, KDXWidget::fBounds.top);
  RetargetAtParent();
  fBacking->FlushAt(s, where);
  return true;
}

void KDXWidgetHostWidget::BoundedFlush(const KDXRect& r) {
  KDXRect where;
  // Handing the area to the parent repeats this step outwards when the parent is nested as well.
  if (FlushToParent(r, where)) fOwner->BoundedFlush(where);
}

void KDXWidgetHostWidget::BoundedFlushToParent(const KDXRect& r) {
  KDXRect where;
  FlushToParent(r, where);
}

long KDXWidgetHostWidget::IsFrozen() {
  // Only zero or non-zero is meaningful to callers; the depth of the counter is not passed on.
  if (fFrozen != 0) return 1;
  return fOwner != nullptr ? fOwner->IsFrozen() : 0;
}

bool KDXWidgetHostWidget::SetCursor(KDXPoint& p) {
  // In the children's coordinates, as a click is handed to them.
  KDXPoint child = p - KDXPoint(KDXWidget::fBounds.left, KDXWidget::fBounds.top);
  // The base takes the point by reference, so it gets the local copy and the caller's p stays
  // unchanged.
  return KDXWidgetHost::SetCursor(child);
}

void KDXWidgetHostWidget::DrawBeforeWidgetsHook() {
  RGBColor neutral, dark;
  QueryNeutralColor(neutral);
  RGBForeColor(&neutral);
  const KDXRect& b = KDXWidgetHost::fBounds;
  // Reaches one pixel past the right and bottom edges. It paints into the current port, so the
  // buffer must be focused.
  KDXWidgetHost::NeutralizeBackground(KDXRect(b.top, b.left, b.right + 1, b.bottom + 1));
  QueryDarkColor(dark);
  RGBForeColor(&dark);
}

void KDXWidgetHostWidget::Idle() {
  FocusBacking();
  if (fShowWidgets) IdleWidgets();
  UnfocusBacking();
}

void KDXWidgetHostWidget::FlushParent() { BoundedFlush(KDXWidgetHost::fBounds); }

KDXPoint KDXWidgetHostWidget::MoveWidgetTo(const KDXPoint& topLeft) {
  KDXRect& b = KDXWidget::fBounds;
  const KDXPoint old(b.left, b.top);
  b.Offset(topLeft.h - b.left, topLeft.v - b.top);
  // The buffer's contents are local and do not change with a move, so copying them to the new
  // place is enough without a redraw.
  if (fDrawingEnabled && fOwner != nullptr && !fOwner->IsFrozen() && fShowHost) FlushParent();
  return old;
}

KDXPoint KDXWidgetHostWidget::MoveWidgetToV(long v) {
  return MoveWidgetTo(KDXPoint(KDXWidget::fBounds.left, SInt32(v)));
}

KDXPoint KDXWidgetHostWidget::MoveWidgetToH(long h) {
  return MoveWidgetTo(KDXPoint(SInt32(h), KDXWidget::fBounds.top));
}

KDXRect KDXWidgetHostWidget::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect local = LocalOf(bounds);
  // Runs while the host bounds still hold the old size, so an override can compare old and new.
  ResizeWidgets(local);
  fBacking->ResizeBounds(local, bounds);
  RetargetAtParent();
  KDXWidgetHost::fBounds = local;
  return KDXWidget::SetWidgetBounds(bounds);
}

void KDXWidgetHostWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || !fDrawingEnabled) return;
  // The font is captured once, on the first draw, with the parent's backing focused, and used for
  // each later draw.
  if (fCustomFont == nullptr) {
    fOwner->FocusBacking();
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
    fOwner->UnfocusBacking();
  }
  FocusBacking();
  fCustomFont->SetCurrent();
  DrawBeforeWidgetsHook();
  if (fShowWidgets) DrawWidgets();
  DrawAfterWidgetsHook();
  // Released before the flush, which copies the finished buffer into the parent.
  UnfocusBacking();
  FlushParent();
}

bool KDXWidgetHostWidget::HitTest(TWind* window, const KDXPoint& p) {
  const KDXRect& b = KDXWidget::fBounds;
  int inside = b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom ? 1 : 0;
  if (inside) {
    fLastHitWidget = HitTestWidgets(window, p);
    // Runs even when no child took the click, so whatever the hooks or children drew reaches the
    // parent.
    FlushParent();
  } else {
    fLastHitWidget = -1;
  }
  // Also called for a click outside, with -1 and 0; inside goes by reference, so the hook decides
  // the final answer.
  PostHitTestWidgetsHook(fLastHitWidget, inside);
  return inside != 0;
}
