// The I/O pane's control callbacks. Gains and phantom power reach the box
// through the selected box's backing data; the box-wide buttons and
// popups call the box access library for the pane's selected box and
// check its answer: a failure is reported once and the control goes back
// to what the box or the model holds. The pane's own mixer callbacks do
// nothing: the legacy pane's mixer section binds its strips to its own.
#include "console/KDXVXOWidgetHostControls.h"

#include <cstdint>
#include <cstdio>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMeters.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "framework/KDXDialogWindow.h"
#include "framework/KDXMenu.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TMenuManager.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Dialogs.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"

namespace {

KDXVXOWidgetHost* PaneOf(void* reference) { return static_cast<KDXVXOWidgetHost*>(reference); }

KDXVXOChannelControlRef* RefOf(void* reference) { return static_cast<KDXVXOChannelControlRef*>(reference); }

UInt32 BoxOf(KDXVXOWidgetHost* pane) { return UInt32(pane->QueryCurrentBoxID()); }

// Accepts channels 0 to 7, the size of the pane's control arrays; -1 and 8 are refused. The
// headphone knob drives outputs 8 and 9 and so cannot use this test.
bool ChannelOK(const KDXVXOChannelControlRef* ref) {
  return ref != nullptr && ref->host != nullptr && ref->index >= 0 && ref->index < 8;
}

// Fills the menu with one item for each path index of the channel and returns their number.
// Without a console window or I/O pane it falls back to the backing data of box 0.
long BuildLevelMenu(KDXMenu* menu, long channel, bool input) {
  if (menu == nullptr) return 0;
  KDXVXOWidgetHost* pane = nullptr;
  if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) pane = window->QueryIOPane();
  KDXVXOBackingData* unit =
      pane != nullptr ? pane->QueryCurrentBoxConfig() : KDXVXOConsoleWindow::QueryBoxBackingData(0);
  // The menu is emptied first, because the same menu may be filled again after another box was
  // selected.
  menu->TrimMenuTo(0);
  const SInt32 c = SInt32(channel);
  const SInt32 n = input ? unit->QueryNthNumInputPathIndicies(c) : unit->QueryNthNumOutputPathIndicies(c);
  for (SInt32 p = 0; p < n; ++p) {
    const SInt32 type =
        input ? unit->QueryNthInputPathTypeForIndex(c, p) : unit->QueryNthOutputPathTypeForIndex(c, p);
    const char* name = input ? unit->QueryNthInputPathTypeName(type) : unit->QueryNthOutputPathTypeName(type);
    // Menu items count from 1 and path indices from 0, so index 0 becomes item 1. A type without a
    // name still gets an item, an empty one, since skipping it would shift the later items away
    // from their indices.
    menu->AddItem(short(p + 1), KDXString(name != nullptr ? name : ""), false);
  }
  return n;
}

// Each partner update of a linked pair sets its own flag, so that the
// partner's callback does not move the first channel back.
bool gDoingLink = false;
bool gDoingLowCutLink = false;
bool gDoingLowCutFreqLink = false;

// The power-mode question: item 1 keeps normal power (also Return,
// Escape and a quit), item 2 switches high power on.
class KDXHighPowerModeDialog : public KDXDialogWindow {
 public:
  KDXHighPowerModeDialog() {
    if (!InitDialogWindow(169)) return;
    SetDefault(1);
    SetCancel(1);
  }
  // Repeats the modal loop until an item answers, the base class gives a negative index or a quit
  // is accepted. Index 0 becomes answer 1 and index 1 becomes 2; the last two endings can leave 0,
  // which the caller treats like item 1 because it tests for 2.
  short PoseModal() override {
    short answer = 0;
    for (;;) {
      const short index = KDXDialogWindow::PoseModal();
      if (index == 0 || index == 1) answer = short(index + 1);
      if (index < 0 || answer != 0 || vxo::carbon::ModalQuitAccepted()) break;
    }
    // Reached from each way out of the loop, so the menus are enabled again after a quit or a
    // failed pose too.
    if (gMenuManager != nullptr) gMenuManager->EnableAllMenus();
    return answer;
  }
};

}  // namespace

// Changes the range and leaves the value alone. Callers set the gain right after it, so that the
// knob does not stay at a value chosen for the old range.
void KDXSetKnobLimits(KDXKnobWidget* knob, const VXOKnobLimitsTuple& limits) {
  knob->SetMin(limits.minGain);
  knob->SetMax(limits.maxGain);
}

// A replaceable function pointer, so the question can be answered without showing a dialog. The
// default builds the dialog for one call and destroys it with the answer.
short (*gKDXPoseHighPowerModeDialog)() = [] {
  KDXHighPowerModeDialog dialog;
  return dialog.PoseModal();
};

namespace {
// Counts the scopes now alive, nested ones included. The flag below has a meaning only while this
// is above zero.
int gReportScopes = 0;
bool gReportedInScope = false;
}  // namespace

// Only the outermost scope clears the flag. When HandleWidgetHit opens its scope inside that of
// HitTestWidgets, the count goes from 1 to 2 and a failure already reported by the callback stays
// remembered.
KDXBoxReportScope::KDXBoxReportScope() {
  if (gReportScopes++ == 0) gReportedInScope = false;
}

// The flag is left as it is; the next outermost scope clears it.
KDXBoxReportScope::~KDXBoxReportScope() { --gReportScopes; }

bool KDXCheckBoxResult(OSStatus err) {
  if (err == noErr) return true;
  if (gReportScopes > 0) {
    // The repeated failure is silent but still answered with false, so the caller puts its control
    // back as it would for the first one. Outside a scope each failure is reported.
    if (gReportedInScope) return false;
    gReportedInScope = true;
  }
  // A code without a known text is shown by number: -50 gives "VXO Driver Error: error -50". Known
  // texts go through "%s", so a percent sign in them is printed as it is, and text beyond 95
  // characters is cut.
  const char* known = VXOGetDriverErrorString(SInt32(err));
  char text[96];
  if (known != nullptr)
    std::snprintf(text, sizeof text, "%s", known);
  else
    std::snprintf(text, sizeof text, "VXO Driver Error: error %d", int(err));
  KDXReportMessage(text);
  return false;
}

// ---- gains

namespace {
// The input presets of a channel and of its link partner (the backing data
// sets both of a linked pair) compare their blocks again.
void TouchInputPresets(KDXVXOWidgetHost* pane, long c) {
  // For channel 4 this visits 4 and 5. The partner is visited without asking whether the pair is
  // linked, as comparing again does not depend on it.
  for (long channel : {c, c ^ 1})
    if (channel >= 0 && channel < 8 && pane->fInputPresetPopups[channel] != nullptr)
      pane->fInputPresetPopups[channel]->UnderlyingDataTouched();
}
}  // namespace

// Runs for a turn of the knob and for values set in code with reporting on. The backing data sends
// the gain and takes care of the linked partner, which is why there is no link flag here as there
// is for the outputs.
void sVXOInGainHelper(void* reference, double gain) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (!ChannelOK(ref)) return;
  ref->host->QueryCurrentBoxConfig()->SetNthPreampGain(SInt32(ref->index), gain);
  KDXVXOConsoleWindow::UpdateControlSurfaceInputGain(ref->host->QueryCurrentBox(), ref->index, gain);
  TouchInputPresets(ref->host, ref->index);
  VXOMarkConsoleStateChanged();
}

// Sends the output gain itself and then moves the linked partner's knob, whose callback runs this
// function a second time for the other channel.
void sVXOOutGainHelper(void* reference, double gain) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (!ChannelOK(ref)) return;
  KDXVXOWidgetHost* pane = ref->host;
  const long c = ref->index;
  KDXVXOBackingData* unit = pane->QueryCurrentBoxConfig();
  const UInt32 box = BoxOf(pane);
  VXOKnobLimitsTuple limits = {};
  // The scale comes from the level stored for this output, so a level change must be stored before
  // its gain is reported.
  unit->QueryNthOutputKnobLimits(SInt32(c), &limits);
  // Held until the partner has been sent as well. The partner's callback locks and unlocks inside
  // this pair of calls, so the lock has to allow nesting.
  VXOLockIOGains(pane->fConnection, box);
  // The box gets the scaled gain, while the control surface, the stored block and the partner get
  // the knob's own value. With a factor3 of 2, a knob at 3 would send 6 and store 3.
  VXOSetBoxNthOutputGain(pane->fConnection, box, UInt32(c), Float32(gain * limits.factor3));
  KDXVXOConsoleWindow::UpdateControlSurfaceOutputGain(pane->QueryCurrentBox(), c, gain);
  unit->QueryState().outputBlocks[c].gain = gain;
  if (pane->fOutputPresetPopups[c] != nullptr) pane->fOutputPresetPopups[c]->UnderlyingDataTouched();
  // Turning linked output 2 sets the flag and forces knob 3; the callback for 3 finds the flag set
  // and sends its gain without touching knob 2. Without the flag the two callbacks would keep
  // calling each other.
  if (unit->QueryOutLink(SInt32(c / 2)) && !gDoingLink) {
    gDoingLink = true;
    if (KDXKnobWidget* partner = pane->fOutputGainKnobs[c ^ 1]) partner->SetValueForce(gain, 1);
    gDoingLink = false;
  }
  VXOUnlockIOGains(pane->fConnection, box);
  VXOMarkConsoleStateChanged();
}

void sVXOHeadphoneGainHelper(void* reference, double gain) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  // ChannelOK would be the wrong test, since the channel index plays no part here.
  if (ref == nullptr || ref->host == nullptr) return;
  KDXVXOWidgetHost* pane = ref->host;
  KDXVXOBackingData* unit = pane->QueryCurrentBoxConfig();
  const UInt32 box = BoxOf(pane);
  VXOKnobLimitsTuple limits = {};
  // One scale, looked up on output 8, serves both outputs, so 8 and 9 get the same value. The
  // state keeps the unscaled gain.
  unit->QueryNthOutputPathTypeKnobLimits(unit->QueryNthOutputPathTypeForIndex(8, 3), &limits);
  unit->QueryState().headphoneGain = gain;
  const Float32 sent = Float32(gain * limits.factor3);
  // Both sends stand inside one lock, so the two outputs change as a pair.
  VXOLockIOGains(pane->fConnection, box);
  VXOSetBoxNthOutputGain(pane->fConnection, box, 8, sent);
  VXOSetBoxNthOutputGain(pane->fConnection, box, 9, sent);
  VXOUnlockIOGains(pane->fConnection, box);
  VXOMarkConsoleStateChanged();
}

// Also reached from HandleWidgetHit, which reports the state it copies to the second input of a
// newly linked pair. The backing data passes the switch on to the box.
void sVXOPPHelper(int state, void* reference) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (!ChannelOK(ref)) return;
  ref->host->QueryCurrentBoxConfig()->SetNthPhantomSwitch(SInt32(ref->index), state);
  TouchInputPresets(ref->host, ref->index);
  VXOMarkConsoleStateChanged();
}

// ---- controls neither layout creates (their results are not examined)

void sVXOPhaseHelper(int state, void* reference) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (!ChannelOK(ref)) return;
  KDXVXOWidgetHost* pane = ref->host;
  VXOSetBoxNthPolaritySwitch(pane->fConnection, BoxOf(pane), UInt32(ref->index), UInt32(state));
}

// Linked inputs follow each other as the output gains do: the partner's button is set with
// reporting on, and its callback sends to the box but stops at the flag.
void sVXOLowCutEnableHelper(int state, void* reference) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (!ChannelOK(ref)) return;
  KDXVXOWidgetHost* pane = ref->host;
  const long c = ref->index;
  VXOSetBoxNthLowCutEnable(pane->fConnection, BoxOf(pane), UInt32(c), UInt32(state));
  if (pane->QueryCurrentBoxConfig()->QueryInLink(SInt32(c / 2)) && !gDoingLowCutLink) {
    gDoingLowCutLink = true;
    if (auto* partner = pane->fLowCutButtons[c ^ 1]) partner->SetState(state, 1);
    gDoingLowCutLink = false;
  }
}

void sVXOLowCutFreqHelper(void* reference, double hz) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (!ChannelOK(ref)) return;
  KDXVXOWidgetHost* pane = ref->host;
  const long c = ref->index;
  // The frequency is cut to whole hertz for the box, so 82.7 is sent as 82. The partner's knob
  // gets the uncut value and its own callback cuts it the same way.
  VXOSetBoxNthLowCutFreq(pane->fConnection, BoxOf(pane), UInt32(c), Float32(long(hz)));
  if (pane->QueryCurrentBoxConfig()->QueryInLink(SInt32(c / 2)) && !gDoingLowCutFreqLink) {
    gDoingLowCutFreqLink = true;
    if (KDXKnobWidget* partner = pane->fLowCutKnobs[c ^ 1]) partner->SetValueForce(hz, 1);
    gDoingLowCutFreqLink = false;
  }
}

// In this and the next three callbacks the reference is the pane itself and not a channel record,
// so a control must be bound with the matching kind.
void sTRVPreGainHelper(void* reference, double dB) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference)) VXOSetPreampCoarseGainInDB(pane->fConnection, BoxOf(pane), 0, dB);
}

void sTRVMonGainHelper(void* reference, double dB) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference))
    VXOSetBoxMonitorGains(pane->fConnection, BoxOf(pane), 3, Float32(dB));
}

void sTRVHeadphoneGainHelper(void* reference, double dB) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference)) VXOSetBoxCansGains(pane->fConnection, BoxOf(pane), 3, Float32(dB));
}

void sHandleHardMute(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference)) VXOSetBoxHardMute(pane->fConnection, BoxOf(pane), state != 0);
}

// ---- box buttons

void sVXOPowerModeHelper(int state, void* reference) {
  // Switching off sends mode 0 without a question. Switching on asks first, and an answer other
  // than 2 still sends mode 0, so declining states normal power to the box explicitly.
  KDXVXOWidgetHost* pane = PaneOf(reference);
  if (pane == nullptr) return;
  const UInt32 box = BoxOf(pane);
  UInt32 mode = 0;
  if (state != 0 && gKDXPoseHighPowerModeDialog() == 2) mode = 1;
  // The poll brings the button to the box's mode; a refusal does at once.
  if (!KDXCheckBoxResult(VXOSetBoxPowerMode(pane->fConnection, box, mode)) && pane->fPowerModeButton != nullptr)
    pane->fPowerModeButton->SetState(VXOGetBoxPowerMode(pane->fConnection, box) != 0 ? 1 : 0, 0);
}

// Turns the mode over from what the box reports, not from what the button shows: mode 0 asks for
// state 1 and so poses the question, another mode asks for state 0 and switches back at once.
void KDXVXOWidgetHost::HandleHighPowerModeCommand() {
  const UInt32 mode = VXOGetBoxPowerMode(fConnection, UInt32(QueryCurrentBoxID()));
  sVXOPowerModeHelper(mode != 0 ? 0 : 1, this);
}

namespace {
// A box button whose library call failed shows its state before the click.
void SendButton(KDXVXOWidgetHost* pane, KDXGlossyTrackedButton* button, int state, OSStatus err) {
  // The box call is an argument of SendButton, so its answer is already known here. A refused
  // click to 1 shows 0 again, and the 0 as second argument keeps the button from sending that as a
  // new request.
  if (!KDXCheckBoxResult(err) && button != nullptr && pane != nullptr) button->SetState(state != 0 ? 0 : 1, 0);
}
}  // namespace

void sVXOCansMuteHelper(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference))
    SendButton(pane, pane->fCansMuteButton, state,
               VXOBoxSetCansMuteButtonState(pane->fConnection, BoxOf(pane), state != 0));
}

void sVXOCansDimHelper(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference))
    SendButton(pane, pane->fCansDimButton, state,
               VXOBoxSetCansDimButtonState(pane->fConnection, BoxOf(pane), state != 0));
}

// Unlike the mute and dim buttons, the state goes out as a number and not as on or off.
void sVXODirectMonitorHelper(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference))
    SendButton(pane, pane->fDirectMonitorButton, state,
               VXOSetBoxDirectMonitorMode(pane->fConnection, BoxOf(pane), UInt32(state)));
}

void sVXODIOverlayHelper(int state, void* reference) {
  // Digital instead of analog input for pair 3, on the box the pane shows.
  if (KDXVXOWidgetHost* pane = PaneOf(reference))
    SendButton(pane, pane->fDigitalInOverlayButton, state,
               VXOSetBoxSelectDIOverAnalog(pane->fConnection, BoxOf(pane), 3, state != 0));
}

void sVXODISRCHelper(int state, void* reference) {
  KDXVXOWidgetHost* pane = PaneOf(reference);
  if (pane == nullptr) return;
  KDXVXOBackingDataState& s = pane->QueryCurrentBoxConfig()->QueryState();
  const SInt32 before = s.digitalInputSRC;
  // The new state is stored before the call and undone if the box refuses. An accepted state equal
  // to the old one does not mark the console as changed.
  s.digitalInputSRC = state;
  if (!KDXCheckBoxResult(VXOSetBoxDISRC(pane->fConnection, BoxOf(pane), UInt32(state)))) {
    s.digitalInputSRC = before;
    if (pane->fDigitalInSRCButton != nullptr) pane->fDigitalInSRCButton->SetState(before, 0);
  } else if (state != before) {
    VXOMarkConsoleStateChanged();
  }
}

// ---- returns and optical selections: sent first, stored when the box
// took them (what the backing data's setters do, with the answer checked)

namespace {
// Shared by both optical selections, with the library call to use passed in. It returns that
// call's result, or -1 when the box has no unit, which KDXCheckBoxResult treats as a failure like
// the others.
OSStatus SendOptical(UInt32 box, OSStatus (*send)(VXODriverReference*, UInt32), UInt32 on) {
  // Taken before the unit is looked up and held until the send is done, so both steps happen under
  // one lock.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r != nullptr ? send(r, on) : OSStatus(-1);
}
}  // namespace

void sHandleFireWireReturnSwitch(int state, void* reference) {
  KDXVXOWidgetHost* pane = PaneOf(reference);
  if (pane == nullptr) return;
  KDXVXOBackingDataState& s = pane->QueryCurrentBoxConfig()->QueryState();
  if (KDXCheckBoxResult(VXOSetBoxEnableFireWireReturns(pane->fConnection, BoxOf(pane), state != 0))) {
    // Stored after the box accepted it, so on a refusal the state still holds the old selection
    // for the popup to return to.
    s.firewireReturn = state;
    VXOMarkConsoleStateChanged();
  } else if (pane->fReturnsPopup != nullptr)
    pane->fReturnsPopup->SetState(s.firewireReturn, 0);
}

void sHandleOptoInSelSwitch(int state, void* reference) {
  KDXVXOWidgetHost* pane = PaneOf(reference);
  if (pane == nullptr) return;
  KDXVXOBackingDataState& s = pane->QueryCurrentBoxConfig()->QueryState();
  if (!KDXCheckBoxResult(SendOptical(BoxOf(pane), VXOSetBoxSPDIFOptoIn, state != 0))) {
    // The state has not been changed yet, so it gives the selection from before the click. The
    // return then leaves the meters as they were.
    if (pane->fReturnsPopup != nullptr) pane->fReturnsPopup->SetState(s.optoSpdifInput, 0);
    return;
  }
  s.optoSpdifInput = state;
  // The optical meters follow the accepted selection, and the console is marked as changed after
  // both the state and the display agree.
  pane->UpdateInputOpticalMeterVisibility(state != 0);
  VXOMarkConsoleStateChanged();
}

// The output side takes the same steps as the input side, with its own popup and its own meters.
void sHandleOptoOutSelSwitch(int state, void* reference) {
  KDXVXOWidgetHost* pane = PaneOf(reference);
  if (pane == nullptr) return;
  KDXVXOBackingDataState& s = pane->QueryCurrentBoxConfig()->QueryState();
  if (!KDXCheckBoxResult(SendOptical(BoxOf(pane), VXOSetBoxSPDIFOptoOut, state != 0))) {
    if (pane->fOptoOutPopup != nullptr) pane->fOptoOutPopup->SetState(s.optoSpdifOutput, 0);
    return;
  }
  s.optoSpdifOutput = state;
  pane->UpdateOutputOpticalMeterVisibility(state != 0);
  VXOMarkConsoleStateChanged();
}

// ---- level selections

void KDXVXOWidgetHost::UpdateChannelInputStateFromPopup(long ch) {
  // Needs a channel from 0 to 7 whose popup exists; otherwise nothing happens.
  if (ch < 0 || ch >= 8 || fInputLevelPopups[ch] == nullptr) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  const KDXVXOBackingDataState& s = unit->QueryState();
  const SInt32 sel = SInt32(fInputLevelPopups[ch]->QueryState());
  // Both stored copies must already match. If the block's copy differs, as a preset might leave
  // it, the level is applied in full.
  if (sel == s.inputPath[ch] && sel == s.inputBlocks[ch].path) return;
  VXOKnobLimitsTuple limits = {1, 1, 1, 1, 0, 0, 0};
  unit->QueryNthInputPathTypeKnobLimits(unit->QueryNthInputPathTypeForIndex(SInt32(ch), sel), &limits);
  // A newly chosen level starts at its own factor2 as gain, because the old gain belonged to
  // another range. Callers that want a particular gain use the two-argument form.
  UpdateChannelInputStateFromPopup(ch, limits.factor2);
}

// Applies the popup's level with a given gain, without the early return of the one-argument form.
// The level is stored first, then come pad, phantom button and knob, since the knob's report
// relies on the stored level.
void KDXVXOWidgetHost::UpdateChannelInputStateFromPopup(long ch, double gain) {
  if (ch < 0 || ch >= 8 || fInputLevelPopups[ch] == nullptr) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  KDXVXOBackingDataState& s = unit->QueryState();
  const SInt32 sel = SInt32(fInputLevelPopups[ch]->QueryState());
  const SInt32 type = unit->QueryNthInputPathTypeForIndex(SInt32(ch), sel);
  if (type < 0) return;  // not an item of the channel's list
  s.inputPath[ch] = sel;
  s.inputBlocks[ch].path = sel;
  // Takes the type, whereas the state holds the popup's position. The position is in place before
  // this call and is written again after it, so it holds whatever the call stores.
  unit->SetNthInputPath(SInt32(ch), type);
  // The stored copies keep the popup's position, which the later gain
  // sends look the type up by (the same number on every type's list here).
  s.inputPath[ch] = sel;
  s.inputBlocks[ch].path = sel;
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthInputPathTypeKnobLimits(type, &limits);
  KDXCheckBoxResult(VXOSetBoxNthPad(fConnection, UInt32(QueryCurrentBoxID()), UInt32(ch), limits.flag5));
  if (KDXGlossyTrackedButton* phantom = fPhantomButtons[ch]) {
    // A level with flag4 set makes the phantom button usable and leaves its state alone. With 0
    // the button is shown off and disabled, with no callback from here.
    if (limits.flag4 != 0) {
      phantom->SetEnable(1);
    } else {
      phantom->SetState(0, 0);
      phantom->SetEnable(0);
    }
  }
  if (KDXKnobWidget* knob = fInputGainKnobs[ch]) {
    KDXSetKnobLimits(knob, limits);
    // The value is set with reporting on, so sVXOInGainHelper passes it to the box. With linked
    // inputs the backing data then repeats the gain on the partner, which is why the link button
    // saves the first input's gain beforehand.
    knob->SetValueForce(gain, 1);
  }
  if (fInputPresetPopups[ch] != nullptr) fInputPresetPopups[ch]->UnderlyingDataTouched();
  VXOMarkConsoleStateChanged();  // the level and its pad
}

void KDXVXOWidgetHost::UpdateChannelOutputStateFromPopup(long ch) {
  if (ch < 0 || ch >= 8 || fOutputLevelPopups[ch] == nullptr) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  const KDXVXOBackingDataState& s = unit->QueryState();
  const SInt32 sel = SInt32(fOutputLevelPopups[ch]->QueryState());
  // The level it has already (a menu closed without a new choice) keeps
  // the output's gain, as for the inputs.
  if (sel == s.outputPath[ch] && sel == s.outputBlocks[ch].path) return;
  VXOKnobLimitsTuple limits = {1, 1, 1, 1, 0, 0, 0};
  unit->QueryNthOutputPathTypeKnobLimits(unit->QueryNthOutputPathTypeForIndex(SInt32(ch), sel), &limits);
  // As for the inputs, the new level begins at factor2, and the knob's report carries that gain to
  // a linked partner.
  UpdateChannelOutputStateFromPopup(ch, limits.factor2);
}

// The output form has no pad or phantom power to set, but one more stored copy of the position,
// currentOutputPath.
void KDXVXOWidgetHost::UpdateChannelOutputStateFromPopup(long ch, double gain) {
  if (ch < 0 || ch >= 8 || fOutputLevelPopups[ch] == nullptr) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  KDXVXOBackingDataState& s = unit->QueryState();
  const SInt32 sel = SInt32(fOutputLevelPopups[ch]->QueryState());
  const SInt32 type = unit->QueryNthOutputPathTypeForIndex(SInt32(ch), sel);
  // A position outside the channel's list leaves state, box and knob unchanged.
  if (type < 0) return;
  s.outputPath[ch] = sel;
  s.outputBlocks[ch].path = sel;
  // This copy has a size of its own, so the index is checked against it apart from the limit of 8.
  if (size_t(ch) < s.currentOutputPath.size()) s.currentOutputPath[size_t(ch)] = sel;
  unit->SetNthOutputPath(SInt32(ch), type);
  s.outputPath[ch] = sel;
  s.outputBlocks[ch].path = sel;
  if (size_t(ch) < s.currentOutputPath.size()) s.currentOutputPath[size_t(ch)] = sel;
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthOutputPathTypeKnobLimits(type, &limits);
  if (KDXKnobWidget* knob = fOutputGainKnobs[ch]) {
    KDXSetKnobLimits(knob, limits);
    // Reports to sVXOOutGainHelper, which looks up its scale from the stored level; the new
    // position must therefore be in the state by now.
    knob->SetValueForce(gain, 1);
  }
  if (fOutputPresetPopups[ch] != nullptr) fOutputPresetPopups[ch]->UnderlyingDataTouched();
  VXOMarkConsoleStateChanged();
}

// The strips' callbacks until a mixer section binds its own.
void sVXOMixFaderHelper(void*, double) {}
void sVXOMixPanHelper(void*, double) {}
void sVXOMixBusFaderHelper(void*, double) {}
void sMixerScrollHelper(void*, double) {}
void sVXOMuteBusHelper(int, void*) {}
void sVXOMuteChannelHelper(int, void*) {}
void sVXOSoloChannelHelper(int, void*) {}

// The reference is the channel number itself stored in the pointer's value, not an address to read
// from. Channel 0 therefore arrives as a null pointer and is a proper channel.
long sBuildInputLevelPopup(KDXMenu* menu, void* channel) {
  return BuildLevelMenu(menu, long(reinterpret_cast<intptr_t>(channel)), true);
}

long sBuildOutputLevelPopup(KDXMenu* menu, void* channel) {
  return BuildLevelMenu(menu, long(reinterpret_cast<intptr_t>(channel)), false);
}

// Lists the selected box's rates when the menu opens. HandleWidgetHit uses the chosen position as
// an index into gSRMap, so position i must mean the same rate in both places.
long VXOSampleRateMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  KDXVXOBackingData* unit = fPane->QueryCurrentBoxConfig();
  menu->TrimMenuTo(0);
  const SInt32 n = unit->QueryNumberOfSupportedSampleRates();
  for (SInt32 i = 0; i < n; ++i) {
    char text[32];
    // "%g" prints whole rates without decimals, such as 44100 or 176400. It keeps six significant
    // digits, so a rate of a million or more would appear with an exponent.
    std::snprintf(text, sizeof text, "%g", KDXVXOBackingData::QueryNthSupportedSampleRate(i));
    menu->AddItem(short(i + 1), KDXString(text), false);
    menu->SetItemEnable(short(i + 1), true);
  }
  return n;
}

// The chosen position is sent to the box as the clock source number, so the items must keep the
// order in which the unit lists its sources.
long VXOClockSourceMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  KDXVXOBackingData* unit = fPane->QueryCurrentBoxConfig();
  menu->TrimMenuTo(0);
  const SInt32 n = unit->QueryNumberOfClockSources();
  for (SInt32 i = 0; i < n; ++i) {
    // Cleared for each source, so a name that is not filled in gives an empty item and not the
    // previous source's name.
    char name[256] = {};
    unit->QueryNthClockSourceName(i, name);
    menu->AddItem(short(i + 1), KDXString(name), false);
    menu->SetItemEnable(short(i + 1), true);
  }
  return n;
}
