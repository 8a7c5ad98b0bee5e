/*
 * Keeps an ordered list of widgets and hands drawing, input, focus and layout on to them. A
 * widget's index is also stored in the widget as its number, so adding and removing must keep the
 * two in step; focus movement and removal by pointer start from that number. The list is drawn
 * upwards and hit-tested downwards, so where widgets overlap the one painted last is asked first.
 * Layout runs between Freeze and Unfreeze, and calls aimed at a drawing target have no effect
 * until a derived host supplies one.
 */
#include "widgets/KDXWidgetHost.h"

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "platform/carbon/Appearance.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetColors.h"

namespace {

constexpr UInt32 kTabKeyCode = 0x30;

// An edge from its binding: the sum in single precision, truncated toward zero.
SInt32 BoundEdge(SInt32 kind, float value, SInt32 nearEdge, SInt32 farEdge, SInt32 current) {
  switch (kind) {
    case kKDXBindNear:
      return SInt32(float(nearEdge) + value);
    case kKDXBindFar:
      // With the far edge at 400 and a value of -20 the result is 380, so the edge keeps its
      // distance from the far side as the host grows.
      return SInt32(float(farEdge) + value);
    case kKDXBindProportional:
      // With edges 100 and 401 and a value of 0.5 this is 100 + 150.5 = 250.5, which becomes 250.
      return SInt32(float(nearEdge) + float(farEdge - nearEdge) * value);
    default:
      // An unbound edge stays put, so a widget with only one bound edge of a pair stretches or
      // shrinks instead of moving.
      return current;
  }
}

// The range test needs kKDXBindFar to lie between the other two constants; a new kind outside that
// range would count as unbound.
bool IsBound(SInt32 kind) { return kind >= kKDXBindNear && kind <= kKDXBindProportional; }

}  // namespace

KDXWidgetHost::KDXWidgetHost() : fWidgets(0) {}

// This body runs after the destructors of derived classes, which can therefore still remove their
// widgets; from here on RemoveNthWidget and RemoveWidget do nothing.
KDXWidgetHost::~KDXWidgetHost() { fBeingDestroyed = 1; }

void KDXWidgetHost::ShowHideWidgets(int show) {
  for (long i = 0; i < fNumberWidgets; ++i)
    if (KDXWidget* w = GetNthWidget(i)) w->ShowHide(show);
}

// Takes p as it stands, without subtracting gTrackingOriginOffset as HitTestWidgets does.
KDXWidget* KDXWidgetHost::FindWidgetFromLocation(const KDXPoint& p) {
  for (long i = fNumberWidgets - 1; i >= 0; --i) {
    KDXWidget* w = GetNthWidget(i);
    if (w != nullptr && w->WouldHit(p)) return w;
  }
  return nullptr;
}

// Callers must test for null even inside a counted loop, because a handler may have shortened the
// list since the loop began.
KDXWidget* KDXWidgetHost::GetNthWidget(long n) {
  if (n < 0 || n >= fNumberWidgets) return nullptr;
  KDXWidget* w = nullptr;
  fWidgets.GetElement(UInt32(n), w);
  return w;
}

void KDXWidgetHost::AddWidget(KDXWidget* widget) {
  // The count before the increment is the new widget's index, so the first widget gets 0. The
  // widget must not be null.
  widget->fWidgetNumber = fNumberWidgets;
  fWidgets[UInt32(fNumberWidgets)] = widget;  // grows to fit
  KDXAssertText(fWidgets.QueryLastError() == noErr, "fLastErr == noErr", "Array Resize Failed!");
  ++fNumberWidgets;
  // The counter moves before the hook runs, so an override of WidgetListChanged already sees the
  // new count and the new change number.
  ++fWidgetListChanges;
  WidgetListChanged();
}

void KDXWidgetHost::RemoveNthWidget(long n) {
  if (fBeingDestroyed || n < 0 || n >= fNumberWidgets) return;
  // Dropping the focus calls LosingKeyboardFocus on the widget, so it has to happen while the
  // widget still exists.
  KDXWidget* removed = GetNthWidget(n);
  // The focus must not outlive its widget.
  if (removed != nullptr && removed == fKeyboardFocus) SetKeyboardFocus(nullptr);
  delete removed;
  // Closes the gap and renumbers: with five widgets and n = 2, slots 3 and 4 move to 2 and 3, then
  // slot 4 is set to null and the count becomes 4.
  for (long i = n; i < fNumberWidgets - 1; ++i) {
    KDXWidget* next = nullptr;
    fWidgets.GetElement(UInt32(i + 1), next);
    fWidgets.SetElement(UInt32(i), next);
    if (next != nullptr) next->fWidgetNumber = SInt32(i);
  }
  --fNumberWidgets;
  fWidgets.SetElement(UInt32(fNumberWidgets), nullptr);
  ++fWidgetListChanges;
  WidgetListChanged();
}

void KDXWidgetHost::RemoveWidget(KDXWidget* widget) {
  if (fBeingDestroyed || widget == nullptr) return;
  const long n = widget->fWidgetNumber;
  // Comparing the slot with the pointer refuses a widget of another host that happens to carry a
  // valid number here.
  if (n < 0 || n >= fNumberWidgets || GetNthWidget(n) != widget) return;
  RemoveNthWidget(n);
}

void KDXWidgetHost::SetOrigin(const KDXPoint& topLeft) {
  // Widgets and bounds share one coordinate space, so a single delta serves both: bounds at (10,
  // 10) sent to (25, 5) move everything by (15, -5).
  const KDXPoint delta(topLeft.h - fBounds.left, topLeft.v - fBounds.top);
  if (delta == KDXPoint(0, 0)) return;
  fBounds.Offset(delta.h, delta.v);
  for (long i = 0; i < fNumberWidgets; ++i)
    if (KDXWidget* w = GetNthWidget(i)) w->MoveWidgetBy(delta);
}

void KDXWidgetHost::DrawWidgets() { DrawRange(0, fNumberWidgets); }

void KDXWidgetHost::DrawWidgets(long first, long last) {
  // last is an end index, except that -1 and anything not below the count
  // stand for count - 1, so that the last widget is then left out.
  DrawRange(first < 0 ? 0 : first, last == -1 || last >= fNumberWidgets ? fNumberWidgets - 1 : last);
}

void KDXWidgetHost::DrawRange(long begin, long end) {
  // The live count is tested beside end, so a Draw that removes widgets cannot carry the loop past
  // the list.
  for (long i = begin; i < end && i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w == nullptr) continue;
    // Widgets that are hosts themselves return early from Draw while this flag is clear, so it
    // must be set first; it stays set afterwards.
    w->fDrawingEnabled = 1;
    w->ResetWidgetCache();
    w->Draw();
  }
}

void KDXWidgetHost::RedrawParent() { Redraw(fBounds); }

void KDXWidgetHost::DrawWidgetInContext(KDXWidget* widget) {
  // The gathering is opened before the focus and closed after it, so flushes made by Draw are held
  // until the backing has been released.
  AccumulateGraphicUpdates();
  FocusBacking();
  widget->Draw();
  UnfocusBacking();
  FlushGraphicUpdates();
}

void KDXWidgetHost::Redraw(const KDXRect& r) {
  SaveClip clip(Rect(r), 1);
  // The background goes first because the widgets are painted over it. A widget that only partly
  // meets r is drawn whole and the clip cuts it.
  NeutralizeBackground(r);
  for (long i = 0; i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w == nullptr || (w->fBounds & r).IsEmpty()) continue;
    w->fDrawingEnabled = 1;
    w->ResetWidgetCache();
    w->Draw();
  }
}

void KDXWidgetHost::IdleWidgets() {
  for (long i = 0; i < fNumberWidgets; ++i)
    if (KDXWidget* w = GetNthWidget(i)) w->Idle();
}

short KDXWidgetHost::HitTestWidgets(TWind* window, const KDXPoint& p) {
  // The offset is subtracted once for the whole list; a nested host that shifts it must put it
  // back before returning.
  const KDXPoint point = p - gTrackingOriginOffset;
  for (long i = fNumberWidgets - 1; i >= 0; --i) {
    KDXWidget* w = GetNthWidget(i);  // null when an earlier click removed widgets
    if (w != nullptr && w->HitTest(window, point)) return short(i);
  }
  return -1;
}

short KDXWidgetHost::HitTestWidgetsWheel(const KDXPoint& p, long modifiers, long axis, long delta,
                                         bool directionInverted) {
  const KDXPoint point = p - gTrackingOriginOffset;
  for (long i = fNumberWidgets - 1; i >= 0; --i) {
    KDXWidget* w = GetNthWidget(i);
    if (w != nullptr && w->HitTestWheel(point, modifiers, axis, delta, directionInverted)) return short(i);
  }
  return -1;
}

bool KDXWidgetHost::HandleWidgetKeyDown(long message, short modifiers) {
  // The Event Manager keeps the virtual key code in bits 8 to 15 and the character in the low
  // byte: 0x3009 gives 0x30, the Tab key.
  const UInt32 keyCode = (UInt32(message) >> 8) & 0xFF;
  if (keyCode == kTabKeyCode) {
    if (KDXIsCommandKeyDown())
      KeyboardFocusPreviousWidget();
    else
      KeyboardFocusNextWidget();
    // Tab counts as taken even when no widget can hold the focus.
    return true;
  }
  return fKeyboardFocus != nullptr && fKeyboardFocus->HandleKeyDown(message, modifiers);
}

void KDXWidgetHost::QueryNeutralColor(RGBColor& c) { c = RGBColor{0xD000, 0xD000, 0xD000}; }
void KDXWidgetHost::QueryShadowColor(RGBColor& c) { c = gKDXShadowColor; }
void KDXWidgetHost::QuerySoftShadowColor(RGBColor& c) { c = gKDXSoftShadowColor; }
void KDXWidgetHost::QueryHiliteColor(RGBColor& c) { c = RGBColor{0xE000, 0xE000, 0xE000}; }
void KDXWidgetHost::QueryDarkColor(RGBColor& c) { c = gKDXDarkColor; }
void KDXWidgetHost::QueryLiteColor(RGBColor& c) { c = gKDXLiteColor; }

void KDXWidgetHost::QueryTraceColor(RGBColor& c, long n) { KDXQueryStandardTraceColor(c, n); }

void KDXWidgetHost::QueryGridColor(RGBColor& c) { c = gKDXGridColor; }
void KDXWidgetHost::QueryWindowRegionColor(RGBColor& c) { c = gKDXWindowRegionColor; }
void KDXWidgetHost::QueryLoopRegionColor(RGBColor& c) { c = gKDXLoopRegionColor; }
void KDXWidgetHost::QueryCursorColor(RGBColor& c) { c = gKDXCursorColor; }

void KDXWidgetHost::QueryGraphBackgroundColor(RGBColor& c) {
  // Built on the first call and shared by all hosts in the process.
  static KDXGraphBackgroundColor sBackground;
  sBackground.Query(c);
}

void KDXWidgetHost::QueryRMSPowerColor(RGBColor& c, long) { c = gKDXRMSPowerColor; }
void KDXWidgetHost::QueryMaxPowerColor(RGBColor& c, long) { c = gKDXMaxPowerColor; }
void KDXWidgetHost::QueryVUColor(RGBColor& c, long) { c = gKDXVUColor; }
void KDXWidgetHost::QueryClippingColor(RGBColor& c) { c = gKDXClippingColor; }

void KDXWidgetHost::SetKeyboardFocus(KDXWidget* widget) {
  if (widget != nullptr)
    KDXAssertText(widget->fOwner == this && widget->fWidgetNumber != -1 && widget->fWidgetNumber < fNumberWidgets,
                  "fw->fOwner == this && fw->fWidgetNumber != -1 && fw->fWidgetNumber < fNumberWidgets",
                  "The widget must be owned by the host and must have a vailid widget number!");
  if (widget == fKeyboardFocus) return;
  KDXWidget* old = fKeyboardFocus;
  // Cleared before the callback, so a widget that asks for the focus while losing it finds none.
  fKeyboardFocus = nullptr;
  if (old != nullptr) old->LosingKeyboardFocus();
  // The old focus is already gone here, so a widget that refuses leaves the host without one.
  if (widget != nullptr && widget->CanFocus()) {
    fKeyboardFocus = widget;
    widget->GainingKeyboardFocus();
  }
}

void KDXWidgetHost::SelectFound(KDXWidget* found) {
  if (found != nullptr) {
    // When the found widget already has the focus this returns at once, and only its item is
    // selected again.
    SetKeyboardFocus(found);
    found->SelectFocussedItem();
  } else if (fKeyboardFocus != nullptr) {
    fKeyboardFocus->SelectFocussedItem();
  }
}

KDXWidget* KDXWidgetHost::FirstFocusable(long from, long to, int step) {
  // An empty range gives null: searching after the last of five widgets starts at 5 with to at 4
  // and never enters the loop.
  for (long i = from; step > 0 ? i <= to : i >= to; i += step) {
    KDXWidget* w = GetNthWidget(i);
    if (w != nullptr && w->CanFocus()) return w;
  }
  return nullptr;
}

void KDXWidgetHost::KeyboardFocusNextWidget() {
  const long last = fNumberWidgets - 1;
  KDXWidget* found = nullptr;
  if (fKeyboardFocus != nullptr) {
    const long f = fKeyboardFocus->fWidgetNumber;
    found = FirstFocusable(f + 1, last, 1);
    // Wraps round to the widgets before the focused one: with four widgets and the focus on 2, the
    // order is 3, 0, 1.
    if (found == nullptr) found = FirstFocusable(0, f - 1, 1);
  } else {
    found = FirstFocusable(0, last, 1);
  }
  SelectFound(found);
}

void KDXWidgetHost::KeyboardFocusPreviousWidget() {
  const long last = fNumberWidgets - 1;
  KDXWidget* found = nullptr;
  if (fKeyboardFocus != nullptr) {
    const long f = fKeyboardFocus->fWidgetNumber;
    found = FirstFocusable(f - 1, 0, -1);
    // From the last down to the focused widget itself.
    if (found == nullptr) found = FirstFocusable(last, f, -1);
  } else {
    found = FirstFocusable(last, 0, -1);
  }
  SelectFound(found);
}

bool KDXWidgetHost::CanKeyboardFocus() { return FirstFocusable(0, fNumberWidgets - 1, 1) != nullptr; }

void KDXWidgetHost::AccumulateGraphicUpdates() {
  // Calls must pair with FlushGraphicUpdates on the same backing, as DrawWidgetInContext does;
  // without a backing both do nothing.
  if (KDXFastOffscreen* backing = QueryBacking()) backing->Accumulate();
}

void KDXWidgetHost::FlushGraphicUpdates() {
  if (KDXFastOffscreen* backing = QueryBacking()) backing->AccumulateFlush();
}

void KDXWidgetHost::Unfreeze() {
  --fFrozen;
  KDXAssertText(fFrozen >= 0, "fFrozen >= 0", "Freeze stack underflowed!");
}

void KDXWidgetHost::NeutralizeBackground(const KDXRect& r) {
  ThemeDrawingState saved = nullptr;
  GetThemeDrawingState(&saved);
  SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
  KDXEraseRect(r);
  // The second argument also disposes of the saved state, so it must not be used again.
  SetThemeDrawingState(saved, true);
}

bool KDXWidgetHost::SetCursor(KDXPoint& p) {
  for (long i = 0; i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w == nullptr) continue;
    const KDXRect& b = w->fBounds;
    if (b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom && w->SetCursor(p)) return true;
  }
  return false;
}

bool KDXWidgetHost::TabPopupableControl(long from, bool wrap) {
  // Shift and fReverseTabDirection cancel each other out: with both set the search runs forward.
  const bool backward = KDXIsShiftKeyDown() != (fReverseTabDirection != 0);
  auto tryRange = [this](long a, long b, int step) {
    for (long i = a; step > 0 ? i <= b : i >= b; i += step) {
      KDXWidget* w = GetNthWidget(i);
      // DoPopup comes last because it acts; the tests before it must have passed.
      if (w != nullptr && w->CanPopup() && w->fVisible && w->DoPopup()) return true;
    }
    return false;
  };
  const long last = fNumberWidgets - 1;
  // The widget at from is not tried again. With from = -1 the first range already covers the whole
  // list and the wrapped one is empty.
  if (!backward) return tryRange(from + 1, last, 1) || (wrap && tryRange(0, from - 1, 1));
  return tryRange(from - 1, 0, -1) || (wrap && tryRange(last, from + 1, -1));
}

void KDXWidgetHost::ResizeWidgets(const KDXRect& newBounds) {
  if (newBounds == fBounds) return;
  // SetWidgetBounds may draw, so the freeze has to be in place before the first widget is moved.
  Freeze();
  fBounds = newBounds;
  const KDXRect& h = newBounds;
  for (long i = 0; i < fNumberWidgets; ++i) {
    KDXWidget* w = GetNthWidget(i);
    if (w == nullptr) continue;
    const KDXRect& k = w->fBindings;
    const KDXFloatRect& v = w->fBindingValues;
    if (!IsBound(k.top) && !IsBound(k.bottom) && !IsBound(k.left) && !IsBound(k.right)) continue;
    KDXRect r = w->fBounds;
    // Bound edges are worked out from the new bounds and the stored values, not from the previous
    // position, so rounding does not build up over repeated resizes.
    r.top = BoundEdge(k.top, v.top, h.top, h.bottom, r.top);
    r.bottom = BoundEdge(k.bottom, v.bottom, h.top, h.bottom, r.bottom);
    r.left = BoundEdge(k.left, v.left, h.left, h.right, r.left);
    r.right = BoundEdge(k.right, v.right, h.left, h.right, r.right);
    w->SetWidgetBounds(r);
  }
  Unfreeze();
}
