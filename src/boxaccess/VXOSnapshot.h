// The hardware mixer and patchbay part of a box's control mirror: the
// stored gains, pans, mutes and solos, their start values, and what a
// crosspoint must carry (address and coded value, for the wide layout of
// newer firmware and the older serial one). Plain data and pure functions
// over one record; callers hold the library lock. Sends nothing.
#pragma once

#include "platform/core/CoreTypes.h"

struct VXODriverReference;

constexpr UInt32 kVXOMixerBusses = 16;
constexpr UInt32 kVXOMixerStereoBusses = kVXOMixerBusses / 2;
constexpr UInt32 kVXOMixerChannels = 54;      // mute and solo entries a bus
constexpr UInt32 kVXOWideMixerChannels = 52;  // wide gains and pans a bus
constexpr UInt32 kVXOSerialChannels = 8;
constexpr UInt32 kVXOSerialBusWords = 21;
constexpr UInt32 kVXOSerialFWInputWord = 18;
constexpr UInt32 kVXOSerialMasterWord = 20;
constexpr UInt32 kVXOFWReturnChannel = 18;  // first return channel of the mute and solo entries
constexpr UInt32 kVXOPatchbayRoutes = 20;

// Gain coefficients of the two crosspoint codings (the DSP's headroom).
constexpr Float64 cLPFGainCoefficentWide = 1.0 / 128.0;   // 2^-7
constexpr Float64 cLPFGainCoefficent = 1.0 / 2048.0;      // 2^-11

struct VXOMixerSnapshot {
  UInt32 fBusMasterMutes[kVXOMixerBusses];
  UInt32 fCrossPointMutes[kVXOMixerBusses * kVXOMixerChannels];
  UInt32 fBusHasSolo[kVXOMixerBusses];
  UInt32 fCrossPointSolos[kVXOMixerBusses * kVXOMixerChannels];
  Float64 fSerialGains[kVXOMixerBusses * kVXOSerialChannels];        // b x 8 + c
  Float64 fSerialPans[kVXOMixerStereoBusses * kVXOSerialChannels];   // p x 8 + c
  Float64 fFWGains[kVXOMixerBusses * kVXOSerialChannels];            // only b x 8
  UInt32 fFWChannelIndex[kVXOMixerBusses * kVXOSerialChannels];
  Float64 fBusMasterGains[kVXOMixerBusses];
  UInt32 fPatchbayRoutes[kVXOPatchbayRoutes];
  Float64 fWideGains[kVXOMixerBusses * kVXOWideMixerChannels];  // b x 52 + c
  Float64 fWidePans[kVXOMixerBusses * kVXOWideMixerChannels];
};

// The box's control mirror inside its record: type, serial, display name,
// the hardware mixer and patchbay, and the clock source and rate last set.
struct VXOSnapshot {
  UInt32 type;
  UInt32 serial;
  VXOMixerSnapshot mixer;  // hardware mixer and patchbay
  char name[256];
  // The clock source last set (a list position through the audio device, a
  // gClockSources index when set directly) and the rate last set directly.
  UInt32 clockSource;
  Float64 directSampleRate;
};

// Start values: unity gains, centred pans, no solos, and each bus hearing
// only its own pair of return channels 18 + 2b and 19 + 2b.
void VXOInitMixerSnapshot(VXOMixerSnapshot* mixer);

// Crosspoint values from an effective gain. Gains beyond what the 32-bit
// fixed point holds are clipped to its limits; NaN codes as 0.
UInt32 VXOWideCrossPointValue(Float64 gain);
UInt32 VXOSerialCrossPointValue(Float64 gain);

// Not muted, and either the bus has no solo or the channel is soloed.
// Entries outside the tables are not audible.
Boolean VXOCrossPointAudible(const VXOMixerSnapshot& mixer, UInt32 bus, UInt32 channel);

// The record's layout and the bounds the box's geometry gives, each
// clipped to the mirror's tables (the geometry comes from the box).
Boolean VXOUsesWideMixer(const VXODriverReference* record);
UInt32 VXOMixerBusLimit(const VXODriverReference* record);
UInt32 VXOWideChannelLimit(const VXODriverReference* record);

// Addresses (first word of a code-17 tuple).
UInt32 VXOWideCrossPointAddress(const VXODriverReference* record, UInt32 bus, UInt32 channel);
UInt32 VXOSerialCrossPointAddress(UInt32 bus, UInt32 channel);
UInt32 VXOSerialFWInputAddress(UInt32 bus);
UInt32 VXOBusMasterAddress(const VXODriverReference* record, UInt32 bus);
