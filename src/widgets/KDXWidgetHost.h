// KDXWidgetHost: the container of widgets. It keeps them in an array (a
// widget's number is its index), its bounds, the keyboard focus and a
// freeze counter; dispatches clicks, wheel steps, keys, cursor updates and
// idle time to them; draws them and erases backgrounds; answers the colour
// scheme; and receives the touch reports of gestures. Every window and
// pane with widgets derives from it and supplies the drawing target
// (QueryBacking, FocusBacking, BoundedFlush), its colours and the touch
// hooks; the base has no drawing target of its own.
//
// Contract: clicks and wheel steps go from the last widget to the first (a
// later widget lies on top); drawing goes from the first to the last;
// HitTestWidgets returns after the widget's own tracking has ended; widgets
// draw only between FocusBacking and UnfocusBacking and paint nothing
// while IsFrozen is non-zero (the owner repaints after the last Unfreeze).
// The base host deletes no widget in its destructor: the host that builds
// widgets deletes them (RemoveNthWidget). Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXHandleBasedArray.h"
#include "platform/carbon/QDPorts.h"

class KDXFastOffscreen;
class KDXWidget;
class TWind;

class KDXWidgetHost {
 public:
  // An empty host: no widgets, zero bounds, not frozen, no focus.
  KDXWidgetHost();
  KDXWidgetHost(const KDXWidgetHost&) = delete;
  KDXWidgetHost& operator=(const KDXWidgetHost&) = delete;

  // ---- virtual operations, in slot order

  // Marks the host as going away and frees the array; the widgets stay.
  virtual ~KDXWidgetHost();
  virtual void ActivateHost() {}
  virtual UInt32 QueryLibraryType() { return 0x3F3F3F3F; }  // '????'
  // ShowHide on every widget, first to last.
  virtual void ShowHideWidgets(int show);
  // The last widget whose WouldHit is true; null when none.
  virtual KDXWidget* FindWidgetFromLocation(const KDXPoint& p);
  // Null for n outside 0 ... count - 1.
  virtual KDXWidget* GetNthWidget(long n);
  // Appends and numbers the widget; draws nothing.
  virtual void AddWidget(KDXWidget* widget);
  // Deletes widget n and renumbers those after it; the focus is cleared
  // first when widget n has it. Nothing for n out of range or while the
  // host is being destroyed; nothing is redrawn.
  virtual void RemoveNthWidget(long n);
  // RemoveNthWidget of a widget of this host, by its number.
  virtual void RemoveWidget(KDXWidget* widget);
  virtual long QueryNumberOfWidgets() { return fNumberWidgets; }
  // Stores the bounds only.
  virtual void SetBounds(const KDXRect& r) { fBounds = r; }
  virtual void QueryBounds(KDXRect& r) { r = fBounds; }
  // Moves the bounds' top-left to the point and every widget with it.
  virtual void SetOrigin(const KDXPoint& topLeft);
  virtual void QueryVisibleBounds(KDXRect& r) { QueryBounds(r); }
  virtual bool WidgetsNeedUpdate() { return true; }
  // Every widget, first to last, enabled for drawing, its cache reset and
  // drawn. The caller focuses the backing around it and flushes.
  virtual void DrawWidgets();
  // The same from max(first, 0) up to, not including, last; a last of -1
  // or not below the count stands for count - 1.
  virtual void DrawWidgets(long first, long last);
  virtual void RedrawParent();
  virtual void DrawWidgetInContext(KDXWidget* widget);
  // Clipped to r: the background, then every widget that meets r.
  virtual void Redraw(const KDXRect& r);
  virtual void RenderOpenGL(KDXFastOffscreen*) {}
  virtual void IdleWidgets();
  // The number of the widget that took the click (p less the tracking
  // offset), from the last to the first, or -1.
  virtual short HitTestWidgets(TWind* window, const KDXPoint& p);
  virtual short HitTestWidgetsWheel(const KDXPoint& p, long modifiers, long axis, long delta,
                                    bool directionInverted);
  // Tab (virtual key 0x30) moves the focus on, back with Command, and is
  // taken; other keys go to the focused widget. Whether the key was taken.
  virtual bool HandleWidgetKeyDown(long message, short modifiers);
  virtual void QueryNeutralColor(RGBColor& c);
  virtual void QueryShadowColor(RGBColor& c);
  virtual void QuerySoftShadowColor(RGBColor& c);
  virtual void QueryHiliteColor(RGBColor& c);
  virtual void QueryDarkColor(RGBColor& c);
  virtual void QueryLiteColor(RGBColor& c);
  // Traces 0, 1 and 3 are green, red and blue; any other n leaves c.
  virtual void QueryTraceColor(RGBColor& c, long n);
  virtual void QueryGridColor(RGBColor& c);
  virtual void QueryWindowRegionColor(RGBColor& c);
  virtual void QueryLoopRegionColor(RGBColor& c);
  virtual void QueryCursorColor(RGBColor& c);
  // The preference 'bkgn' / 'colr', read once for the process; black.
  virtual void QueryGraphBackgroundColor(RGBColor& c);
  virtual void QueryRMSPowerColor(RGBColor& c, long n);
  virtual void QueryMaxPowerColor(RGBColor& c, long n);
  virtual void QueryVUColor(RGBColor& c, long n);
  virtual void QueryClippingColor(RGBColor& c);
  // A widget of this host (a fatal assertion otherwise), or null. The old
  // focus loses it; the widget gains it when it can take it, else none
  // has it.
  virtual void SetKeyboardFocus(KDXWidget* widget);
  virtual KDXWidget* QueryKeyboardFocus() { return fKeyboardFocus; }
  virtual void KeyboardFocusNextWidget();
  virtual void KeyboardFocusPreviousWidget();
  virtual bool CanKeyboardFocus();
  virtual void FocusBacking() {}
  virtual void UnfocusBacking() {}
  virtual void SetShiftAndClipForChild() {}
  // With a backing: its flushes are gathered and, at the outermost
  // FlushGraphicUpdates, put out once.
  virtual void AccumulateGraphicUpdates();
  virtual void FlushGraphicUpdates();
  virtual KDXFastOffscreen* QueryBacking() { return nullptr; }
  virtual bool QueryIsHostCached() { return QueryBacking() != nullptr; }
  virtual bool QueryIsResizable() { return false; }
  virtual void Target(KDXFastOffscreen*) {}
  virtual void Target(GrafPtr) {}
  virtual void BoundedFlush(const KDXRect&, const KDXRect&) {}
  // Subclasses copy the rectangle from their drawing target outwards.
  virtual void BoundedFlush(const KDXRect&) {}
  virtual void Flush() { BoundedFlush(fBounds); }
  virtual void Freeze() { ++fFrozen; }
  // Below zero is a fatal assertion; nothing is redrawn.
  virtual void Unfreeze();
  virtual long IsFrozen() { return fFrozen; }
  // Erases r with the theme's active dialog background, the theme drawing
  // state kept.
  virtual void NeutralizeBackground(const KDXRect& r);
  // The first widget (first to last) whose bounds strictly contain the
  // point and whose SetCursor answers true; whether one did.
  virtual bool SetCursor(KDXPoint& p);
  virtual long QueryActiveSnapshotNumber() { return fActiveSnapshotNumber; }
  virtual void SetActiveSnapshotNumber(long n) { fActiveSnapshotNumber = SInt32(n); }
  virtual unsigned long QueryActiveSnapshotTimestamp() { return fActiveSnapshotTimestamp; }
  virtual void SetActiveSnapshotTimestamp(unsigned long t) { fActiveSnapshotTimestamp = UInt32(t); }
  virtual void* CreateConfigurationSnapshot() { return nullptr; }
  virtual void UseConfiguration(void*) {}
  virtual long QueryConfigurationSize() { return 0; }
  virtual void AutomationSendHelper(long, double) {}
  virtual void TouchControl(long) {}
  virtual void ReleaseControl(long) {}
  // Called by a widget's Touch and Release with its parameter data.
  virtual void GenericParameterTouch(void*) {}
  virtual void GenericParameterRelease(void*) {}
  // Called by a widget's Touch and Release with its number.
  virtual void WidgetTouched(long) {}
  virtual void WidgetUntouched(long) {}
  // Opens the value entry of the next shown widget that can pop one up
  // (backwards with Shift, or without it when fReverseTabDirection is set);
  // with wrap, on from the other end. Whether one opened.
  virtual bool TabPopupableControl(long from, bool wrap);
  // Lays the widgets out by their edge bindings for the new bounds, frozen
  // so that they paint nothing; nothing when the bounds are unchanged.
  virtual void ResizeWidgets(const KDXRect& newBounds);

  // ---- fields, in declaration order (subclasses use them)

  UInt8 fBeingDestroyed = 0;
  SInt32 fNumberWidgets = 0;
  KDXHandleBasedArray<KDXWidget*> fWidgets;
  KDXRect fBounds;
  KDXWidget* fKeyboardFocus = nullptr;  // not owned
  SInt32 fFrozen = 0;
  UInt8 fReverseTabDirection = 0;
  SInt32 fActiveSnapshotNumber = -2;
  UInt32 fActiveSnapshotTimestamp = 0;

  // Counts the widgets added and removed: what a cache of the list checks.
  UInt32 QueryWidgetListChanges() const { return fWidgetListChanges; }

  // After a widget joined or left the list.
  virtual void WidgetListChanged() {}

 private:
  UInt32 fWidgetListChanges = 0;
  // Widgets begin ... end - 1 enabled, reset and drawn.
  void DrawRange(long begin, long end);
  // The first widget that can focus from index from to to inclusive, in
  // steps of step (+1 or -1); null when none.
  KDXWidget* FirstFocusable(long from, long to, int step);
  // The found widget takes the focus and selects its item; with none
  // found, the focused widget selects its item again.
  void SelectFound(KDXWidget* found);
};
