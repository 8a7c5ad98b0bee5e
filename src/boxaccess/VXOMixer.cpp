/*
 * Turns gain, pan, mute, solo and bus master settings into address and value pairs for a box's
 * hardware mixer. Calls that name a box by index go through WithBox, which takes the library lock
 * and finds the record; a setter then checks its ranges, stores the setting in the mixer mirror
 * and works out the pairs with the mirror's mutes and solos applied, so the store has to come
 * first. SendTuples is the one way out for mixer pairs, while patchbay routes bypass it.
 * VXOUsesWideMixer chooses between two layouts: wide, with one gain table, and serial, with eight
 * channels and a FireWire input per bus.
 */
#include "boxaccess/VXOMixer.h"

#include <cmath>

#include "boxaccess/VXOFCPCommands.h"
#include "framework/KDXDebug.h"

namespace {

constexpr OSStatus kNoBox = -1;

// A reference into the record itself: writing through it changes the stored mirror, so the library
// lock must be held.
VXOMixerSnapshot& Mixer(VXODriverReference* r) { return r->fSnapshot.mixer; }

// One row of 52 channels per bus: bus 2, channel 3 is entry 2 * 52 + 3 = 107. The pan table uses
// the same formula with the bus pair as the row.
UInt32 WideIndex(UInt32 bus, UInt32 channel) { return bus * kVXOWideMixerChannels + channel; }
// Rows of eight: bus 2, channel 3 is entry 19. The FireWire gains are indexed the same way, using
// column 0 of each row.
UInt32 SerialIndex(UInt32 bus, UInt32 channel) { return bus * kVXOSerialChannels + channel; }
// Mutes and solos are kept in rows of their own width, shared by both layouts, so an index made
// for a gain table must not be used on them.
UInt32 EntryIndex(UInt32 bus, UInt32 channel) { return bus * kVXOMixerChannels + channel; }

// The stored value of a crosspoint in the layout's coding.
// The tuples to the box, unless its sends are held.
OSStatus SendTuples(VXODriverReference* r, UInt32 count, const UInt32* tuples) {
  // Nothing is queued during a hold: the caller has already updated the mirror, and a later
  // release does not send what was dropped here.
  return r->fMixerSendHolds ? OSStatus(0) : VXOUpdateMixerTable(r, count, tuples);
}

// Bus masters are set through the same functions on both layouts, so their value coding has to be
// picked here rather than by the caller.
UInt32 Code(const VXODriverReference* r, Float64 gain) {
  return VXOUsesWideMixer(r) ? VXOWideCrossPointValue(gain) : VXOSerialCrossPointValue(gain);
}

// Silencing never touches the stored gain; 0.0 is sent in its place. When the crosspoint becomes
// audible again its level comes back from the mirror.
Float64 WideEffective(VXODriverReference* r, UInt32 bus, UInt32 channel) {
  return VXOCrossPointAudible(Mixer(r), bus, channel) ? Mixer(r).fWideGains[WideIndex(bus, channel)] : 0.0;
}
Float64 SerialEffective(VXODriverReference* r, UInt32 bus, UInt32 channel) {
  return VXOCrossPointAudible(Mixer(r), bus, channel) ? Mixer(r).fSerialGains[SerialIndex(bus, channel)] : 0.0;
}
// The FireWire input's audibility is that of its return channel entry.
Boolean FWAudible(VXODriverReference* r, UInt32 bus) {
  // The mute and solo entry is found through the stored channel index plus kVXOFWReturnChannel,
  // not at serial channel number 8.
  return VXOCrossPointAudible(Mixer(r), bus, Mixer(r).fFWChannelIndex[SerialIndex(bus, 0)] + kVXOFWReturnChannel);
}
Float64 FWEffective(VXODriverReference* r, UInt32 bus) {
  return FWAudible(r, bus) ? Mixer(r).fFWGains[SerialIndex(bus, 0)] : 0.0;
}
// Solos act on crosspoints and do not enter here; the bus's own mute alone turns its master to
// 0.0.
Float64 MasterEffective(VXODriverReference* r, UInt32 bus) {
  return Mixer(r).fBusMasterMutes[bus] ? 0.0 : Mixer(r).fBusMasterGains[bus];
}

// The tuple of channel c of bus b as the box's layout addresses it (serial:
// c of 8 or more is the bus's FireWire input).
void CrossPointTuple(VXODriverReference* r, UInt32 bus, UInt32 channel, UInt32* tuple) {
  // Both words derive from the mirror, so a caller must store the new gain, mute or solo before
  // calling, or the old state goes out. The tuple needs room for two words, address first. In the
  // serial layout channels 8, 9 and 20 of a bus give the same FireWire tuple.
  if (VXOUsesWideMixer(r)) {
    tuple[0] = VXOWideCrossPointAddress(r, bus, channel);
    tuple[1] = VXOWideCrossPointValue(WideEffective(r, bus, channel));
  } else if (channel < kVXOSerialChannels) {
    tuple[0] = VXOSerialCrossPointAddress(bus, channel);
    tuple[1] = VXOSerialCrossPointValue(SerialEffective(r, bus, channel));
  } else {
    tuple[0] = VXOSerialFWInputAddress(bus);
    tuple[1] = VXOSerialCrossPointValue(FWEffective(r, bus));
  }
}

// The channels a mute or solo may name on this box.
UInt32 EntryChannelLimit(const VXODriverReference* r) {
  // A serial box accepts entry channels beyond its eight gain channels, since the FireWire input's
  // mute and solo lie further along the same row.
  return VXOUsesWideMixer(r) ? VXOWideChannelLimit(r) : kVXOMixerChannels;
}

// Runs f with the box's record under the lock; -1 without the box.
template <typename F>
OSStatus WithBox(UInt32 box, F f) {
  // The lock is taken before the lookup and held until f has returned, so another thread cannot
  // unlink the record while f works on it.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? f(r) : kNoBox;
}

OSStatus SetSerialGain(VXODriverReference* r, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain) {
  dprintf("VXOSetSerialCrossPointGain: bn: %d bsn: %d chan: %d gn: %f ", int(box), int(bus), int(channel), gain);
  if (bus >= kVXOMixerBusses || channel >= kVXOSerialChannels) return kVXOErrInvalidParameter;
  VXOMixerSnapshot& m = Mixer(r);
  m.fSerialGains[SerialIndex(bus, channel)] = gain;
  const UInt32 e = EntryIndex(bus, channel);
  dprintf("VXOSetSerialCrossPointGain: bn: %d bsn: %d chan: %d gn: %f mt: %d sl: %d hs: %d", int(box), int(bus),
          int(channel), gain, int(m.fCrossPointMutes[e]), int(m.fCrossPointSolos[e]), int(m.fBusHasSolo[bus]));
  // The value passes through SerialEffective: a gain of 0.8 set on an inaudible crosspoint is
  // stored as 0.8 and sent as 0.0.
  const UInt32 tuple[2] = {VXOSerialCrossPointAddress(bus, channel),
                           VXOSerialCrossPointValue(SerialEffective(r, bus, channel))};
  return SendTuples(r, 1, tuple);
}

OSStatus SetFWGain(VXODriverReference* r, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain) {
  dprintf("VXOSetFWCrossPointGain: bn: %d bsn: %d chan: %d gn: %f ", int(box), int(bus), int(channel), gain);
  if (bus >= kVXOMixerStereoBusses || channel != 0) return kVXOErrInvalidParameter;
  Mixer(r).fFWGains[SerialIndex(bus, 0)] = gain;
  const UInt32 tuple[2] = {VXOSerialFWInputAddress(bus), VXOSerialCrossPointValue(FWEffective(r, bus))};
  return SendTuples(r, 1, tuple);
}

OSStatus SetSerialStereoGain(VXODriverReference* r, UInt32 box, UInt32 pair, UInt32 channel, Float64 gain,
                             Float64 pan) {
  dprintf("VXOSetSerialStereoCrossPointGain: bn: %d bsn: %d chan: %d gn: %f ", int(box), int(pair), int(channel),
          gain);
  if (pair >= kVXOMixerStereoBusses || channel >= kVXOSerialChannels) return kVXOErrInvalidParameter;
  VXOMixerSnapshot& m = Mixer(r);
  // Pan 0..1 becomes an angle of 0..90 degrees, giving constant power: pan 0 puts the whole gain
  // on the left bus, pan 1 on the right, and pan 0.5 with gain 1.0 puts about 0.707 on each.
  const Float64 angle = pan * M_PI / 2;
  const UInt32 left = 2 * pair, right = 2 * pair + 1;
  m.fSerialGains[SerialIndex(left, channel)] = std::cos(angle) * gain;
  m.fSerialGains[SerialIndex(right, channel)] = std::sin(angle) * gain;
  // The gains have a row per bus, but the pan belongs to the pair and is stored once, under the
  // pair number.
  m.fSerialPans[SerialIndex(pair, channel)] = pan;
  const Boolean audible = VXOCrossPointAudible(m, left, channel);
  const UInt32 tuples[4] = {
      VXOSerialCrossPointAddress(left, channel),
      VXOSerialCrossPointValue(audible ? m.fSerialGains[SerialIndex(left, channel)] : 0.0),
      VXOSerialCrossPointAddress(right, channel),
      VXOSerialCrossPointValue(audible ? m.fSerialGains[SerialIndex(right, channel)] : 0.0)};
  return SendTuples(r, 2, tuples);
}

OSStatus SetFWStereoGain(VXODriverReference* r, UInt32 box, UInt32 pair, UInt32 channel, Float64 gain) {
  dprintf("VXOSetFWStereoCrossPointGain: bn: %d bsn: %d chan: %d gn: %f ", int(box), int(pair), int(channel), gain);
  if (pair >= kVXOMixerStereoBusses || channel != 0) return kVXOErrInvalidParameter;
  const UInt32 left = 2 * pair, right = 2 * pair + 1;
  Mixer(r).fFWGains[SerialIndex(left, 0)] = gain;
  Mixer(r).fFWGains[SerialIndex(right, 0)] = gain;
  // The FireWire input has no pan, so both sides carry the same value.
  const UInt32 value = VXOSerialCrossPointValue(FWAudible(r, left) ? gain : 0.0);
  const UInt32 tuples[4] = {VXOSerialFWInputAddress(left), value, VXOSerialFWInputAddress(right), value};
  return SendTuples(r, 2, tuples);
}

OSStatus SendSolo(VXODriverReference* r, UInt32 count, const UInt32* tuples) {
  if (VXOUsesWideMixer(r))
    dprintf("   Updating %d Wide crosspoints", int(count));
  else
    dprintf("   Updating %d crosspoints", int(count));
  // A count of 0 means the solo already held its value; it answers 0 without sending an empty
  // frame.
  return count ? SendTuples(r, count, tuples) : 0;
}

UInt32 SoloHelper(VXODriverReference* r, UInt32 bus, UInt32 channel, UInt32 solo, UInt32* tuples) {
  return VXOUsesWideMixer(r) ? VXOWideSetMixerSoloHelper(r, bus, channel, solo, tuples)
                             : VXOSetMixerSoloHelper(r, bus, channel, solo, tuples);
}

}  // namespace

// Stores the solo and the bus's has-solo over the first `width` entries;
// true when has-solo changed. Callers have checked bus and channel.
static Boolean StoreSolo(VXOMixerSnapshot& m, UInt32 bus, UInt32 channel, UInt32 solo, UInt32 width) {
  // The entry is stored before the scan below, so that a solo being cleared no longer counts
  // itself.
  m.fCrossPointSolos[EntryIndex(bus, channel)] = solo;
  // Setting a solo settles the flag without a scan; clearing one has to look for others. With
  // solos on channels 1 and 4, clearing 4 finds channel 1 and reports no change; clearing 1 after
  // that finds none, drops the flag to 0 and reports a change.
  UInt32 hasSolo = solo ? 1 : 0;
  for (UInt32 c = 0; !hasSolo && c < width; c++) hasSolo = m.fCrossPointSolos[EntryIndex(bus, c)] ? 1 : 0;
  const Boolean changed = hasSolo != m.fBusHasSolo[bus];
  m.fBusHasSolo[bus] = hasSolo;
  return changed;
}

// Picks the smallest set of tuples that brings the bus up to date and returns their number; it
// sends nothing itself. The caller's buffer must hold two words for each channel of the box's wide
// layout, as a first or last solo fills one tuple per channel.
UInt32 VXOWideSetMixerSoloHelper(VXODriverReference* r, UInt32 bus, UInt32 channel, UInt32 solo, UInt32* tuples) {
  dprintf("VXOSetMixerSoloHelper: bsn: %d chan: %d sl: %d", int(bus), int(channel), int(solo));
  const UInt32 width = VXOWideChannelLimit(r);
  if (bus >= VXOMixerBusLimit(r) || channel >= width) return 0;
  VXOMixerSnapshot& m = Mixer(r);
  if (m.fCrossPointSolos[EntryIndex(bus, channel)] == solo) return 0;
  // The has-solo flag stayed the same, as when a second solo joins a first, so the other channels
  // keep their state and this crosspoint alone is sent.
  if (!StoreSolo(m, bus, channel, solo, width)) {
    CrossPointTuple(r, bus, channel, tuples);
    return 1;
  }
  // The first solo on a bus, or the end of its last, can change whether each other channel is
  // heard, so the whole row is worked out again.
  for (UInt32 c = 0; c < width; c++) CrossPointTuple(r, bus, c, tuples + 2 * c);
  return width;
}

// The serial counterpart of the wide helper. The has-solo scan covers the full entry row, so a
// solo on a FireWire return entry counts as well, although a full update takes just nine tuples.
UInt32 VXOSetMixerSoloHelper(VXODriverReference* r, UInt32 bus, UInt32 channel, UInt32 solo, UInt32* tuples) {
  dprintf("VXOSetMixerSoloHelper: bsn: %d chan: %d sl: %d", int(bus), int(channel), int(solo));
  if (bus >= kVXOMixerBusses || channel >= kVXOMixerChannels) return 0;
  VXOMixerSnapshot& m = Mixer(r);
  if (m.fCrossPointSolos[EntryIndex(bus, channel)] == solo) return 0;
  if (!StoreSolo(m, bus, channel, solo, kVXOMixerChannels)) {
    CrossPointTuple(r, bus, channel, tuples);
    return 1;
  }
  // The eight serial crosspoints of the bus, then its FireWire input.
  for (UInt32 c = 0; c <= kVXOSerialChannels; c++) CrossPointTuple(r, bus, c, tuples + 2 * c);
  return kVXOSerialChannels + 1;
}

OSStatus VXOSetWideCrossPointGain(VXOConnection*, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetWideCrossPointGain: bn: %d bsn: %d chan: %d gn: %f ", int(box), int(bus), int(channel), gain);
    // The record's bus and channel counts may come from the box itself, while the mirror's tables
    // have fixed sizes; the smaller of the two bounds the index.
    if (bus >= std::min(r->fBusses, kVXOMixerBusses) || channel >= std::min(r->fMixBusTotalChannelsWide, kVXOMixerChannels))
      return kVXOErrInvalidParameter;
    // On a serial box this entry point numbers the FireWire input after the eight serial channels:
    // channel 7 is a serial crosspoint, channel 8 becomes FireWire channel 0, and channel 9
    // becomes 1, which SetFWGain refuses.
    if (!VXOUsesWideMixer(r)) {
      return channel >= kVXOSerialChannels ? SetFWGain(r, box, bus, channel - kVXOSerialChannels, gain)
                                           : SetSerialGain(r, box, bus, channel, gain);
    }
    if (bus >= VXOMixerBusLimit(r) || channel >= VXOWideChannelLimit(r)) return kVXOErrInvalidParameter;
    VXOMixerSnapshot& m = Mixer(r);
    m.fWideGains[WideIndex(bus, channel)] = gain;
    const UInt32 e = EntryIndex(bus, channel);
    dprintf("  VXOSetWideCrossPointGain: bn: %d bsn: %d chan: %d gn: %f mt: %d sl: %d hs: %d", int(box), int(bus),
            int(channel), gain, int(m.fCrossPointMutes[e]), int(m.fCrossPointSolos[e]), int(m.fBusHasSolo[bus]));
    UInt32 tuple[2];
    CrossPointTuple(r, bus, channel, tuple);
    return SendTuples(r, 1, tuple);
  });
}

OSStatus VXOSetSerialCrossPointGain(VXOConnection*, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain) {
  return WithBox(box, [&](VXODriverReference* r) { return SetSerialGain(r, box, bus, channel, gain); });
}

OSStatus VXOSetFWCrossPointGain(VXOConnection*, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain) {
  return WithBox(box, [&](VXODriverReference* r) { return SetFWGain(r, box, bus, channel, gain); });
}

OSStatus VXOSetWideStereoCrossPointGain(VXOConnection*, UInt32 box, UInt32 pair, UInt32 channel, Float64 gain,
                                        Float64 pan) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetWideStereoCrossPointGain: bn: %d bsn: %d chan: %d gn: %f pn: %f", int(box), int(pair),
            int(channel), gain, pan);
    // Pan is dropped for the FireWire input, which takes one gain for both sides.
    if (!VXOUsesWideMixer(r)) {
      return channel >= kVXOSerialChannels ? SetFWStereoGain(r, box, pair, channel - kVXOSerialChannels, gain)
                                           : SetSerialStereoGain(r, box, pair, channel, gain, pan);
    }
    if (pair >= VXOMixerBusLimit(r) / 2 || channel >= VXOWideChannelLimit(r)) return kVXOErrInvalidParameter;
    VXOMixerSnapshot& m = Mixer(r);
    const UInt32 left = 2 * pair, right = 2 * pair + 1;
    // The two negative values are codes for the linked modes below, not positions; they must be
    // caught before the angle is computed.
    if (pan != -1.0 && pan != -2.0) {
      const Float64 angle = pan * M_PI / 2;
      m.fWideGains[WideIndex(left, channel)] = std::cos(angle) * gain;
      m.fWideGains[WideIndex(right, channel)] = std::sin(angle) * gain;
      m.fWidePans[WideIndex(pair, channel)] = pan;
      const Boolean audible = VXOCrossPointAudible(m, left, channel);
      const UInt32 tuples[4] = {
          VXOWideCrossPointAddress(r, left, channel),
          VXOWideCrossPointValue(audible ? m.fWideGains[WideIndex(left, channel)] : 0.0),
          VXOWideCrossPointAddress(r, right, channel),
          VXOWideCrossPointValue(audible ? m.fWideGains[WideIndex(right, channel)] : 0.0)};
      return SendTuples(r, 2, tuples);
    }
    // A linked pair: each side of the pair feeds one bus, straight or swapped.
    const UInt32 e = channel & ~1u;
    if (e + 1 >= VXOWideChannelLimit(r)) return kVXOErrInvalidParameter;
    // s is the straight gain and t the crossed one, and one of them is 0. With gain 0.8, pan -1
    // gives s = 0.8 and t = 0, so the even channel feeds the left bus and the odd one the right;
    // pan -2 gives s = 0 and t = 0.8, which swaps them.
    const Float64 s = pan == -1.0 ? gain : 0.0, t = gain - s;
    m.fWideGains[WideIndex(left, e)] = s;
    m.fWideGains[WideIndex(left, e + 1)] = t;
    m.fWideGains[WideIndex(right, e)] = t;
    m.fWideGains[WideIndex(right, e + 1)] = s;
    m.fWidePans[WideIndex(pair, channel)] = pan;
    const Boolean audible = VXOCrossPointAudible(m, left, e);
    const UInt32 vs = VXOWideCrossPointValue(audible ? s : 0.0), vt = VXOWideCrossPointValue(audible ? t : 0.0);
    // All four crosspoints go out, the zero ones too, so that switching between straight and
    // swapped silences the previous routing.
    const UInt32 tuples[8] = {VXOWideCrossPointAddress(r, left, e),      vs,
                              VXOWideCrossPointAddress(r, left, e + 1),  vt,
                              VXOWideCrossPointAddress(r, right, e),     vt,
                              VXOWideCrossPointAddress(r, right, e + 1), vs};
    return SendTuples(r, 4, tuples);
  });
}

OSStatus VXOSetSerialStereoCrossPointGain(VXOConnection*, UInt32 box, UInt32 pair, UInt32 channel, Float64 gain,
                                          Float64 pan) {
  return WithBox(box, [&](VXODriverReference* r) { return SetSerialStereoGain(r, box, pair, channel, gain, pan); });
}

OSStatus VXOSetFWStereoCrossPointGain(VXOConnection*, UInt32 box, UInt32 pair, UInt32 channel, Float64 gain) {
  return WithBox(box, [&](VXODriverReference* r) { return SetFWStereoGain(r, box, pair, channel, gain); });
}

OSStatus VXOSetBusMasterGain(VXOConnection*, UInt32 box, UInt32 bus, Float64 gain) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetBusMasterGain: bn: %d bn: %d gain: %f", int(box), int(bus), gain);
    if (bus >= VXOMixerBusLimit(r)) return kVXOErrInvalidParameter;
    Mixer(r).fBusMasterGains[bus] = gain;
    // A muted bus stores the new gain but is sent 0.0; the gain takes effect when VXOSetBusMute
    // clears the mute.
    const UInt32 tuple[2] = {VXOBusMasterAddress(r, bus), Code(r, MasterEffective(r, bus))};
    return SendTuples(r, 1, tuple);
  });
}

OSStatus VXOSetStereoBusMasterGain(VXOConnection*, UInt32 box, UInt32 pair, Float64 gain) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetStereoBusMasterGain: bn: %d bpn: %d gain: %f", int(box), int(pair), gain);
    if (pair >= VXOMixerBusLimit(r) / 2) return kVXOErrInvalidParameter;
    VXOMixerSnapshot& m = Mixer(r);
    const UInt32 left = 2 * pair, right = 2 * pair + 1;
    m.fBusMasterGains[left] = m.fBusMasterGains[right] = gain;
    // Both masters get one value, and a mute on either side makes it silence for the pair. The
    // gain is stored for both regardless.
    const UInt32 value = Code(r, m.fBusMasterMutes[left] || m.fBusMasterMutes[right] ? 0.0 : gain);
    const UInt32 tuples[4] = {VXOBusMasterAddress(r, left), value, VXOBusMasterAddress(r, right), value};
    return SendTuples(r, 2, tuples);
  });
}

OSStatus VXOSetBusMute(VXOConnection*, UInt32 box, UInt32 bus, UInt32 mute) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetBusMute: bn: %d bsn: %d mt: %d ", int(box), int(bus), int(mute));
    if (bus >= VXOMixerBusLimit(r)) return kVXOErrInvalidParameter;
    // A repeated mute ends here, so it causes no traffic to the box.
    if (Mixer(r).fBusMasterMutes[bus] == mute) return 0;
    Mixer(r).fBusMasterMutes[bus] = mute;
    const UInt32 tuple[2] = {VXOBusMasterAddress(r, bus), Code(r, MasterEffective(r, bus))};
    return SendTuples(r, 1, tuple);
  });
}

OSStatus VXOSetStereoBusMute(VXOConnection*, UInt32 box, UInt32 pair, UInt32 mute) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetBusMute: bn: %d bsn: %d mt: %d ", int(box), int(pair), int(mute));
    if (pair >= VXOMixerBusLimit(r) / 2) return kVXOErrInvalidParameter;
    VXOMixerSnapshot& m = Mixer(r);
    const UInt32 left = 2 * pair, right = 2 * pair + 1;
    if (m.fBusMasterMutes[left] == mute) return 0;
    m.fBusMasterMutes[left] = m.fBusMasterMutes[right] = mute;
    // Each side is worked out separately: after an unmute, buses with different stored gains each
    // return to their own level.
    const UInt32 tuples[4] = {VXOBusMasterAddress(r, left), Code(r, MasterEffective(r, left)),
                              VXOBusMasterAddress(r, right), Code(r, MasterEffective(r, right))};
    return SendTuples(r, 2, tuples);
  });
}

OSStatus VXOSetMixerMute(VXOConnection*, UInt32 box, UInt32 bus, UInt32 channel, UInt32 mute) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetMixerMute: bn: %d bsn: %d chan: %d mt: %d ", int(box), int(bus), int(channel), int(mute));
    if (bus >= VXOMixerBusLimit(r) || channel >= EntryChannelLimit(r)) return kVXOErrInvalidParameter;
    // A reference into the mirror: assigning to it changes what CrossPointTuple reads below.
    UInt32& entry = Mixer(r).fCrossPointMutes[EntryIndex(bus, channel)];
    if (entry == mute) return 0;
    entry = mute;
    UInt32 tuple[2];
    CrossPointTuple(r, bus, channel, tuple);
    return SendTuples(r, 1, tuple);
  });
}

OSStatus VXOSetStereoMixerMute(VXOConnection*, UInt32 box, UInt32 pair, UInt32 channel, UInt32 mute) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetMixerMute: bn: %d bsp: %d chan: %d mt: %d ", int(box), int(pair), int(channel), int(mute));
    if (pair >= VXOMixerBusLimit(r) / 2 || channel >= EntryChannelLimit(r)) return kVXOErrInvalidParameter;
    VXOMixerSnapshot& m = Mixer(r);
    const UInt32 left = 2 * pair, right = 2 * pair + 1;
    UInt32& a = m.fCrossPointMutes[EntryIndex(left, channel)];
    UInt32& b = m.fCrossPointMutes[EntryIndex(right, channel)];
    // The call is skipped when both sides already hold the value; if just one differs, both are
    // stored and sent, which brings the pair back in step.
    if (a == mute && b == mute) return 0;
    a = b = mute;
    UInt32 tuples[4];
    CrossPointTuple(r, left, channel, tuples);
    CrossPointTuple(r, right, channel, tuples + 2);
    return SendTuples(r, 2, tuples);
  });
}

OSStatus VXOSetMixerSolo(VXOConnection*, UInt32 box, UInt32 bus, UInt32 channel, UInt32 solo) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetMixerSolo: bn: %d bsn: %d chan: %d mt: %d ", int(box), int(bus), int(channel), int(solo));
    // The solo helpers answer 0 both for a bad index and for an unchanged solo, so the range has
    // to be checked here to report an error.
    if (bus >= VXOMixerBusLimit(r) || channel >= EntryChannelLimit(r)) return kVXOErrInvalidParameter;
    UInt32 tuples[kVXOSoloTupleWords];
    return SendSolo(r, SoloHelper(r, bus, channel, solo, tuples), tuples);
  });
}

OSStatus VXOSetStereoMixerSolo(VXOConnection*, UInt32 box, UInt32 pair, UInt32 channel, UInt32 solo) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetStereoMixerSolo: bn: %d bsp: %d chan: %d mt: %d ", int(box), int(pair), int(channel), int(solo));
    if (pair >= VXOMixerBusLimit(r) / 2 || channel >= EntryChannelLimit(r)) return kVXOErrInvalidParameter;
    // Room for a full row from each of the two buses, the largest result the two helper calls can
    // give.
    UInt32 tuples[2 * kVXOSoloTupleWords];
    const UInt32 n = SoloHelper(r, 2 * pair, channel, solo, tuples);
    // The second bus's tuples follow directly on the first's, two words each: if the left bus gave
    // 1 tuple, the right one starts at word 2. The sides may differ in count, since each bus has
    // its own has-solo flag.
    const UInt32 total = n + SoloHelper(r, 2 * pair + 1, channel, solo, tuples + 2 * n);
    return SendSolo(r, total, tuples);
  });
}

OSStatus VXOSetOuptutPatchbayRoute(VXOConnection*, UInt32 box, UInt32 output, UInt32 source) {
  return WithBox(box, [&](VXODriverReference* r) -> OSStatus {
    dprintf("VXOSetOuptutPatchbayRoute: bn: %d ocn: %d cn: %d", int(box), int(output), int(source));
    if (output >= kVXOPatchbayRoutes) return kVXOErrInvalidParameter;
    Mixer(r).fPatchbayRoutes[output] = source;
    // Calls the router update directly rather than SendTuples, so a mixer hold does not stop it.
    return VXOUpdateRouterTable(r, output, source);
  });
}

OSStatus VXOHoldMixerSends(VXOConnection*, UInt32 box) {
  return WithBox(box, [](VXODriverReference* r) -> OSStatus {
    // A count rather than a flag: after two holds, sends resume with the second release.
    r->fMixerSendHolds++;
    return 0;
  });
}

OSStatus VXOReleaseMixerSends(VXOConnection*, UInt32 box) {
  return WithBox(box, [](VXODriverReference* r) -> OSStatus {
    // The count is unsigned, so a decrement at 0 would wrap to a huge value and block mixer sends;
    // an unmatched release is ignored.
    if (r->fMixerSendHolds) r->fMixerSendHolds--;
    return 0;
  });
}
