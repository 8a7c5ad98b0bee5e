// Seams of the toolkit widgets the console's creators make and that are
// not built yet: each keeps what its creator sets and draws only its label,
// so that a pane's descriptor table makes every widget it names. The
// meters replace these under
// their own names. Main thread only.
#pragma once

#include "widgets/KDXWidget.h"

// The meter makes and owns its own metering record.
class KDXMeterWidgetSeam : public KDXWidget {
 public:
  KDXMeterWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, int counters)
      : KDXWidget(bounds, label, host), fCounters(counters) {}
  void SetIsGainReductionMeter(int on) { fGainReduction = on; }
  void SetIsThresholdIndicatorMeter(int on) { fThresholdIndicator = on; }
  void SetPeakOnlyMeter(int on) { fPeakOnly = on; }
  int fCounters, fGainReduction = 0, fThresholdIndicator = 0, fPeakOnly = 0;
};

class KDXMeterCalibrationWidgetSeam : public KDXWidget {
 public:
  KDXMeterCalibrationWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, int counters)
      : KDXWidget(bounds, label, host), fCounters(counters) {}
  int fCounters;
};


