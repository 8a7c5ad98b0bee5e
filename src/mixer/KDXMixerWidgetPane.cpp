/*
 * Keeps a row of strip panes in step with the mixer, lays them side by side and carries out edits,
 * drags and requests by position. fStrips holds the panes in display order and a pane is told its
 * index through SetStripNumber, so code that reorders the list must renumber, then call
 * ArrangeStrips. SyncWithModel removes and creates panes; ArrangeStrips sets places and content
 * size, which updates the scroll bars. Edits on the selection share one undo group. With fSendView
 * set, the row shows the sends aimed at fSendTargetBus instead of the mixer's channels and busses.
 */
#include "mixer/KDXMixerWidgetPane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/VXOGlobalController.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/QVArchiver.h"
#include "framework/TWind.h"
#include "mixer/KDXMixerEuConLink.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerStripFaderPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/KDXWidgetPaneWindow.h"

namespace {

using kdxmixer::Live;

using kdxmixer::MixerUndoGroup;

using kdxmixer::AllGraphsBatch;

SInt32 Width(const KDXRect& r) { return r.right - r.left; }
SInt32 Height(const KDXRect& r) { return r.bottom - r.top; }

}  // namespace

KDXMixerWidgetPane::KDXMixerWidgetPane(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidgetPane(bounds, name, host) {
  SetBindings(KDXRect(1, 1, 2, 2));
  // The content's size follows from the strips' widths, set in ArrangeStrips, and not from the
  // size of the pane.
  SetAutoresizeContent(false);
  SetDoIdle(true);
}

KDXMixerWidgetPane::~KDXMixerWidgetPane() {
  // The bars are widgets of fOwner, not of this pane, so they are only detached here.
  SetHorizontalScrollBar(nullptr);
  SetVerticalScrollBar(nullptr);
}

// ---- model and layout

void KDXMixerWidgetPane::SyncWithModel(long mode) {
  // Works in three passes: keep and update or remove the present panes, add panes for strips and
  // busses that have none, then number and lay out the result. Screen work is held between Freeze
  // and Unfreeze, so an exit added in between must unfreeze.
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  if (mixer == nullptr) return;
  if (!fSendView) mixer->UpdateModelMapping();
  Freeze();
  // Runs from the end because RemovePaneAt shortens the list; the indices still to be visited stay
  // valid.
  for (size_t i = fStrips.size(); i-- > 0;) {
    KDXMixerStripPane* pane = fStrips[i];
    bool stays = false;
    switch (pane->QueryStripType()) {
      case kMixerChannelStrip: {
        VXOAbstractChannelStrip* strip = pane->QueryModelStrip();
        // Mode 1 lets no channel pane stay, so they are all rebuilt. The position test comes
        // before the strip is used, so a strip that has left the mixer is not dereferenced.
        stays = mode != 1 && kdxmixer::StripPosition(mixer, strip) != -1 &&
                (!fSendView || (strip->QueryIsSend() && strip->QueryTargetBus() == fSendTargetBus));
        break;
      }
      case kMixerMasterStrip:
      case kMixerBusStrip: {
        VXOMixerBus* bus = pane->QueryBus();
        // As with channels, membership is tested before the bus's mode is read. The send view
        // shows no busses, so there their panes go.
        stays = mode != 1 && !fSendView && kdxmixer::BusPosition(mixer, bus) != -1 && kdxmixer::BusMode(bus) == 0;
        break;
      }
      default:
        continue;
    }
    if (stays)
      pane->UpdateFromModel();
    else
      RemovePaneAt(i);
  }
  for (long i = 0; i < mixer->QueryNumberOfStrips(); ++i) {
    VXOAbstractChannelStrip* strip = mixer->QueryNthStrip(i);
    // The two views divide the strips: a send appears only in the view of its own target bus, an
    // ordinary strip only in the main view.
    const bool belongs = fSendView ? strip->QueryIsSend() && strip->QueryTargetBus() == fSendTargetBus
                                   : !strip->QueryIsSend();
    if (!belongs || FindPaneForStrip(strip) != nullptr) continue;
    KDXMixerStripPane* pane = CreateNewStripAt(strip->QueryViewStripNumber(), kMixerChannelStrip, nullptr);
    pane->SetModelStrip(strip, true);
  }
  if (!fSendView) {
    for (long i = 0; i < mixer->QueryNumberOfBusses(); ++i) {
      VXOMixerBus* bus = mixer->QueryNthBus(i);
      const long busMode = kdxmixer::BusMode(bus);
      // Only mode 0 busses get past this test, so the type passed below comes out as value 1.
      if (FindPaneForBus(bus) != nullptr || busMode != 0) continue;
      KDXMixerStripPane* pane =
          CreateNewStripAt(kdxmixer::BusViewStripNumber(bus), KDXMixerStripType(busMode + 1), nullptr);
      pane->SetTargetBus(bus);
    }
  }
  // A provisional width of one unit per strip; ArrangeStrips replaces it with the sum of the real
  // widths.
  SetBounds(KDXRect(0, 0, SInt32(KDXMixerStripPane::kUnitWidth * long(fStrips.size())), SInt32(QueryStripHeight() + 20)));
  if (fSendView) SortStripsByViewNumber();
  // Numbers are indices, so they are given out after the sort and after the insertions above,
  // which leave the neighbours' numbers out of date.
  for (size_t i = 0; i < fStrips.size(); ++i) fStrips[i]->SetStripNumber(long(i));
  ArrangeStrips();
  Unfreeze();
}

KDXMixerStripPane* KDXMixerWidgetPane::CreateNewStripAt(long position, KDXMixerStripType type,
                                                        VXOAbstractChannelStrip* strip) {
  Freeze();
  const long count = long(fStrips.size());
  // The content is widened before the new pane's rectangle is worked out, because that rectangle
  // takes its top and bottom from the content bounds.
  const SInt32 h = SInt32(QueryStripHeight());
  SetBounds(KDXRect(0, 0, SInt32(KDXMixerStripPane::kUnitWidth * (count + 1)), h));
  // A position outside the present row appends. With 4 strips, position 2 inserts before the
  // third, while -1, 4 or 9 all give index 4.
  const long index = position >= 0 && position < count ? position : count;
  const KDXRect& c = KDXWidgetHost::fBounds;
  const SInt32 left = c.left + SInt32(KDXMixerStripPane::kUnitWidth * index);
  auto* pane = new KDXMixerStripPane(KDXRect(c.top, left, left + 51, c.bottom + 1), KDXString("MixerStrip"), this,
                                     type, fSectionMask, fSendTargetBus != nullptr);
  pane->SetOwningWindow(QueryOwningWindow());
  fStrips.insert(fStrips.begin() + index, pane);
  // Only an appended pane gets its number here. After an insertion further left the caller has to
  // renumber the row, as SyncWithModel does.
  if (index == count) pane->SetStripNumber(count);
  if (strip != nullptr) pane->SetModelStrip(strip, true);
  Unfreeze();
  UpdateScrollBars();
  RedrawMe();
  return pane;
}

void KDXMixerWidgetPane::RemovePaneAt(size_t index) {
  KDXMixerStripPane* pane = fStrips[index];
  // Taken out of the list before it is destroyed, so fStrips does not hold a dead pointer while
  // RemoveWidget runs. The remaining strips keep their old numbers until the caller renumbers.
  fStrips.erase(fStrips.begin() + long(index));
  RemoveWidget(pane);  // destroys it
}

void KDXMixerWidgetPane::ArrangeStrips() {
  // Places the panes from left to right in list order and fits the content to them. Call it after
  // a change of order or width.
  const KDXRect c = KDXWidgetHost::fBounds;
  SInt32 x = c.left;
  const SInt32 h = SInt32(QueryStripHeight());
  for (KDXMixerStripPane* pane : fStrips) {
    const SInt32 width = SInt32(pane->QueryWidthInPixels());
    KDXRect now;
    pane->QueryWidgetBounds(now);
    // The pane is one pixel wider than its step, so neighbours share a column: two strips of width
    // 50 cover 0 to 51 and 50 to 101.
    const KDXRect next(c.top, x, x + width + 1, h + 1);
    if (now != next) pane->SetWidgetBounds(next);
    x += width;
  }
  SetBounds(KDXRect(0, 0, x, h + 20));
  // The surface strips follow the new order.
  if (VXOGlobalController* controller = QueryGlobalController()) controller->RefreshSurface();
  // A drag rebuilds the EuCon strips once, when it ends.
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink(); eucon != nullptr && !fDragging)
    eucon->RefreshModel(fSendView ? 1 : 0);
}

void KDXMixerWidgetPane::UpdateScrollBars() {
  // Content size gives the range and the pane's visible size gives the span, so both must be
  // current: SetBounds and SetWidgetBounds therefore each end here. A bar that was not created is
  // skipped.
  const KDXRect c = KDXWidgetHost::fBounds;
  const KDXRect w = KDXWidget::fBounds;
  if (fHorizontalBar != nullptr) {
    fHorizontalBar->SetMinimum(0);
    fHorizontalBar->SetMaximum(Width(c));
    fHorizontalBar->SetSpan(Width(w));
    fHorizontalBar->SetStepSize(kScrollStep);
  }
  if (fVerticalBar != nullptr) {
    fVerticalBar->SetMinimum(0);
    fVerticalBar->SetMaximum(Height(c));
    fVerticalBar->SetSpan(Height(w));
  }
}

void KDXMixerWidgetPane::SetManagesScrollbars(bool horizontal, bool vertical) {
  // The bars are placed just outside the pane in its owner. A pane whose bottom is at 400 gets a
  // horizontal bar from 400 to 416. Without an owner none is made, and asking again for a bar that
  // exists changes nothing.
  const KDXRect b = KDXWidget::fBounds;
  if (horizontal && fHorizontalBar == nullptr && fOwner != nullptr) {
    fHorizontalBar = new KDXScrollBarWidget(KDXRect(b.bottom, b.left, b.right, b.bottom + 16),
                                            KDXString("Horizontal Scroll"), fOwner);
    fHorizontalBar->SetBindings(KDXRect(2, 1, 2, 2));
    SetHorizontalScrollBar(fHorizontalBar);
  } else if (!horizontal && fHorizontalBar != nullptr) {
    // Detached before removal, since RemoveWidget destroys the widget and the pane would be left
    // pointing at it. The vertical bar below follows the same order.
    SetHorizontalScrollBar(nullptr);
    fOwner->RemoveWidget(fHorizontalBar);
    fHorizontalBar = nullptr;
  }
  if (vertical && fVerticalBar == nullptr && fOwner != nullptr) {
    fVerticalBar =
        new KDXScrollBarWidget(KDXRect(b.top, b.right, b.right + 16, b.bottom), KDXString("Vertical Scroll"), fOwner);
    fVerticalBar->SetBindings(KDXRect(1, 2, 2, 2));
    SetVerticalScrollBar(fVerticalBar);
  } else if (!vertical && fVerticalBar != nullptr) {
    SetVerticalScrollBar(nullptr);
    fOwner->RemoveWidget(fVerticalBar);
    fVerticalBar = nullptr;
  }
  UpdateScrollBars();
}

bool KDXMixerWidgetPane::GatherSelected(const std::vector<KDXMixerStripPane*>& selected, long first,
                                        std::set<KDXMixerStripPane*>* moved) {
  // Takes the selected panes out, then puts them back as one block in their given order. For A B C
  // D E with B and D selected and first 2, the rest is A C E and the result A C B D E; only C and
  // B changed index and are reported. The selected panes must all be in fStrips, because the new
  // list is compared with it index by index.
  std::vector<KDXMixerStripPane*> order;
  for (KDXMixerStripPane* pane : fStrips)
    if (std::find(selected.begin(), selected.end(), pane) == selected.end()) order.push_back(pane);
  // first counts among the unselected strips, so its upper limit is their number, which places the
  // block at the end.
  first = std::clamp(first, 0L, long(order.size()));
  order.insert(order.begin() + first, selected.begin(), selected.end());
  bool any = false;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == fStrips[i]) continue;
    any = true;
    order[i]->SetStripNumber(long(i));
    if (moved) moved->insert(order[i]);
  }
  fStrips = order;
  return any;
}

void KDXMixerWidgetPane::MoveStrip(long from, long to, std::set<KDXMixerStripPane*>* moved) {
  const long count = long(fStrips.size());
  if (from < 0 || from >= count) return;
  // to is the index the strip has afterwards, not a gap between strips. In A B C D E, moving 1 to
  // 3 gives A C D B E.
  to = std::clamp(to, 0L, count - 1);
  KDXMixerStripPane* pane = fStrips[size_t(from)];
  fStrips.erase(fStrips.begin() + from);
  fStrips.insert(fStrips.begin() + to, pane);
  // Only the strips between the two places shifted, so only they are renumbered and reported. The
  // layout is left to the caller.
  for (long i = std::min(from, to); i <= std::max(from, to); ++i) {
    fStrips[size_t(i)]->SetStripNumber(i);
    if (moved) moved->insert(fStrips[size_t(i)]);
  }
}

namespace {

// The mouse in the row's content coordinates.
KDXPoint MouseInContent(KDXMixerWidgetPane* row) {
  Point global;
  GetGlobalMouse(&global);
  KDXPoint p(global.h, global.v);
  // Converts global coordinates to the window's; a row without a window keeps the global ones.
  if (KDXWidgetPaneWindow* window = row->QueryOwningWindow()) {
    KDXRect content;
    window->QueryWindowPhysicalBounds(content);
    p = KDXPoint(p.h - content.left, p.v - content.top);
  }
  // Collects the panes from the row outward, stopping at the first host that is not a pane, then
  // takes off their content origins from the outermost in. The result can be compared directly
  // with the strips' widget bounds.
  std::vector<KDXWidgetPane*> chain;
  for (KDXWidgetPane* pane = row; pane != nullptr;
       pane = dynamic_cast<KDXWidgetPane*>(pane->QueryWidgetHost()))
    chain.push_back(pane);
  for (size_t i = chain.size(); i-- > 0;) p = p - chain[i]->ContentOrigin();
  return p;
}

// The window's own origin and clip on the row's backing while it lives. A
// drag runs inside the handle's hit test, which leaves the backing shifted
// and clipped to the clicked strip; the passes' redraws started from there
// painted the row's ground over whatever strip had moved to the clicked
// strip's place.
class WindowOrigin {
 public:
  explicit WindowOrigin(KDXWidgetPane* row) : fRow(row) {
    // Focused first, so that the port, bounds and clip saved next are those of the row's backing.
    // The destructor makes the matching UnfocusBacking call.
    fRow->FocusBacking();
    GetPort(&fPort);
    GetPortBounds(fPort, &fBounds);
    GetClip(fClip);
    ::SetOrigin(0, 0);
    const Rect wide{-32767, -32767, 32767, 32767};
    ClipRect(&wide);
  }
  ~WindowOrigin() {
    // Origin and clip apply to the current port, so the saved port is made current to restore
    // them, and the port found on entry is put back afterwards.
    GrafPtr current = nullptr;
    GetPort(&current);
    SetPort(fPort);  // the tracking may have left another port current
    ::SetOrigin(fBounds.left, fBounds.top);
    SetClip(fClip);
    DisposeRgn(fClip);
    SetPort(current);
    fRow->UnfocusBacking();
  }
  WindowOrigin(const WindowOrigin&) = delete;
  WindowOrigin& operator=(const WindowOrigin&) = delete;

 private:
  KDXWidgetPane* fRow;
  GrafPtr fPort = nullptr;
  Rect fBounds{0, 0, 0, 0};
  RgnHandle fClip = NewRgn();
};

}  // namespace

void KDXMixerWidgetPane::DragSelectedStrips(long strip) {
  // Runs its own tracking loop until the button is released, rearranging the row as the pointer
  // moves. The strips really change places during the drag, so ending it by any exit keeps the
  // order reached.
  KDXMixerStripPane* dragged = QueryNthStrip(strip);
  if (dragged == nullptr) return;
  fDragging = true;
  std::vector<KDXMixerStripPane*> selected = SelectedStrips(false);
  // A Command click may just have deselected the strip under the mouse; it is then dragged alone
  // and the selection stays where it is.
  if (std::find(selected.begin(), selected.end(), dragged) == selected.end()) selected = {dragged};
  const long k = long(selected.size());
  // p is the dragged strip's place inside the block. The block is later set so that this strip,
  // and not the block's first one, lands on the target.
  const long p = long(std::find(selected.begin(), selected.end(), dragged) - selected.begin());
  KDXRect r;
  dragged->QueryWidgetBounds(r);
  bool movedAny = false;
  GrafPtr port = nullptr;
  if (KDXWidgetPaneWindow* window = QueryOwningWindow()) port = GetWindowPort(window->GetWindowRef());
  WindowOrigin origin(this);
  for (;;) {
    KDXPoint where;
    unsigned short result = 0;
    if (KDXTrackMouseLocation(port, where, result) != noErr) break;
    if (result == kMouseTrackingMouseUp || !StillDown()) break;
    if (result == kMouseTrackingTimedOut) continue;  // one pass per mouse movement
    KDXScreenUpdateHold hold;
    KDXPoint m = MouseInContent(this);
    // Auto-scroll by at most 50 pixels a pass.
    const SInt32 offset = fHorizontalScrollOffset;
    const SInt32 visible = Width(KDXWidget::fBounds);
    // The content still hidden to the right. It limits the step: with 30 pixels left, the row
    // scrolls by no more than 30.
    const SInt32 hidden = Width(KDXWidgetHost::fBounds) - (offset + visible);
    SInt32 scroll = 0;
    if (m.h < offset)
      scroll = -std::min(kMaxAutoScroll, offset);
    else if (m.h > offset + visible && hidden > 0)
      scroll = std::min(kMaxAutoScroll, hidden);
    if (scroll != 0) {
      if (fHorizontalBar != nullptr)
        fHorizontalBar->SetValue(offset + scroll, 1);
      else
        ScrollHorizontalTo(offset + scroll);
      // Scrolling moved the content under a still pointer, so its content position has to be read
      // again before strips are looked up.
      m = MouseInContent(this);
    }
    const long count = long(fStrips.size());
    long first = -1;
    // Nothing moves while the pointer is within the dragged strip's own place. To the left of it,
    // the strip found there is the target; none found means the pointer is before the first strip.
    if (m.h < r.left) {
      KDXMixerStripPane* target = FindStripForPoint(dragged->QueryStripNumber(), m);
      if (target == nullptr) target = fStrips.front();
      const long n = target->QueryStripNumber();
      // With the dragged strip second in its block (p = 1) and the target at 4, the block starts
      // at 3 and the dragged strip lands on 4. If the block would start before 0 the pass makes no
      // move.
      if (n - p >= 0) first = n - p;
    } else if (m.h >= r.right) {
      KDXMixerStripPane* target = FindStripForPoint(dragged->QueryStripNumber(), m);
      if (target == nullptr) target = fStrips.back();
      const long n = target->QueryStripNumber();
      // The whole block must fit. In a row of 8 with k = 3 and p = 1, target 6 gives 6 - 1 + 3 = 8
      // and is accepted, while target 7 gives 9 and is not.
      if (n - p + k <= count) first = n - p;
    }
    if (first < 0) continue;
    std::set<KDXMixerStripPane*> moved;
    if (!GatherSelected(selected, first, &moved)) continue;
    movedAny = true;
    ArrangeStrips();
    // The dragged strip is drawn at its place even when its index stayed.
    moved.insert(dragged);
    for (KDXMixerStripPane* pane : moved) pane->RedrawMe();
    // The next pass measures from the strip's new place, so the pointer has to leave that before
    // anything moves again.
    dragged->QueryWidgetBounds(r);
  }
  fDragging = false;
  // The handle's hit test comes through here on a plain click too; with no change of order the
  // model is not marked and the EuCon strips are not rebuilt.
  if (movedAny && gVXOSystemModel) gVXOSystemModel->SetSystemModelDirty();
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink(); eucon != nullptr && movedAny)
    eucon->RefreshModel(fSendView ? 1 : 0);
  UpdateScrollBars();
}

void KDXMixerWidgetPane::DeleteSelectedStrips() {
  // Removes the strips from the mixer only. SyncWithModel afterwards drops the panes whose strip
  // or bus has gone, so the loop can walk fStrips undisturbed.
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  if (mixer == nullptr) return;
  bool removed = false;
  {
    // One group makes the whole deletion a single undo step; the block closes it before the view
    // is rebuilt. The deferral of autosave must be released on every way out.
    MixerUndoGroup group;
    gVXOSystemModel->DeferSystemModelAutoSave();
    for (size_t i = fStrips.size(); i-- > 0;) {
      KDXMixerStripPane* pane = fStrips[i];
      if (!pane->QuerySelected()) continue;
      if (pane->QueryStripType() == kMixerChannelStrip) {
        VXOAbstractChannelStrip* strip = pane->QueryModelStrip();
        if (kdxmixer::StripPosition(mixer, strip) == -1) continue;
        mixer->RemoveStrip(strip);
        removed = true;
      } else if (pane->QueryStripType() == kMixerMasterStrip) {
        // The call stands on the left so that it runs each time; the other way round, an earlier
        // removal would short-circuit it and leave this bus in place.
        removed = kdxmixer::RemoveBus(mixer, pane->QueryBus()) || removed;
      }
    }
    gVXOSystemModel->ReleaseSystemModelAutoSave();
  }
  if (!removed) return;
  SyncWithModel(0);
  UpdateScrollBars();
  RedrawMe();
}

void KDXMixerWidgetPane::SortStripsByViewNumber() {
  // A pane without a live strip counts as -1 and sorts to the front. The sort is stable, so panes
  // with equal numbers keep their order.
  auto number = [](KDXMixerStripPane* pane) {
    VXOAbstractChannelStrip* strip = Live(pane->QueryTargetStrip());
    return strip ? strip->QueryViewStripNumber() : -1;
  };
  std::stable_sort(fStrips.begin(), fStrips.end(),
                   [&](KDXMixerStripPane* a, KDXMixerStripPane* b) { return number(a) < number(b); });
}

void KDXMixerWidgetPane::ClearView() {
  while (!fStrips.empty()) RemovePaneAt(fStrips.size() - 1);
}

void KDXMixerWidgetPane::RefreshStripsFromModel() {
  for (size_t i = fStrips.size(); i-- > 0;) fStrips[i]->UpdateFromModel();
}

void KDXMixerWidgetPane::RefreshRecordEnables() {
  for (size_t i = fStrips.size(); i-- > 0;) fStrips[i]->RefreshRecordEnable();
}

void KDXMixerWidgetPane::ResetAllMeters() {
  // A pane may have no fader pane, and a fader pane no fader, so both are tested.
  for (KDXMixerStripPane* pane : fStrips)
    if (KDXMixerStripFaderPane* fader = pane->QueryFaderPane())
      if (KDXMeteredFaderWidget* widget = fader->QueryFader()) widget->ResetHolds();
}

KDXMixerStripPane* KDXMixerWidgetPane::QueryNthStrip(long n) const {
  return n >= 0 && n < long(fStrips.size()) ? fStrips[size_t(n)] : nullptr;
}

KDXMixerStripPane* KDXMixerWidgetPane::FindPaneForStrip(VXOAbstractChannelStrip* strip) const {
  for (KDXMixerStripPane* pane : fStrips)
    if (pane->QueryModelStrip() == strip) return pane;
  return nullptr;
}

KDXMixerStripPane* KDXMixerWidgetPane::FindPaneForBus(VXOMixerBus* bus) const {
  for (KDXMixerStripPane* pane : fStrips)
    if (pane->QueryStripType() != kMixerChannelStrip && pane->QueryBus() == bus) return pane;
  return nullptr;
}

KDXMixerStripPane* KDXMixerWidgetPane::FindStripForPoint(long start, const KDXPoint& p) const {
  const long count = long(fStrips.size());
  if (start < 0 || start >= count) return nullptr;
  KDXRect b;
  fStrips[size_t(start)]->QueryWidgetBounds(b);
  // The search goes one way only, chosen by the side of the start strip on which the point lies.
  // It begins with the start strip itself, which is returned when the point is inside it.
  const long step = p.h < b.left ? -1 : 1;
  for (long i = start; i >= 0 && i < count; i += step) {
    fStrips[size_t(i)]->QueryWidgetBounds(b);
    // Both edges count, and neighbours overlap by a pixel, so on a shared column the strip met
    // first wins. Past either end of the row the answer is null, which the drag turns into the
    // first or last strip.
    if (b.left <= p.h && p.h <= b.right) return fStrips[size_t(i)];
  }
  return nullptr;
}

// ---- selection

void KDXMixerWidgetPane::SelectAllStrips() {
  for (KDXMixerStripPane* pane : fStrips) pane->SetSelected(true);
}

void KDXMixerWidgetPane::UnselectAllStrips() {
  for (KDXMixerStripPane* pane : fStrips) pane->SetSelected(false);
}

void KDXMixerWidgetPane::ShiftSelectToStripNum(long n) {
  if (fStrips.empty()) return;
  const long last = long(fStrips.size()) - 1;
  // Anchor and n may come in either order: 2 and 5 select 2 to 5, as do 5 and 2. An anchor left
  // beyond a shortened row is pulled back to the last strip. Strips selected before stay selected.
  const long from = std::clamp(std::min(fAnchor, n), 0L, last);
  const long to = std::clamp(std::max(fAnchor, n), 0L, last);
  for (long i = from; i <= to; ++i) fStrips[size_t(i)]->SetSelected(true);
}

void KDXMixerWidgetPane::QueryFirstSelectedStripColor(RGBColor& c) {
  // The neutral colour stands when nothing is selected.
  QueryNeutralColor(c);
  for (KDXMixerStripPane* pane : fStrips)
    if (pane->QuerySelected()) return pane->QueryStripColor(c);
}

std::vector<KDXMixerStripPane*> KDXMixerWidgetPane::SelectedStrips(bool lastFirst) const {
  // Returns a list of its own in row order, or reversed, so reordering fStrips does not disturb a
  // caller's loop over it.
  std::vector<KDXMixerStripPane*> v;
  for (KDXMixerStripPane* pane : fStrips)
    if (pane->QuerySelected()) v.push_back(pane);
  if (lastFirst) std::reverse(v.begin(), v.end());
  return v;
}

// ---- edits on the selected strips

template <class Edit>
void KDXMixerWidgetPane::EditSelected(bool lastFirst, void (KDXMixerStripPane::*refresh)(), Edit edit) {
  // Opened before the first edit and closed on return, so the edits on all the strips undo
  // together.
  MixerUndoGroup group;
  for (KDXMixerStripPane* pane : SelectedStrips(lastFirst)) {
    VXOAbstractChannelStrip* strip = Live(pane->QueryTargetStrip());
    // A strip that is no longer live is passed over, and so is the refresh when the edit answers
    // false.
    if (strip == nullptr || !edit(pane, strip)) continue;
    if (refresh != nullptr) (pane->*refresh)();
  }
}

namespace {

// An edit of the strip alone, applied to every selected strip.
template <class Apply>
auto OnStrip(Apply apply) {
  // Wraps an edit that cannot refuse: it answers true, so the refresh follows whenever one was
  // given.
  return [apply](KDXMixerStripPane*, VXOAbstractChannelStrip* s) {
    apply(s);
    return true;
  };
}

constexpr void (KDXMixerStripPane::*kShown)() = &KDXMixerStripPane::UpdateFromModel;

}  // namespace

// The fader and the trim echo each strip's new value to the surfaces.
void KDXMixerWidgetPane::SetFaderGainOnSelectedStrips(double gain) {
  EditSelected(true, &KDXMixerStripPane::UpdateFaderGain,
               OnStrip([&](VXOAbstractChannelStrip* s) { s->SetFaderGain(gain); }));
}
void KDXMixerWidgetPane::SetInputGainOnSelectedStrips(double gain) {
  EditSelected(true, &KDXMixerStripPane::UpdateTrimGain,
               OnStrip([&](VXOAbstractChannelStrip* s) { s->SetInputGain(gain); }));
}
void KDXMixerWidgetPane::SetSteroPanOnSelectedStrips(double pan) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetPan_LR(pan); }));
}
void KDXMixerWidgetPane::SetSurroundPanOnSelectedStrips(double lr, double fb) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetPan(lr, fb); }));
}
void KDXMixerWidgetPane::SetMuteOnSelectedStrips(bool on) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetMute(on ? 1.0 : 0.0); }));
}
void KDXMixerWidgetPane::SetSoloOnSelectedStrips(bool on) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetSolo(on ? 1.0 : 0.0); }));
}
void KDXMixerWidgetPane::SetRecordEnableOnSelectedStrips(bool on) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetRecordEnable(on ? 1.0 : 0.0); }));
}
void KDXMixerWidgetPane::SetPhaseInvertEnabledOnSelectedStrips(bool on) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetPhaseInvertEnabled(on ? 1.0 : 0.0); }));
}
void KDXMixerWidgetPane::SetInputPathOnSelectedStrips(long path) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetInputPath(double(path)); }));
}
void KDXMixerWidgetPane::SetCharacterTypeOnSelectedStrips(long type) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetCharacterType(double(type)); }));
}
void KDXMixerWidgetPane::SetCharacterBypassOnSelectedStrips(long bypass) {
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->SetCharacterBypass(double(bypass)); }));
}
void KDXMixerWidgetPane::TouchParameterOnSelectedStrips(long index) {
  // Touch and release change no shown value, so no refresh is passed.
  EditSelected(true, nullptr, OnStrip([&](VXOAbstractChannelStrip* s) { s->TouchParameter(index); }));
}
void KDXMixerWidgetPane::ReleaseParameterOnSelectedStrips(long index) {
  EditSelected(true, nullptr, OnStrip([&](VXOAbstractChannelStrip* s) { s->ReleaseParameter(index); }));
}

void KDXMixerWidgetPane::SetNthInsertToPluginTypeIndexOnSelectedStrips(long insert, long type) {
  EditSelected(true, kShown,
               OnStrip([&](VXOAbstractChannelStrip* s) { s->SetNthInsertToPluginTypeIndex(insert, type); }));
}

void KDXMixerWidgetPane::SetNthInsertToSendToBusOnSelectedStrips(long insert, long bus) {
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  // An index outside the mixer's busses gives no destination; the own-bus test then cannot match
  // and the index is handed on to the strip as it is.
  VXOMixerBus* destination =
      mixer != nullptr && bus >= 0 && bus < mixer->QueryNumberOfBusses() ? mixer->QueryNthBus(bus) : nullptr;
  // Works from first to last. Channel strips are not tested, since only a master or bus strip can
  // be its own destination; a refused strip is neither changed nor refreshed.
  EditSelected(false, kShown, [&](KDXMixerStripPane* pane, VXOAbstractChannelStrip* s) {
    // A bus does not send to itself.
    const bool ownBus = pane->QueryStripType() != kMixerChannelStrip && destination != nullptr &&
                        pane->QueryTargetBus() == destination;
    if (!ownBus) s->SetNthInsertToSendToBus(insert, bus);
    return !ownBus;
  });
}

void KDXMixerWidgetPane::DeassignDirectOutOnSelectedStrips(int pre) {
  // The batch spans the whole loop and outlives the undo group inside EditSelected.
  AllGraphsBatch batch;
  EditSelected(true, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->DeassignDirectOut(pre); }));
}

void KDXMixerWidgetPane::AutoAssignDirectOutOnSelectedStrips(int pre) {
  AllGraphsBatch batch;
  // From first to last, unlike the deassignment, so the leftmost selected strip is assigned its
  // output first.
  EditSelected(false, kShown, OnStrip([&](VXOAbstractChannelStrip* s) { s->AutoAssignDirectOut(pre); }));
}

void KDXMixerWidgetPane::SetSelectedStripsColor(const RGBColor& colour) {
  MixerUndoGroup group;
  for (KDXMixerStripPane* pane : SelectedStrips(true)) pane->SetStripColor(colour);
}

void KDXMixerWidgetPane::SetTargetBusOnSelectedStrips(VXOMixerBus* bus) {
  MixerUndoGroup group;
  // Declared after the undo group and therefore destroyed before it: the batch finishes while the
  // group is still open.
  AllGraphsBatch batch;
  for (KDXMixerStripPane* pane : SelectedStrips(false)) pane->SetTargetBus(bus);
}

void KDXMixerWidgetPane::SetSelectedStripsWidth(long pixels) {
  std::vector<KDXMixerStripPane*> panes = SelectedStrips(true);
  // With nothing selected the width applies to the whole row, in the same last-to-first order.
  if (panes.empty()) panes.assign(fStrips.rbegin(), fStrips.rend());
  bool changed = false;
  {
    MixerUndoGroup group;
    for (KDXMixerStripPane* pane : panes) {
      // Both values are compared because the scale can change while the pixel width stays the
      // same. If neither did on any strip, the console state is not marked and the layout is left
      // alone.
      const long before = pane->QueryWidthInPixels();
      const double scale = pane->QueryStripWidthScale();
      pane->SetStripWidthInPixels(pixels);
      changed = changed || before != pane->QueryWidthInPixels() || scale != pane->QueryStripWidthScale();
    }
  }
  if (!changed) return;
  // The widths travel in the console state: the box's snapshot follows.
  VXOMarkConsoleStateChanged();
  Freeze();
  ArrangeStrips();
  UpdateScrollBars();
  Unfreeze();
  RedrawMe();
}

// ---- by position

KDXMixerStripPane* KDXMixerWidgetPane::QueryStrip(long a, long, long position) const {
  // Only a == 0 addresses this row and the second argument is ignored; a position outside the row
  // gives null.
  return a == 0 ? QueryNthStrip(position) : nullptr;
}

KDXMixerStripPane* KDXMixerWidgetPane::LiveStrip(long a, long b, long position) const {
  // Callers that get a pane from here may use its target strip without testing it. Selection
  // belongs to the pane, so the select methods go through QueryStrip and work without a live
  // strip.
  KDXMixerStripPane* pane = QueryStrip(a, b, position);
  return pane != nullptr && Live(pane->QueryTargetStrip()) != nullptr ? pane : nullptr;
}

void KDXMixerWidgetPane::QueryChannelName(long a, long b, long position, KDXString& name) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->QueryStripName(name);
}

bool KDXMixerWidgetPane::QuerySelect(long a, long b, long position) {
  KDXMixerStripPane* pane = QueryStrip(a, b, position);
  return pane != nullptr && pane->QuerySelected();
}

bool KDXMixerWidgetPane::QueryMute(long a, long b, long position) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  return pane != nullptr && pane->QueryTargetStrip()->QueryMute() != 0.0;
}

bool KDXMixerWidgetPane::QuerySolo(long a, long b, long position) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  return pane != nullptr && pane->QueryTargetStrip()->QuerySolo() != 0.0;
}

bool KDXMixerWidgetPane::QueryRecordEnable(long a, long b, long position) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  return pane != nullptr && pane->QueryTargetStrip()->QueryRecordEnable() != 0.0;
}

bool KDXMixerWidgetPane::QueryPhaseInvert(long a, long b, long position) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  return pane != nullptr && pane->QueryTargetStrip()->QueryPhaseInvertEnabled() != 0.0;
}

double KDXMixerWidgetPane::QueryMeter(long a, long b, long position, long meter) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  if (pane == nullptr) return 0.0;
  // A master strip reads its level from the bus; the others read the peak of the strip's own
  // meter, or 0 where there is no such meter.
  if (pane->QueryStripType() == kMixerMasterStrip) return kdxmixer::BusMeterLevel(pane->QueryBus(), meter);
  VXOMeterData* data = pane->QueryTargetStrip()->QueryNthStripMeter(meter);
  return data != nullptr ? data->peak : 0.0;
}

double KDXMixerWidgetPane::QueryMixPan(long a, long b, long position, bool& hasPan) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  if (pane == nullptr) {
    // An absent strip reports 0.5 and no pan. Otherwise the value is returned even when hasPan is
    // false, so callers should test the flag.
    hasPan = false;
    return 0.5;
  }
  hasPan = pane->QueryHasPan();
  return pane->QueryTargetStrip()->QueryPan_LR();
}

bool KDXMixerWidgetPane::QueryInputGainParameters(long a, long b, long position, double& lower, double& upper,
                                                  double& gain) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  // The three outputs are left untouched here. Past this point they are filled in even when the
  // answer is false.
  if (pane == nullptr) return false;
  VXOAbstractChannelStrip* strip = pane->QueryTargetStrip();
  const VXOKnobLimitsTuple limits = strip->QueryInputControlLimits();
  gain = strip->QueryInputGain();
  lower = limits.minGain;
  upper = limits.maxGain;
  return limits.flag6 != 0;  // word 6: the input has a gain control
}

double KDXMixerWidgetPane::QueryMixFader(long a, long b, long position) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  return pane != nullptr ? pane->QueryTargetStrip()->QueryFaderGain() : 0.0;
}

void KDXMixerWidgetPane::ToggleSelect(long a, long b, long position) {
  if (KDXMixerStripPane* pane = QueryStrip(a, b, position)) pane->SetSelected(!pane->QuerySelected());
}
void KDXMixerWidgetPane::ToggleMute(long a, long b, long position) {
  // Any value other than 0 counts as on, so a toggle turns it off, and only exactly 0 turns it on.
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetMute(pane->QueryTargetStrip()->QueryMute() == 0.0);
}
void KDXMixerWidgetPane::ToggleSolo(long a, long b, long position) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetSolo(pane->QueryTargetStrip()->QuerySolo() == 0.0);
}
void KDXMixerWidgetPane::ToggleRecordEnable(long a, long b, long position) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position))
    pane->SetRecordEnable(pane->QueryTargetStrip()->QueryRecordEnable() == 0.0);
}
void KDXMixerWidgetPane::TogglePhaseInvert(long a, long b, long position) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position))
    pane->SetPhaseInvert(pane->QueryTargetStrip()->QueryPhaseInvertEnabled() == 0.0);
}
void KDXMixerWidgetPane::SetSelect(long a, long b, long position, bool on) {
  if (KDXMixerStripPane* pane = QueryStrip(a, b, position)) pane->SetSelected(on);
}
void KDXMixerWidgetPane::SetMute(long a, long b, long position, bool on) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetMute(on);
}
void KDXMixerWidgetPane::SetSolo(long a, long b, long position, bool on) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetSolo(on);
}
void KDXMixerWidgetPane::SetRecordEnable(long a, long b, long position, bool on) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetRecordEnable(on);
}
void KDXMixerWidgetPane::SetPhaseInvert(long a, long b, long position, bool on) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetPhaseInvert(on);
}
void KDXMixerWidgetPane::SetMixFader(long a, long b, long position, double gain) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetFaderGain(gain);
}
void KDXMixerWidgetPane::SetMixPan(long a, long b, long position, double pan) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetStereoPan(pan);
}
void KDXMixerWidgetPane::SetInputGain(long a, long b, long position, double dB) {
  // The caller gives decibels and the strip takes a linear factor: 0 dB becomes 1 and 20 dB
  // becomes 10.
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetTrimGain(std::pow(10.0, dB / 20.0));
}
void KDXMixerWidgetPane::BumpMixPan(long a, long b, long position, double step) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position))
    pane->SetStereoPan(std::max(0.0, pane->QueryTargetStrip()->QueryPan_LR() + step));
}
void KDXMixerWidgetPane::BumpInputGain(long a, long b, long position, double dB) {
  KDXMixerStripPane* pane = LiveStrip(a, b, position);
  if (pane == nullptr) return;
  const double g = pane->QueryTargetStrip()->QueryInputGain();
  // Adds in decibels, which multiplies the linear gain: 2.0 bumped by 6 dB becomes about 3.99. A
  // gain of 0 stays 0, because its logarithm is minus infinity.
  pane->SetTrimGain(std::pow(10.0, (20.0 * std::log10(g) + dB) / 20.0));
}
void KDXMixerWidgetPane::SetCSMapping(long a, long b, long position, long channel) {
  if (KDXMixerStripPane* pane = LiveStrip(a, b, position)) pane->SetCSMapping(channel);
}
void KDXMixerWidgetPane::ClearCSMappings() {
  // -1 is the value for no channel.
  for (KDXMixerStripPane* pane : fStrips) pane->SetCSMapping(-1);
}
void KDXMixerWidgetPane::FocusPluginUI(long strip, long insert) {
  if (strip >= 0 && strip < long(fStrips.size())) fStrips[size_t(strip)]->FocusPluginUI(insert);
}
void KDXMixerWidgetPane::SetPluginBypass(long strip, long insert, bool bypass) {
  if (strip >= 0 && strip < long(fStrips.size())) fStrips[size_t(strip)]->SetNthInsertBypass(insert, bypass);
}

// ---- archive

namespace {

// A strip or bus of the view: a reference to the one the mixer section of
// the same archive holds. One that section did not write is stored as
// none: in full it would belong to no mixer when read back, and the
// reader would take the stepped-over object for a later version's. Read
// as a reference; an object in full (another writer's) is stepped over.
template <class T>
void ArchiveMixerObject(QVArchiver* archiver, const char* key, T*& object) {
  // When reading, the first test fails and the call below fills in the object. When writing, a
  // null object also goes straight to that call.
  if (!archiver->QueryIsUnarchiving() && object != nullptr && !archiver->QueryHasWritten(object)) {
    // ArchiveObject takes its object by reference, so a local null is passed and the caller's
    // pointer is left as it was.
    T* none = nullptr;
    archiver->ArchiveObject(key, none, false);
    return;
  }
  archiver->ArchiveObject(key, object, false);
}

}  // namespace

void KDXMixerWidgetPane::ArchiveWith(QVArchiver* archiver, unsigned long version) {
  // Writes or reads the row as a count followed by entries of type, object reference, width,
  // selection and scale. Reading appends to the strips already in the row, so use ClearView first
  // where the archive should replace them.
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  if (!archiver->QueryIsUnarchiving()) {
    unsigned long count = fStrips.size();
    archiver->Archive("numViewStrips", count);
    for (KDXMixerStripPane* pane : fStrips) {
      unsigned long type = unsigned(pane->QueryStripType());
      archiver->Archive("stripType", type);
      if (type == kMixerChannelStrip) {
        VXOAbstractChannelStrip* strip = Live(pane->QueryModelStrip());
        ArchiveMixerObject(archiver, "modelStrip", strip);
      } else if (type == kMixerMasterStrip) {
        // A bus that is no longer live is written as none; reading the entry back then makes no
        // pane.
        VXOMixerBus* bus = kdxmixer::BusIsLive(pane->QueryBus()) ? pane->QueryBus() : nullptr;
        ArchiveMixerObject(archiver, "mixBus", bus);
      }
      long width = pane->QueryWidthInPixels();
      archiver->Archive("stripWidth", width);
      long selected = pane->QuerySelected() ? 1 : 0;
      archiver->Archive("selected", selected);
      double scale = pane->QueryStripWidthScale();
      archiver->Archive("scale", scale);
    }
    return;
  }
  unsigned long count = 0;
  archiver->Archive("numViewStrips", count);
  // Each entry takes at least a few bytes: a count beyond them is malformed.
  if (long(count) < 0 || (archiver->BytesLeft() >= 0 && count > static_cast<unsigned long>(archiver->BytesLeft())))
    throw QVArchiver::malformedArchive();
  Freeze();
  try {
    for (unsigned long i = 0; i < count; ++i) {
      unsigned long type = 0;
      archiver->Archive("stripType", type);
      // Stays null when the strip or bus is not in the mixer, or when the type is neither of the
      // two below.
      KDXMixerStripPane* pane = nullptr;
      if (type == kMixerChannelStrip) {
        // The view shows the mixer's own strips, which its section of the
        // archive read before.
        VXOAbstractChannelStrip* strip = nullptr;
        ArchiveMixerObject(archiver, "modelStrip", strip);
        if (kdxmixer::StripPosition(mixer, strip) != -1) {
          // Position -1 appends, which keeps the archive's order and gives the pane its number.
          pane = CreateNewStripAt(-1, kMixerChannelStrip, nullptr);
          pane->SetModelStrip(strip, true);
        }
      } else if (type == kMixerMasterStrip) {
        VXOMixerBus* bus = nullptr;
        ArchiveMixerObject(archiver, "mixBus", bus);
        if (kdxmixer::BusPosition(mixer, bus) != -1) {
          pane = CreateNewStripAt(-1, kMixerMasterStrip, nullptr);
          pane->SetTargetBus(bus);
        }
      }
      long width = 0, selected = 0;
      double scale = 1.0;
      // These fields are read before the test for a missing pane, so a skipped entry is still
      // consumed and the next one starts at its own type. Older versions lack the later fields,
      // whose defaults then stand.
      if (version >= 1) archiver->Archive("stripWidth", width);
      if (version >= 2) archiver->Archive("selected", selected);
      if (version >= 3) archiver->Archive("scale", scale);
      if (pane == nullptr) continue;
      // Versions 1 and 2 restore the width in pixels; from 3 on the scale is applied and the
      // stored width is read but not used. Undo recording is off meanwhile, so loading leaves no
      // width command behind.
      if (version == 1 || version == 2) {
        if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->DisableAddingCommands();
        pane->SetStripWidthInPixels(width);
        if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->EnableAddingCommands();
      }
      if (version >= 2) pane->SetSelected(selected != 0);
      if (version >= 3) pane->SetStripWidthScale(scale);
    }
  } catch (...) {
    // A malformed archive can throw in the middle of an entry; without this the row would stay
    // frozen.
    Unfreeze();
    throw;
  }
  Unfreeze();
}

// ---- the pane

void KDXMixerWidgetPane::SetBounds(const KDXRect& r) {
  // The content size sets the bars' range, so a change of it must reach them. The visible size
  // does the same through SetWidgetBounds below.
  KDXWidgetPane::SetBounds(r);
  UpdateScrollBars();
}

KDXRect KDXMixerWidgetPane::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = KDXWidgetPane::SetWidgetBounds(bounds);
  UpdateScrollBars();
  return old;
}

void KDXMixerWidgetPane::QueryNeutralColor(RGBColor& c) { c = RGBColor{0xA000, 0xA000, 0xA000}; }

void KDXMixerWidgetPane::NeutralizeBackground(const KDXRect& r) {
  RGBColor neutral, dark;
  QueryNeutralColor(neutral);
  QueryDarkColor(dark);
  RGBForeColor(&neutral);
  KDXPaintRect(r);
  // Leaves the dark colour current for whatever is drawn next.
  RGBForeColor(&dark);
}

void KDXMixerWidgetPane::Idle() {
  // The box meters are read before the base class idles.
  if (gVXOSystemModel) gVXOSystemModel->RefreshAllBoxMeters();
  KDXWidgetPane::Idle();
}

int KDXMixerWidgetPane::PostHitTestWidgetsHook(TWind*, const KDXPoint&, short index, int hit) {
  // An index of -1 with a hit means the click landed in the row but on none of its strips, which
  // clears the selection.
  if (hit != 0 && index == -1) UnselectAllStrips();
  return hit;
}

// ---- the width command

void KDXSetStripViewWidthCommand::Perform(KDXUndoManager*) {
  // The cast relies on the command having been made with a strip pane as its direct object.
  auto* pane = static_cast<KDXMixerStripPane*>(fDirectObject);
  if (pane == nullptr) return;
  // A positive scale restores width and scale together; otherwise only a pixel width was recorded.
  if (fScale > 0)
    pane->RestoreStripWidth(fWidth, fScale);
  else
    pane->SetStripWidthInPixels(fWidth);
  VXOMarkConsoleStateChanged();
}

void KDXSetStripViewWidthCommand::QueryMenuDescription(KDXString& description) { description = "Set Strip Width"; }

void KDXSetStripViewWidthCommand::Print() {
  std::fprintf(stderr, "KDXSetStripViewWidthCommand object:%x to: %d\n", unsigned(uintptr_t(fDirectObject)),
               int(fWidth));
}
