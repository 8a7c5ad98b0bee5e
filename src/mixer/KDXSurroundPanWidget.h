// KDXSurroundPanWidget: the surround panner of a strip that feeds a bus of
// four or more channels. A square pan area with a crosshair and a green
// puck at (x, y), both 0 .. 1 with (0.5, 0.5) the centre, x to the right and
// y downwards; or, for a negative x = -n, a direct route to channel n
// (from 1) of the bus, shown by the channel's short name. The puck is
// dragged (no modifier), rotated about the centre (Shift), pushed in and
// out (Shift-Option) or centred (Option); Control-click (or the secondary
// button) picks a direct route from the "DirectRouteChannels" menu; the
// wheel moves it too unless the preference 'scWl'/'ena ' turns wheels off.
// It is bound through its adapter only: every new pair goes to the
// adapter's HandleValueChange, and gestures are bracketed by Touch and
// Release. Main thread only; the drags are modal loops that yield.
#pragma once

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidget.h"

class KDXMenu;

class KDXSurroundPanWidgetAdapter {
 public:
  virtual ~KDXSurroundPanWidgetAdapter() {}
  virtual void HandleValueChange(double, double) {}
  virtual void Touch() {}
  virtual void Release() {}
};

class KDXSurroundPanWidget : public KDXWidget {
 public:
  KDXSurroundPanWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXSurroundPanWidget() override;

  long QueryNumberOfSupportedGenericParameters() override { return 0; }
  // Bound through the adapter only: these do nothing.
  void SetGenericParameterHelper(KDXGenericParameterHelper, void*) override {}
  void SetNthGenericParameterData(long, void*) override {}
  void SetGenericParameterValue(long, double, int) override {}
  void Touch() override;
  void Release() override;
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;
  // x at most 1 (negative: a direct route), y within 0 .. 1; an unchanged
  // pair does nothing; with notify the adapter hears the new pair.
  virtual void SetValues(double x, double y, bool notify);

  void SetBusType(long type) { fBusType = type; }
  long QueryBusType() const { return fBusType; }
  // Owned; a different one replaces (and deletes) the current one.
  void SetAdapter(KDXSurroundPanWidgetAdapter* adapter);
  KDXSurroundPanWidgetAdapter* QueryAdapter() const { return fAdapter; }
  double QueryX() const { return fX; }
  double QueryY() const { return fY; }
  // The puck's centre in the port, from the pan area of the last Draw.
  void QueryCenterPoint(KDXPoint& p) const;
  // The pair whose centre is p, each limited to 0 .. 1; no report, no redraw.
  void InvertFromCenterPoint(KDXPoint p);
  const KDXRect& QueryPanArea() const { return fPanArea; }
  KDXTransparentPopupMenuWidget* QueryPopup() const { return fPopup; }
  // The direct-route name shown now ("L", "C", ...), empty for a position.
  const char* QueryDirectRouteName() const;

  // Fills the menu with the bus's channel names; the item count.
  static long BuildDirectRouteMenu(KDXMenu* menu, void* reference);

 private:
  bool PopupStillInHost() const;
  // Rotation (distance false) or distance (true) from the mouse movements.
  void TrackPolar(bool distance, const KDXPoint& click);
  void TrackPosition(const KDXPoint& click);
  void SetPolar(double r, double a);

  KDXSurroundPanWidgetAdapter* fAdapter = nullptr;  // owned
  double fX = 0.5;
  double fY = 0.5;
  SInt32 fLineHeight = 0;
  KDXRect fPanArea;
  KDXFont* mDirectRouteFont = nullptr;  // owned
  KDXTransparentPopupMenuWidget* fPopup = nullptr;
  long fBusType = 4;
  KDXAlphaFastOffscreen* fPuck = nullptr;  // owned
};
