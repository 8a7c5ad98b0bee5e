// KDXThresholdWidget: the arrow a user drags along a horizontal groove under
// a level meter to set a dynamics threshold. The arrow's place follows a
// pseudo-logarithmic mapping of the linear threshold value:
//   position = scale x log10(10000 v^2 + 1) + 1, scale = span / log10(20001),
// so that 1.0 lies at 93 % of the span and 0.001 next to the left edge.
// Every threshold widget shares one arrow, the indicator 'IndC' 4110 with its
// picture and mask, loaded by the first and freed by the last. Main thread only.
#pragma once

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "widgets/KDXWidget.h"

class KDXThresholdWidget : public KDXWidget {
 public:
  static constexpr ResID kIndicatorId = 4110;

  // The last argument is not used.
  KDXThresholdWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, int unused = 0);
  ~KDXThresholdWidget() override;

  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  void SetGenericParameterValue(long n, double value, int notify) override;
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;

  // Nothing for the current value or one that is not a finite number;
  // otherwise stored without clamping, reported (when notify is set and a
  // helper is bound), drawn and flushed.
  void SetValue(double value, int notify);
  double QueryValue() const { return fValue; }
  double QueryPosition() const { return fPosition; }
  float QueryMinimumPosition() const { return fMinimumPosition; }
  float QueryMaximumPosition() const { return fMaximumPosition; }
  float QueryPositionScale() const { return fPositionScale; }

  // The shared indicator; null while no threshold widget exists.
  static KDXFastOffscreen* QueryIndicator() { return fIndicator; }
  static long QueryRefCount() { return gfRefCount; }

 private:
  double PositionOf(double value) const;
  double ValueAt(double position) const;
  static void LoadIndicator();

  static KDXIndicatorResource* fIndicatorInfo;
  static KDXPoint fHotSpot;
  static KDXPictureResource* fIndicatorPict;
  static KDXPictureResource* fIndicatorMaskPict;
  static KDXFastOffscreen* fIndicator;
  static long gfRefCount;

  float fPixelSpan;
  float fPositionScale;
  float fValueGain = 10000;
  double fValue;
  float fMinimumValue = 0.001f, fMaximumValue = 1.0f;
  double fPosition;
  float fMinimumPosition, fMaximumPosition;
};
