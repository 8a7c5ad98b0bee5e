// Seams of the toolkit widgets the console's creators make and that are
// not built yet: each keeps what its creator sets and draws only its label
// (the knob nothing), so that a pane's descriptor table makes every widget
// it names. The knob, glossy button, meters, popup readout, divider and
// routing matrix replace these under their own names. Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"
#include "widgets/KDXParameterControlWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"

// The drawn knob: positions 0 to 1.
class KDXKnobWidgetSeam : public KDXParameterControlWidget {
 public:
  KDXKnobWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, double* value, double minimum,
                    double maximum, double initial, double step, KDXScaleType scaleType, int reverse,
                    void* reference, KDXValueChangeHelper callback)
      : KDXParameterControlWidget(bounds, label, host, value, minimum, maximum, 0.0, 1.0, initial, step, scaleType,
                                  reverse, reference, callback) {}
  void Draw() override {}
  void SetColor(const RGBColor& c) { fColor = c; }
  int SetUseInsetReadout(int inset) {
    const int old = fInsetReadout;
    fInsetReadout = inset;
    return old;
  }
  RGBColor fColor{0, 0, 0};
  int fInsetReadout = 0;
};

class KDXGlossyTrackedButtonSeam : public KDXTrackedButtonWidget {
 public:
  using KDXTrackedButtonWidget::KDXTrackedButtonWidget;
  void SetAutoTint(int on) { fAutoTint = on; }
  void SetMasterColor(const RGBColor& c) {
    fMasterColor = c;
    fHasMasterColor = true;
  }
  int fAutoTint = 0;
  bool fHasMasterColor = false;
  RGBColor fMasterColor{0, 0, 0};
};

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

class KDXPopupReadoutSeam : public KDXWidget {
 public:
  KDXPopupReadoutSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, SInt16 menuId)
      : KDXWidget(bounds, label, host), fMenuId(menuId) {}
  SInt16 fMenuId;
};

class KDXAlphaDividerSeam : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
};

class KDXMatrixWidgetSeam : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
};
