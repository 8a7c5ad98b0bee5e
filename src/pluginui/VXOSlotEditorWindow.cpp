/*
 * Keeps an insert slot's window laid out and drawn at its current size. FinishConstruction moves
 * the window to its stored corner, then installs a Carbon handler whose resize events, and paint
 * events under OpenGL, lead to PostZoom. PostZoom compares the window's bounds with the widget
 * host's and, when they differ or a layout is forced, resizes backing, widgets and host before
 * drawing. Listeners learn of closing and deletion through the notification centre.
 */
#include "pluginui/VXOSlotEditorWindow.h"

#include <cstdint>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/WindowPlacement.h"

namespace {
unsigned Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

VXOSlotEditorWindow::VXOSlotEditorWindow(long itemListId, KDXWidgetDescriptor* descriptors, short windowDefinition,
                                         int floating)
    : KDXDITLWidgetWindow(itemListId, descriptors, windowDefinition, floating) {
  fCloseDeletes = 0;
}

VXOSlotEditorWindow::VXOSlotEditorWindow(KDXControlAreaDescriptor* areas, KDXWidgetDescriptor* descriptors,
                                         short windowDefinition, int floating)
    : KDXDITLWidgetWindow(areas, descriptors, windowDefinition, floating) {
  fCloseDeletes = 0;
}

VXOSlotEditorWindow::~VXOSlotEditorWindow() {
  // The handler was installed with this object as its user data, so it goes first; a later window
  // event would otherwise reach a destroyed object.
  if (fSlotHandler != nullptr) RemoveEventHandler(fSlotHandler);
  fSlotHandler = nullptr;
  fCenter.Notify(kWindowDeleted);
}

void VXOPlaceAtStoredTopLeft(TWind& window, UInt32 subKey) {
  KDXRect stored;
  QueryPreferenceDefault('rect', stored, KDXRect(), subKey);
  if (stored.IsEmpty() || window.GetWindowRef() == nullptr) return;
  KDXRect content;
  window.QueryWindowBounds(content);
  // Just the corner comes from the preference. With top 100 and left 50 stored and a content 300
  // wide and 200 high, fit is top 100, left 50, right 350, bottom 300. The KDXRect constructor
  // takes right before bottom, unlike Carbon's Rect.
  Rect fit = KDXRect(stored.top, stored.left, stored.left + content.Width(), stored.top + content.Height());
  vxo::carbon::ConstrainContentToScreen(window.GetWindowRef(), &fit);  // a corner stored on a larger screen
  window.SetWindowBounds(KDXRect(fit), 0);
}

void VXOSlotEditorWindow::FinishConstruction() {
  VXOPlaceAtStoredTopLeft(*this, PositionKey());
  fNeedsUpdate = true;
  fForceLayout = true;
  fDrawnOnce = true;
  fUsesGL = fBacking != nullptr && fBacking->QueryUsingGL();
  if (fWindPtr == nullptr) return;
  static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowPaint},
                                        {kEventClassWindow, kEventWindowBoundsChanged}};
  const EventHandlerUPP upp = NewEventHandlerUPP(sWindowEventHandler);
  InstallWindowEventHandler(fWindPtr, upp, 2, kinds, static_cast<VXOSlotEditorWindow*>(this), &fSlotHandler);
  dprintf_level(4, "Installed Handler: %x\n", Hex(fSlotHandler));
  dprintf_level(4, "Installed Handler UPP: %x\n", Hex(reinterpret_cast<const void*>(upp)));
  dprintf_level(4, "Installed Handler Routine: %x\n", Hex(reinterpret_cast<const void*>(&sWindowEventHandler)));
  ChangeWindowAttributes(fWindPtr, kWindowLiveResizeAttribute, 0);
}

OSStatus VXOSlotEditorWindow::sWindowEventHandler(EventHandlerCallRef call, EventRef event, void* userData) {
  auto* self = static_cast<VXOSlotEditorWindow*>(userData);
  if (self == nullptr || GetEventClass(event) != kEventClassWindow) return eventNotHandledErr;
  switch (GetEventKind(event)) {
    case kEventWindowBoundsChanged: {
      UInt32 attributes = 0;
      GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof attributes, nullptr, &attributes);
      // 0x16 is 2 + 4 + 16. A plain drag carries 1 (user drag) and 8 (origin changed), and 9 &
      // 0x16 is 0, so moves go on to the other handlers; attributes also stay 0 if the parameter
      // can't be read.
      if ((attributes & kRelayoutBits) == 0) return eventNotHandledErr;
      dprintf_level(4, "kEventWindowBoundsChanged\n");
      self->PostZoom();
      return noErr;
    }
    case kEventWindowPaint:
      if (!self->fUsesGL) return eventNotHandledErr;
      dprintf_level(4, "kEventWindowPaint\n");
      CallNextEventHandler(call, event);
      self->PostZoom();
      self->fDrawnOnce = false;
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

void VXOSlotEditorWindow::PostZoom() {
  KDXRect now, before;
  QueryWindowBounds(now);
  QueryBounds(before);
  dprintf_level(4, "New Bounds (%d, %d, %d, %d) / Old Bounds (%d, %d, %d, %d)\n", int(now.top), int(now.left),
                int(now.bottom), int(now.right), int(before.top), int(before.left), int(before.bottom),
                int(before.right));
  if (!fForceLayout && now == before) return;
  if (Setup()) {
    dprintf_level(4, "Redrawing...");
    if (fBacking != nullptr) {
      fBacking->ResizeBounds(now, now);
      fBacking->Target(GetWindowPort(fWindPtr));
    }
    ResizeWidgets(now);
    // The qualified call reaches the host's own version; the virtual SetBounds of this class would
    // size the window again from inside its own resize.
    KDXWidgetHost::SetBounds(now);
    fNeedsUpdate = true;
    Draw();
    KDXRect b;
    QueryBounds(b);
    BoundedFlush(b);
  }
  Restore();
  fForceLayout = false;
}

void VXOSlotEditorWindow::SetBounds(const KDXRect& r) {
  // A request that arrives while SizeWindow is still running is dropped, so a resize can't start
  // itself again.
  if (fResizing) return;
  fResizing = true;
  SizeWindow(short(r.right - r.left), short(r.bottom - r.top), 1);
  fResizing = false;
  RedrawWidgets();
}

void VXOSlotEditorWindow::RedrawWidgets() {
  fNeedsUpdate = true;
  Draw();
  KDXRect b;
  QueryBounds(b);
  BoundedFlush(b);
}

bool VXOSlotEditorWindow::WidgetsNeedUpdate() {
  const bool needs = fNeedsUpdate;
  // Asking uses up the flag: one mark yields one yes, and the next call depends on the base's
  // answer alone.
  fNeedsUpdate = false;
  // Widgets that changed on their own are drawn too.
  return needs || KDXDITLWidgetWindow::WidgetsNeedUpdate();
}

void VXOSlotEditorWindow::Close() {
  // Hidden first, so a listener of message 1 already finds the window off screen.
  Hide();
  fCenter.Notify(kWindowClosed);
}

void VXOSlotEditorWindow::PositionChanged() {
  KDXRect r;
  QueryWindowPhysicalBounds(r);
  UpdatePreference('rect', r, PositionKey());
}
