// Seams of the toolkit widgets the console's creators make and that are
// not built yet: each keeps what its creator sets and draws only its label,
// so that a pane's descriptor table makes every widget it names. The
// meters and the popup readout replace these under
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

class KDXMenu;
// The readout keeps its state, its change helper and its menu builder, as
// the readout's own calls name them; a choice is SetState with notify.
class KDXPopupReadoutSeam : public KDXWidget {
 public:
  typedef void (*Helper)(int state, void* refCon);
  typedef long (*BuildHelper)(KDXMenu* menu, void* reference);
  KDXPopupReadoutSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, SInt16 menuId)
      : KDXWidget(bounds, label, host), fMenuId(menuId) {}
  void SetHelper(Helper helper) { fHelper = helper; }
  void SetRefCon(void* refCon) { fRefCon = refCon; }
  void* QueryRefCon() const { return fRefCon; }
  void SetBuildHelper(BuildHelper helper, void* reference) {
    fBuildHelper = helper;
    fBuildReference = reference;
  }
  BuildHelper QueryBuildHelper() const { return fBuildHelper; }
  void* QueryBuildReference() const { return fBuildReference; }
  // With notify the helper hears (state, reference).
  void SetState(long state, int notify) {
    fState = state;
    if (notify && fHelper != nullptr) fHelper(int(state), fRefCon);
  }
  long QueryState() const { return fState; }
  SInt16 fMenuId;
  long fState = -1;
  Helper fHelper = nullptr;
  void* fRefCon = nullptr;
  BuildHelper fBuildHelper = nullptr;
  void* fBuildReference = nullptr;
};

