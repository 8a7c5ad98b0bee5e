// The I/O pane's control callbacks, as its constructor binds them, the
// menu builders of its level popups, and the mappers of its sample-rate
// and clock-source popups. A knob's or button's reference is its
// {pane, channel} record (KDXVXOChannelControlRef), a mixer control's its
// KDXVXOMixChannelRef, the others the pane. Main thread only.
#pragma once

#include "widgets/KDXPopupReadout.h"

class KDXMenu;
class KDXVXOWidgetHost;

// Poses dialog 169 and answers the item that ended it (2: high power);
// tests may answer it instead.
extern short (*gKDXPoseHighPowerModeDialog)();
// True for noErr; otherwise reports the box library's failure once
// ("VXO Driver Error: ...") and answers false.
bool KDXCheckBoxResult(OSStatus err);
// While one lives (one user action), only its first failure is reported.
struct KDXBoxReportScope {
  KDXBoxReportScope();
  ~KDXBoxReportScope();
  KDXBoxReportScope(const KDXBoxReportScope&) = delete;
  KDXBoxReportScope& operator=(const KDXBoxReportScope&) = delete;
};

// Knobs (reference, value).
void sVXOInGainHelper(void* reference, double gain);
void sVXOOutGainHelper(void* reference, double gain);
void sVXOHeadphoneGainHelper(void* reference, double gain);
void sVXOLowCutFreqHelper(void* reference, double value);
void sVXOMixFaderHelper(void* reference, double gain);
void sVXOMixPanHelper(void* reference, double pan);
void sVXOMixBusFaderHelper(void* reference, double gain);
void sMixerScrollHelper(void* reference, double value);
// Buttons and popups (state, reference).
void sVXOPPHelper(int state, void* reference);
void sVXOPhaseHelper(int state, void* reference);
void sVXOLowCutEnableHelper(int state, void* reference);
void sVXODISRCHelper(int state, void* reference);
void sVXODIOverlayHelper(int state, void* reference);
void sVXODirectMonitorHelper(int state, void* reference);
void sVXOCansMuteHelper(int state, void* reference);
void sVXOCansDimHelper(int state, void* reference);
void sVXOPowerModeHelper(int state, void* reference);
void sVXOMuteBusHelper(int state, void* reference);
void sVXOMuteChannelHelper(int state, void* reference);
void sVXOSoloChannelHelper(int state, void* reference);
void sHandleFireWireReturnSwitch(int state, void* reference);
void sHandleOptoInSelSwitch(int state, void* reference);
void sHandleOptoOutSelSwitch(int state, void* reference);
void sHandleHardMute(int state, void* reference);
// The TRV-2 knobs (the pane, the value in dB).
void sTRVPreGainHelper(void* reference, double dB);
void sTRVMonGainHelper(void* reference, double dB);
void sTRVHeadphoneGainHelper(void* reference, double dB);
// Fill a level popup with the path type names of the channel (the
// reference) on the selected box.
long sBuildInputLevelPopup(KDXMenu* menu, void* channel);
long sBuildOutputLevelPopup(KDXMenu* menu, void* channel);

// The sample rates, or the clock sources, of the pane's selected box at
// the time the menu opens.
class VXOSampleRateMapper : public KDXPopupSelectorNameMapper {
 public:
  explicit VXOSampleRateMapper(KDXVXOWidgetHost* pane) : fPane(pane) {}
  long BuildMenu(KDXMenu* menu) override;

 private:
  KDXVXOWidgetHost* fPane;
};

class VXOClockSourceMapper : public KDXPopupSelectorNameMapper {
 public:
  explicit VXOClockSourceMapper(KDXVXOWidgetHost* pane) : fPane(pane) {}
  long BuildMenu(KDXMenu* menu) override;

 private:
  KDXVXOWidgetHost* fPane;
};
