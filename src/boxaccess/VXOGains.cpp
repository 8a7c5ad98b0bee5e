/*
 * Keeps the analog and digital settings of a box in its record and turns them into the words the
 * hardware takes. A setter looks up the box, stores the value in the record, then sends it: TRV-8
 * boxes get their whole analog state again through VXOUpdateAnalogControl, 4774 boxes get a
 * command for one channel, and the monitor, headphone, coarse gain and mute setters repack all
 * their codes through UpdateTRV2RGains. Digital switches change single fields of shared registers.
 * Helpers that take a VXODriverReference do not lock, so their callers must already hold
 * VXODriverLock. While fIOGainsLockCount is nonzero TRV-8 changes are only recorded; the unlock
 * that brings it to zero sends them together.
 */
#include "boxaccess/VXOGains.h"

#include <cmath>
#include <cstring>

#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"

namespace fp = vxo::boxaccess::fp;
namespace quad = vxo::boxaccess::quad;

namespace {

// Gain from a base-10 exponent, where 1 is 20 dB: P10(-0.6) is -12 dB, P10(1.575) is 31.5 dB.
Float32 P10(double e) { return Float32(std::pow(10.0, e)); }

// A gain of 0 gives minus infinity and a negative gain NaN, so code that converts the result to an
// integer must limit it first.
Float64 ToDB(Float32 gain) { return 20.0 * std::log10(Float64(gain)); }

// Truncates towards zero. The range is tested before the cast because converting an out-of-range
// double to UInt32 is undefined.
UInt32 Clamp255(Float64 v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 255) return 255;
  return UInt32(v);
}

// By the TRV-8 input path type 0..4.
constexpr UInt8 gTRV8RoutingBitFields1[kVXONumInputPathTypes] = {18, 18, 18, 17, 34};
// Used for the odd input of a pair and shifted left by 2 before it is combined with the even
// input's entry from gTRV8RoutingBitFields1.
constexpr UInt8 gTRV8RoutingBitFields2[kVXONumInputPathTypes] = {17, 17, 17, 18, 33};
// The panel has three path codes for five types: 0, 1 and 2 all become code 0. The way back
// through gTRV8FP2InputPathType therefore gives type 0 for each of them.
constexpr UInt32 gTRV8FPInputPathType[kVXONumInputPathTypes] = {0, 0, 0, 1, 2};
constexpr UInt32 gTRV8FP2InputPathType[3] = {0, 3, 4};
// Coarse step s (-1..6) to the input's code bits.
constexpr UInt32 gTRV8CoarseCodes[8] = {2, 0, 0x12, 0x10, 0x1A, 0x18, 0x1E, 0x1C};

// (word, selector) per channel.
constexpr UInt32 gInputGainMap[kVXOMaxAnalogInputs * 2] = {1, 0x000, 1, 0x200, 1, 0x300, 1, 0x100,
                                                           2, 0x000, 2, 0x200, 2, 0x300, 2, 0x100};
// Channels do not follow word order: outputs 8 and 9 sit in word 0, ahead of words 3 and 4 that
// carry outputs 0 to 7.
constexpr UInt32 gOutputGainMap[kVXOMaxAnalogOutputs * 2] = {3, 0x300, 3, 0x200, 3, 0x100, 3, 0x000, 4, 0x200,
                                                             4, 0x000, 4, 0x300, 4, 0x100, 0, 0x300, 0, 0x200};

// Only these two types use the 10 dB coarse steps; for the others the whole gain goes into the
// fine code.
bool IsMicPath(UInt32 type) { return type == 3 || type == 4; }

// Keeps a type outside the tables from reading past their end by treating it as type 0.
UInt32 RoutingIndex(UInt32 type) { return type < kVXONumInputPathTypes ? type : 0; }

// Copies the bits rather than converting the number; memcpy avoids the aliasing trouble of a
// pointer cast.
Float32 BitsFloat(UInt32 u) {
  Float32 f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Rounds to the nearest half dB: a gain of 0.5 is -6.02 dB, 40 * log10 gives -12.04, which rounds
// to -12 and returns -6.0. A gain of 0 stays minus infinity.
Float32 HalfDB(Float32 gain) { return Float32(std::round(40.0 * std::log10(Float64(gain))) / 2.0); }

// Inverse of HalfDB up to its rounding: -6.0 dB comes back as about 0.501, and minus infinity as
// 0.
Float32 FromHalfDB(Float32 dB) { return Float32(std::pow(10.0, Float64(dB) / 20.0)); }

UInt32 FloatBits(Float32 f) {
  UInt32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

const char* const s4774InputPathTypeNames[kVXONumInputPathTypes] = {"Line +4", "Line -10", "Inst", "Mic", "Mic/Pad"};
const char* const s4774OutputPathTypeNames[kVXONumOutputPathTypes] = {"Line +4", "Line -10", "Monitor", "Headphone"};
// Position is the path type, which also indexes sTRV8InputPathTypeLimits, the routing fields and
// the panel codes. A reordering has to be made in all of them together.
const char* const sTRV8InputPathTypeNames[kVXONumInputPathTypes] = {"Line +4", "Line -10", "Inst", "Mic", "Mic S/R"};
const char* const sTRV8OutputPathTypeNames[kVXONumOutputPathTypes] = {"Line +4", "Line -10", "Monitor", "Headphone"};

// Entries that call P10 need std::pow, so they may be filled during static initialization;
// initializers in other source files should not rely on them. In the first row P10(-0.1) is -2 dB
// and P10(2.025) is 40.5 dB.
const VXOKnobLimitsTuple s4774InputPathTypeLimits[kVXONumInputPathTypes] = {
    {P10(-0.1), P10(2.025), 1, 2 / P10(-0.1), 0, 1, 0},
    {P10(-0.6893), P10(1.4357), 1, 2 / P10(-0.6893), 0, 1, 0},
    {1, P10(2.125), 1, 2, 0, 0, 0},
    {1, P10(2.125), 1, 2, 1, 0, 0},
    {0.1f, P10(1.125), 1, 20, 1, 1, 0},
};
const VXOKnobLimitsTuple s4774OutputPathTypeLimits[kVXONumOutputPathTypes] = {
    {P10(-0.7), P10(1.425), 1, 2 / P10(-0.7), 0, 0, 0},
    {P10(-0.1107), P10(2.0143), 1, 2 / P10(-0.1107), 0, 0, 0},
    {1, P10(2.125), 1, 2, 0, 0, 0},
    {1, P10(2.125), 1, 2, 0, 0, 0},
};
// The upper figures match what VXOTRV8AnalogWords can encode: 1.575 is 31.5 dB, the top of the
// fine code, and 4.575 on the mic rows is 91.5 dB, the highest coarse step of 60 dB plus 31.5.
const VXOKnobLimitsTuple sTRV8InputPathTypeLimits[kVXONumInputPathTypes] = {
    {P10(-0.6), P10(1.575), 1, 1, 0, 0, 0},  {P10(-1.2), P10(1.575), 1, P10(0.6), 0, 0, 0},
    {P10(-0.6), P10(1.575), 1, 1, 0, 0, 0},  {P10(-1.1), P10(4.575), 1, 1, 1, 0, 0},
    {P10(-1.1), P10(4.575), 1, 1, 1, 0, 0},
};
// In the first row -4.8 is -96 dB and 1.575 is 31.5 dB, the two ends of the range of
// VXOTRV8DBCode.
const VXOKnobLimitsTuple sTRV8OutputPathTypeLimits[kVXONumOutputPathTypes] = {
    {P10(-4.8), P10(1.575), 1, 1, 0, 0, 0},
    {P10(-4.2), P10(1.575), 1, P10(-0.6), 0, 0, 0},
    {P10(-3.05), P10(1.5), 1, P10(-1.75), 0, 0, 0},
    {P10(-3.7), 10, 1, P10(-1.1), 0, 0, 0},
};

// Bit number in the audio flags for each input's phantom switch. The numbers are disjoint from
// those in gPadBitMap, since both switches share that register.
const UInt32 gPPBitMap[kVXOMaxAnalogInputs] = {1, 0, 3, 2, 9, 8, 11, 10};
const UInt32 gPadBitMap[kVXOMaxAnalogInputs] = {5, 4, 7, 6, 13, 12, 15, 14};

// Solves the formula of VXO4774GainForPotIndex for the index and truncates, so within the pot's
// range the real gain is at or just below the request. For gain 11, r is 1022 and the result
// 230.99 becomes 230, which yields about 10.64. A gain of 1 or less, or NaN, gives 0.
UInt32 VXO4774PotIndexForGain(Float32 gain) {
  if (!(gain > 1.0f)) return 0;
  const Float32 r = 10220.0f / (gain - 1.0f);
  return Clamp255(std::trunc((r - 45.0f) * 256.0f / -10000.0f + 256.0f));
}

// The pot cannot reach unity: index 0 gives about 2.02 and index 255 about 122.6.
Float32 VXO4774GainForPotIndex(UInt32 index) {
  return 1.0f + 10220.0f / (45.0f + (256.0f - Float32(index)) * 10000.0f / 256.0f);
}

// Half-dB steps with 0 dB at 192, truncated: -6 dB is 180, 31.5 dB is 255 and -96 dB is 0. Silence
// arrives as minus infinity and takes the lower branch, as does NaN.
UInt32 VXOTRV8DBCode(Float32 dB) {
  if (dB > 31.5f) return 0xFF;
  if (dB < -96.0f || std::isnan(dB)) return 0;
  return UInt32(std::trunc(2.0 * dB + 192.0)) & 0xFF;
}

// Builds a command that addresses one channel: the other five words keep the filler 0x480. Input 5
// maps to word 2 with selector 0x200, so index 230 (0xE6) gives words[2] = 0x2E6. Returns false
// and leaves words untouched when the channel is out of range.
bool VXO4774IOGainsWords(bool output, UInt32 channel, UInt32 index, UInt32 words[6]) {
  if (channel >= (output ? kVXOMaxAnalogOutputs : kVXOMaxAnalogInputs)) return false;
  const UInt32* map = output ? gOutputGainMap : gInputGainMap;
  for (UInt32 w = 0; w < 6; w++) words[w] = 0x480;
  words[map[2 * channel]] = (index & 0xFF) | map[2 * channel + 1];
  return true;
}

// Besides filling the words it rewrites the record's dB, coarse, fine and routing fields, so it
// matters even when the words are not sent. A mic gain of 37.2 dB splits into step 3 (30 dB) and
// 7.2 dB, giving coarse code 0x1A and fine code 206.
void VXOTRV8AnalogWords(VXODriverReference* r, UInt32 words[8]) {
  VXOAnalogControls& a = r->fAnalog;
  UInt64 field = 0;
  UInt32 fine[kVXOMaxAnalogInputs];
  for (UInt32 i = 0; i < kVXOMaxAnalogInputs; i++) {
    const Float64 gdB = ToDB(a.fPreampGain[i]);
    int s = 0;
    if (IsMicPath(a.fInputPathType[i])) {
      // Limit before converting: silence is -inf dB.
      const Float64 steps = std::floor(gdB / 10.0);
      // Outside the steps the remainder goes to the fine gain: 75 dB uses step 6 and leaves 15 dB.
      // The limits also keep s + 1 within the eight coarse codes.
      s = steps < -1 || std::isnan(steps) ? -1 : steps > 6 ? 6 : int(steps);
    }
    a.fTRV8CoarseGain[i] = Float32(10 * s);
    a.fTRV8FineGain[i] = Float32(gdB - 10.0 * s);
    fine[i] = VXOTRV8DBCode(a.fTRV8FineGain[i]);
    // All coarse codes are even, which leaves bit 0 free for phantom: 0x1A becomes 0x1B.
    UInt32 code = gTRV8CoarseCodes[s + 1] | (a.fPhantom[i] ? 1 : 0);
    // Five bits per input with input 0 lowest make 40 bits, hence the 64-bit field. The upper 24
    // bits go to words[0] and the lower 16 to the top of words[1].
    field |= UInt64(code & 0x1F) << (5 * i);
  }
  UInt32 out[kVXOMaxAnalogOutputs];
  for (UInt32 j = 0; j < kVXOMaxAnalogOutputs; j++) {
    a.fTRV8OutputGain[j] = Float32(ToDB(a.fOutputGain[j]));
    out[j] = VXOTRV8DBCode(a.fTRV8OutputGain[j]);
  }
  UInt32 route[kVXOTRV8RoutingPairs];
  for (UInt32 k = 0; k < kVXOTRV8RoutingPairs; k++) {
    // Inputs 2k and 2k+1 share a byte. With both on type 0 it is 17 << 2 | 18 = 0x56, with both on
    // type 3 it is 18 << 2 | 17 = 0x59.
    route[k] = UInt32(gTRV8RoutingBitFields2[RoutingIndex(a.fInputPathType[2 * k + 1])] << 2 |
                      gTRV8RoutingBitFields1[RoutingIndex(a.fInputPathType[2 * k])]) & 0xFF;
    a.fTRV8Routing[k] = UInt8(route[k]);
  }
  // The first argument lands in the lowest byte. Fine codes and routing bytes are interleaved in
  // the words below, so their order must be kept exactly.
  auto bytes = [](UInt32 b0, UInt32 b1, UInt32 b2, UInt32 b3) { return b0 | b1 << 8 | b2 << 16 | b3 << 24; };
  words[0] = UInt32(field >> 16) & 0xFFFFFF;
  words[1] = UInt32(field & 0xFFFF) << 16 | out[9] << 8 | out[8];
  words[2] = bytes(out[4], out[5], out[6], out[7]);
  words[3] = bytes(out[0], out[1], out[2], out[3]);
  words[4] = bytes(route[2], fine[6], fine[7], route[3]);
  words[5] = bytes(fine[3], route[1], fine[4], fine[5]);
  words[6] = bytes(fine[0], fine[1], route[0], fine[2]);
  words[7] = 0;
}

// Word 0 holds the phantom bits, 1 to 8 the path codes, 9 to 16 the preamp gains, 17 to 24 the
// output gains and 25 the monitor gain, with gains as float bits in dB. Only the first eight
// outputs have a place. VXOReadFrontPanelGains relies on the same layout.
void VXOFrontPanelGainsImage(const VXODriverReference* r, UInt32 image[kVXOFrontPanelGainsWords]) {
  const VXOAnalogControls& a = r->fAnalog;
  image[0] = 0;
  for (UInt32 i = 0; i < kVXOMaxAnalogInputs; i++) {
    if (a.fPhantom[i]) image[0] |= 1u << i;
    image[1 + i] = gTRV8FPInputPathType[RoutingIndex(a.fInputPathType[i])];
    image[9 + i] = FloatBits(HalfDB(a.fPreampGain[i]));
    image[17 + i] = FloatBits(HalfDB(a.fOutputGain[i]));
  }
  image[25] = FloatBits(HalfDB(a.fFrontPanelMonitorGain));
}

OSStatus VXOSendFrontPanelGains(VXODriverReference* r) {
  UInt32 image[kVXOFrontPanelGainsWords];
  VXOFrontPanelGainsImage(r, image);
  OSStatus err = DoWriteQuadBlockToMemorySync(r, r->fFrontPanelBase + fp::kGains, image,
                                              kVXOFrontPanelGainsWords, kVXOMaxPacketBytes);
  // The strobe is written only after the complete block has arrived, so a failed transfer is not
  // followed by one.
  if (err != noErr) return err;
  return DoWriteQuadToMemorySync(r, r->fFrontPanelBase + fp::kGainsStrobe, 1);
}

// Takes the panel's values into the record without sending anything back. A failed read returns
// before the record is touched. Gains come back in the panel's half-dB steps, so they can differ
// slightly from what a setter stored.
OSStatus VXOReadFrontPanelGains(UInt32 box, UInt32 image[kVXOFrontPanelGainsReadWords]) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || !r->fHasNewFrontPanel || !image) return -1;
  OSStatus err = DoReadBlockFromMemorySync(r, r->fFrontPanelBase + fp::kGains, kVXOFrontPanelGainsReadWords,
                                           image);
  if (err != noErr) return err;
  VXOAnalogControls& a = r->fAnalog;
  for (UInt32 i = 0; i < kVXOMaxAnalogInputs; i++) {
    // The panel can switch phantom off in the record but not on: a bit set only in the image is
    // ignored.
    if (a.fPhantom[i] && !(image[0] & (1u << i))) a.fPhantom[i] = 0;
    // The code comes from the box: one past the table leaves the path as it was.
    if (image[1 + i] < 3) a.fInputPathType[i] = gTRV8FP2InputPathType[image[1 + i]];
    a.fPreampGain[i] = FromHalfDB(BitsFloat(image[9 + i]));
    a.fOutputGain[i] = FromHalfDB(BitsFloat(image[17 + i]));
  }
  a.fFrontPanelMonitorGain = FromHalfDB(BitsFloat(image[25]));
  return noErr;
}

// Returns -1 while the gains are locked, so a TRV-8 setter may report -1 although its value has
// been recorded and will go out with the last unlock.
OSStatus VXOUpdateAnalogControl(VXODriverReference* r) {
  if (r == nullptr || !r->fIsTRV8 || r->fIOGainsLockCount != 0) return -1;
  UInt32 words[8];
  // Runs before the front-panel branch because it also refreshes the derived gain and routing
  // fields; boxes with the new panel then receive the image instead of these words.
  VXOTRV8AnalogWords(r, words);
  if (r->fHasNewFrontPanel) return VXOSendFrontPanelGains(r);
  return VXOSendSetIOGainsCommand(r, words);
}

// Packs the codes as one bit string, lowest bits first, 11 to a word: four 8-bit levels, the 4-bit
// mute and the 4-bit coarse code. A right monitor code of 180 puts its low three bits (4) at the
// top of w[0] and the other five (22) at the bottom of w[1]. Level codes must not exceed 255 or
// they spill into their neighbours.
void VXOTRV2GainWords(const VXODriverReference* r, UInt32 w[6]) {
  const UInt32 ml = r->fMonitorCode[0], mr = r->fMonitorCode[1];
  const UInt32 hl = r->fHeadphoneCode[0], hr = r->fHeadphoneCode[1];
  w[0] = ml | (mr & 7) << 8;
  w[1] = ((mr >> 3) & 0x1F) | (hl & 0x3F) << 5;
  w[2] = ((hl >> 6) & 3) | hr << 2 | (r->fHardMuteCode & 1) << 10;
  w[3] = ((r->fHardMuteCode >> 1) & 7) | (r->fCoarseCode & 0xF) << 3 | 0x180;
  w[4] = 0;
  w[5] = 0xFFFF;
}

OSStatus UpdateTRV2RGains(VXODriverReference* r) {
  UInt32 w[6];
  VXOTRV2GainWords(r, w);
  dprintf_level(0, "UpdateTRV2RGains");
  for (int i = 0; i < 6; i++) dprintf_level(0, "\tCommandWord[%d] = %.3x", i, unsigned(w[i]));
  return VXOSendSetIOGainsCommand(r, w);
}

// Path types.

UInt32 VXOQueryBoxTotalNumInputPathTypes(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fAnalog.fTotalInputPathTypes : 0;
}

UInt32 VXOQueryBoxTotalNumOutputPathTypes(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fAnalog.fTotalOutputPathTypes : 0;
}

UInt32 VXOQueryBoxNthChanNumInputPathTypes(VXOConnection*, UInt32 box, UInt32 channel) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && channel < kVXOMaxAnalogInputs ? r->fAnalog.fNumInputPathTypes[channel] : 0;
}

UInt32 VXOQueryBoxNthChanNumOutputPathTypes(VXOConnection*, UInt32 box, UInt32 channel) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && channel < kVXOMaxAnalogOutputs ? r->fAnalog.fNumOutputPathTypes[channel] : 0;
}

// A channel's types are the first entries of the box's table.
UInt32 VXOQueryBoxNthChanInputPathTypeForIndex(VXOConnection*, UInt32 box, UInt32, UInt32 index) {
  VXODriverLock lock;
  return VXOQueryNthVXOUnit(box) ? index : 0;
}

UInt32 VXOQueryBoxNthChanOutputPathTypeForIndex(VXOConnection*, UInt32 box, UInt32, UInt32 index) {
  VXODriverLock lock;
  return VXOQueryNthVXOUnit(box) ? index : 0;
}

const char* VXOQueryBoxInputPathTypeName(VXOConnection*, UInt32 box, UInt32 type) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // The limit is the count held by this box, and the table pointer may be null, so both are
  // checked before indexing.
  if (!r || !r->fAnalog.fInputPathNames || type >= r->fAnalog.fTotalInputPathTypes) return nullptr;
  return r->fAnalog.fInputPathNames[type];
}

const char* VXOQueryBoxOutputPathTypeName(VXOConnection*, UInt32 box, UInt32 type) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || !r->fAnalog.fOutputPathNames || type >= r->fAnalog.fTotalOutputPathTypes) return nullptr;
  return r->fAnalog.fOutputPathNames[type];
}

// Returns 1 when the tuple was copied; on 0 the caller's tuple is left as it was.
UInt32 VXOQueryBoxNthInputKnobLimits(VXOConnection*, UInt32 box, UInt32 type, VXOKnobLimitsTuple* tuple) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || !tuple || !r->fAnalog.fInputLimits || type >= r->fAnalog.fTotalInputPathTypes) return 0;
  *tuple = r->fAnalog.fInputLimits[type];
  return 1;
}

UInt32 VXOQueryBoxNthOutputKnobLimits(VXOConnection*, UInt32 box, UInt32 type, VXOKnobLimitsTuple* tuple) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || !tuple || !r->fAnalog.fOutputLimits || type >= r->fAnalog.fTotalOutputPathTypes) return 0;
  *tuple = r->fAnalog.fOutputLimits[type];
  return 1;
}

OSStatus VXOSetBoxNthInputPath(VXOConnection*, UInt32 box, UInt32 channel, UInt32 type) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // The type later indexes the routing and panel tables.
  if (!r || channel >= kVXOMaxAnalogInputs || type >= kVXONumInputPathTypes) return -1;
  r->fAnalog.fInputPathType[channel] = type;
  return r->fIsTRV8 ? VXOUpdateAnalogControl(r) : noErr;
}

// The output path is only recorded; no command is sent.
OSStatus VXOSetBoxNthOutputPath(VXOConnection*, UInt32 box, UInt32 channel, UInt32 type) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || channel >= kVXOMaxAnalogOutputs || type >= kVXONumOutputPathTypes) return -1;
  r->fAnalog.fOutputPathType[channel] = type;
  return noErr;
}

// Gains.

OSStatus VXOSetBoxNthPreampGain(VXOConnection*, UInt32 box, UInt32 channel, Float32 gain) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || channel >= kVXOMaxAnalogInputs) return -1;
  if (r->fIsTRV8) {
    dprintf("SetNthPreampGain_TRV8: %f [%f] -- ", double(gain), ToDB(gain));
    r->fAnalog.fPreampGain[channel] = gain;
    return VXOUpdateAnalogControl(r);
  }
  if (!r->fIs4774) return -1;
  dprintf("VXOSet_4774_NthPreampGain: %f [%f] -- ", double(gain), ToDB(gain));
  // The record keeps the requested gain, while the pot index holds what the hardware can do; the
  // gain really reached is only logged.
  r->fAnalog.fPreampGain[channel] = gain;
  const UInt32 index = VXO4774PotIndexForGain(gain);
  const Float32 actual = VXO4774GainForPotIndex(index);
  dprintf("%d -- %f [%f] ", int(index), double(actual), ToDB(actual));
  r->fAnalog.f4774PreampIndex[channel] = index;
  UInt32 words[6];
  VXO4774IOGainsWords(false, channel, index, words);
  return VXOSendSetIOGainsCommand(r, words);
}

OSStatus VXOSetBoxNthOutputGain(VXOConnection*, UInt32 box, UInt32 channel, Float32 gain) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r) return -1;
  if (r->fIsTRV8) {
    if (channel >= kVXOMaxAnalogOutputs) {
      dprintf_level(0, "SetNthOutputGain_TRV8: channel out of range: %d ", int(channel));
      return -1;
    }
    dprintf("SetNthOutputGain_TRV8: %f [%f] -- ", double(gain), ToDB(gain));
    r->fAnalog.fOutputGain[channel] = gain;
    return VXOUpdateAnalogControl(r);
  }
  // The range check here also guarantees that VXO4774IOGainsWords below succeeds and fills words,
  // since its result is not tested.
  if (!r->fIs4774 || channel >= kVXOMaxAnalogOutputs) return -1;
  dprintf("VXOSetNthOutputGain_4774");
  r->fAnalog.fOutputGain[channel] = gain;
  const UInt32 index = VXO4774PotIndexForGain(gain);
  dprintf("Gain Index: %d", int(index));
  r->fAnalog.f4774OutputIndex[channel] = index;
  UInt32 words[6];
  VXO4774IOGainsWords(true, channel, index, words);
  return VXOSendSetIOGainsCommand(r, words);
}

// Locks nest: each call needs its own VXOUnlockIOGains. The result is the new depth, or 0 when
// there is no such box.
UInt32 VXOLockIOGains(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? ++r->fIOGainsLockCount : 0;
}

UInt32 VXOUnlockIOGains(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // An unlock without a lock would wrap the count and hold the gains for good.
  if (!r || r->fIOGainsLockCount == 0) return 0;
  // The result of the update is dropped; the caller gets only the remaining depth.
  if (--r->fIOGainsLockCount == 0) VXOUpdateAnalogControl(r);
  return r->fIOGainsLockCount;
}

OSStatus VXOSetBoxNthPhantomSwitch(VXOConnection*, UInt32 box, UInt32 input, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || input >= kVXOMaxAnalogInputs) return -1;
  dprintf("VXOSetNthPhantomSwitch");
  r->fAnalog.fPhantom[input] = on;
  // On a TRV-8 phantom travels inside the coarse gain codes, so the whole analog state is sent;
  // other boxes have a bit per input in the audio flags.
  if (r->fIsTRV8) return VXOUpdateAnalogControl(r);
  // Input 0 maps to bit 1, so switching it on passes 2 with the complement of 2 as the mask.
  const UInt32 bit = 1u << gPPBitMap[input];
  return VXOSetMaskedAudioFlags(r, on ? bit : 0, ~bit);
}

OSStatus VXOSetBoxNthPad(VXOConnection*, UInt32 box, UInt32 input, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || input >= kVXOMaxAnalogInputs) return -1;
  dprintf("VXOSetNthPad");
  r->fAnalog.fPad[input] = on;
  const UInt32 bit = 1u << gPadBitMap[input];  // the pad line is active low
  // Input 0 maps to bit 5: pad on passes 0, pad off passes 0x20.
  return VXOSetMaskedAudioFlags(r, on ? 0 : bit, ~bit);
}

OSStatus VXOSetBoxNthPolaritySwitch(VXOConnection*, UInt32 box, UInt32 channel, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetNthPolaritySwitch");
  if (r && channel < kVXOMaxAnalogInputs) r->fAnalog.fPolarity[channel] = on;
  return -1;  // no box takes polarity yet: recorded for the mirror only
}

OSStatus VXOSetBoxNthLowCutEnable(VXOConnection*, UInt32 box, UInt32 channel, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetNthLowCutEnable");
  if (!r || channel >= kVXOMaxAnalogInputs) return -1;
  r->fAnalog.fLowCutEnable[channel] = on;
  return noErr;
}

OSStatus VXOSetBoxNthLowCutFreq(VXOConnection*, UInt32 box, UInt32 channel, Float32 frequency) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetNthLowCutFreq");
  if (!r || channel >= kVXOMaxAnalogInputs) return -1;
  r->fAnalog.fLowCutFreq[channel] = frequency;
  return noErr;
}

// TRV2.

namespace {

// Mask bit 0 selects side 0 and bit 1 side 1; higher bits are ignored and a mask with neither is
// refused. The unselected side keeps its code, which is sent again with the rest.
OSStatus SetTRV2Pair(UInt32 box, UInt32 mask, Float32 dB, bool headphone) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetNthOutputGain");
  if (!r || (mask & 3) == 0) return -1;
  // The headphones get code 124 for a request of exactly -34.5 dB, where the formula would give
  // 123.
  if (headphone && dB == -34.5f) dB = -34.0f;
  // -6 dB gives 180 and +40 dB gives 272, held at 255. The record's dB value is stored without
  // this limit.
  const UInt32 code = Clamp255(2.0 * dB + 192.0);
  for (UInt32 side = 0; side < 2; side++) {
    if (!(mask & (1u << side))) continue;
    (headphone ? r->fHeadphoneCode : r->fMonitorCode)[side] = code;
    (headphone ? r->fAnalog.fHeadphoneDB : r->fAnalog.fMonitorDB)[side] = dB;
  }
  return UpdateTRV2RGains(r);
}

}  // namespace

OSStatus VXOSetBoxMonitorGains(VXOConnection*, UInt32 box, UInt32 mask, Float32 dB) {
  return SetTRV2Pair(box, mask, dB, false);
}

OSStatus VXOSetBoxCansGains(VXOConnection*, UInt32 box, UInt32 mask, Float32 dB) {
  return SetTRV2Pair(box, mask, dB, true);
}

OSStatus VXOSetPreampCoarseGainInDB(VXOConnection*, UInt32 box, UInt32 channel, Float64 dB) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r || channel != 0) return -1;
  // The codes do not rise with the gain, so they cannot be compared as levels: 20 dB gives 4, 37
  // dB gives 2, 50 dB gives 8, and 60 dB or more gives 1.
  r->fCoarseCode = dB < 15 ? 0 : dB < 30 ? 4 : dB < 45 ? 2 : dB < 60 ? 8 : 1;
  r->fAnalog.fCoarseDB = dB;
  return UpdateTRV2RGains(r);
}

OSStatus VXOSetBoxHardMute(VXOConnection*, UInt32 box, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (!r) return -1;
  // Sets all four mute bits, which VXOTRV2GainWords splits between w[2] and w[3].
  r->fHardMuteCode = on ? 15 : 0;
  return UpdateTRV2RGains(r);
}

// Digital I/O.

OSStatus VXOSetBoxDISource(VXOConnection*, UInt32 box, UInt32 source) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetDISource");
  if (!r) return noErr;
  r->fAnalog.fDISource = source;
  // Bit 31 is set for source 0 and clear for any other source.
  return VXOSetMaskedMiscCR(r, UInt32(source == 0) << 31, 0x7FFFFFFF);
}

OSStatus VXOSetBoxWCOutMode(VXOConnection*, UInt32 box, UInt32 mode) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetWCOutMode");
  if (!r) return -1;
  r->fAnalog.fWCOutMode = mode;
  return VXOSetMaskedMiscCR(r, UInt32(mode != 0) << 2, 0xFFFFFFFB);
}

OSStatus VXOSetBoxDISRC(VXOConnection*, UInt32 box, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetDISRC");
  if (!r) return noErr;
  r->fAnalog.fDISRC = on;
  // Boxes with the DIO command take the change that way; the others need the setting written first
  // and then the commit value to the same address. No result is checked, so noErr says nothing
  // about the transfer.
  if (r->fCapabilities.dioCommand) {
    VXOSendInitateDIOCommand(r, on ? 2 : 1);
  } else {
    DoWriteQuadToMemorySync(r, quad::kDIOControl, on ? 0x200389 : 0x20030C);
    DoWriteQuadToMemorySync(r, quad::kDIOControl, kVXODIOControlCommit);
  }
  return noErr;
}

OSStatus VXOSetBoxDOSource(VXOConnection*, UInt32 box, UInt32 source) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetDOSource");
  // The source is a three-bit field at bits 11 to 13, which the mask 0xFFFFC7FF leaves out; 5
  // becomes 0x2800. A value of 8 or more would reach into bit 14.
  if (!r || source >= 8) return -1;
  r->fAnalog.fDOSource = source;
  return VXOSetMaskedMiscCR(r, source << 11, 0xFFFFC7FF);
}

OSStatus VXOSetBoxDirectMonitorMode(VXOConnection*, UInt32 box, UInt32 mode) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetDirectMonitorMode");
  if (!r) return -1;
  r->fAnalog.fDirectMonitorMode = mode;
  return VXOSetMaskedMiscCR(r, UInt32(mode != 0) << 1, 0xFFFFFFFD);
}

OSStatus VXOSetSelectDIOverAnalog(VXOConnection* connection, UInt32 pair, UInt32 on) {
  return VXOSetBoxSelectDIOverAnalog(connection, 0, pair, on);
}

OSStatus VXOSetBoxSelectDIOverAnalog(VXOConnection*, UInt32 box, UInt32 pair, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetSelectDIOverAnalog");
  if (!r || pair >= 4) return -1;
  // The record remembers only the pair last changed, not the state of all four.
  r->fAnalog.fDIOverAnalogPair = pair;
  r->fAnalog.fDIOverAnalog = on;
  // Pairs 0 to 3 use bits 4 to 7, so pair 2 is 0x40.
  const UInt32 bit = 1u << (4 + pair);
  OSStatus err = VXOSetMaskedMiscCR(r, on ? bit : 0, ~bit);
  // The commit follows the flag change and is written even if that change failed; the caller sees
  // only the result of the flag change.
  DoWriteQuadToMemorySync(r, quad::kDIOControl, kVXODIOControlCommit);
  return err;
}

OSStatus VXOSetBoxEnableFireWireReturns(VXOConnection*, UInt32 box, UInt32 on) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOSetBoxEnableFireWireReturns");
  if (!r) return -1;
  // A box lacking the capability or the address is skipped and still gets noErr.
  if (r->fCapabilities.fireWireReturns && r->fFireWireReturnsAddress != 0)
    DoWriteQuadToMemorySync(r, quad::kFireWireReturns, on);
  return noErr;
}

OSStatus VXOResetNthBoxDACs(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOResetNthBoxDACs");
  if (!r) return -1;
  // With a card, bit 14 of the card's own audio flags is pulled low and released along with the
  // box's lines.
  const bool card = r->f7kCardType != 0;
  // Lines low, then high; only the DAC reset line's own release is reported.
  VXOSetMaskedAudioFlags(r, 0, 0x0FFFFFFF);
  if (card) {
    VXOSetMaskedAudioFlags7k(r, 0, 0xFFFFBFFF);
  } else {
    VXOSetMaskedMiscCR(r, 0, 0xFEFFFFFF);
  }
  // Raises the top four audio flag bits, lowered at the start; the mask leaves the lower 28 out of
  // the change.
  VXOSetMaskedAudioFlags(r, 0xF0000000, 0x0FFFFFFF);
  const OSStatus result = VXOSetMaskedMiscCR(r, 0x01000000, 0xFEFFFFFF);
  if (card) {
    VXOSetMaskedAudioFlags7k(r, 0x4000, 0xFFFFBFFF);
  } else {
    VXOSetMaskedMiscCR(r, 0, 0xFEFFFFFF);
  }
  return result;
}

UInt32 VXOGetBoxPowerMode(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  dprintf("VXOGetBoxPowerMode");
  return r ? r->fPowerMode : 0;
}
