// The strip pane's edits: each changes the target strip, or, on a selected
// strip, every selected strip of the row (the fader, the stereo pan and
// the trim only with Control held), then shows the new value again.
// Crosspoint changes of one edit reach the bus's DSP mixer as one batch.
#include <cmath>

#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerStripPane.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"
#include "widgets/KDXKeyModifiers.h"

namespace {

using kdxmixer::Live;

// Crosspoint collection on the bus around one edit, only with a strip and
// its bus.
class CrosspointBatch {
 public:
  // The strip only gates the batch: with no strip, or a bus that is not live, fBus stays null and
  // both ends do nothing, so callers can pass null for either.
  CrosspointBatch(VXOAbstractChannelStrip* strip, VXOMixerBus* bus)
      : fBus(strip != nullptr && kdxmixer::BusIsLive(bus) ? bus : nullptr) {
    if (fBus) fBus->AccumulateCrosspointChanges();
  }
  ~CrosspointBatch() {
    // The edit ran since the constructor's check, so the bus is checked again before it is
    // dereferenced.
    if (fBus && kdxmixer::BusIsLive(fBus)) fBus->FlushCrosspointChanges();
  }
  CrosspointBatch(const CrosspointBatch&) = delete;
  CrosspointBatch& operator=(const CrosspointBatch&) = delete;

 private:
  VXOMixerBus* fBus;
};

// A parameter touched before an edit and released after it.
class Touched {
 public:
  // The destructor releases on every way out of the scope. Both ends ask Linked() afresh through
  // the pane, so the selection must stay the same in between for touch and release to reach the
  // same strips.
  Touched(KDXMixerStripPane* pane, long p) : fPane(pane), fP(p) { fPane->TouchParameter(fP); }
  ~Touched() { fPane->ReleaseParameter(fP); }
  Touched(const Touched&) = delete;
  Touched& operator=(const Touched&) = delete;

 private:
  KDXMixerStripPane* fPane;
  long fP;
};

}  // namespace

// The row test belongs here because callers dereference fRow without a check of their own once
// this holds.
bool KDXMixerStripPane::Linked() const { return QuerySelected() && gUseAdHocLinks && fRow != nullptr; }

// Without Control, even a selected strip moves alone. Values from the master fader's MIDI
// controller also arrive here and follow the same rule.
void KDXMixerStripPane::SetFaderGain(double gain, bool) {
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  if (Linked() && KDXIsControlKeyDown()) {
    // Only the bus of this strip collects. With no live strip the batch is empty, yet the row
    // still gets the edit.
    CrosspointBatch batch(s, s ? s->QueryTargetBus() : nullptr);
    fRow->SetFaderGainOnSelectedStrips(gain);
  } else if (s != nullptr) {
    s->SetFaderGain(gain);
  }
  UpdateFaderGain();
}

void KDXMixerStripPane::SetStereoPan(double lr, bool) {
  // The result is dropped; the call is made for its side effect of setting fSourceChannel from the
  // strip's source.
  QueryBox();
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  if (Linked() && KDXIsControlKeyDown()) {
    CrosspointBatch batch(s, s ? s->QueryTargetBus() : nullptr);
    fRow->SetSteroPanOnSelectedStrips(lr);
  } else if (s != nullptr) {
    s->SetPan_LR(lr);
  }
  UpdateStereoPan();
}

void KDXMixerStripPane::SetTrimGain(double gain, bool) {
  QueryBox();
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  // Same Control rule as the fader and the stereo pan, but without a crosspoint batch around the
  // row's edit.
  if (Linked() && KDXIsControlKeyDown())
    fRow->SetInputGainOnSelectedStrips(gain);
  else if (s != nullptr)
    s->SetInputGain(gain);
  UpdateTrimGain();
}

void KDXMixerStripPane::SetSurroundPan(double x, double y) {
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  // Selection alone spreads this edit; Control is not asked for, unlike the stereo pan. No Update
  // call follows either, so a caller must refresh its own display.
  if (Linked()) {
    CrosspointBatch batch(s, s ? s->QueryTargetBus() : nullptr);
    fRow->SetSurroundPanOnSelectedStrips(x, y);
  } else if (s != nullptr) {
    s->SetPan(x, y);
  }
}

void KDXMixerStripPane::SetMute(int state, bool) {
  QueryBox();
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  {
    // The inner block ends the touch before UpdateMute shows the result.
    Touched touched(this, VXOAbstractChannelStrip::kMute);
    VXOMixerBus* bus = s ? s->QueryTargetBus() : nullptr;
    // Option wins over the selection: this strip is set first, then the whole bus, and the row is
    // refreshed because other strips changed too. Without a live strip nothing happens.
    if (KDXIsOptionKeyDown()) {
      if (s != nullptr) s->SetMute(double(state));
      if (s != nullptr && kdxmixer::BusIsLive(bus)) {
        bus->SetAllMutes(state != 0);
        if (fRow) fRow->RefreshStripsFromModel();
      }
    } else if (Linked()) {
      // Declared inside the touched block, so the batch is flushed before the parameter is
      // released.
      CrosspointBatch batch(s, bus);
      fRow->SetMuteOnSelectedStrips(state != 0);
    } else if (s != nullptr) {
      // A single strip takes the number itself, while the row and the bus take only zero or not
      // zero: a state of 2 arrives here as 2.0, there as true.
      s->SetMute(double(state));
    }
  }
  UpdateMute();
}

void KDXMixerStripPane::SetSolo(int state, bool) {
  QueryBox();
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  {
    Touched touched(this, VXOAbstractChannelStrip::kSolo);
    VXOMixerBus* bus = s ? s->QueryTargetBus() : nullptr;
    const bool live = s != nullptr && kdxmixer::BusIsLive(bus);
    // The keys are tested in order, Option, Command, then selection, so Option wins when both keys
    // are held. In both key branches the row is refreshed even when no live bus took the edit.
    if (KDXIsOptionKeyDown()) {
      if (live) bus->SetAllSolos(state != 0);
      if (fRow) fRow->RefreshStripsFromModel();
    } else if (KDXIsCommandKeyDown()) {
      // The bus is given only the strip; state plays no part in this branch.
      if (live) bus->SetUniqueSolo(s);
      if (fRow) fRow->RefreshStripsFromModel();
    } else if (Linked()) {
      CrosspointBatch batch(s, bus);
      fRow->SetSoloOnSelectedStrips(state != 0);
    } else if (s != nullptr) {
      s->SetSolo(double(state));
    }
  }
  UpdateSolo();
}

void KDXMixerStripPane::SetPhaseInvert(int state, bool) {
  QueryBox();
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  {
    Touched touched(this, VXOAbstractChannelStrip::kPhaseInvert);
    // No modifier key is consulted here: the selection alone decides between the row and this
    // strip.
    if (Linked()) {
      CrosspointBatch batch(s, s ? s->QueryTargetBus() : nullptr);
      fRow->SetPhaseInvertEnabledOnSelectedStrips(state != 0);
    } else if (s != nullptr) {
      s->SetPhaseInvertEnabled(double(state));
    }
  }
  UpdatePhaseInvert();
}

void KDXMixerStripPane::SetRecordEnable(int state, bool) {
  QueryBox();
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  {
    Touched touched(this, VXOAbstractChannelStrip::kRecordEnable);
    VXOMixerBus* bus = s ? s->QueryTargetBus() : nullptr;
    if (KDXIsOptionKeyDown()) {
      if (s != nullptr && kdxmixer::BusIsLive(bus)) bus->SetAllRecordEnable(state != 0);
      if (fRow) fRow->RefreshStripsFromModel();
    } else if (Linked()) {
      // Goes to the row without a crosspoint batch, unlike mute and solo.
      fRow->SetRecordEnableOnSelectedStrips(state != 0);
    } else if (s != nullptr) {
      s->SetRecordEnable(double(state));
    }
  }
  UpdateRecordEnable();
}

void KDXMixerStripPane::SetP48(int state) {
  // Must come before fSourceChannel is read below, since this call sets it; the channel is -1 when
  // there is no box.
  KDXVXOBackingData* box = QueryBox();
  // Phantom power is set on the strip and on the box's channel, each only if present. The
  // selection is ignored, so only this strip is affected.
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetPhantomPower(double(state));
  if (box != nullptr && fSourceChannel >= 0) box->SetNthPhantomSwitch(SInt32(fSourceChannel), state);
}

void KDXMixerStripPane::SetInputMode(long index) {
  if (Linked())
    fRow->SetInputPathOnSelectedStrips(index);
  else if (VXOAbstractChannelStrip* s = Live(fModelStrip))
    s->SetInputPath(double(index));
}

void KDXMixerStripPane::SetCharacter(long type) {
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  // Declared at function level, so the release comes after the changes are flushed.
  Touched touched(this, VXOAbstractChannelStrip::kCharacterType);
  if (Linked()) {
    if (s) s->AccumulateChanges();
    fRow->SetCharacterTypeOnSelectedStrips(type);
    // The row's edit ran in between, so the strip must still be live before it is flushed.
    if (s && Live(s)) s->FlushChanges();
  } else if (s != nullptr) {
    s->SetCharacterType(double(type));
  }
}

void KDXMixerStripPane::SetCharacterBypass(bool bypass) {
  VXOAbstractChannelStrip* s = Live(QueryTargetStrip());
  Touched touched(this, VXOAbstractChannelStrip::kCharacterBypass);
  // Accumulate and flush bracket the row's edit on this strip only, as in SetCharacter.
  if (Linked()) {
    if (s) s->AccumulateChanges();
    fRow->SetCharacterBypassOnSelectedStrips(bypass ? 1 : 0);
    if (s && Live(s)) s->FlushChanges();
  } else if (s != nullptr) {
    s->SetCharacterBypass(bypass ? 1.0 : 0.0);
  }
}

void KDXMixerStripPane::SelectBusNumber(long i) {
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  // An index out of range gives null, which is handed on rather than refused: with 8 busses, 0 to
  // 7 pick a bus, while -1 and 8 both pass null.
  VXOMixerBus* bus = mixer != nullptr && i >= 0 && i < mixer->QueryNumberOfBusses() ? mixer->QueryNthBus(i) : nullptr;
  if (Linked())
    fRow->SetTargetBusOnSelectedStrips(bus);
  else
    SetTargetBus(bus);
  RedrawMe();
}

void KDXMixerStripPane::SetNthInsertToPluginTypeIndex(long n, long type) {
  // A type of -2 stays on this strip even when it is selected.
  if (Linked() && type != -2) {
    fRow->SetNthInsertToPluginTypeIndexOnSelectedStrips(n, type);
  } else if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) {
    // The slot manager answers an error code, not whether anything
    // changed: the slots are shown again either way.
    s->SetNthInsertToPluginTypeIndex(n, type);
    // The pane is null when the section mask leaves the inserts out.
    if (fInsertPane != nullptr) fInsertPane->UpdateFromModel();
  }
}

void KDXMixerStripPane::SetNthInsertToSendToBus(long n, long bus) {
  if (Linked()) {
    // Every bus number goes to the row on a selected strip; there is no exception like the -2
    // above.
    fRow->SetNthInsertToSendToBusOnSelectedStrips(n, bus);
  } else if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) {
    s->SetNthInsertToSendToBus(n, bus);
    if (fInsertPane != nullptr) fInsertPane->UpdateFromModel();
  }
}

void KDXMixerStripPane::AutoAssignDirectOut(int pre) {
  if (Linked()) {
    fRow->AutoAssignDirectOutOnSelectedStrips(pre);
  } else if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) {
    s->AutoAssignDirectOut(pre);
    // Record enable is shown again only on this path; on a selected strip the row call is the last
    // step.
    RefreshRecordEnable();
  }
}

void KDXMixerStripPane::DeassignDirectOut(int pre) {
  if (Linked()) {
    fRow->DeassignDirectOutOnSelectedStrips(pre);
  } else if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) {
    s->DeassignDirectOut(pre);
    RefreshRecordEnable();
  }
}

// Selection alone decides, without Control, so on a selected strip a touch reaches all selected
// strips even when the fader edit that follows moves just one.
void KDXMixerStripPane::TouchParameter(long p) {
  if (Linked())
    fRow->TouchParameterOnSelectedStrips(p);
  else if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip()))
    s->TouchParameter(p);
}

// Must choose its strips by the same test as TouchParameter, or a touched strip would be left
// unreleased.
void KDXMixerStripPane::ReleaseParameter(long p) {
  if (Linked())
    fRow->ReleaseParameterOnSelectedStrips(p);
  else if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip()))
    s->ReleaseParameter(p);
}
