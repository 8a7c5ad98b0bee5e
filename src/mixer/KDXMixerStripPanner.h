// The place of the surround panner in a strip's pan sub-pane, until the
// panner widget itself joins it: a widget that shows the pan area with a
// puck at (x, y), takes a click or drag as a new position, and reports
// positions, touch and release through an adapter of the panner's form.
// The panner widget replaces this class; the adapter keeps its three
// operations. Main thread only.
#pragma once

#include "widgets/KDXWidget.h"

class KDXMixerPannerAdapter {
 public:
  virtual ~KDXMixerPannerAdapter() = default;
  virtual void HandleValueChange(double /*x*/, double /*y*/) {}
  virtual void Touch() {}
  virtual void Release() {}
};

class KDXMixerPannerSeam : public KDXWidget {
 public:
  KDXMixerPannerSeam(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXMixerPannerSeam() override;
  void SetBusType(long type) { fBusType = type; }
  long QueryBusType() const { return fBusType; }
  // Takes the adapter (deleting the one it replaces).
  void SetAdapter(KDXMixerPannerAdapter* adapter);
  // x at most 1 (negative: a direct route), y within 0 ... 1; nothing when
  // unchanged; else stored, told to the adapter (with notify), redrawn.
  virtual void SetValues(double x, double y, bool notify);
  double QueryX() const { return fX; }
  double QueryY() const { return fY; }

  long QueryNumberOfSupportedGenericParameters() override { return 0; }
  void Touch() override;
  void Release() override;
  void Draw() override;
  // Tracks the mouse: each position inside the pan area is a new pair.
  bool HitTest(TWind* window, const KDXPoint& p) override;

 private:
  KDXMixerPannerAdapter* fAdapter = nullptr;  // owned
  double fX = 0.5, fY = 0.5;
  long fBusType = 4;
};
