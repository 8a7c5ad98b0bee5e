/*
 * Turns mixer mirror entries into what a crosspoint write carries: whether it is audible, its
 * coded gain and its word address. The record's wideMixer capability picks between two layouts
 * that differ in gain scale and in words per bus. The address functions check no ranges, so
 * callers first bound bus and channel by the limit functions or the table constants.
 */
#include "boxaccess/VXOSnapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "boxaccess/VXODriverReference.h"

void VXOInitMixerSnapshot(VXOMixerSnapshot* m) {
  for (UInt32 b = 0; b < kVXOMixerBusses; b++) {
    m->fBusMasterMutes[b] = 0;
    m->fBusHasSolo[b] = 0;
    m->fBusMasterGains[b] = 1.0;
    // Bus 3 starts with channels 24 and 25 open, since (24 - 18) / 2 = 3. Channels below 18 are
    // tested first because the unsigned subtraction would wrap.
    for (UInt32 c = 0; c < kVXOMixerChannels; c++) {
      // Each bus starts on its own pair of return channels.
      m->fCrossPointMutes[b * kVXOMixerChannels + c] =
          c < kVXOFWReturnChannel ? 1 : ((c - kVXOFWReturnChannel) / 2 == b ? 0 : 1);
      m->fCrossPointSolos[b * kVXOMixerChannels + c] = 0;
    }
    for (UInt32 c = 0; c < kVXOSerialChannels; c++) {
      m->fSerialGains[b * kVXOSerialChannels + c] = 1.0;
      m->fFWGains[b * kVXOSerialChannels + c] = 1.0;
      m->fFWChannelIndex[b * kVXOSerialChannels + c] = c * 64;
    }
    for (UInt32 c = 0; c < kVXOWideMixerChannels; c++) {
      m->fWideGains[b * kVXOWideMixerChannels + c] = 0.0;
      m->fWidePans[b * kVXOWideMixerChannels + c] = 0.5;
    }
  }
  for (UInt32 i = 0; i < kVXOMixerStereoBusses * kVXOSerialChannels; i++) m->fSerialPans[i] = 0.5;
  for (UInt32& route : m->fPatchbayRoutes) route = 0;
}

// trunc(gain x coefficient x 2^31) >> 4, arithmetic. The product is
// clipped to 32 bits first: a converted value outside them is undefined.
static SInt32 CodedGain(Float64 gain, Float64 coefficient) {
  // Gain 1.0 gives 2^24 >> 4 = 0x100000 with the wide coefficient and 2^20 >> 4 = 0x10000 with the
  // serial one. NaN must be caught before the clamp, which would pass it through.
  Float64 x = std::trunc(gain * coefficient * 2147483648.0);
  if (std::isnan(x)) return 0;
  x = std::clamp(x, Float64(std::numeric_limits<SInt32>::min()), Float64(std::numeric_limits<SInt32>::max()));
  return SInt32(x) >> 4;
}

UInt32 VXOWideCrossPointValue(Float64 gain) {
  SInt32 q = CodedGain(gain, cLPFGainCoefficentWide);
  // A zero code stays 0 here, while the serial coding below turns it into 1.
  return q != 0 ? UInt32(q) + 1 : 0;
}

UInt32 VXOSerialCrossPointValue(Float64 gain) { return UInt32(CodedGain(gain, cLPFGainCoefficent)) + 1; }

Boolean VXOCrossPointAudible(const VXOMixerSnapshot& m, UInt32 bus, UInt32 channel) {
  // Without this check, channel 54 of bus 0 would read channel 0 of bus 1.
  if (bus >= kVXOMixerBusses || channel >= kVXOMixerChannels) return false;
  const UInt32 i = bus * kVXOMixerChannels + channel;
  return !m.fCrossPointMutes[i] && (!m.fBusHasSolo[bus] || m.fCrossPointSolos[i]);
}

Boolean VXOUsesWideMixer(const VXODriverReference* r) { return r->fCapabilities.wideMixer != 0; }

UInt32 VXOMixerBusLimit(const VXODriverReference* r) {
  if (!VXOUsesWideMixer(r)) return kVXOMixerBusses;
  // Without words a bus there is no wide address to write.
  return r->fMixBusTotalWordsWide == 0 ? 0 : std::min(r->fBusses, kVXOMixerBusses);
}

UInt32 VXOWideChannelLimit(const VXODriverReference* r) {
  return std::min(r->fMixBusTotalChannelsWide, kVXOWideMixerChannels);
}

UInt32 VXOWideCrossPointAddress(const VXODriverReference* r, UInt32 bus, UInt32 channel) {
  // With 100 words a bus, bus 1 channel 2 is at 100 + 4 + 1 = 105.
  return bus * r->fMixBusTotalWordsWide + 2 * channel + 1;
}

UInt32 VXOSerialCrossPointAddress(UInt32 bus, UInt32 channel) { return bus * kVXOSerialBusWords + 2 * channel + 1; }

UInt32 VXOSerialFWInputAddress(UInt32 bus) { return bus * kVXOSerialBusWords + kVXOSerialFWInputWord; }

UInt32 VXOBusMasterAddress(const VXODriverReference* r, UInt32 bus) {
  // The master is the bus's last word. Zero words a bus would wrap to 0xFFFFFFFF, which the bus
  // limit of 0 keeps callers from reaching.
  if (VXOUsesWideMixer(r)) return (bus + 1) * r->fMixBusTotalWordsWide - 1;
  return bus * kVXOSerialBusWords + kVXOSerialMasterWord;
}
