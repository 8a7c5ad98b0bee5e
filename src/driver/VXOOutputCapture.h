// What the driver's devices play: every output buffer the HAL writes to a
// device's engine is handed here. Tests keep the first channels of every
// device in memory and read them back by box frame; with VXO_SIM_CAPTURE
// set to a folder, each device channel is appended to "UID-N.f32" there
// (N from 1, 32-bit floats in the machine's byte order), the way to listen
// to a playback from outside. Any thread; Capture on the I/O threads.
#pragma once

#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

class VXOOutputCapture {
 public:
  // channel from 0; frame: the box frame of samples[0].
  static void Capture(const char* uid, UInt32 channel, UInt64 frame, const float* samples, UInt32 frames);

  // Keeps channels 0 to channels - 1 of every device from now on; 0 stops
  // keeping and forgets what was kept.
  static void Keep(UInt32 channels);
  // count samples from box frame first on; frames not played read 0.
  static std::vector<float> Read(const std::string& uid, UInt32 channel, UInt64 first, size_t count);
  // The box frames kept of the channel: [first, end); both 0 when none.
  static void Range(const std::string& uid, UInt32 channel, UInt64* first, UInt64* end);
};
