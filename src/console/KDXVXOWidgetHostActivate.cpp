// The I/O pane's activation: the selected box shown by its class, every
// control loaded from the box's backing data (nothing is sent to the box),
// the box tabs filled, the pane drawn once; and the notifier that keeps the
// controls in step with changes made elsewhere.
#include <cmath>

#include "boxaccess/VXOSampleRate.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/KDXRoundedAlphaBevel.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXTRV2DiagramButton.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/KDXVXOWidgetHostControls.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXLocalize.h"
#include "model/KDXPortPathTuple.h"
#include "model/VXOSystemModel.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"

namespace {

// Takes a null widget, so callers can pass controls this pane may not have without testing them
// first.
void Show(KDXWidget* w, bool show) {
  if (w != nullptr) w->ShowHide(show ? 1 : 0);
}

void Enable(KDXWidget* w, bool enable) {
  if (w != nullptr) w->SetEnable(enable ? 1 : 0);
}

// An index outside the tuple list, or an empty slot in it, counts as not monitored, so callers
// need no range check. With six tuples, k = 7 gives false and that output's controls stay enabled.
bool OutputUnderMonitorControl(const KDXVXOBackingData& unit, long k) {
  const auto& tuples = unit.QueryState().outputTuples;
  return k >= 0 && size_t(k) < tuples.size() && tuples[size_t(k)] != nullptr &&
         tuples[size_t(k)]->QueryUnderMonitorControl();
}

// Whether the input type allows phantom power (its knob limits say so).
bool PhantomAllowed(const KDXVXOBackingData& unit, SInt32 type) {
  // Starts zeroed, so flag4 reads as not allowed if the query leaves the struct alone. A negative
  // type is refused whatever the limits say.
  VXOKnobLimitsTuple limits = {};
  unit.QueryNthInputPathTypeKnobLimits(type, &limits);
  return type >= 0 && limits.flag4 != 0;
}

}  // namespace

// Unlike Show, this does not test for null, so a list must never hold a null widget.
void KDXVXOWidgetHost::ShowList(const WidgetList& list, bool show) {
  for (KDXWidget* w : list) w->ShowHide(show ? 1 : 0);
}

// Takes just the horizontal extent from the given rectangle, 16 in from either side; top and
// bottom stay as the label had them. A rectangle from 100 to 500 puts the label at 116 to 484.
void KDXVXOWidgetHost::SetSectionLabel(KDXCSLabelWidget* label, const char* text, const KDXRect& over) {
  if (label == nullptr) return;
  KDXString localized(text);
  KDXLocalizeString(localized);
  label->SetName(localized);
  KDXRect r = label->fBounds;
  r.left = over.left + 16;
  r.right = over.right - 16;
  label->SetWidgetBounds(r);
}

// Hides the bevel before moving it and shows it at the new place, so it ends up visible even if it
// was hidden before the call.
void KDXVXOWidgetHost::SetBevel(KDXRoundedAlphaBevel* bevel, const KDXRect& bounds) {
  if (bevel == nullptr) return;
  bevel->ShowHide(0);
  bevel->SetWidgetBounds(bounds);
  bevel->ShowHide(1);
}

// Clears the per-channel rows for box types 2, 3 and 5. The branch for types 0, 1 and 8 shows the
// same controls again one by one, so a control added to that loop needs a line here too.
void KDXVXOWidgetHost::HideChannelControls() {
  for (int k = 0; k < 8; ++k) {
    Show(fInputPresetPopups[k], false);
    Show(fOutputPresetPopups[k], false);
    Show(fInputLevelPopups[k], false);
    Show(fPhantomButtons[k], false);
    Show(fInputGainKnobs[k], false);
    Show(fOutputLevelPopups[k], false);
    Show(fOutputGainKnobs[k], false);
  }
  for (int p = 0; p < 4; ++p) {
    Show(fInputLinkButtons[p], false);
    Show(fOutputLinkButtons[p], false);
  }
}

// Needs a current box: the unit is used without a null test once the notifier is in place. The
// zero passed as the second argument of SetState loads a control quietly, where the preset blocks
// pass 1 to make the phantom button report its change.
void KDXVXOWidgetHost::ActivateHost() {
  // 1. Drawn once at the end.
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  // Opens a batch that the AccumulateFlush at the end closes, just as Freeze is matched by
  // Unfreeze. An early return added between them would leave both open.
  if (fBacking != nullptr) fBacking->Accumulate();
  Freeze();
  // 2. Box tabs.
  CacheBoxes();
  // 3. One notifier, for the unit shown.
  if (fChannelRefNotifier != nullptr && fChannelRefNotifier->QueryUnit() != unit) {
    // The notifier is bound to one unit, so it is replaced when another box is selected and kept
    // when the same box is activated again. Clearing the pointer lets the next test create the new
    // one.
    delete fChannelRefNotifier;
    fChannelRefNotifier = nullptr;
  }
  if (fChannelRefNotifier == nullptr) fChannelRefNotifier = new KDXVXOWidgetHostChannelRefNotifier(this, unit);
  // 4. By box class.
  const SInt32 type = unit->QueryBoxType();
  // The box ID is what the clock source query below takes; the control surface calls take
  // QueryCurrentBox instead. The two are not interchangeable.
  const SInt32 box = QueryCurrentBoxID();
  const KDXVXOBackingDataState& state = unit->QueryState();
  // These types have the eight analog channels with their own popups, knobs and link buttons, so
  // this branch loads values as well as choosing what is visible.
  if (type == 0 || type == 1 || type == 8) {
    Show(fTRV2DiagramButton, false);
    Show(fTRVHeadphoneKnob, false);
    Show(fTRVMonitorKnob, false);
    Show(fTRVPreGainKnob, false);
    Show(fHardMuteButton, false);
    SetBevel(fInputBevel, fInputBevelBounds);
    SetBevel(fOutputBevel, fOutputBevelBounds);
    SetSectionLabel(fInputSectionLabel, "Analog Inputs", fInputBevelBounds);
    SetSectionLabel(fOutputSectionLabel, "Analog Outputs", fOutputBevelBounds);
    // Shown first and then partly hidden for type 8: a widget that is in both lists must end up
    // hidden, so the two calls cannot be swapped.
    ShowList(fTRV2HiddenWidgets, true);
    const bool trv8 = type == 8;
    if (trv8) ShowList(fTRV8HiddenWidgets, false);
    Show(fDigitalLockLight, !trv8);
    for (KDXGlossyTrackedButton* light : fDigitalLockLights) Show(light, trv8);
    for (SInt32 k = 0; k < 8; ++k) {
      // The state holds a position in the channel's own path list, not a path type. The position
      // is turned into a type first, and the type then gives the knob limits and the phantom rule.
      // The same position may mean different types on different channels.
      const SInt32 inSel = state.inputPath[k], outSel = state.outputPath[k];
      const SInt32 inType = unit->QueryNthInputPathTypeForIndex(k, inSel);
      const SInt32 outType = unit->QueryNthOutputPathTypeForIndex(k, outSel);
      VXOKnobLimitsTuple inLimits = {}, outLimits = {};
      unit->QueryNthInputPathTypeKnobLimits(inType, &inLimits);
      unit->QueryNthOutputPathTypeKnobLimits(outType, &outLimits);
      const bool monitored = OutputUnderMonitorControl(*unit, k);
      // The presets this box last took, not those of the box shown before.
      if (auto* p = fInputPresetPopups[k]) p->SetCurrentSelection(state.inputSelections[k]);
      if (auto* p = fOutputPresetPopups[k]) p->SetCurrentSelection(state.outputSelections[k]);
      Show(fInputPresetPopups[k], true);
      Show(fOutputPresetPopups[k], true);
      if (auto* p = fInputLevelPopups[k]) {
        p->SetState(inSel, 0);
        p->ShowHide(1);
      }
      if (auto* b = fPhantomButtons[k]) {
        b->SetState(unit->GetNthPhantomSwitch(k), 0);
        b->SetEnable(PhantomAllowed(*unit, inType) ? 1 : 0);
        b->ShowHide(1);
      }
      if (auto* knob = fInputGainKnobs[k]) {
        // The limits go in before the value, so the gain is set against the range of the path now
        // selected and not that of the box shown before.
        KDXSetKnobLimits(knob, inLimits);
        knob->SetValueForce(unit->GetNthPreampGain(k), 0);
        // The control surface gets the same gain as the knob, so both show the selected box. This
        // sits inside the null test: a channel without a knob sends no update.
        KDXVXOConsoleWindow::UpdateControlSurfaceInputGain(QueryCurrentBox(), k, unit->GetNthPreampGain(k));
        knob->ShowHide(1);
      }
      if (auto* p = fOutputLevelPopups[k]) {
        p->SetState(outSel, 0);
        p->ShowHide(1);
        // An output under monitor control still shows its level and gain, but the user cannot
        // change them here.
        p->SetEnable(monitored ? 0 : 1);
      }
      if (auto* knob = fOutputGainKnobs[k]) {
        KDXSetKnobLimits(knob, outLimits);
        knob->SetValueForce(state.outputBlocks[k].gain, 0);
        KDXVXOConsoleWindow::UpdateControlSurfaceOutputGain(QueryCurrentBox(), k, state.outputBlocks[k].gain);
        knob->SetEnable(monitored ? 0 : 1);
        knob->ShowHide(1);
      }
    }
    if (fHeadphoneKnob != nullptr) {
      VXOKnobLimitsTuple limits = {};
      // The headphone output is index 8, just past the channels 0 to 7, and its limits come from
      // the fixed list position 3 instead of a selection held in the state.
      unit->QueryNthOutputPathTypeKnobLimits(unit->QueryNthOutputPathTypeForIndex(8, 3), &limits);
      KDXSetKnobLimits(fHeadphoneKnob, limits);
      fHeadphoneKnob->SetValueForce(state.headphoneGain, 0);
      fHeadphoneKnob->SetEnable(unit->QueryHeadphoneUnderMonitorControl() ? 0 : 1);
      fHeadphoneKnob->ShowHide(1);
    }
    // Link button p covers channels 2p and 2p + 1, so p = 1 is the pair 2 and 3.
    for (SInt32 p = 0; p < 4; ++p) {
      if (auto* b = fInputLinkButtons[p]) {
        b->SetState(unit->QueryInLink(p) ? 1 : 0, 0);
        b->ShowHide(1);
      }
      if (auto* b = fOutputLinkButtons[p]) {
        b->SetState(unit->QueryOutLink(p) ? 1 : 0, 0);
        b->ShowHide(1);
      }
    }
    Show(fPowerModeButton, !trv8);
    ShowList(fDigitalSyncWidgets, !trv8);
  } else if (type == 2 || type == 3) {
    // Types 2 and 3 have their own knobs and mute button in place of the channel rows, and their
    // sections use the analog bounds, not the bevel bounds of the other types.
    Show(fDigitalLockLight, true);
    for (KDXGlossyTrackedButton* light : fDigitalLockLights) Show(light, false);
    SetSectionLabel(fInputSectionLabel, "Inputs", fAnalogInputBounds);
    SetSectionLabel(fOutputSectionLabel, "Outputs", fAnalogOutputBounds);
    SetBevel(fInputBevel, fAnalogInputBounds);
    SetBevel(fOutputBevel, fAnalogOutputBounds);
    HideChannelControls();
    // The card decides which list is hidden, and the diagram button appears just when there is no
    // card.
    if (!unit->QueryHas7kAdatCard()) {
      ShowList(fTRV2HiddenWidgets, false);
      Show(fTRV2DiagramButton, true);
    } else {
      ShowList(fTRV2CardHiddenWidgets, false);
      Show(fTRV2DiagramButton, false);
    }
    ShowList(fDigitalSyncWidgets, true);
    Show(fTRVHeadphoneKnob, true);
    Show(fTRVMonitorKnob, true);
    Show(fTRVPreGainKnob, true);
    Show(fHardMuteButton, true);
    Show(fPowerModeButton, false);
  } else if (type == 5) {
    Show(fDigitalLockLight, false);
    for (KDXGlossyTrackedButton* light : fDigitalLockLights) Show(light, true);
    SetSectionLabel(fInputSectionLabel, "AES Inputs", fInputBevelBounds);
    SetSectionLabel(fOutputSectionLabel, "AES Outputs", fOutputBevelBounds);
    SetBevel(fInputBevel, fInputBevelBounds);
    SetBevel(fOutputBevel, fOutputBevelBounds);
    HideChannelControls();
    ShowList(fAESHiddenWidgets, false);
    ShowList(fDigitalSyncWidgets, false);
    Show(fTRV2DiagramButton, false);
    Show(fPowerModeButton, false);
  }
  // Types 4, 6 and 7 keep what the previous activation left.
  // 5. Digital section.
  const bool adat = unit->QueryHas7kAdatCard();
  // One popup serves two purposes: the FireWire return without the card, the optical input choice
  // with it. Helper, menu and state must change together, or a choice would go to the wrong
  // handler.
  if (!adat) {
    if (fReturnsPopup != nullptr) {
      fReturnsPopup->SetHelper(sHandleFireWireReturnSwitch);
      // The menu is swapped before the state is set, since the state selects an item of the new
      // menu.
      if (fReturnsPopup->QueryPopupMenu() != nullptr) fReturnsPopup->QueryPopupMenu()->SetMenu(fReturnsMenu);
      fReturnsPopup->SetState(unit->QueryUsesFirewireReturn(), 0);
    }
    Enable(fOptoOutPopup, false);
  } else {
    if (fReturnsPopup != nullptr) {
      fReturnsPopup->SetHelper(sHandleOptoInSelSwitch);
      if (fReturnsPopup->QueryPopupMenu() != nullptr) fReturnsPopup->QueryPopupMenu()->SetMenu(fOptoMenu);
      fReturnsPopup->SetState(unit->QueryUsesOptoSpdifInput(), 0);
      fReturnsPopup->ShowHide(1);
    }
    // Comes after the branch by box type, so for a widget both of them touch, the optical setting
    // decides.
    UpdateInputOpticalMeterVisibility(unit->QueryUsesOptoSpdifInput() != 0);
    if (fOptoOutPopup != nullptr) {
      fOptoOutPopup->SetEnable(1);
      fOptoOutPopup->SetState(unit->QueryUsesOptoSpdifOutput(), 0);
      fOptoOutPopup->ShowHide(1);
    }
    UpdateOutputOpticalMeterVisibility(unit->QueryUsesOptoSpdifOutput() != 0);
  }
  if (fDigitalInSourcePopup != nullptr) fDigitalInSourcePopup->SetState(state.digitalInputSource, 0);
  if (fWordClockOutPopup != nullptr) fWordClockOutPopup->SetState(state.wordClockOutputMode, 0);
  if (fDigitalInSRCButton != nullptr) fDigitalInSRCButton->SetState(state.digitalInputSRC, 0);
  // Repeated outside the type branches so that the knob's value follows the box for types that did
  // not load it above.
  if (fHeadphoneKnob != nullptr) fHeadphoneKnob->SetValueForce(state.headphoneGain, 0);
  // Asked over the connection by box ID, not read from the backing state like the settings above,
  // and kept in fClockSource for the popup.
  fClockSource = long(VXOGetBoxClockSource(fConnection, UInt32(box)));
  if (fClockSourcePopup != nullptr) fClockSourcePopup->SetState(fClockSource, 0);
  // 6. Mixer section and channel names.
  RefreshMixerSection();
  // 7. Drawn in one batch, on fresh ground: widgets hidden or moved while
  // frozen (titles, bevels, plaques of another box type) leave nothing.
  Unfreeze();
  RestoreBackground(fBounds);
  // DrawWidgets needs the backing focused, so the two focus calls must stay around it, and the
  // flushes come after the drawing is complete.
  FocusBacking();
  DrawWidgets();
  UnfocusBacking();
  Flush();
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

// Optical input hides the listed widgets and any other setting shows them. ActivateHost calls this
// inside its own batch, so the Accumulate pairs nest and each must stay balanced.
void KDXVXOWidgetHost::UpdateInputOpticalMeterVisibility(bool optical) {
  if (fBacking != nullptr) fBacking->Accumulate();
  ShowList(fOpticalInHiddenWidgets, !optical);
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

void KDXVXOWidgetHost::UpdateOutputOpticalMeterVisibility(bool optical) {
  if (fBacking != nullptr) fBacking->Accumulate();
  ShowList(fOpticalOutHiddenWidgets, !optical);
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

// Rebuilds the tabs from the system model. With no model or no units the tab count becomes 0, the
// selection works out as -1, and nothing is selected.
void KDXVXOWidgetHost::CacheBoxes() {
  if (fBoxTabs == nullptr) return;
  const long n = gVXOSystemModel != nullptr ? long(gVXOSystemModel->GetNumberOfUnits()) : 0;
  const long cur = QueryCurrentBox();
  fBoxTabs->SetNumberOfTabs(n, 0);
  for (long i = 0; i < n; ++i) {
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(i));
    // A missing unit keeps its place in the row, so tab i still stands for unit i.
    if (unit == nullptr) continue;
    char name[256] = {};
    unit->QueryBoxName(name);
    fBoxTabs->SetNthTabName(i, KDXString(name), 0);
    // Ties the tab to the box's serial number as well as its position.
    fBoxTabs->SetTabMap(i, long(unit->QueryBoxSerialNumber()));
  }
  // Falls back to the last tab when the current box index is past the end: with cur = 3 and two
  // units, tab 1 is selected.
  const long sel = cur < n ? cur : n - 1;
  if (sel < 0) return;
  if (sel < fBoxTabs->QueryNumberOfTabs()) fBoxTabs->SelectTab(sel);
  fBoxTabs->RefreshTabs(0);
}

// ---- the notifier

void KDXVXOWidgetHostChannelRefNotifier::InputPathChanged(SInt32 channel, SInt32 path) {
  fPane->RefreshInputPath(channel, path);
}

void KDXVXOWidgetHostChannelRefNotifier::PreampGainChanged(SInt32 channel, Float64 gain) {
  // The channel indexes an array of eight, so numbers outside 0 to 7 are dropped. The knob is set
  // with 0 as in ActivateHost, since the change has already been made elsewhere.
  if (channel >= 0 && channel < 8 && fPane->fInputGainKnobs[channel] != nullptr)
    fPane->fInputGainKnobs[channel]->SetValueForce(gain, 0);
}

void KDXVXOWidgetHostChannelRefNotifier::OutputGainChanged(SInt32 channel, Float64 gain) {
  if (channel >= 0 && channel < 8 && fPane->fOutputGainKnobs[channel] != nullptr)
    fPane->fOutputGainKnobs[channel]->SetValueForce(gain, 0);
}

void KDXVXOWidgetHostChannelRefNotifier::CansOutputGainChanged(SInt32 channel, Float64 gain) {
  // The pane has a single headphone knob, which follows channel 0; changes on other channels are
  // ignored.
  if (channel == 0 && fPane->fHeadphoneKnob != nullptr) fPane->fHeadphoneKnob->SetValueForce(gain, 0);
}

void KDXVXOWidgetHostChannelRefNotifier::PhantomSwitchChanged(SInt32 channel, SInt32 on) {
  if (channel >= 0 && channel < 8 && fPane->fPhantomButtons[channel] != nullptr)
    fPane->fPhantomButtons[channel]->SetState(on, 0);
}

// The channel number is ignored and the names of both directions are read again, which keeps a
// single path for updating plaques.
void KDXVXOWidgetHostChannelRefNotifier::InputChannelNameChanged(SInt32) { fPane->UpdateChannelButtonNames(); }

void KDXVXOWidgetHostChannelRefNotifier::OutputChannelNameChanged(SInt32) { fPane->UpdateChannelButtonNames(); }

// ---- targeted refreshes

void KDXVXOWidgetHost::RefreshInputPath(long channel, long selection) {
  // Updates what depends on the path: the level popup, whether phantom can be switched, and the
  // knob's range. The gain value itself arrives through PreampGainChanged.
  if (channel < 0 || channel >= 8) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  const SInt32 type = unit->QueryNthInputPathTypeForIndex(SInt32(channel), SInt32(selection));
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthInputPathTypeKnobLimits(type, &limits);
  if (fInputLevelPopups[channel] != nullptr) fInputLevelPopups[channel]->SetState(selection, 0);
  if (fPhantomButtons[channel] != nullptr) fPhantomButtons[channel]->SetEnable(PhantomAllowed(*unit, type) ? 1 : 0);
  if (fInputGainKnobs[channel] != nullptr) KDXSetKnobLimits(fInputGainKnobs[channel], limits);
}

void KDXVXOWidgetHost::RefreshOutputControlsFromUnit(KDXVXOBackingData* bd) {
  // Changes to a box that is not shown, or made while the pane may not draw, are skipped;
  // ActivateHost reads the gains, paths and monitor state afresh when a box is shown.
  if (bd == nullptr || bd != QueryCurrentBoxConfig() || !QueryAllowFlushToWindow()) return;
  const SInt32 type = bd->QueryBoxType();
  // The other types have their channel rows hidden, so there is nothing to refresh.
  if (type != 0 && type != 1 && type != 8) return;
  if (fBacking != nullptr) fBacking->Accumulate();
  const KDXVXOBackingDataState& state = bd->QueryState();
  for (SInt32 k = 0; k < 8; ++k) {
    const SInt32 sel = state.outputPath[k];
    VXOKnobLimitsTuple limits = {};
    bd->QueryNthOutputPathTypeKnobLimits(bd->QueryNthOutputPathTypeForIndex(k, sel), &limits);
    const bool monitored = OutputUnderMonitorControl(*bd, k);
    Enable(fOutputPresetPopups[k], !monitored);
    if (auto* p = fOutputLevelPopups[k]) {
      p->SetState(sel, 0);
      p->SetEnable(monitored ? 0 : 1);
    }
    if (auto* knob = fOutputGainKnobs[k]) {
      KDXSetKnobLimits(knob, limits);
      knob->SetValueForce(state.outputBlocks[k].gain, 0);
      KDXVXOConsoleWindow::UpdateControlSurfaceOutputGain(QueryCurrentBox(), k, state.outputBlocks[k].gain);
      knob->SetEnable(monitored ? 0 : 1);
    }
    // Runs once per pair, on its even channel. At k = 4 it tests outputs 4 and 5 and works on link
    // button 2. One monitored output is enough to turn the link button off and disable it.
    if (k % 2 == 0) {
      if (auto* link = fOutputLinkButtons[k / 2]) {
        if (monitored || OutputUnderMonitorControl(*bd, k + 1)) {
          link->SetState(0, 0);
          link->SetEnable(0);
        } else {
          link->SetEnable(1);
        }
      }
    }
  }
  if (fHeadphoneKnob != nullptr) {
    fHeadphoneKnob->SetValueForce(state.headphoneGain, 0);
    fHeadphoneKnob->SetEnable(bd->QueryHeadphoneUnderMonitorControl() ? 0 : 1);
  }
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

void KDXVXOWidgetHost::UpdateChannelButtonNames() {
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  if (fBacking != nullptr) fBacking->Accumulate();
  for (SInt32 k = 0; k < 8; ++k) {
    KDXString name;
    // The box may have fewer than eight paths. Plaques past its count are not touched and keep the
    // name they had.
    if (fInputNamePlaques[k] != nullptr && k < unit->QueryNumberOfInputPaths())
      fInputNamePlaques[k]->SetName(unit->QueryNthInputPathUserName(k, name));
    if (fOutputNamePlaques[k] != nullptr && k < unit->QueryNumberOfOutputPaths())
      fOutputNamePlaques[k]->SetName(unit->QueryNthOutputPathUserName(k, name));
  }
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}
