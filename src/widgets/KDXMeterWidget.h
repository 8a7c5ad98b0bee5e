// KDXMeterWidget: the bar meter of the console window's I/O pane and of
// plug-in interfaces built from descriptor tables; KDXMeterCalibrationWidget:
// the scale (marks and dB labels) beside a column of such meters. Both are
// thin widgets around the meter drawers (QVMeter, QVMeterCalibration) on the
// "VXO Front Panel" scale, drawing into their host's backing. A meter shows
// one QVMeteringData record, filled by its host's polling or copied from a
// plug-in meter record bound as its generic meter. A click clears its held
// levels; an Option-click also asks the host to clear every meter. Main
// thread only.
#pragma once

#include "widgets/KDXWidget.h"

struct QVMeteringData;
class QVMeter;
class QVMeterCalibration;

// The colour of gain-reduction zones and of a threshold indicator's mark.
constexpr RGBColor kKDXMeterOrange{65535, 39976, 0};

class KDXMeterWidget : public KDXWidget {
 public:
  typedef void (*ResetAllCallback)(void* reference);

  // A null record makes the widget allocate and own one. Either way the
  // record is set to peak 0.5, RMS 0.25 and VU 0.22 (fraction 0), which a
  // new meter shows until its host fills the record. counters: the meter
  // shows its two clip counts as figures.
  KDXMeterWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, QVMeteringData* data,
                 int counters);
  // Deletes the drawer and a record the widget made.
  ~KDXMeterWidget() override;

  // Deletes the record when the widget made it; the new one (not null) is
  // the caller's and must live while it is bound.
  void SetMeteringDataPtr(QVMeteringData* data);
  QVMeteringData* QueryMeteringDataPtr() const { return fMeterData; }
  // The record's and the drawer's held levels and counts cleared.
  void ResetHolds();
  // A null function: an Option-click clears only this meter.
  void SetResetAllCallback(ResetAllCallback callback, void* reference) {
    fResetAllCallback = callback;
    fResetAllRef = reference;
  }

  // Looks, stored in the drawer.
  void SetPeakOnlyMeter(int f);
  void SetNoPeakHold(int f);
  void SetNoRMSHold(int f);
  void SetNoVU(int f);
  void SetDoAutoReset(int f);
  // Non-zero: the three zones become orange (and stay so when it is later
  // switched off); the flag follows f in every case.
  void SetIsGainReductionMeter(int f);
  // The VU mark becomes orange whatever f is; the flag follows f.
  void SetIsThresholdIndicatorMeter(int f);

  QVMeter* QueryMeter() const { return fPrivate; }

  // ---- overridden operations of KDXWidget
  // The plug-in meter record copied on every drawing and idle (null
  // unbinds); the index is not used.
  void SetNthGenericMeter(long index, VXOMeterData* meter) override;
  // The drawer follows the bounds inset 1 at the top and left, 2 at the
  // bottom and right.
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // Background, raised (or, with the inset boundary, sunken) frame, bar.
  void Draw() override;
  // Shown: the drawer updates from the record (drawing what changed, its
  // hold timer), then the widget is flushed.
  void Idle() override;
  // A hit clears the holds, with Option also runs the reset-all callback;
  // consumed at once, no tracking. False when hidden, disabled or outside.
  bool HitTest(TWind* window, const KDXPoint& p) override;

  // ---- fields, in order
  QVMeter* fPrivate = nullptr;             // owned
  QVMeteringData* fMeterData = nullptr;    // never null once built
  SInt32 fOwnsMeterData = 0;
  ResetAllCallback fResetAllCallback = nullptr;
  void* fResetAllRef = nullptr;
  VXOMeterData* fGenericMeter = nullptr;   // not owned

 private:
  void CopyGenericMeter();
};

class KDXMeterCalibrationWidget : public KDXWidget {
 public:
  // counters: room for the captions "cfs" and "cnt" (as the meters beside it).
  KDXMeterCalibrationWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, int counters);
  ~KDXMeterCalibrationWidget() override;

  // Labels white on a dark host, the neutral colour x 0.2 on a bright one
  // ((r + g + b) / 196605 above 0.5).
  void Draw() override;
  // The scale never takes a click.
  bool HitTest(TWind*, const KDXPoint&) override { return false; }

  QVMeterCalibration* QueryCalibration() const { return fPrivate; }

  QVMeterCalibration* fPrivate = nullptr;  // owned
};
