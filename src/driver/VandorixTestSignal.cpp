#include "driver/VandorixTestSignal.h"

#include <cmath>
#include <cstring>

#include "boxaccess/VXOBoxInterface.h"
#include "driver/VandorixAudioDevice.h"
#include "platform/core/ByteOrder.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kFullScale = 8388608.0;  // 2^23

Float32 FloatOf(UInt32 word) {
  Float32 f;
  std::memcpy(&f, &word, 4);
  return std::isfinite(f) ? f : 0.0f;
}

// The phase of frame at hz and rate, in cycles from 0 to 1: whole hertz
// exactly (the frame counts go far past what a double multiplies exactly).
double CyclesAt(UInt64 frame, double hz, UInt32 rate) {
  if (hz == std::floor(hz) && hz < 4294967296.0) {
    const UInt64 whole = UInt64(hz);
    return double(((frame % rate) * whole) % rate) / rate;
  }
  const long double cycles = (long double)frame * hz / rate;
  return double(cycles - std::floor(cycles));
}

}  // namespace

void VXOTestSignal::Read(com_quorva_driver_VandorixAudioDevice_10_6& device, UInt32 channels) {
  namespace quad = vxo::boxaccess::quad;
  for (UInt32 c = 0; c < kChannels; c++) {
    const bool present = c < channels && c < quad::kTestToneChannels;
    fHz[c] = present ? FloatOf(device.DoReadQuadFromMemorySync(quad::kTestToneTable + 2 * c)) : 0.0f;
    fAmplitude[c] = present ? FloatOf(device.DoReadQuadFromMemorySync(quad::kTestToneTable + 2 * c + 1)) : 0.0f;
  }
}

void VXOTestSignal::Render(UInt32 channel, UInt64 frame, UInt32 frames, UInt32 rate, UInt8* ring) const {
  const double hz = channel < kChannels ? fHz[channel] : 0.0;
  const double amplitude = channel < kChannels ? fAmplitude[channel] : 0.0;
  if (hz <= 0.0 || amplitude == 0.0 || rate == 0) {
    std::memset(ring, 0, size_t(frames) * 4);
    return;
  }
  // A rotating phasor, started exactly at the region's first frame: over
  // one region its error stays far below a 24-bit step.
  const double start = kTwoPi * CyclesAt(frame, hz, rate), step = kTwoPi * hz / rate;
  double s = std::sin(start), c = std::cos(start);
  const double ds = std::sin(step), dc = std::cos(step);
  for (UInt32 i = 0; i < frames; i++) {
    double v = std::nearbyint(amplitude * s * kFullScale);
    v = v > kFullScale - 1 ? kFullScale - 1 : v < -kFullScale ? -kFullScale : v;
    vxo::StoreBE32(ring + size_t(i) * 4, UInt32(SInt32(v) * 256));
    const double ns = s * dc + c * ds;
    c = c * dc - s * ds;
    s = ns;
  }
}
