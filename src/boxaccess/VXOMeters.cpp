/*
 * Keeps a copy of a box's hardware meters and status words and turns it into levels, peaks and
 * flags for callers. VXOBoxRefreshHWMeterData fills the record's meter buffer over the transport,
 * and VXOBoxQueryMeters later converts from that buffer without touching the box. Status works the
 * same way: VXORefreshSystemStatus records the button and status words, and the lock, power and
 * button queries read the record, so they are only as fresh as the last refresh. Measured sample
 * rate and DSP load are read from the box on each call. Public operations take the library lock,
 * and the helpers that take a record rely on it.
 */
#include "boxaccess/VXOMeters.h"

#include <cstring>

#include "boxaccess/VXOSampleRate.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "platform/core/Clock.h"

namespace q = vxo::boxaccess::quad;

namespace {

// A signed word 0x40000000 becomes 0.5.
constexpr Float64 kFixedPointScale = 1.0 / 2147483648.0;  // 2^-31
constexpr Float64 kOutputAreaFullScale = 8388607.0;       // 24-bit full scale
constexpr Float64 kPeriodCountRate = 1.536e10;            // rate x sample period count
constexpr UInt32 kMissingBoxPeriodCount = 1305;
constexpr Float64 kDSPLoadScale = 6e7;
constexpr UInt32 kMeterReadQuads = 2;

Float32 FloatOf(UInt32 bits) {
  Float32 f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Word i of the meter buffer, when the buffer holds it.
bool Word(const VXODriverReference* r, UInt64 i, SInt32* out) {
  // The index is 64 bits wide so that sums of caller counts and record offsets cannot wrap back
  // into the buffer.
  if (i >= r->fHWMeterDataLen) return false;
  *out = SInt32(r->fMeterBuffer[i]);
  return true;
}

// Level and peak from the words at position pos (peak from the next word with peak hold).
void Convert(const VXODriverReference* r, UInt64 pos, bool fixed, VXOMeterEntry* e) {
  // Both words are fetched before either field is written, so an entry is updated completely or
  // left as the caller had it. Without peak hold the peak field is never touched.
  SInt32 level = 0, peak = 0;
  if (!Word(r, pos, &level)) return;
  const bool hold = r->fCapabilities.peakHoldMeters != 0;
  if (hold && !Word(r, pos + 1, &peak)) return;
  e->level = fixed ? Float32(level * kFixedPointScale) : Float32(level);
  if (hold) e->peak = fixed ? Float32(peak * kFixedPointScale) : Float32(peak);
}

// Squares the full-scale ratio, so the result is a power and the sign drops out: 4194304 is about
// half scale and gives about 0.25.
void ConvertPower(const VXODriverReference* r, UInt64 pos, VXOMeterEntry* e) {
  SInt32 level = 0, peak = 0;
  if (!Word(r, pos, &level)) return;
  const bool hold = r->fCapabilities.peakHoldMeters != 0;
  if (hold && !Word(r, pos + 1, &peak)) return;
  const Float64 l = level / kOutputAreaFullScale, p = peak / kOutputAreaFullScale;
  e->level = Float32(l * l);
  if (hold) e->peak = Float32(p * p);
}

// Null covers both a missing box and one without status words, so callers cannot tell them apart.
// The caller holds the lock while using the record.
VXODriverReference* StatusRecord(UInt32 box) {
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && r->fCapabilities.statusWords ? r : nullptr;
}

// Read, change and write happen under one lock, so the word's other bits are carried over. The
// recorded button word is not updated: VXOBoxButtonState shows the change only after the next
// VXORefreshSystemStatus.
OSStatus SetButtonBit(UInt32 box, UInt32 bit, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return -1;
  if (!r->fCapabilities.statusWords) return kVXOErrInvalidFirmwareCommand;
  UInt32 word = DoReadQuadFromMemorySync(r, q::kButtons);
  word = on ? (word | bit) : (word & ~bit);
  return DoWriteQuadToMemorySync(r, q::kButtons, word);
}

}  // namespace

OSStatus VXOBoxRefreshHWMeterData(UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return noErr;
  const UInt64 now = vxo::clock::Now();
  if (r->fMeterBackoffTime != 0) {
    // During the back-off the call reports success without reading, and the buffer keeps its old
    // values.
    if (now - r->fMeterBackoffTime < kVXOMeterBackoffNanos) return noErr;
    r->fMeterBackoffTime = 0;
  }
  if (r->fMeterAddress == 0 || r->fMeterBuffer == nullptr) return noErr;
  for (UInt32 i = 0; i < r->fHWMeterDataLen; i += kMeterReadQuads) {
    // The last piece shrinks to fit: a length of 5 is read as 2, 2 and 1 words.
    const UInt32 n = r->fHWMeterDataLen - i < kMeterReadQuads ? r->fHWMeterDataLen - i : kMeterReadQuads;
    OSStatus err = DoReadBlockFromMemorySync(r, r->fMeterAddress + i, n, r->fMeterBuffer + i);
    if (err != noErr) {
      // Words before the failed piece are already new, while the rest stay from an earlier
      // refresh.
      r->fMeterBackoffTime = now != 0 ? now : 1;  // 0 means "not backing off"
      return err;
    }
  }
  return noErr;
}

// The buffer holds inputs, then outputs, then process busses, s words apiece. With 8 inputs, 8
// outputs and peak hold, output 3 starts at word (8 + 3) * 2 = 22 and input entry 8, the first
// bus, at (8 + 8) * 2 = 32. Entries without a matching meter are left unchanged, so the caller
// should initialise both arrays.
void VXOBoxQueryMeters(UInt32 box, UInt32 inputs, UInt32 outputs, VXOMeterEntry* in, VXOMeterEntry* out) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr || r->fMeterBuffer == nullptr || in == nullptr || out == nullptr) return;
  const UInt64 s = r->fCapabilities.peakHoldMeters ? 2 : 1;
  const bool fixed = r->fCapabilities.fixedPointMeters != 0;
  const UInt64 nIn = r->fNumHWInputMeters, nOut = r->fNumHWOutputMeters;
  for (UInt32 i = 0; i < inputs; i++) {
    if (i < nIn) {
      Convert(r, i * s, fixed, &in[i]);
    } else if (r->fSupportProcessBussesInMixer) {
      Convert(r, (i + nOut) * s, true, &in[i]);
    }
  }
  for (UInt32 j = 0; j < outputs; j++) {
    if (j < nOut && j < kVXOOutputAreaFirstMeter) {
      Convert(r, (nIn + j) * s, fixed, &out[j]);
    } else if (j >= kVXOOutputAreaFirstMeter && r->fOutputMeterAddress != 0) {
      // Entries here are two words apart even without peak hold, unlike the stride s used above.
      ConvertPower(r, UInt64(r->fOutputMeterOffset) + 2ull * (j - kVXOOutputAreaFirstMeter), &out[j]);
    }
  }
}

OSStatus VXOSetBoxHWMeterData(UInt32 box, const Float32* values) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr || r->fMeterAddress == 0 || values == nullptr) return -1;
  UInt32 words[kVXOHWMeterSetCount];
  for (UInt32 i = 0; i < kVXOHWMeterSetCount; i++) {
    const Float64 v = Float64(values[i]) * 2147483648.0;
    // Clamped first because converting an out-of-range double to UInt32 is undefined. 0.5 gives
    // 0x40000000, negatives give 0, and values near 2.0 or above saturate.
    words[i] = !(v > 0) ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : UInt32(v);  // NaN gives 0
  }
  return DoWriteQuadBlockToMemorySync(r, r->fMeterAddress, words, kVXOHWMeterSetCount, kVXOMaxPacketBytes);
}

OSStatus VXOSetHWMeterData(const Float32* values) { return VXOSetBoxHWMeterData(0, values); }

void VXORefreshSystemStatus(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = StatusRecord(box);
  if (r == nullptr) return;
  r->fButtonWord = DoReadQuadFromMemorySync(r, q::kButtons);
  r->fStatusWord = DoReadQuadFromMemorySync(r, q::kStatus);
}

UInt32 VXOBoxButtonState(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = StatusRecord(box);
  return r ? r->fButtonWord : 0;
}

UInt32 VXOBoxLocked(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = StatusRecord(box);
  // Without status words the clock counts as locked, whereas VXOBoxDILocked answers 0 in that
  // case.
  return r ? (r->fStatusWord & kVXOStatusClockLocked ? 1 : 0) : 1;
}

UInt32 VXOBoxDILocked(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = StatusRecord(box);
  return r ? (r->fStatusWord & kVXOStatusDILocked ? 1 : 0) : 0;
}

UInt32 VXOBoxIsInHighPowerMode(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = StatusRecord(box);
  return r ? (r->fStatusWord & kVXOStatusHighPower ? 1 : 0) : 0;
}

void VXOBoxDILocked7k(VXOConnection*, UInt32 box, UInt32* results) {
  VXODriverLock lock;
  VXODriverReference* r = StatusRecord(box);
  if (r == nullptr || results == nullptr) return;
  // The sense is inverted: a set bit yields 0. The caller provides room for four results.
  for (int i = 0; i < 4; i++) results[i] = (r->fStatusWord >> kVXOStatus7kDIShift[i]) & 1 ? 0 : 1;
}

OSStatus VXOBoxSetCansMuteButtonState(VXOConnection*, UInt32 box, UInt32 on) {
  return SetButtonBit(box, kVXOButtonCansMute, on);
}

OSStatus VXOBoxSetCansDimButtonState(VXOConnection*, UInt32 box, UInt32 on) {
  return SetButtonBit(box, kVXOButtonCansDim, on);
}

Float64 VXOGetBoxMeasuredSampleRate(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf("VXOGetMeasuredSampleRate");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // The rate is inversely proportional to the count: 320000 gives 48000.
  const UInt32 count = r ? DoReadQuadFromMemorySync(r, q::kSamplePeriod) : kMissingBoxPeriodCount;
  // A failed read gives 0: no measurement rather than an infinite rate.
  return count == 0 ? 0.0 : kPeriodCountRate / Float64(count);
}

Float64 VXOBoxQueryNthDSPLoad(UInt32 box, UInt32 dsp) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return 0;
  if (dsp == 0) {
    const Float32 cycles = FloatOf(DoReadQuadFromMemorySync(r, q::kDSP0Cycles));
    // A value of 4.0 gives a load of 0.75; zero is caught to avoid the division.
    return cycles == 0 ? 0.0 : 1.0 - 1.0 / Float64(cycles);
  }
  const UInt32 word = DoReadQuadFromMemorySync(r, q::kDSP1LoadCount);
  // Every nonzero dsp index ends up here. A count of 250 at 48000 gives 12000000 / 6e7 = 0.2.
  const Float64 count = Float64(word >> 16) * 65536.0 + Float64(word & 0xFFFF);
  // The box's rate as the audio device has it: the record's copy is 0
  // until a rate has been fetched.
  return VXOGetBoxSampleRate(nullptr, box) * count / kDSPLoadScale;
}
