/*
 * Lets a widget hold scrollable children without a buffer of its own: they draw into the backing
 * of the owner or owning window, with the port's origin shifted and its clip narrowed. Draw and
 * the hit tests expect the port in the owner's content coordinates; entry points called from
 * elsewhere reach that state through SetShiftAndClip, with the old clip and origin kept by scoped
 * objects. Colours, focus and background requests climb to the owner, then the owning window, then
 * a default. Idle ticks use a cached list of children that may still have work, and a pane with
 * none marks itself so that its parent can skip it.
 */
#include "widgets/KDXWidgetPane.h"

#include <cmath>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "widgets/KDXPortOriginSetter.h"
#include "widgets/KDXStackFont.h"
#include "widgets/KDXWidgetPaneWindow.h"

namespace {

constexpr UInt32 kShiftModifier = 0x0200;

void OpenClip() {
  RgnHandle all = NewRgn();
  // The widest rectangle QuickDraw's 16-bit coordinates allow, so nothing is cut off. SetClip
  // copies the region, which is why it can be disposed of right away.
  SetRectRgn(all, -32767, -32767, 32767, 32767);
  SetClip(all);
  DisposeRgn(all);
}

bool ClipIsEmpty() {
  RgnHandle clip = SaveClip::QueryCurrentClip();
  const bool empty = EmptyRgn(clip);
  // The queried region belongs to the caller and has to be disposed of here.
  DisposeRgn(clip);
  return empty;
}

// The current origin, put back when the object goes.
class OriginKeeper {
 public:
  OriginKeeper() {
    GrafPtr port = nullptr;
    GetPort(&port);
    Rect b{0, 0, 0, 0};
    // The top-left of the port bounds is the current origin, the same pair SetOrigin takes.
    GetPortBounds(port, &b);
    fLeft = b.left;
    fTop = b.top;
  }
  ~OriginKeeper() { SetOrigin(fLeft, fTop); }
  OriginKeeper(const OriginKeeper&) = delete;
  OriginKeeper& operator=(const OriginKeeper&) = delete;

 private:
  SInt16 fLeft = 0, fTop = 0;
};

}  // namespace

// ---- KDXWidgetPaneScrollBarAdapter

KDXWidgetPaneScrollBarAdapter::KDXWidgetPaneScrollBarAdapter(KDXScrollBarWidget* bar, KDXWidgetPane* pane,
                                                             bool vertical)
    : KDXScrollBarAdapter(bar), fPane(pane), fVertical(vertical) {}

void KDXWidgetPaneScrollBarAdapter::ValueChanged(double value) {
  // A value from the bar takes the same route as a direct scroll call, so the offset changes only
  // in Scroll.
  if (fVertical)
    fPane->ScrollVerticalTo(value);
  else
    fPane->ScrollHorizontalTo(value);
}

// ---- KDXWidgetPane

KDXWidgetPane::KDXWidgetPane(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidgetHost(), KDXWidget(bounds, name, host) {
  // The host bounds are the content area, starting at (0, 0); they need not keep the size of the
  // widget bounds, which lie in the owner's content.
  KDXWidgetHost::fBounds = KDXRect(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

KDXWidgetPane::~KDXWidgetPane() {
  // The scroll bars themselves are not deleted here, only the adapters made for them.
  delete fVerticalAdapter;
  delete fHorizontalAdapter;
}

KDXPoint KDXWidgetPane::ContentOrigin() const {
  // With the pane's left at 100 and a scroll offset of 30 the origin is 70, so a child at 50 in
  // the content appears at 120 in the owner.
  return KDXPoint(KDXWidget::fBounds.left - fHorizontalScrollOffset, KDXWidget::fBounds.top - fVerticalScrollOffset);
}

void KDXWidgetPane::ShowHideWidgets(int show) {
  fShowWidgets = show;
  Draw();
}

void KDXWidgetPane::DrawRange(long begin, long end) {
  for (long i = begin < 0 ? 0 : begin; i < end && i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w == nullptr) continue;
    SaveClip clip(Rect(w->fBounds), 1);
    // Children scrolled out of view, or outside the area being drawn, are skipped with their cache
    // and drawing flag untouched.
    if (ClipIsEmpty()) continue;
    w->fDrawingEnabled = 1;
    w->ResetWidgetCache();
    w->Draw();
  }
}

void KDXWidgetPane::DrawWidgets() { DrawRange(0, fNumberWidgets); }

void KDXWidgetPane::DrawWidgets(long first, long last) {
  // -1, or an end past the widgets, draws through the last one.
  DrawRange(first, last == -1 || last >= fNumberWidgets ? fNumberWidgets : last);
}

void KDXWidgetPane::RedrawParent() {
  if (fOwner != nullptr) {
    // Climbs to the root pane, which alone resets clip and origin and draws everything below it.
    fOwner->RedrawParent();
    return;
  }
  SaveClip clip(true);
  // Declared after the clip, so it goes first: the origin is back before the old clip is restored.
  OriginKeeper origin;
  OpenClip();
  ::SetOrigin(0, 0);
  Draw();
}

void KDXWidgetPane::DrawWidgetInContext(KDXWidget* widget) {
  if (widget == nullptr) return;
  // The backing stays focused around the inner block, so clip and origin are restored on the port
  // they came from.
  FocusBacking();
  {
    SaveClip clip(true);
    OriginKeeper origin;
    SetShiftAndClip();
    // This clip is in the owner's coordinates and must precede the shift; the widget's own clip is
    // in content coordinates and must follow it.
    SaveClip pane(Rect(KDXWidget::fBounds), 1);
    const KDXPoint o = ContentOrigin();
    KDXPortOriginShifter shift(SInt16(o.h), SInt16(o.v), true);
    SaveClip own(Rect(widget->fBounds), 1);
    if (!ClipIsEmpty()) widget->Draw();
  }
  UnfocusBacking();
}

void KDXWidgetPane::Redraw(const KDXRect& r) {
  // r and the host bounds are content coordinates, so the caller must already have shifted the
  // port.
  SaveClip host(Rect(KDXWidgetHost::fBounds), 1);
  SaveClip area(Rect(r), 1);
  NeutralizeBackground(r);
  for (long i = 0; i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w == nullptr) continue;
    const KDXRect meet = w->fBounds & r;
    // A widget that merely touches the edge of r shares no pixels with it and is left out.
    if (!(meet.left < meet.right && meet.top < meet.bottom)) continue;
    w->fDrawingEnabled = 1;
    w->ResetWidgetCache();
    SaveClip own(Rect(w->fBounds), 1);
    w->Draw();
  }
}

KDXRect KDXWidgetPane::VisibleContent() const {
  const KDXRect& b = KDXWidget::fBounds;
  // The arguments are top, left, right, bottom. A pane 200 wide and 100 high, scrolled down by 40,
  // shows top 40, left 0, right 200, bottom 140.
  return KDXRect(fVerticalScrollOffset, fHorizontalScrollOffset, fHorizontalScrollOffset + b.Width(),
                 fVerticalScrollOffset + b.Height());
}

bool KDXWidgetPane::WidgetWantsIdle(KDXWidget* w, const KDXRect& visible) {
  // A nested pane answers HasIdleWork for its own children, so this question runs down the tree.
  return w != nullptr && w->fBounds.Meets(visible) && w->HasIdleWork();
}

bool KDXWidgetPane::WidgetsHaveIdleWork() { return fDoIdle && fShowWidgets && AnyWidgetWantsIdle(); }

bool KDXWidgetPane::HasIdleWork() {
  if (WidgetsHaveIdleWork()) return true;
  // Most panes of a mixer strip hold only buttons and labels: asking each
  // of them on every tick costs a walk over memory the tick has no use for.
  if (fDoIdle && fShowWidgets) {
    // Refreshed again because AnyWidgetWantsIdle may just have marked the list stale.
    RefreshIdleCandidates();
    // Only an empty list justifies the lasting mark. Candidates that are hidden by scrolling or
    // still for now may have work on a later tick.
    if (fIdleCandidates.empty()) SetIdleDoesNothing(true);
  }
  return false;
}

void KDXWidgetPane::AddWidget(KDXWidget* widget) {
  KDXWidgetHost::AddWidget(widget);
  // The added pane may have marked itself idle before it joined; clearing the mark lets the next
  // refresh here include it.
  if (auto* pane = dynamic_cast<KDXWidgetPane*>(widget)) pane->SetIdleDoesNothing(false);
}

void KDXWidgetPane::WidgetListChanged() {
  // Undoes the idle marks upwards: each marked pane is cleared and its owner's list made stale.
  // The climb ends at the first pane that is not marked, whose list has been made stale by then.
  for (KDXWidgetPane* p = this; p->QueryIdleDoesNothing();) {
    p->SetIdleDoesNothing(false);
    auto* owner = dynamic_cast<KDXWidgetPane*>(p->fOwner);
    if (owner == nullptr) break;
    owner->fIdleCandidatesStale = true;
    p = owner;
  }
}

void KDXWidgetPane::RefreshIdleCandidates() {
  // A widget whose base Idle has run never has idle work again: a tick
  // asks only the others, kept apart until the list changes.
  if (!fIdleCandidatesStale && fIdleCandidatesFor == QueryWidgetListChanges() &&
      fIdleCandidatesCount == fNumberWidgets)
    return;
  // The list holds bare pointers, so a removal must force this rebuild. The change number catches
  // a removal followed by an addition, which leaves the count as it was.
  fIdleCandidates.clear();
  for (long i = 0; i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w != nullptr && !w->QueryIdleDoesNothing()) fIdleCandidates.push_back(w);
  }
  fIdleCandidatesFor = QueryWidgetListChanges();
  fIdleCandidatesCount = fNumberWidgets;
  fIdleCandidatesStale = false;
}

bool KDXWidgetPane::AnyWidgetWantsIdle() {
  RefreshIdleCandidates();
  const KDXRect visible = VisibleContent();
  for (KDXWidget* w : fIdleCandidates) {
    if (w->QueryIdleDoesNothing())
      fIdleCandidatesStale = true;
    else if (WidgetWantsIdle(w, visible))
      return true;
  }
  return false;
}

void KDXWidgetPane::IdleWidgets() {
  const KDXRect visible = VisibleContent();
  // Walks the widgets by index rather than the candidate list, so an Idle that adds or removes
  // widgets does not upset the loop.
  for (long i = 0; i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (WidgetWantsIdle(w, visible)) w->Idle();
  }
}

short KDXWidgetPane::HitTestWidgets(TWind* window, const KDXPoint& p) {
  const KDXPoint o = ContentOrigin();
  // With the pane's left at 100 and a scroll offset of 30, a click at 120 becomes 120 - 70 = 50.
  // The port is shifted by the same origin, so what children draw while tracking lands where they
  // lie.
  const KDXPoint content = p - o;
  SaveClip pane(Rect(KDXWidget::fBounds), 1);
  KDXPortOriginShifter shift(SInt16(o.h), SInt16(o.v), true);
  SaveClip host(Rect(KDXWidgetHost::fBounds), 1);
  // An index from the hook takes the click before any child is asked.
  short hit = HitTestWidgetsHook(window, content);
  if (hit == -1 && fShowWidgets) {
    for (long i = fNumberWidgets - 1; i >= 0; --i) {
      KDXWidget* w = GetNthWidget(i);
      if (w != nullptr && w->HitTest(window, content)) {
        hit = short(i);
        break;
      }
    }
  }
  return hit;
}

// ---- up the chain: the parent pane, else the owning window, else the defaults

#define KDX_UP(call, fallback)                        \
  if (fOwner != nullptr) return fOwner->call;         \
  if (fOwningWindow != nullptr) return fOwningWindow->call; \
  fallback;

void KDXWidgetPane::QueryNeutralColor(RGBColor& c) { KDX_UP(QueryNeutralColor(c), KDXWidgetHost::QueryNeutralColor(c)) }
void KDXWidgetPane::QueryShadowColor(RGBColor& c) { KDX_UP(QueryShadowColor(c), KDXWidgetHost::QueryShadowColor(c)) }
void KDXWidgetPane::QuerySoftShadowColor(RGBColor& c) {
  KDX_UP(QuerySoftShadowColor(c), KDXWidgetHost::QuerySoftShadowColor(c))
}
void KDXWidgetPane::QueryHiliteColor(RGBColor& c) { KDX_UP(QueryHiliteColor(c), KDXWidgetHost::QueryHiliteColor(c)) }
void KDXWidgetPane::QueryDarkColor(RGBColor& c) { KDX_UP(QueryDarkColor(c), KDXWidgetHost::QueryDarkColor(c)) }
void KDXWidgetPane::QueryLiteColor(RGBColor& c) { KDX_UP(QueryLiteColor(c), KDXWidgetHost::QueryLiteColor(c)) }
// With neither owner nor window, c keeps the caller's value; the power and VU colours below behave
// the same way.
void KDXWidgetPane::QueryTraceColor(RGBColor& c, long n) { KDX_UP(QueryTraceColor(c, n), (void)0) }
void KDXWidgetPane::QueryGridColor(RGBColor& c) { KDX_UP(QueryGridColor(c), KDXWidgetHost::QueryGridColor(c)) }
void KDXWidgetPane::QueryWindowRegionColor(RGBColor& c) {
  KDX_UP(QueryWindowRegionColor(c), KDXWidgetHost::QueryWindowRegionColor(c))
}
void KDXWidgetPane::QueryLoopRegionColor(RGBColor& c) {
  KDX_UP(QueryLoopRegionColor(c), KDXWidgetHost::QueryLoopRegionColor(c))
}
void KDXWidgetPane::QueryCursorColor(RGBColor& c) { KDX_UP(QueryCursorColor(c), KDXWidgetHost::QueryCursorColor(c)) }
void KDXWidgetPane::QueryGraphBackgroundColor(RGBColor& c) {
  KDX_UP(QueryGraphBackgroundColor(c), KDXWidgetHost::QueryGraphBackgroundColor(c))
}
void KDXWidgetPane::QueryRMSPowerColor(RGBColor& c, long n) { KDX_UP(QueryRMSPowerColor(c, n), (void)0) }
void KDXWidgetPane::QueryMaxPowerColor(RGBColor& c, long n) { KDX_UP(QueryMaxPowerColor(c, n), (void)0) }
void KDXWidgetPane::QueryVUColor(RGBColor& c, long n) { KDX_UP(QueryVUColor(c, n), (void)0) }
void KDXWidgetPane::QueryClippingColor(RGBColor& c) {
  KDX_UP(QueryClippingColor(c), KDXWidgetHost::QueryClippingColor(c))
}
void KDXWidgetPane::FocusBacking() { KDX_UP(FocusBacking(), (void)0) }
void KDXWidgetPane::UnfocusBacking() { KDX_UP(UnfocusBacking(), (void)0) }
KDXFastOffscreen* KDXWidgetPane::QueryBacking() { KDX_UP(QueryBacking(), return nullptr) }
void KDXWidgetPane::NeutralizeBackground(const KDXRect& r) {
  KDX_UP(NeutralizeBackground(r), KDXWidgetHost::NeutralizeBackground(r))
}

#undef KDX_UP

void KDXWidgetPane::SetShiftAndClipForChild() {
  // The owner goes first, so the outermost pane is applied first and this pane's bounds are read
  // in the coordinates they belong to.
  if (fOwner != nullptr) fOwner->SetShiftAndClipForChild();
  RgnHandle bounds = NewRgn();
  const Rect b = KDXWidget::fBounds;
  RectRgn(bounds, &b);
  RgnHandle clip = SaveClip::QueryCurrentClip();
  // Intersecting keeps the limits set by outer panes, so a child cannot paint beyond an ancestor.
  SectRgn(clip, bounds, clip);
  SetClip(clip);
  DisposeRgn(clip);
  DisposeRgn(bounds);
  const KDXPoint o = ContentOrigin();
  // The shift has to outlast this call because the caller draws with it, so the flag is false
  // here, unlike in the scoped uses. Callers hold an OriginKeeper to undo it.
  KDXPortOriginShifter shift(SInt16(o.h), SInt16(o.v), false);
}

void KDXWidgetPane::BoundedFlush(const KDXRect& r) {
  // Checks this pane's own counter only; the owner applies its own conditions when the area
  // reaches it.
  if (fFrozen != 0 || !fShowHost) return;
  KDXRect moved = r & KDXWidgetHost::fBounds;
  moved.Offset(KDXWidget::fBounds.left, KDXWidget::fBounds.top);
  // The root stops here: the window's backing is its own port.
  if (fOwner != nullptr) fOwner->BoundedFlush(moved);
}

long KDXWidgetPane::IsFrozen() {
  if (fOwner == nullptr) return fFrozen;
  return fFrozen != 0 ? 1 : fOwner->IsFrozen();
}

bool KDXWidgetPane::TabPopupableControl(long index, bool wrap) {
  {
    SaveClip clip(true);
    OriginKeeper origin;
    SetShiftAndClip();
    // Without wrapping, so that the search leaves this pane at its end and goes on in the owner
    // from this pane's number.
    if (KDXWidgetHost::TabPopupableControl(index, false)) return true;
  }
  if (fOwner != nullptr) return fOwner->TabPopupableControl(QueryWidgetNumber(), wrap);
  return false;
}

bool KDXWidgetPane::DoPopup() {
  SaveClip clip(true);
  OriginKeeper origin;
  SetShiftAndClip();
  SaveClip pane(Rect(KDXWidget::fBounds), 1);
  const KDXPoint o = ContentOrigin();
  KDXPortOriginShifter shift(SInt16(o.h), SInt16(o.v), true);
  // Starting at -1 with wrapping covers all children in either direction. The base version is
  // named because this class's own would climb back to the owner.
  return KDXWidgetHost::TabPopupableControl(-1, true);
}

void KDXWidgetPane::ResizeWidgets(const KDXRect& r) {
  const KDXRect kept = KDXWidgetHost::fBounds;
  KDXWidgetHost::ResizeWidgets(r);
  // The base stores r as the bounds. Putting the old ones back leaves the content size to
  // SetWidgetBounds, which sets it after the layout.
  KDXWidgetHost::fBounds = kept;
}

void KDXWidgetPane::SetHorizontalScrollBar(KDXScrollBarWidget* bar) {
  // The old adapter goes before a new one is made; a null bar simply detaches scrolling from a
  // bar.
  delete fHorizontalAdapter;
  fHorizontalAdapter = bar != nullptr ? new KDXWidgetPaneScrollBarAdapter(bar, this, false) : nullptr;
}

void KDXWidgetPane::SetVerticalScrollBar(KDXScrollBarWidget* bar) {
  delete fVerticalAdapter;
  fVerticalAdapter = bar != nullptr ? new KDXWidgetPaneScrollBarAdapter(bar, this, true) : nullptr;
}

void KDXWidgetPane::ScrollVerticalTo(double value) { Scroll(true, value); }
void KDXWidgetPane::ScrollHorizontalTo(double value) { Scroll(false, value); }

void KDXWidgetPane::Scroll(bool vertical, double value) {
  SInt32& offset = vertical ? fVerticalScrollOffset : fHorizontalScrollOffset;
  SInt32 target = SInt32(std::trunc(value));
  // Compared as whole pixels, so a change from 40.2 to 40.9 does nothing.
  if (target == offset) return;
  if (KDXWidgetPaneScrollBarAdapter* adapter = vertical ? fVerticalAdapter : fHorizontalAdapter) {
    KDXScrollBarWidget* bar = adapter->QueryScrollBar();
    // The bar's range limits the offset.
    bar->SetValue(value, 0);
    // The bar may have limited the value: 500 sent to a bar that stops at 300 gives a target of
    // 300.
    target = SInt32(std::trunc(bar->QueryValue()));
  }
  // Scrolling from 40 to 60 gives -20, which moves the pixels up or to the left by 20.
  const SInt32 delta = offset - target;
  offset = target;
  // In the window's port, wherever the call comes from.
  FocusBacking();
  {
    SaveClip clip(true);
    OriginKeeper origin;
    SetShiftAndClip();
    const Rect b = KDXWidget::fBounds;
    RgnHandle uncovered = NewRgn();
    // Moves the pixels already on screen and reports the strip left bare, so only that strip needs
    // erasing and drawing.
    ScrollRect(&b, SInt16(vertical ? 0 : delta), SInt16(vertical ? delta : 0), uncovered);
    {
      SaveClip band(uncovered, 1);
      NeutralizeBackground(KDXWidget::fBounds);
      Draw();
    }
    DisposeRgn(uncovered);
  }
  UnfocusBacking();
}

void KDXWidgetPane::SetOwningWindow(KDXWidgetPaneWindow* window) {
  fOwningWindow = window;
  // A child that is a pane passes the window on to its own children in the same way.
  for (long i = fNumberWidgets - 1; i >= 0; --i)
    if (KDXWidget* w = GetNthWidget(i)) w->SetOwningWindow(window);
}

void KDXWidgetPane::DrawBeforeWidgetsHook() {
  const KDXRect& b = KDXWidget::fBounds;
  // Uses the widget bounds because Draw calls this before shifting to the content; it reaches one
  // pixel past the right and bottom edges.
  NeutralizeBackground(KDXRect(b.top, b.left, b.right + 1, b.bottom + 1));
}

void KDXWidgetPane::SetShiftAndClip() {
  // Starts from a full clip and a zero origin so the result does not depend on the port's earlier
  // state. It ends in the owner's content, without this pane's own scroll shift, and restores
  // nothing itself.
  OpenClip();
  ::SetOrigin(0, 0);
  if (fOwner != nullptr) fOwner->SetShiftAndClipForChild();
}

void KDXWidgetPane::ResetWidgetCache() {
  for (long i = 0; i < fNumberWidgets; ++i)
    if (KDXWidget* w = GetNthWidget(i)) w->ResetWidgetCache();
}

void KDXWidgetPane::RedrawMe() {
  if (IsFrozen()) return;
  FocusBacking();
  {
    SaveClip clip(true);
    OriginKeeper origin;
    // Sets up the port that Draw takes for granted, which lets this be called outside a drawing
    // pass.
    SetShiftAndClip();
    Draw();
  }
  UnfocusBacking();
}

void KDXWidgetPane::Idle() {
  // Most panes of a strip hold only buttons and labels, and a still meter
  // draws nothing: focusing the backing, clipping and shifting for them
  // each tick would idle nothing.
  if (!WidgetsHaveIdleWork()) return;
  FocusBacking();
  {
    SaveClip pane(Rect(KDXWidget::fBounds), 1);
    const KDXPoint o = ContentOrigin();
    KDXPortOriginShifter shift(SInt16(o.h), SInt16(o.v), true);
    IdleWidgets();
  }
  UnfocusBacking();
}

void KDXWidgetPane::FlushParent() { BoundedFlush(KDXWidgetHost::fBounds); }

KDXPoint KDXWidgetPane::MoveWidgetTo(const KDXPoint& topLeft) {
  KDXRect r = KDXWidget::fBounds;
  r.Offset(topLeft.h - r.left, topLeft.v - r.top);
  // Unlike a bare offset, going through SetWidgetBounds erases the old place as well; its result
  // supplies the old top-left.
  const KDXRect old = SetWidgetBounds(r);
  return KDXPoint(old.left, old.top);
}

KDXPoint KDXWidgetPane::MoveWidgetToV(long v) { return MoveWidgetTo(KDXPoint(KDXWidget::fBounds.left, SInt32(v))); }
KDXPoint KDXWidgetPane::MoveWidgetToH(long h) { return MoveWidgetTo(KDXPoint(SInt32(h), KDXWidget::fBounds.top)); }

KDXRect KDXWidgetPane::SetWidgetBounds(const KDXRect& bounds) {
  if (fOwningWindow != nullptr) {
    // The old place in the owner's content, whatever origin and clip the
    // caller left the backing with (a scrolled owner, a hit test's).
    fOwningWindow->FocusBacking();
    {
      SaveClip clip(true);
      OriginKeeper origin;
      SetShiftAndClip();
      // Must come before the bounds change, while they still describe the old place.
      fOwningWindow->NeutralizeBackground(KDXWidget::fBounds);
    }
    fOwningWindow->UnfocusBacking();
  }
  if (fAutoresizeContent) {
    const KDXRect content(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top);
    // Before the new content bounds are stored, since the layout returns early when the two are
    // equal.
    ResizeWidgets(content);
    KDXWidgetHost::fBounds = content;
  }
  return KDXWidget::SetWidgetBounds(bounds);
}

void KDXWidgetPane::Draw() {
  if (!fVisible) return;
  if (fOwner != nullptr && fOwner->IsFrozen()) return;
  if (!fDrawingEnabled) return;
  if (fCustomFont == nullptr) {
    // The font is captured once, on the first draw, with the backing focused.
    FocusBacking();
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
    UnfocusBacking();
  }
  FocusBacking();
  KDXStackFont font;
  fCustomFont->SetCurrent();
  DrawBeforeWidgetsHook();
  if (fShowWidgets) {
    // The inner block ends before the after hook, so both hooks work in the owner's coordinates
    // and only the children see the content's.
    SaveClip pane(Rect(KDXWidget::fBounds), 1);
    const KDXPoint o = ContentOrigin();
    KDXPortOriginShifter shift(SInt16(o.h), SInt16(o.v), true);
    DrawWidgets();
  }
  DrawAfterWidgetsHook();
  UnfocusBacking();
  FlushParent();
}

bool KDXWidgetPane::HitTest(TWind* window, const KDXPoint& p) {
  const KDXRect& b = KDXWidget::fBounds;
  int hit = b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom ? 1 : 0;
  if (hit) {
    // The hook can turn the click down; the children are then not asked, and the post hook gets
    // index -1 with hit at 0.
    hit = PreHitTestWidgetsHook(window, p);
    fLastHitWidget = hit ? HitTestWidgets(window, p) : -1;
    FlushParent();
  } else {
    fLastHitWidget = -1;
  }
  return PostHitTestWidgetsHook(window, p, fLastHitWidget, hit) != 0;
}

int KDXWidgetPane::PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit) {
  // A click inside that no child took is handled as for a plain widget. Naming the base avoids
  // coming back through this class's HitTest.
  if (index == -1 && hit) return KDXWidget::HitTest(window, p) ? 1 : 0;
  return hit;
}

bool KDXWidgetPane::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) {
  const KDXRect& b = KDXWidget::fBounds;
  if (!fVisible || !fEnabled || !(b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom)) return false;
  KDXWidgetPaneScrollBarAdapter* bar =
      axis == 1 && fVerticalAdapter != nullptr ? fVerticalAdapter
      : axis == 0 && fHorizontalAdapter != nullptr ? fHorizontalAdapter
                                                    : nullptr;
  const bool shift = (UInt32(modifiers) & kShiftModifier) != 0;
  // Shift with a matching bar scrolls this pane straight away. Otherwise the children are asked
  // first, so an inner pane scrolls before an outer one.
  if (!(shift && bar != nullptr) && fShowWidgets) {
    const KDXPoint o = ContentOrigin();
    const KDXPoint content = p - o;
    SaveClip pane(Rect(b), 1);
    KDXPortOriginShifter shifter(SInt16(o.h), SInt16(o.v), true);
    SaveClip host(Rect(KDXWidgetHost::fBounds), 1);
    for (long i = fNumberWidgets - 1; i >= 0; --i) {
      KDXWidget* w = GetNthWidget(i);
      if (w != nullptr && w->HitTestWheel(content, modifiers, axis, delta, inverted)) return true;
    }
  }
  if (bar == nullptr) return false;
  KDXScrollBarWidget* s = bar->QueryScrollBar();
  // A positive delta lowers the value: from 100, a delta of 3 with a step of 10 asks for 70.
  s->SetValue(s->QueryValue() - double(delta) * s->QueryStepSize(), 1);
  return true;
}
