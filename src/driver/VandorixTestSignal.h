// The engine's input until the box's isochronous input streams arrive:
// the test signal the emulated box keeps in its memory (per input channel a
// sine's frequency and amplitude, VXOBoxInterface.h), read over the bus
// when the engine starts and rendered into the channels' rings as the box
// would send it: 24 bits in the high bytes of big-endian 32-bit words,
// phase 0 at frame 0 of the box's clock. This whole file goes when input
// streaming replaces it. Read under the engine's gate, Render on the HAL's
// I/O thread of the device.
#pragma once

#include "platform/core/CoreTypes.h"

class com_quorva_driver_VandorixAudioDevice_10_6;

class VXOTestSignal {
 public:
  // Reads the table of the device's first channels inputs (a failed read is silence).
  void Read(com_quorva_driver_VandorixAudioDevice_10_6& device, UInt32 channels);
  // frames of channel from box frame on, at rate Hz, into ring words.
  void Render(UInt32 channel, UInt64 frame, UInt32 frames, UInt32 rate, UInt8* ring) const;

 private:
  static constexpr UInt32 kChannels = 32;
  Float32 fHz[kChannels] = {};
  Float32 fAmplitude[kChannels] = {};
};
