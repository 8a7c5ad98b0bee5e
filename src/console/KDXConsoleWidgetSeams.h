// The console's own forms of widgets its creators make: the I/O pane's
// meter and calibration (the pane drives these; the toolkit's
// KDXMeterWidget is not used by it). Each keeps what its creator and its
// pane set and draws plainly (the meter a peak bar from its metering
// record), so that a pane's descriptor table makes every widget it names
// and the pane can show its box. Main thread only.
#pragma once

#include <memory>

#include "widgets/KDXPopupReadout.h"
#include "widgets/KDXWidget.h"

class KDXMenu;
class QVMeter;
struct QVMeteringData;

// The meter bar of one metering record (its own until a pane binds one).
class KDXMeterWidgetSeam : public KDXWidget {
 public:
  KDXMeterWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, int counters);
  ~KDXMeterWidgetSeam() override;
  void SetIsGainReductionMeter(int on) { fGainReduction = on; }
  void SetIsThresholdIndicatorMeter(int on) { fThresholdIndicator = on; }
  void SetPeakOnlyMeter(int on) { fPeakOnly = on; }
  void SetNoPeakHold(int off) { fNoPeakHold = off; }
  void SetNoRMSHold(int off) { fNoRMSHold = off; }
  void SetNoVU(int off) { fNoVU = off; }
  void SetDoAutoReset(int on) { fAutoReset = on; }
  // The caller keeps the record; it must outlive the binding.
  void SetMeteringDataPtr(QVMeteringData* record);
  QVMeteringData* QueryMeteringData() const { return fData; }
  void SetResetAllCallback(void (*callback)(void*), void* reference) {
    fResetAll = callback;
    fResetAllRef = reference;
  }
  void ResetHolds();
  // Whether the next Idle draws: the record or the meter's own holds and
  // lamp differ from what it drew last (a hidden meter draws nothing).
  bool WouldRedraw();
  void Draw() override;
  void Idle() override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // A click resets the holds; with Option also every meter of the pane.
  bool HitTest(TWind* window, const KDXPoint& p) override;

  int fCounters, fGainReduction = 0, fThresholdIndicator = 0, fPeakOnly = 0;
  int fNoPeakHold = 0, fNoRMSHold = 0, fNoVU = 0, fAutoReset = 1;

 private:
  QVMeter* Meter();
  std::unique_ptr<QVMeteringData> fOwnData;
  QVMeteringData* fData;
  QVMeter* fMeter = nullptr;
  void (*fResetAll)(void*) = nullptr;
  void* fResetAllRef = nullptr;
};

class KDXMeterCalibrationWidgetSeam : public KDXWidget {
 public:
  KDXMeterCalibrationWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, int counters)
      : KDXWidget(bounds, label, host), fCounters(counters) {}
  void Draw() override {}
  int fCounters;
};
