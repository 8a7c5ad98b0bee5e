// KDXVXOWidgetHost: the console window's I/O and mixer pane, one DITL
// widget host that shows the console window's selected box: inputs,
// outputs, headphones, clock and digital section, box information and
// meters. The constructor finds the widgets by tag, wires them to their
// callbacks and references and sorts the type-dependent ones into the
// lists A to G that activation shows and hides by box class; activation
// loads every control from the box's backing data without sending
// anything to the box; the idle pass polls the box's status, meters,
// information, rate and clock. Made only by the console window (DITL 4250
// with KDXConsolidatedDescriptors(); with legacy-unit support also 4203
// with KDXLegacyDescriptors()). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "console/KDXConsolePresetHandlers.h"
#include "console/KDXVXOMixerSection.h"
#include "console/KDXInsetNamePlaque.h"
#include "model/KDXVXOBackingData.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/QVMeteringData.h"

class KDXCSLabelWidget;
class KDXGlossyTrackedButton;
class KDXKnobWidget;
class KDXMenu;
class KDXMeterWidget;
class KDXMeteredFaderWidget;
class KDXPopupReadout;
class KDXRadioButtonBar;
class KDXRoundedAlphaBevel;
class KDXRoundedAlphaTabbedBevel;
class KDXScrollBarWidget;
class KDXHierarchicalParamPopup;
class KDXTRV2DiagramButton;
class KDXVXOWidgetHost;
class VXOLabelPopupMenu;
struct VXOConnection;

// A gain knob's range from its path type's limits.
void KDXSetKnobLimits(KDXKnobWidget* knob, const VXOKnobLimitsTuple& limits);

// The two descriptor tables of the pane (77 and 59 rows, then tag 0),
// built from one table of rows on first use.
KDXWidgetDescriptor* KDXConsolidatedDescriptors();
KDXWidgetDescriptor* KDXLegacyDescriptors();
long KDXCountConsolidatedDescriptorRows();
long KDXCountLegacyDescriptorRows();

// The routing matrix of the legacy routing pane (made by that pane).
class KDXMatrixWidgetDWH;

// References of the mixer controls at fader position k and of channel k's
// controls (entry 8: the headphones).
struct KDXVXOMixChannelRef {
  KDXVXOWidgetHost* host;
  long path;
  long channel;
  long position;
};
struct KDXVXOChannelControlRef {
  KDXVXOWidgetHost* host;
  long index;
};

// Keeps the pane's knobs, phantom buttons, level popups and names in step
// with one box's changes made elsewhere.
class KDXVXOWidgetHostChannelRefNotifier : public KDXVXOBackingDataNotifier {
 public:
  KDXVXOWidgetHostChannelRefNotifier(KDXVXOWidgetHost* pane, KDXVXOBackingData* unit)
      : KDXVXOBackingDataNotifier(unit), fPane(pane) {}
  void InputPathChanged(SInt32 channel, SInt32 path) override;
  void PreampGainChanged(SInt32 channel, Float64 gain) override;
  void OutputGainChanged(SInt32 channel, Float64 gain) override;
  void CansOutputGainChanged(SInt32 channel, Float64 gain) override;
  void PhantomSwitchChanged(SInt32 channel, SInt32 on) override;
  void InputChannelNameChanged(SInt32 channel) override;
  void OutputChannelNameChanged(SInt32 channel) override;

 private:
  KDXVXOWidgetHost* fPane;
};

// A name plaque's edit: reads and stores the user name of the path the
// plaque's channel stands for on the selected box.
class KDXChannelNameUpdateHandler : public KDXStringUpdateHandler {
 public:
  KDXChannelNameUpdateHandler(KDXVXOWidgetHost* pane, long isInput, long channel, KDXInsetNamePlaque* plaque)
      : fPane(pane), fIsInput(isInput), fChannel(channel), fPlaque(plaque) {}
  int GetInitialString(KDXString& out) override;
  int HandleUpdate(const KDXString& name) override;
  // The path index of the channel on the unit (-1 when none).
  static long PathForChannel(KDXVXOBackingData* unit, bool input, long channel);

 private:
  KDXVXOWidgetHost* fPane;
  long fIsInput;
  long fChannel;
  KDXInsetNamePlaque* fPlaque;
};

// Deletes a pane's hardware-mixer section, which takes the pane's 7k
// notice with it.
struct KDXVXOMixerSectionDeleter {
  void operator()(KDXVXOMixerSection* section) const;
};

class KDXVXOWidgetHost : public KDXDITLWidgetHost, public KDXIOPanePresets, public KDXVXOMixerSectionOwner {
 public:
  typedef std::vector<KDXWidget*> WidgetList;

  KDXVXOWidgetHost(KDXMultiWidgetHostWindow* window, long ditlID, KDXWidgetDescriptor* table);
  ~KDXVXOWidgetHost() override;

  // ---- activation
  void ActivateHost() override;
  void CacheBoxes();
  void UpdateInputOpticalMeterVisibility(bool optical);
  void UpdateOutputOpticalMeterVisibility(bool optical);

  // ---- box queries: the console window's selection (0 elsewhere)
  long QueryCurrentBox();
  // The driver box number of the selected unit; -1 when the model has no
  // unit there; 0 when the hosting window is not the console window.
  SInt32 QueryCurrentBoxID() override;
  // Never null: the stand-by data when no unit exists.
  KDXVXOBackingData* QueryCurrentBoxConfig() override;
  KDXMatrixWidgetDWH* QueryMatrix() override;
  void SetMatrix(KDXMatrixWidgetDWH* matrix) { fMatrix = matrix; }

  // ---- polling and refresh
  void IdleWidgets() override;
  void UpdateSRPopup();
  void RefreshOutputControlsFromUnit(KDXVXOBackingData* unit);
  void RefreshInputPath(long channel, long selection);
  void UpdateChannelButtonNames();
  void ResetAllMeters();
  static void sResetAllMeters(void* pane);
  // The pane's power-mode toggle (the box's high-power mode): the
  // power-mode button's callback with the opposite of the box's mode.
  void HandleHighPowerModeCommand();
  // A new selection of channel ch's level popup: its path type, pad,
  // phantom button and gain range; the gain becomes the type's default
  // (nothing when the selection did not change) or the given gain.
  void UpdateChannelInputStateFromPopup(long ch);
  void UpdateChannelInputStateFromPopup(long ch, double gain);
  void UpdateChannelOutputStateFromPopup(long ch);
  void UpdateChannelOutputStateFromPopup(long ch, double gain);

  // ---- clicks: the widget host's hit test, then what the pane does
  // after a click on its tabs, rate and clock popups, level popups, digital
  // popups, link buttons and driver label (HandleWidgetHit, given the hit
  // widget's number). Any touch marks the console document changed.
  short HitTestWidgets(TWind* window, const KDXPoint& where) override;
  void HandleWidgetHit(TWind* window, const KDXPoint& where, short hit);
  void WidgetTouched(long widget) override;
  void WidgetUntouched(long widget) override;
  // The sample rate of each item of the sample-rate popup.
  static const double gSRMap[6];

  // ---- drawing
  void QueryNeutralColor(RGBColor& c) override;
  void NeutralizeBackground(const KDXRect& r) override;

  // ---- presets of the channels and mixes
  KDXInputConfigBlock GetInputConfigBlock(long channel) override;
  KDXOutputConfigBlock GetOutputConfigBlock(long channel) override;
  KDXMixConfigBlock GetMixConfigBlock(long mix) override;
  void SetInputConfigBlock(long channel, const KDXInputConfigBlock& block) override;
  void SetOutputConfigBlock(long channel, const KDXOutputConfigBlock& block) override;
  void SetMixConfigBlock(long mix, const KDXMixConfigBlock& block) override;

  // ---- the hardware-mixer section (the legacy pane's: the layout with
  // mix tabs; KDXVXOWidgetHostLegacy.cpp)
  // Makes the section on the pane's mixer widgets; nothing without mix tabs.
  void AttachMixerSection();
  KDXVXOMixerSection* QueryMixerSection() const { return fMixerSection.get(); }
  // The section's layout of the current bus (nothing without a section).
  void UpdateMixerPane(int storePrevious);
  // The bus the mix tabs show; -1 without a section.
  long QueryCurrentMixBus();
  // Activation's mixer step: the matrix names the tabs and lays the
  // section out; without one the section shows the basic bus; then the
  // window's channel names.
  void RefreshMixerSection();
  // The section's owner side.
  QVMeteringData* QueryInputMeteringRecord(long n) override;
  QVMeteringData* QueryBusMeteringRecord(long n) override;
  void UpdateControlSurfaceMixFader(long box, long mix, long position, double gain) override;
  void UpdateControlSurfaceMixPan(long box, long mix, long position, double pan) override;
  void UpdateControlSurfaceMixMasterFader(long box, long mix, double gain) override;
  void UpdateControlSurfaceMixChannelMute(long box, long mix, long position, bool on) override;
  void UpdateControlSurfaceMixChannelSolo(long box, long mix, long position, bool on) override;
  bool IsPaneActive() override;

  // The firmware warning (dialog 7403); a test may count it instead.
  static void (*sPoseOldFirmwareWarning)();

  // ---- members, in the pane's order
  KDXMatrixWidgetDWH* fMatrix = nullptr;
  KDXMeterWidget* fMeters[50] = {};
  QVMeteringData fInputMeteringData[52];
  QVMeteringData fOutputMeteringData[20];
  QVMeteringData fBusMeteringData[16];
  KDXMeteredFaderWidget* fMixFaders[50] = {};
  KDXVXOMixChannelRef fMixChannelRefs[50] = {};
  KDXMeteredFaderWidget* fMixMasterFaders[50] = {};
  KDXGlossyTrackedButton* fMixMasterMutes[50] = {};
  KDXInsetNamePlaque* fInputNamePlaques[8] = {};
  KDXInsetNamePlaque* fOutputNamePlaques[8] = {};
  KDXRoundedAlphaTabbedBevel* fMixTabs = nullptr;
  KDXRoundedAlphaTabbedBevel* fBoxTabs = nullptr;
  KDXCSLabelWidget* m7kBoxLabel = nullptr;
  KDXGlossyTrackedButton* fMixMutes[50] = {};
  KDXGlossyTrackedButton* fMixSolos[50] = {};
  KDXKnobWidget* fMixPans[50] = {};
  KDXRadioButtonBar* fRadioButtonBar = nullptr;
  KDXScrollBarWidget* fMixerScrollBar = nullptr;
  KDXTRV2DiagramButton* fTRV2DiagramButton = nullptr;
  KDXRoundedAlphaBevel* fInputBevel = nullptr;
  KDXRoundedAlphaBevel* fOutputBevel = nullptr;
  KDXRect fInputBevelBounds, fOutputBevelBounds, fAnalogInputBounds, fAnalogOutputBounds;
  KDXCSLabelWidget* fInputSectionLabel = nullptr;
  KDXCSLabelWidget* fOutputSectionLabel = nullptr;
  long fMixerScroll = 0;
  long fShownSerialNumber = -1;
  long fKnownUnitCount = 0;
  KDXCSLabelWidget* fSerialLabel = nullptr;
  KDXCSLabelWidget* fModelLabel = nullptr;
  KDXCSLabelWidget* fFirmwareLabel = nullptr;
  KDXCSLabelWidget* fLoadLabel = nullptr;
  KDXCSLabelWidget* fDriverLabel = nullptr;
  UInt8 fShowingOffline = 1;
  KDXGlossyTrackedButton* fDigitalInOverlayButton = nullptr;
  KDXGlossyTrackedButton* fDirectMonitorButton = nullptr;
  KDXGlossyTrackedButton* fCansMuteButton = nullptr;
  KDXGlossyTrackedButton* fCansDimButton = nullptr;
  KDXGlossyTrackedButton* fSyncLockLight = nullptr;
  KDXGlossyTrackedButton* fDigitalLockLight = nullptr;
  KDXGlossyTrackedButton* fDigitalLockLights[4] = {};
  KDXGlossyTrackedButton* fDigitalInSRCButton = nullptr;
  VXOConnection* fConnection = nullptr;
  KDXGlossyTrackedButton* fInputLinkButtons[4] = {};
  KDXGlossyTrackedButton* fOutputLinkButtons[4] = {};
  KDXPopupReadout* fSampleRatePopup = nullptr;
  KDXPopupReadout* fClockSourcePopup = nullptr;
  KDXPopupReadout* fDigitalInSourcePopup = nullptr;
  KDXPopupReadout* fDigitalOutSourcePopup = nullptr;
  KDXPopupReadout* fWordClockOutPopup = nullptr;
  double fSampleRate = 0;
  long fClockSource = 0;
  KDXKnobWidget* fHeadphoneKnob = nullptr;
  KDXKnobWidget* fTRVHeadphoneKnob = nullptr;
  KDXKnobWidget* fTRVMonitorKnob = nullptr;
  KDXKnobWidget* fTRVPreGainKnob = nullptr;
  KDXGlossyTrackedButton* fHardMuteButton = nullptr;
  KDXKnobWidget* fInputGainKnobs[8] = {};
  KDXKnobWidget* fOutputGainKnobs[8] = {};
  KDXGlossyTrackedButton* fPadButtons[8] = {};
  KDXPopupReadout* fInputLevelPopups[8] = {};
  KDXPopupReadout* fOutputLevelPopups[8] = {};
  KDXGlossyTrackedButton* fPhantomButtons[8] = {};
  KDXGlossyTrackedButton* fPhaseButtons[8] = {};
  KDXGlossyTrackedButton* fLowCutButtons[8] = {};
  KDXKnobWidget* fLowCutKnobs[8] = {};
  KDXGlossyTrackedButton* fPowerModeButton = nullptr;
  KDXVXOChannelControlRef fChannelRefs[9] = {};
  KDXHierarchicalParamPopup* fInputPresetPopups[8] = {};
  KDXHierarchicalParamPopup* fOutputPresetPopups[8] = {};
  long fMixPresetReady = 0;
  WidgetList fTRV2HiddenWidgets;       // A: TRV-2 without the card
  WidgetList fTRV2CardHiddenWidgets;   // B: TRV-2 with the card
  WidgetList fOpticalInHiddenWidgets;  // C: optical input with two channels
  WidgetList fOpticalOutHiddenWidgets; // D: optical output with two channels
  WidgetList fAESHiddenWidgets;        // E: the AES layout (type 5)
  WidgetList fTRV8HiddenWidgets;       // F: TRV-8
  WidgetList fDigitalSyncWidgets;      // G: shown except on TRV-8
  VXOLabelPopupMenu* fReturnsPopup = nullptr;
  VXOLabelPopupMenu* fOptoOutPopup = nullptr;
  KDXMenu* fReturnsMenu = nullptr;
  KDXMenu* fOptoMenu = nullptr;
  KDXVXOWidgetHostChannelRefNotifier* fChannelRefNotifier = nullptr;
  std::unique_ptr<KDXVXOMixerSection, KDXVXOMixerSectionDeleter> fMixerSection;

 private:
  static void ShowList(const WidgetList& list, bool show);
  void SetSectionLabel(KDXCSLabelWidget* label, const char* text, const KDXRect& over);
  void SetBevel(KDXRoundedAlphaBevel* bevel, const KDXRect& bounds);
  void HideChannelControls();
  void ClearLabel(KDXCSLabelWidget* label);
  void SetLabelText(KDXCSLabelWidget* label, const KDXString& text);
};
