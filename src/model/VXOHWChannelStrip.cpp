/*
 * Connects a mixer strip to one or more input channels of a box. Values travel in two directions:
 * loading copies the box's current settings into the strip's parameters, while the Do operations
 * push a new value out to the box for each channel the strip covers. Both look the box up from the
 * source first and do nothing when there is none, so the source has to be set before either is of
 * use. The bus strip at the end only takes its source and its buss width.
 */
#include "model/VXOHWChannelStrip.h"

#include <cmath>

#include "boxaccess/VXOGains.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

// ---- hardware strip

VXOHWChannelStrip::VXOHWChannelStrip() : VXOAbstractChannelStrip(1, 0, 0, false) {}

VXOHWChannelStrip::VXOHWChannelStrip(const VXOChannelRef& source, long bussWidth, long bussBase, long soloBussBase,
                                     bool doesSafeSolo)
    : VXOAbstractChannelStrip(bussWidth, bussBase, soloBussBase, doesSafeSolo) {
  // The source comes first because the load below finds its box through it.
  VXOHWChannelStrip::SetSource(source);
  LoadDataFromSystemModel();
}

VXOHWChannelStrip* VXOHWChannelStrip_Factory() { return new VXOHWChannelStrip; }

// Looked up by UID on each call, so the strip keeps no box pointer that could go stale.
KDXVXOBackingData* VXOHWChannelStrip::SourceBox() const {
  const VXOChannelRef& source = QuerySource();
  // Busses and strip slots name no box: the hardware operations do nothing.
  if (source.mType != VXOChannelRef::kBoxChannels || gVXOSystemModel == nullptr) return nullptr;
  return gVXOSystemModel->FindUnit(source.mBoxUID);
}

void VXOHWChannelStrip::SetSource(const VXOChannelRef& source) {
  // The base stores the source that SourceBox reads next. Without a box, the name is left as the
  // base call left it.
  VXOAbstractChannelStrip::SetSource(source);
  if (KDXVXOBackingData* box = SourceBox()) {
    KDXString name("");
    box->QueryNthInputPathUserName(QuerySource().mIndex, name);
    SetName(name);
  }
}

void VXOHWChannelStrip::LoadDataFromSystemModel() {
  KDXVXOBackingData* box = SourceBox();
  if (box == nullptr) return;
  const SInt32 ch = QuerySource().mIndex;
  KDXString name("");
  box->QueryNthInputPathUserName(ch, name);
  SetName(name);
  StoreParameter(kInputPath, double(box->GetNthInputPath(ch)));
  StoreParameter(kInputGain, box->GetNthPreampGain(ch));
  StoreParameter(kPhantomPower, double(box->GetNthPhantomSwitch(ch)));
  // Guards the mix arrays: a channel outside them keeps the fader, pan, mute and solo values it
  // already had.
  if (ch >= 0 && ch < kKDXMixerInputs) {
    const KDXVXOBackingDataState& state = box->QueryState();
    StoreParameter(kFaderGain, state.mixGain[0][ch]);
    StoreParameter(kPanLR, state.mixPan[0][ch]);
    StoreParameter(kMute, double(state.mixMute[0][ch]));
    StoreParameter(kSolo, double(state.mixSolo[0][ch]));
  }
}

VXOKnobLimitsTuple VXOHWChannelStrip::QueryInputControlLimits() {
  VXOKnobLimitsTuple limits{};
  limits.flag6 = 0;
  KDXVXOBackingData* box = SourceBox();
  if (box == nullptr) return limits;
  // The parameter holds a position in the channel's own list of paths, while knob limits are
  // looked up by path type, so it is translated first; -1 means no such position.
  const SInt32 type =
      box->QueryNthInputPathTypeForIndex(QuerySource().mIndex, VXOParameterPosition(QueryParameter(kInputPath)));
  if (type == -1) return limits;
  box->QueryNthInputPathTypeKnobLimits(type, &limits);
  // Set after the box has filled the tuple, so it reads 1 whatever that call wrote there.
  limits.flag6 = 1;
  return limits;
}

void VXOHWChannelStrip::DoSetPhantomPower(double value) {
  KDXVXOBackingData* box = SourceBox();
  if (box == nullptr) return;
  // Truncation makes 0.9 switch to 0 and 1.7 to 1. A strip of width 2 whose source index is 4
  // writes channels 4 and 5.
  for (long c = 0; c < QueryStripWidth(); c++)
    box->SetNthPhantomSwitch(QuerySource().mIndex + SInt32(c), SInt32(std::trunc(value)));
}

void VXOHWChannelStrip::DoSetInputGain(double value) {
  KDXVXOBackingData* box = SourceBox();
  if (box == nullptr) return;
  for (long c = 0; c < QueryStripWidth(); c++) box->SetNthPreampGain(QuerySource().mIndex + SInt32(c), value);
}

void VXOHWChannelStrip::SetInputPathOfChannel(KDXVXOBackingData* box, SInt32 ch, SInt32 k) {
  const SInt32 type = box->QueryNthInputPathTypeForIndex(ch, k);
  // A position the channel does not offer changes nothing.
  if (type == -1 || ch < 0 || ch >= kKDXControlBlocks) return;
  // The state records the position k in both places, but the box call takes the type that k maps
  // to on this channel.
  KDXVXOBackingDataState& state = box->QueryState();
  state.inputBlocks[ch].path = k;
  state.inputPath[ch] = k;
  box->SetNthInputPath(ch, type);
  VXOKnobLimitsTuple limits{};
  box->QueryNthInputPathTypeKnobLimits(type, &limits);
  VXOSetBoxNthPad(nullptr, UInt32(box->QueryCurrentBoxID()), UInt32(ch), limits.flag5);
  // Choosing a path resets the preamp to the path type's preset gain.
  box->SetNthPreampGain(ch, double(limits.factor2));
}

void VXOHWChannelStrip::DoSetInputPath(double value) {
  KDXVXOBackingData* box = SourceBox();
  if (box == nullptr) return;
  const SInt32 k = VXOParameterPosition(value);
  for (long c = 0; c < QueryStripWidth(); c++) {
    const SInt32 ch = QuerySource().mIndex + SInt32(c);
    // Pairs are (0,1), (2,3) and so on: for ch 5, ch / 2 is link 2 and ch ^ 1 is channel 4. A
    // strip covering both halves sets each channel twice with the same k, which ends in the same
    // state.
    SetInputPathOfChannel(box, ch, k);
    // A linked pair's partner follows, even when ch had no such position.
    if (box->QueryInLink(ch / 2)) SetInputPathOfChannel(box, ch ^ 1, k);
  }
}

// ---- bus channel strip

VXOBusChannelStrip::VXOBusChannelStrip(const VXOChannelRef& source) : VXOAbstractChannelStrip(1, 0, 0, false) {
  VXOAbstractChannelStrip::SetSource(source);
  // The buss width is the base's own field, set through the archive's key
  // only; a bus source fixes it here.
  if (VXOMixerBus* bus = source.QueryBus()) SetBussWidth(bus->QueryWidth());
}
