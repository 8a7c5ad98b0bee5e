// VXOSlotEditorWindow: what the windows of an insert slot share (the graph
// macro window and the hardware I/O insert window): a floating DITL widget
// window with its own notification centre (0: being deleted, 1: closed,
// that is hidden, 2: the user changed the slot), a stored place under
// 'rect' with the window's sub-key, live resizing that lays the widgets
// out by their bindings, and the window event handler that runs PostZoom
// on a size change (and on a paint while the backing draws through
// OpenGL). The slot reference owns the window; closing only hides it.
// Main thread only.
#pragma once

#include "framework/KDXNotificationCenter.h"
#include "model/VXOSlotWindows.h"
#include "platform/carbon/CarbonEvents.h"
#include "widgets/KDXDITLWidgetWindow.h"

class VXOSlotEditorWindow : public KDXDITLWidgetWindow, public VXOSlotWindow {
 public:
  // The messages of the window's centre.
  enum : int32_t { kWindowDeleted = 0, kWindowClosed = 1, kSlotTouched = 2 };
  // The bounds-changed bits that lay the window out again: a size change,
  // a user resize, a zoom.
  static constexpr UInt32 kRelayoutBits = 0x16;

  VXOSlotEditorWindow(long itemListId, KDXWidgetDescriptor* descriptors, short windowDefinition, int floating);
  VXOSlotEditorWindow(KDXControlAreaDescriptor* areas, KDXWidgetDescriptor* descriptors, short windowDefinition,
                      int floating);
  // Sends message 0.
  ~VXOSlotEditorWindow() override;

  // ---- window
  // Hidden, then message 1; never deleted here.
  void Close() override;
  // The physical bounds stored as 'rect' under PositionKey().
  void PositionChanged() override;
  bool CanGrow() override { return true; }
  bool GetFrontClicks() override { return true; }
  // Lays out when forced or when the bounds differ from the host's.
  void PostZoom() override;
  // The host asks for a size: the window takes it (unless already resizing).
  void SetBounds(const KDXRect& r) override;
  // By the widgets' bindings.
  void ResizeWidgets(const KDXRect& r) override { KDXWidgetHost::ResizeWidgets(r); }
  void QueryNeutralColor(RGBColor& c) override { c = RGBColor{0x9000, 0x9000, 0x9000}; }
  // Answers and clears needs update.
  bool WidgetsNeedUpdate() override;

  // ---- the slot reference's view
  void SetWindowTitle(const KDXString& title) override { SetWindowName(title); }
  void Show() override { KDXDITLWidgetWindow::Show(); }
  bool IsVisible() override { return TWind::IsVisible(); }
  KDXNotificationCenter* QueryNotificationCenter() override { return &fCenter; }

  static OSStatus sWindowEventHandler(EventHandlerCallRef call, EventRef event, void* userData);

 protected:
  // The preference sub-key of the window's place.
  virtual UInt32 PositionKey() const = 0;
  // The construction's last steps: the stored top-left (size kept), forced
  // layout, the OpenGL flag, the event handler and live resizing.
  void FinishConstruction();
  // Marks the widgets for drawing, draws them and flushes the host.
  void RedrawWidgets();

  KDXNotificationCenter fCenter;
  bool fNeedsUpdate = true;
  bool fForceLayout = true;
  bool fResizing = false;
  bool fDrawnOnce = true;
  bool fUsesGL = false;
  EventHandlerRef fSlotHandler = nullptr;
};

// Moves the window to the top-left stored as 'rect' under subKey, keeping
// its size; nothing stored leaves it where it is. The stored rectangle is
// the physical bounds, the content's, so it is the content's new place.
void VXOPlaceAtStoredTopLeft(TWind& window, UInt32 subKey);
