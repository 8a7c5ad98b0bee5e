// The console's configuration blocks of one box: input and output
// control blocks, the output patchbay and a hardware mix. Each starts with
// the common header (size, version, byte-order marker, magic). In memory
// they are plain values; the state record stores each field big-endian
// (KDXVXOBackingDataRecord). Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

constexpr int kKDXControlBlocks = 8;   // input and output control blocks of a box
constexpr int kKDXPatchbayRoutes = 20;
constexpr int kKDXMixes = 16;
constexpr int kKDXMixerInputs = 54;

struct KDXConfigBlockHeader {
  UInt32 size;
  UInt16 version = 1;
  UInt16 marker = 1;
  UInt32 magic;
};

struct KDXInputConfigBlock {
  static constexpr UInt32 kStoredSize = 44;
  KDXConfigBlockHeader header{kStoredSize, 1, 1, 'inpp'};
  SInt32 path = 0;
  Float64 gain = 1.0;  // preamp gain, linear
  // The console window's own fields.
  SInt32 windowWord1 = 0;
  SInt32 windowWord2 = 0;
  Float64 windowValue = 40.0;
  SInt32 phantom = 0;
};

struct KDXOutputConfigBlock {
  static constexpr UInt32 kStoredSize = 24;
  KDXConfigBlockHeader header{kStoredSize, 1, 1, 'outp'};
  SInt32 path = 0;
  Float64 gain = 1.0;  // output gain, linear
};

struct KDXPatchbayConfigurationBlock {
  static constexpr UInt32 kStoredSize = 92;
  KDXConfigBlockHeader header{kStoredSize, 1, 1, 'pbcb'};
  SInt32 routes[kKDXPatchbayRoutes] = {};
};

// One hardware mix as stored: its header, then the 54 crosspoints' gains,
// pans, mutes and solos, the bus mute and the master gain.
struct KDXMixConfigBlock {
  static constexpr UInt32 kStoredSize = 1328;
  KDXConfigBlockHeader header{kStoredSize, 1, 1, 'mxer'};
  SInt32 inputs = kKDXMixerInputs;
  Float64 gain[kKDXMixerInputs] = {};
  Float64 pan[kKDXMixerInputs] = {};
  SInt32 mute[kKDXMixerInputs] = {};
  SInt32 solo[kKDXMixerInputs] = {};
  SInt32 busMute = 0;
  Float64 masterGain = 1.0;
};
