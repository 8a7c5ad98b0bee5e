/*
 * Shows one of several panes at a time in a single window, each pane being a widget host with its
 * own widgets and backing. Forward picks the active pane, and the host interface at the end of the
 * file passes its calls there, or to the window's own base class while no pane is active.
 * ActivateNthHost makes the switch: it aims the new pane's backing at the window, fits the window
 * to the pane and lets that pane alone flush. Size changes come in through the Carbon event
 * handler and reach the pane by way of PostZoom.
 */
#include "widgets/KDXMultiWidgetHostWindow.h"

#include <algorithm>
#include <cstdint>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXScreenUpdates.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXDITLWidgetHost.h"

namespace {

// Passes of IdleWidgets for which the overlay window outlives a pane switch.
constexpr SInt32 kOverlayIdlePasses = 2;
constexpr float kOverlayAlpha = 0.01f;
// Side of the bottom right square that Draw keeps free for the grow icon.
constexpr SInt32 kGrowBox = 15, kFloatingGrowBox = 14;

// Fits the %x of the log lines, which takes an unsigned int; of a wider pointer only the low bits
// are printed.
unsigned int Hex(const void* p) { return unsigned(uintptr_t(p)); }

}  // namespace

KDXMultiWidgetHostWindow::KDXMultiWidgetHostWindow(const KDXRect& bounds, const KDXString& title,
                                                   short windowDefinition, int floating)
    : KDXWidgetWindow(bounds, title, windowDefinition, floating),
      fActivePane(static_cast<KDXWidgetHost*>(this)),
      fPanes(0) {
  if (fWindPtr == nullptr) return;
  static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowBoundsChanged},
                                        {kEventClassMouse, kEventMouseWheelMoved}};
  const EventHandlerUPP upp = NewEventHandlerUPP(sWindowEventHandler);
  // The user data is cast to exactly the type that sWindowEventHandler casts it back to. With
  // several base classes, a pointer to one of the others could hold a different address.
  InstallWindowEventHandler(fWindPtr, upp, 2, kinds, static_cast<KDXMultiWidgetHostWindow*>(this),
                            &fMultiEventHandler);
  dprintf_level(4, "Installed Handler: %x\n", Hex(fMultiEventHandler));
  dprintf_level(4, "Installed Handler UPP: %x\n", Hex(reinterpret_cast<const void*>(upp)));
  dprintf_level(4, "Installed Handler Routine: %x\n", Hex(reinterpret_cast<const void*>(&sWindowEventHandler)));
  // With live resizing the bounds events arrive during the drag, so the pane is laid out again
  // while the user is still pulling.
  ChangeWindowAttributes(fWindPtr, kWindowLiveResizeAttribute, 0);
}

KDXMultiWidgetHostWindow::~KDXMultiWidgetHostWindow() {
  for (long i = 0; i < fPaneCount; ++i) delete QueryNthPane(i);
  fActivePane = nullptr;
  fActiveIndex = -1;
  fPaneCount = 0;
  // A window closed soon after a switch can still have its overlay, because IdleWidgets has not
  // counted down yet.
  if (fOverlayWindow != nullptr) DisposeWindow(fOverlayWindow);
  fOverlayWindow = nullptr;
}

// Null stands for "no pane": fActivePane starts as the window itself, and forwarding to that would
// call the same virtual method again without end.
KDXWidgetHost* KDXMultiWidgetHostWindow::Forward() const {
  return fActivePane != static_cast<const KDXWidgetHost*>(this) ? fActivePane : nullptr;
}

// The window owns the pane from here on and deletes it in its destructor. Panes are numbered in
// the order of adding, from 0, and adding one does not activate it.
void KDXMultiWidgetHostWindow::AddPane(KDXDITLWidgetHost* pane) {
  if (pane == nullptr) return;
  fPanes[UInt32(fPaneCount)] = pane;  // grows to fit
  ++fPaneCount;
  pane->SetHostingWindow(this);
}

KDXDITLWidgetHost* KDXMultiWidgetHostWindow::QueryNthPane(long n) const {
  KDXDITLWidgetHost* pane = nullptr;
  // An index out of range gives null and leaves the array alone, where the subscript used in
  // AddPane would grow it.
  if (n >= 0 && n < fPaneCount) fPanes.GetElement(UInt32(n), pane);
  return pane;
}

void KDXMultiWidgetHostWindow::ActivateNthHost(long n) {
  KDXScreenUpdateHold hold;
  if (n < 0) n = 0;
  // With 3 panes, 7 becomes 2 and -4 becomes 0. With none, n ends as -1 and the next line leaves
  // before it is used.
  if (n >= fPaneCount) n = fPaneCount - 1;
  if (fPaneCount == 0) return;
  fActiveIndex = SInt32(n);
  KDXDITLWidgetHost* pane = QueryNthPane(n);
  if (pane == fActivePane) return;
  pane->ActivateHost();
  // The host being left gives up its target before the new backing takes the window's port. On the
  // first switch that host is the window itself, so its own backing is meant.
  if (fActivePane != nullptr)
    if (KDXFastOffscreen* old = fActivePane->QueryBacking()) old->ForceDetarget();
  // From here on the forwarding methods answer for the new pane, which is why the idle call comes
  // after this line.
  fActivePane = pane;
  Idle();  // the new pane's widgets idled once
  KDXRect vb, pb;
  pane->QueryVisibleBounds(vb);
  MakeWindowResizable(pane->QueryIsResizable());
  QueryWindowPhysicalBounds(pb);
  // The top left corner stays and the size comes from the pane: a window at top 100 and left 50
  // with a pane 300 high and 400 wide gets bottom 400 and right 450.
  pb.bottom = pb.top + SInt16(vb.bottom - vb.top);
  pb.right = pb.left + SInt16(vb.right - vb.left);
  // fActivePane is already set, so a selector that answers by activating the same pane returns at
  // the equality test above instead of recursing.
  if (fSelectorProxy != nullptr) fSelectorProxy->ActivateNthHost(n);
  KDXFastOffscreen* backing = pane->QueryBacking();
  if (backing != nullptr && fWindPtr != nullptr) backing->Target(GetWindowPort(fWindPtr));
  SetWindowBounds(pb, 0);
  if (backing != nullptr) {
    // Comes after the resizing, so that the pane is flushed to the window at its final size.
    backing->ForceRetarget();
    backing->Flush();
  }
  // Each switch starts the count again, and an overlay left from the switch before is kept and
  // used further.
  fOverlayCountdown = kOverlayIdlePasses;
  if (fOverlayWindow == nullptr) {
    QueryWindowPhysicalBounds(fOverlayRect);
    // One pixel wide and of no height, at the window's top left corner.
    fOverlayRect.right = fOverlayRect.left + 1;
    fOverlayRect.bottom = fOverlayRect.top;
    const Rect r = fOverlayRect;
    if (CreateNewWindow(kPlainWindowClass, kWindowNoShadowAttribute, &r, &fOverlayWindow) == noErr) {
      SetWindowGroup(fOverlayWindow, GetWindowGroupOfClass(kFloatingWindowClass));
      // An independent scope keeps the overlay out of window activation, so showing it does not
      // deactivate the user's window.
      SetWindowActivationScope(fOverlayWindow, kWindowActivationScopeIndependent);
      SetWRefCon(fOverlayWindow, 0);
      SetWindowAlpha(fOverlayWindow, kOverlayAlpha);
      ShowWindow(fOverlayWindow);
    } else {
      // IdleWidgets and the destructor dispose of whatever is not null here, so a failed creation
      // has to leave null.
      fOverlayWindow = nullptr;
    }
    fOverlayRect.Offset(-fOverlayRect.left, -fOverlayRect.top);
  }
  // The other panes may go on drawing into their backings, but must not paint over the active one
  // on screen.
  for (long i = 0; i < fPaneCount; ++i) QueryNthPane(i)->SetAllowFlushToWindow(i == n ? 1 : 0);
}

void KDXMultiWidgetHostWindow::RefreshWindowVisibleBounds() {
  KDXScreenUpdateHold hold;
  KDXRect vb, pb;
  // With a pane active this yields the pane's QueryBounds, so the window takes the size the pane
  // now has and keeps its top left corner.
  QueryVisibleBounds(vb);
  QueryWindowPhysicalBounds(pb);
  pb.right = pb.left + SInt16(vb.right - vb.left);
  pb.bottom = pb.top + SInt16(vb.bottom - vb.top);
  SetWindowBounds(pb, 0);
  if (KDXWidgetHost* pane = Forward())
    if (KDXFastOffscreen* backing = pane->QueryBacking()) {
      backing->ForceRetarget();
      backing->Flush();
    }
}

bool KDXMultiWidgetHostWindow::TabPopupableControl(long n) {
  KDXWidgetHost* pane = Forward();
  return pane != nullptr ? pane->TabPopupableControl(n, true) : KDXWidgetHost::TabPopupableControl(n, true);
}

void KDXMultiWidgetHostWindow::PostZoom() {
  if (Setup()) {
    KDXWidgetHost* pane = Forward();
    // The layout is left alone for a pane of fixed size and while fSuppressRelayout is set.
    if (pane != nullptr && pane->QueryIsResizable() && !fSuppressRelayout) {
      KDXRect b;
      QueryWindowBounds(b);
      if (KDXFastOffscreen* backing = pane->QueryBacking()) {
        backing->TargetCurrentPort();
        // The backing grows first, because the widgets laid out next draw into it. The pane's
        // stored bounds change last, so ResizeWidgets is entered with the old ones still in place.
        backing->ResizeBounds(b, b);
      }
      pane->ResizeWidgets(b);
      pane->SetBounds(b);
    }
  }
  // Runs whether or not Setup succeeded, as it does in Draw.
  Restore();
}

void KDXMultiWidgetHostWindow::Draw() {
  KDXWidgetHost* pane = Forward();
  KDXFastOffscreen* backing = pane != nullptr ? pane->QueryBacking() : nullptr;
  // Covers both cases, no active pane and a pane without a backing; the window then draws itself.
  if (backing == nullptr) {
    KDXWidgetWindow::Draw();
    return;
  }
  // Redrawn on every update, whether or not the widgets ask for it.
  backing->Focus();
  // Between Focus and Unfocus the drawing goes into the pane's backing; the flush below brings it
  // to the window.
  DrawContent();
  backing->Unfocus();
  if (Setup()) {
    BeginUpdate();
    KDXRect b;
    QueryWindowBounds(b);
    if (!IsHilited() || !CanGrow()) {
      backing->TargetCurrentPort();
      backing->Flush();
    } else {
      const SInt32 k = fFloating ? kFloatingGrowBox : kGrowBox;
      // In a window 400 wide and 300 high the square starts at left 385 and top 285, or at 386 and
      // 286 when floating.
      const KDXRect g(b.bottom - k, b.right - k, b.right, b.bottom);
      {
        KDXRegion outside(b);
        // The flush leaves the square out, so the pane's picture does not cover the grow icon. The
        // inner braces end this clip before the next one, which admits nothing but the square.
        outside -= KDXRegion(g);
        SaveClip clip(outside, 1);
        backing->TargetCurrentPort();
        backing->Flush();
      }
      SaveClip clip(Rect(g), 1);
      DrawWindowGrowIcon();
    }
    EndUpdate();
  }
  Restore();
}

int KDXMultiWidgetHostWindow::DoSetMouseCursor(KDXPoint& where) { return SetCursor(where) ? 1 : 0; }

OSStatus KDXMultiWidgetHostWindow::sWindowEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* self = static_cast<KDXMultiWidgetHostWindow*>(userData);
  const UInt32 eventClass = GetEventClass(event), kind = GetEventKind(event);
  if (eventClass == kEventClassMouse) {
    if (kind != kEventMouseWheelMoved) return eventNotHandledErr;
    // Uses fActivePane and not Forward, so that before the first activation the window itself gets
    // the wheel. The event counts as handled even without a target.
    if (self == nullptr || self->fActivePane == nullptr) return noErr;
    DispatchWheel(event, self->fActivePane, self->fWindPtr);
    return noErr;
  }
  if (eventClass == kEventClassWindow && kind == kEventWindowBoundsChanged) {
    // Starts at 0 so that an event without the parameter is taken for a move and passed on.
    UInt32 attributes = 0;
    GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof attributes, nullptr, &attributes);
    // A move alone is the standard handler's.
    if ((attributes & kWindowBoundsChangeSizeChanged) == 0 || self == nullptr) return eventNotHandledErr;
    dprintf_level(4, "kEventWindowBoundsChanged\n");
    self->PostZoom();
    return noErr;
  }
  return eventNotHandledErr;
}

// ---- the host interface, answered by the active pane

#define KDX_FORWARD(call, own) \
  if (KDXWidgetHost* pane = Forward()) return pane->call; \
  return own;

// The macro returns the pane's answer or, without a pane, the second argument. That one must name
// its class: an unqualified call would be virtual and come straight back here.
UInt32 KDXMultiWidgetHostWindow::QueryLibraryType() { KDX_FORWARD(QueryLibraryType(), KDXWidgetWindow::QueryLibraryType()) }
void KDXMultiWidgetHostWindow::ShowHideWidgets(int show) { KDX_FORWARD(ShowHideWidgets(show), KDXWidgetWindow::ShowHideWidgets(show)) }
KDXWidget* KDXMultiWidgetHostWindow::FindWidgetFromLocation(const KDXPoint& p) {
  KDX_FORWARD(FindWidgetFromLocation(p), KDXWidgetWindow::FindWidgetFromLocation(p))
}
// The index counts within the active pane, so the same n names another widget after a switch.
KDXWidget* KDXMultiWidgetHostWindow::GetNthWidget(long n) { KDX_FORWARD(GetNthWidget(n), KDXWidgetWindow::GetNthWidget(n)) }
// Until the first activation a widget goes to the window itself, even when panes have been added;
// afterwards it goes to the active pane.
void KDXMultiWidgetHostWindow::AddWidget(KDXWidget* widget) { KDX_FORWARD(AddWidget(widget), KDXWidgetWindow::AddWidget(widget)) }

void KDXMultiWidgetHostWindow::RemoveNthWidget(long n) {
  KDXWidgetHost* pane = Forward();
  if (pane == nullptr) return KDXWidgetWindow::RemoveNthWidget(n);
  // Checked before the removal, while n still names the widget. Afterwards fRememberedFocus could
  // point at a widget that is gone.
  if (fRememberedFocus != nullptr && pane->GetNthWidget(n) == fRememberedFocus) fRememberedFocus = nullptr;
  pane->RemoveNthWidget(n);
}

long KDXMultiWidgetHostWindow::QueryNumberOfWidgets() {
  KDX_FORWARD(QueryNumberOfWidgets(), KDXWidgetWindow::QueryNumberOfWidgets())
}
// Only stores: the window keeps its size.
void KDXMultiWidgetHostWindow::SetBounds(const KDXRect& r) { KDX_FORWARD(SetBounds(r), KDXWidgetHost::SetBounds(r)) }
void KDXMultiWidgetHostWindow::QueryBounds(KDXRect& r) { KDX_FORWARD(QueryBounds(r), KDXWidgetWindow::QueryBounds(r)) }
void KDXMultiWidgetHostWindow::QueryVisibleBounds(KDXRect& r) {
  // Asks the pane for its full bounds, whereas ActivateNthHost gets the visible bounds from the
  // pane directly.
  KDX_FORWARD(QueryBounds(r), KDXWidgetWindow::QueryVisibleBounds(r))
}
bool KDXMultiWidgetHostWindow::WidgetsNeedUpdate() {
  KDX_FORWARD(WidgetsNeedUpdate(), KDXWidgetWindow::WidgetsNeedUpdate())
}
void KDXMultiWidgetHostWindow::DrawWidgets() { KDX_FORWARD(DrawWidgets(), KDXWidgetWindow::DrawWidgets()) }
void KDXMultiWidgetHostWindow::DrawWidgets(long first, long last) {
  KDX_FORWARD(DrawWidgets(first, last), KDXWidgetWindow::DrawWidgets(first, last))
}

void KDXMultiWidgetHostWindow::IdleWidgets() {
  // A hidden or collapsed window spares its widgets the idle work, but the countdown below goes on
  // so that the overlay does not linger.
  if (IsVisible() && !IsCollapsed()) {
    if (KDXWidgetHost* pane = Forward())
      pane->IdleWidgets();
    else
      KDXWidgetWindow::IdleWidgets();
  }
  if (fOverlayCountdown == 0) return;
  // From 2, the first pass leaves 1 and the second reaches 0 and disposes of the overlay. The test
  // above stops the count at 0.
  if (--fOverlayCountdown == 0 && fOverlayWindow != nullptr) {
    DisposeWindow(fOverlayWindow);
    fOverlayWindow = nullptr;
  }
}

short KDXMultiWidgetHostWindow::HitTestWidgets(TWind* window, const KDXPoint& p) {
  KDX_FORWARD(HitTestWidgets(window, p), KDXWidgetWindow::HitTestWidgets(window, p))
}
bool KDXMultiWidgetHostWindow::HandleWidgetKeyDown(long message, short modifiers) {
  KDX_FORWARD(HandleWidgetKeyDown(message, modifiers), KDXWidgetWindow::HandleWidgetKeyDown(message, modifiers))
}

// The colours are the active pane's, so what the window reports can change with a switch.
void KDXMultiWidgetHostWindow::QueryNeutralColor(RGBColor& c) { KDX_FORWARD(QueryNeutralColor(c), KDXWidgetWindow::QueryNeutralColor(c)) }
void KDXMultiWidgetHostWindow::QueryShadowColor(RGBColor& c) { KDX_FORWARD(QueryShadowColor(c), KDXWidgetWindow::QueryShadowColor(c)) }
void KDXMultiWidgetHostWindow::QuerySoftShadowColor(RGBColor& c) {
  KDX_FORWARD(QuerySoftShadowColor(c), KDXWidgetWindow::QuerySoftShadowColor(c))
}
void KDXMultiWidgetHostWindow::QueryHiliteColor(RGBColor& c) { KDX_FORWARD(QueryHiliteColor(c), KDXWidgetWindow::QueryHiliteColor(c)) }
void KDXMultiWidgetHostWindow::QueryDarkColor(RGBColor& c) { KDX_FORWARD(QueryDarkColor(c), KDXWidgetWindow::QueryDarkColor(c)) }
void KDXMultiWidgetHostWindow::QueryLiteColor(RGBColor& c) { KDX_FORWARD(QueryLiteColor(c), KDXWidgetWindow::QueryLiteColor(c)) }
void KDXMultiWidgetHostWindow::QueryTraceColor(RGBColor& c, long n) {
  KDX_FORWARD(QueryTraceColor(c, n), KDXWidgetWindow::QueryTraceColor(c, n))
}
void KDXMultiWidgetHostWindow::QueryGridColor(RGBColor& c) { KDX_FORWARD(QueryGridColor(c), KDXWidgetWindow::QueryGridColor(c)) }
void KDXMultiWidgetHostWindow::QueryWindowRegionColor(RGBColor& c) {
  KDX_FORWARD(QueryWindowRegionColor(c), KDXWidgetWindow::QueryWindowRegionColor(c))
}
void KDXMultiWidgetHostWindow::QueryLoopRegionColor(RGBColor& c) {
  KDX_FORWARD(QueryLoopRegionColor(c), KDXWidgetWindow::QueryLoopRegionColor(c))
}
void KDXMultiWidgetHostWindow::QueryCursorColor(RGBColor& c) { KDX_FORWARD(QueryCursorColor(c), KDXWidgetWindow::QueryCursorColor(c)) }
void KDXMultiWidgetHostWindow::QueryGraphBackgroundColor(RGBColor& c) {
  KDX_FORWARD(QueryGraphBackgroundColor(c), KDXWidgetWindow::QueryGraphBackgroundColor(c))
}
void KDXMultiWidgetHostWindow::QueryRMSPowerColor(RGBColor& c, long n) {
  KDX_FORWARD(QueryRMSPowerColor(c, n), KDXWidgetWindow::QueryRMSPowerColor(c, n))
}
void KDXMultiWidgetHostWindow::QueryMaxPowerColor(RGBColor& c, long n) {
  KDX_FORWARD(QueryMaxPowerColor(c, n), KDXWidgetWindow::QueryMaxPowerColor(c, n))
}
void KDXMultiWidgetHostWindow::QueryVUColor(RGBColor& c, long n) {
  KDX_FORWARD(QueryVUColor(c, n), KDXWidgetWindow::QueryVUColor(c, n))
}
void KDXMultiWidgetHostWindow::QueryClippingColor(RGBColor& c) {
  KDX_FORWARD(QueryClippingColor(c), KDXWidgetWindow::QueryClippingColor(c))
}

void KDXMultiWidgetHostWindow::SetKeyboardFocus(KDXWidget* widget) {
  KDXWidgetHost* pane = Forward();
  if (pane == nullptr) return KDXWidgetWindow::SetKeyboardFocus(widget);
  pane->SetKeyboardFocus(widget);
  // Reached for a real widget only: taking the focus away with null leaves the window as it is.
  if (widget != nullptr) TWind::Focus();
}

KDXWidget* KDXMultiWidgetHostWindow::QueryKeyboardFocus() {
  KDX_FORWARD(QueryKeyboardFocus(), KDXWidgetWindow::QueryKeyboardFocus())
}
void KDXMultiWidgetHostWindow::KeyboardFocusNextWidget() {
  KDX_FORWARD(KeyboardFocusNextWidget(), KDXWidgetWindow::KeyboardFocusNextWidget())
}
void KDXMultiWidgetHostWindow::KeyboardFocusPreviousWidget() {
  KDX_FORWARD(KeyboardFocusPreviousWidget(), KDXWidgetWindow::KeyboardFocusPreviousWidget())
}
bool KDXMultiWidgetHostWindow::CanKeyboardFocus() { KDX_FORWARD(CanKeyboardFocus(), KDXWidgetWindow::CanKeyboardFocus()) }
// This call and UnfocusBacking each look up the active pane anew, so a pair must not span a
// switch, or the two would reach different backings.
void KDXMultiWidgetHostWindow::FocusBacking() { KDX_FORWARD(FocusBacking(), KDXWidgetWindow::FocusBacking()) }
void KDXMultiWidgetHostWindow::UnfocusBacking() { KDX_FORWARD(UnfocusBacking(), KDXWidgetWindow::UnfocusBacking()) }
// The pointer belongs to the pane active now and has to be asked for again after a switch.
KDXFastOffscreen* KDXMultiWidgetHostWindow::QueryBacking() { KDX_FORWARD(QueryBacking(), KDXWidgetWindow::QueryBacking()) }
void KDXMultiWidgetHostWindow::BoundedFlush(const KDXRect& r) { KDX_FORWARD(BoundedFlush(r), KDXWidgetWindow::BoundedFlush(r)) }
// As with the backing focus, Freeze and Unfreeze have to fall within the same activation to reach
// the same pane.
void KDXMultiWidgetHostWindow::Freeze() { KDX_FORWARD(Freeze(), KDXWidgetWindow::Freeze()) }
void KDXMultiWidgetHostWindow::Unfreeze() { KDX_FORWARD(Unfreeze(), KDXWidgetWindow::Unfreeze()) }
long KDXMultiWidgetHostWindow::IsFrozen() { KDX_FORWARD(IsFrozen(), KDXWidgetWindow::IsFrozen()) }
void KDXMultiWidgetHostWindow::NeutralizeBackground(const KDXRect& r) {
  KDX_FORWARD(NeutralizeBackground(r), KDXWidgetWindow::NeutralizeBackground(r))
}
bool KDXMultiWidgetHostWindow::SetCursor(KDXPoint& p) { KDX_FORWARD(SetCursor(p), KDXWidgetWindow::SetCursor(p)) }
// Snapshot number and timestamp are kept by the pane, so a switch brings up the new pane's own.
long KDXMultiWidgetHostWindow::QueryActiveSnapshotNumber() {
  KDX_FORWARD(QueryActiveSnapshotNumber(), KDXWidgetWindow::QueryActiveSnapshotNumber())
}
void KDXMultiWidgetHostWindow::SetActiveSnapshotNumber(long n) {
  KDX_FORWARD(SetActiveSnapshotNumber(n), KDXWidgetWindow::SetActiveSnapshotNumber(n))
}
unsigned long KDXMultiWidgetHostWindow::QueryActiveSnapshotTimestamp() {
  KDX_FORWARD(QueryActiveSnapshotTimestamp(), KDXWidgetWindow::QueryActiveSnapshotTimestamp())
}
void KDXMultiWidgetHostWindow::SetActiveSnapshotTimestamp(unsigned long t) {
  KDX_FORWARD(SetActiveSnapshotTimestamp(t), KDXWidgetWindow::SetActiveSnapshotTimestamp(t))
}
void* KDXMultiWidgetHostWindow::CreateConfigurationSnapshot() {
  // Describes the active pane alone. UseConfiguration likewise applies to whichever pane is active
  // when it is called.
  KDX_FORWARD(CreateConfigurationSnapshot(), KDXWidgetWindow::CreateConfigurationSnapshot())
}
void KDXMultiWidgetHostWindow::UseConfiguration(void* configuration) {
  KDX_FORWARD(UseConfiguration(configuration), KDXWidgetWindow::UseConfiguration(configuration))
}
long KDXMultiWidgetHostWindow::QueryConfigurationSize() {
  KDX_FORWARD(QueryConfigurationSize(), KDXWidgetWindow::QueryConfigurationSize())
}
void KDXMultiWidgetHostWindow::AutomationSendHelper(long n, double value) {
  // The control number n is read by the active pane, as in the two calls below.
  KDX_FORWARD(AutomationSendHelper(n, value), KDXWidgetWindow::AutomationSendHelper(n, value))
}
void KDXMultiWidgetHostWindow::TouchControl(long n) { KDX_FORWARD(TouchControl(n), KDXWidgetWindow::TouchControl(n)) }
void KDXMultiWidgetHostWindow::ReleaseControl(long n) { KDX_FORWARD(ReleaseControl(n), KDXWidgetWindow::ReleaseControl(n)) }

#undef KDX_FORWARD
