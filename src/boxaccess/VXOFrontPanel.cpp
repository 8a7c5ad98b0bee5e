/*
 * Drives a box's front panel by reading and writing words at offsets from the panel base held in
 * the box's record; the ring image and the HID value have addresses of their own. The plain
 * setters and getters go through WithPanel, which holds the library lock for the lookup and the
 * transfer and answers noErr when there is no panel. The monitor gain and mute/dim calls answer -1
 * in that case. Polling compares the panel's words with the last ones kept in the record and hands
 * out one event per call. The mode words kept by polling also decide whether a monitor path may
 * draw its ring.
 */
#include "boxaccess/VXOFrontPanel.h"

#include <cmath>
#include <cstring>

#include "boxaccess/VXOTransport.h"

namespace fp = vxo::boxaccess::fp;
namespace q = vxo::boxaccess::quad;

// One pair per meter bar entry, each value 0 to 15. VXOBoxSetFPIntensities scales both and packs
// them into one byte, the first in the high four bits, so a value above 15 would not fit.
const UInt8 gStandardMeterBarBitmap[16][2] = {{0, 0},  {15, 0}, {14, 0}, {13, 0}, {12, 0},  {11, 0},
                                              {10, 0}, {9, 0},  {8, 0},  {7, 0},  {12, 3},  {12, 3},
                                              {12, 3}, {12, 3}, {12, 3}, {0, 15}};

namespace {

constexpr UInt32 kLitRing = 0xF0F0F0F0;
constexpr UInt32 kRingQuads = 4;
constexpr UInt32 kRings = 8;
constexpr UInt32 kIntensityTrailer = 15;
// Monitor pages of the panel's mode words: mode 1 = 0 with mode 2 = 6
// (speaker paths) or 7 (kind 0: headphone paths).
constexpr UInt32 kMonitorModeWord1 = 0;
constexpr UInt32 kMonitorModeWord2Speakers = 6;
constexpr UInt32 kMonitorModeWord2Cans = 7;

// Copies the bit pattern, not the value: 1.0f becomes 0x3F800000, which is how the panel words
// hold floats.
UInt32 BitsOf(Float32 f) {
  UInt32 b;
  std::memcpy(&b, &f, 4);
  return b;
}
Float32 FloatOf(UInt32 b) {
  Float32 f;
  std::memcpy(&f, &b, 4);
  return f;
}

// A double as u32: limited to 0 .. 2^32 - 1, truncated; NaN gives 0.
UInt32 ClampU32(Float64 v) { return !(v > 0) ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : UInt32(v); }

OSStatus Write(VXODriverReference* r, UInt32 offset, UInt32 value) {
  return DoWriteQuadToMemorySync(r, r->fFrontPanelBase + offset, value);
}
// Yields the word without a status, so the getters built on it return noErr whatever became of the
// read.
UInt32 Read(VXODriverReference* r, UInt32 offset) { return DoReadQuadFromMemorySync(r, r->fFrontPanelBase + offset); }

// The usual shape of a setter and a getter of one panel word.
template <typename F>
OSStatus WithPanel(UInt32 box, F f) {
  // Taken before the lookup and held until f returns, so the record f works on was found under the
  // same lock.
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  return r ? f(r) : noErr;
}

// Halves round away from zero: 0.3 dB gives 0.5, 0.25 gives 0.5 and 0.2 gives 0.
Float32 HalfDBSteps(Float32 dB) { return Float32(std::round(2.0 * dB) / 2.0); }

// Stores whole ticks, rounded down, so a time shorter than one tick becomes 0, as does a negative
// one. GetHold can therefore return slightly less than was set.
OSStatus SetHold(UInt32 box, UInt32 offset, Float64 seconds) {
  return WithPanel(box, [&](VXODriverReference* r) { return Write(r, offset, ClampU32(seconds / kVXOHoldTickSeconds)); });
}
OSStatus GetHold(UInt32 box, UInt32 offset, Float64* seconds) {
  return WithPanel(box, [&](VXODriverReference* r) {
    if (seconds) *seconds = Read(r, offset) * kVXOHoldTickSeconds;
    return noErr;
  });
}
// The panel word holds a power ratio as a float, not dB: 0 dB is stored as 1.0, 10 dB as 10.0 and
// -10 dB as 0.1. GetRatio reverses this, and a stored 0 reads back as minus infinity.
OSStatus SetRatio(UInt32 box, UInt32 offset, Float32 dB) {
  return WithPanel(box, [&](VXODriverReference* r) {
    return Write(r, offset, BitsOf(Float32(std::pow(10.0, dB / 10.0))));
  });
}
OSStatus GetRatio(UInt32 box, UInt32 offset, Float32* dB) {
  return WithPanel(box, [&](VXODriverReference* r) {
    if (dB) *dB = Float32(10.0 * std::log10(FloatOf(Read(r, offset))));
    return noErr;
  });
}
OSStatus SetStep(UInt32 box, UInt32 offset, Float32 dB) {
  return WithPanel(box, [&](VXODriverReference* r) { return Write(r, offset, BitsOf(HalfDBSteps(dB))); });
}
OSStatus GetStep(UInt32 box, UInt32 offset, Float32* dB) {
  return WithPanel(box, [&](VXODriverReference* r) {
    if (dB) *dB = FloatOf(Read(r, offset));
    return noErr;
  });
}

// Code of a level at a scale: truncated, at least 1 for a level above 0.
UInt32 Code(Float64 level, Float64 scale) {
  // With scale 15, a level of 0.05 gives 0.75, truncated to 0 and then raised to 1, so a dim level
  // does not turn into off.
  UInt32 c = ClampU32(level * scale);
  return level != 0 && c == 0 && scale != 0 ? 1 : c;
}

// The negated comparison sends NaN to 0 along with zero and negative levels.
Float32 Unit(Float32 level) { return !(level > 0) ? 0.0f : level > 1 ? 1.0f : level; }

// Returns 32 when no bit is set, which the poll tells apart from a real bit by testing for less
// than 8.
UInt32 LowestSet(UInt32 bits) {
  for (UInt32 n = 0; n < 32; n++) {
    if (bits & (1u << n)) return n;
  }
  return 32;
}

}  // namespace

// Call with the library lock held, and keep it while using the record. Null covers a missing box,
// a box without the new panel and a panel base still 0.
VXODriverReference* VXOFrontPanelRecord(UInt32 box) {
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && r->fHasNewFrontPanel && r->fFrontPanelBase != 0 ? r : nullptr;
}

OSStatus VXOBoxSetFPBrightness(UInt32 box, UInt32 value) {
  return WithPanel(box, [&](VXODriverReference* r) { return Write(r, fp::kBrightness, value); });
}
OSStatus VXOBoxGetFPBrightness(UInt32 box, UInt32* value) {
  return WithPanel(box, [&](VXODriverReference* r) {
    if (value) *value = Read(r, fp::kBrightness);
    return noErr;
  });
}

OSStatus VXOBoxSetFPNormalStep(UInt32 box, Float32 dB) { return SetStep(box, fp::kKnobStep, dB); }
OSStatus VXOBoxGetFPNormalStep(UInt32 box, Float32* dB) { return GetStep(box, fp::kKnobStep, dB); }
OSStatus VXOBoxSetFPPushInStep(UInt32 box, Float32 dB) { return SetStep(box, fp::kPushedKnobStep, dB); }
OSStatus VXOBoxGetFPPushInStep(UInt32 box, Float32* dB) { return GetStep(box, fp::kPushedKnobStep, dB); }

OSStatus VXOBoxSetClipPersistTime(UInt32 box, Float64 s) { return SetHold(box, fp::kClipHold, s); }
OSStatus VXOBoxGetClipPersistTime(UInt32 box, Float64* s) { return GetHold(box, fp::kClipHold, s); }
OSStatus VXOBoxSetGainDisplayPersistTime(UInt32 box, Float64 s) { return SetHold(box, fp::kGainDisplayHold, s); }
OSStatus VXOBoxGetGainDisplayPersistTime(UInt32 box, Float64* s) { return GetHold(box, fp::kGainDisplayHold, s); }

OSStatus VXOBoxSetInputClipThreshold(UInt32 box, Float32 dB) { return SetRatio(box, fp::kInputClipThreshold, dB); }
OSStatus VXOBoxGetInputClipThreshold(UInt32 box, Float32* dB) { return GetRatio(box, fp::kInputClipThreshold, dB); }
OSStatus VXOBoxSetOutputClipThreshold(UInt32 box, Float32 dB) { return SetRatio(box, fp::kOutputClipThreshold, dB); }
OSStatus VXOBoxGetOutputClipThreshold(UInt32 box, Float32* dB) {
  return GetRatio(box, fp::kOutputClipThreshold, dB);
}

OSStatus VXOBoxSetLinkFlags(UInt32 box, const UInt32* flags) {
  if (flags == nullptr) return kVXOErrInvalidParameter;
  return WithPanel(box, [&](VXODriverReference* r) {
    return DoWriteQuadBlockToMemorySync(r, r->fFrontPanelBase + fp::kLinkFlags, flags, fp::kLinkFlagWords,
                                        kVXOMaxPacketBytes);
  });
}
OSStatus VXOBoxGetLinkFlags(UInt32 box, UInt32* flags) {
  if (flags == nullptr) return kVXOErrInvalidParameter;
  return WithPanel(box, [&](VXODriverReference* r) {
    // Read into a local block first so that the caller's flags stay untouched when the transfer
    // fails.
    UInt32 words[fp::kLinkFlagWords];
    OSStatus err = DoReadBlockFromMemorySync(r, r->fFrontPanelBase + fp::kLinkFlags, fp::kLinkFlagWords, words);
    if (err == noErr) std::memcpy(flags, words, sizeof words);
    return err;
  });
}

OSStatus VXOBoxSetFPMonitorLinks(UInt32 box, UInt32 bits) {
  return WithPanel(box, [&](VXODriverReference* r) { return Write(r, fp::kMonitorLinks, bits & kVXOMonitorLinkMask); });
}

OSStatus VXOBoxSetFPMonitorChannelOffset(UInt32 box, UInt32 channel, Float32 offset) {
  return WithPanel(box, [&](VXODriverReference* r) -> OSStatus {
    const UInt32 channels = r->fCapabilities.tenMonitorOffsets ? 10 : 8;
    if (channel >= channels) return kVXOErrInvalidParameter;
    // The high offset is added to the full channel number, so channel 8 lies at
    // kMonitorOffsetsHigh + 8, not at kMonitorOffsetsHigh itself.
    const UInt32 word = channel < 8 ? fp::kMonitorOffsets + channel : fp::kMonitorOffsetsHigh + channel;
    return Write(r, word, BitsOf(offset));
  });
}

OSStatus VXOBoxSetFPIntensities(UInt32 box, Float32 level1, Float32 level2) {
  return WithPanel(box, [&](VXODriverReference* r) -> OSStatus {
    // Codes above the scale would spill into the neighbouring LED bytes.
    const Float64 l1 = Unit(level1), l2 = Unit(level2);
    const UInt32 c15a = Code(l1, 15);
    // Each level goes out as a 15-step code in the high four bits and a 7-step code in a word of
    // its own: level 0.5 gives 0x70 and 3.
    const UInt32 words[5] = {c15a << 4, Code(l1, 7), Code(l2, 15) << 4, Code(l2, 7), kIntensityTrailer};
    OSStatus err = DoWriteQuadBlockToMemorySync(r, r->fFrontPanelBase + fp::kIntensities, words, 5, kVXOMaxPacketBytes);
    if (err != noErr) return err;
    UInt32 table[8] = {};
    // The bar entries scale with the square root, so they dim more slowly than the level: at 0.25
    // the root is 0.5, and the pair {12, 3} becomes 6 and 1, packed as 0x61.
    const Float64 root = std::sqrt(l1);
    for (UInt32 k = 0; k < 16; k++) {
      const UInt32 a = gStandardMeterBarBitmap[k][0], b = gStandardMeterBarBitmap[k][1];
      UInt32 ha = UInt32(a * root), hb = UInt32(b * root);
      if (l1 != 0) {
        // An entry that is lit in the bitmap stays at 1 or more unless the level is 0.
        if (a != 0 && ha == 0) ha = 1;
        if (b != 0 && hb == 0) hb = 1;
      }
      // Four entries share a quad, the first in the lowest byte: entry 5 goes to bits 8 to 15 of
      // table[1], and its plain code to the same bits of table[5].
      const UInt32 shift = 8 * (k & 3);
      table[k / 4] |= (((ha << 4) | hb) & 0xFF) << shift;
      table[4 + k / 4] |= (c15a & 0xFF) << shift;
    }
    return DoWriteQuadBlockToMemorySync(r, r->fFrontPanelBase + fp::kMeterBarTable, table, 8, kVXOMaxPacketBytes);
  });
}

OSStatus VXOBoxGetFPIntensities(UInt32 box, Float32* level1, Float32* level2) {
  return WithPanel(box, [&](VXODriverReference* r) {
    // Gives back the truncated code, not the level that was set: 0.5 was stored as 7 and reads as
    // about 0.467. Level 2's code is two words further on.
    if (level1) *level1 = Float32(Read(r, fp::kIntensities) >> 4) / 15.0f;
    if (level2) *level2 = Float32(Read(r, fp::kIntensities + 2) >> 4) / 15.0f;
    return noErr;
  });
}

OSStatus VXOSendFrontPanelMonitorGain(UInt32 box, Float32 gain) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r == nullptr) return -1;
  // Takes a linear gain and sends dB: 1.0 gives 0, 0.5 about -6.02, and a gain of 0 minus
  // infinity.
  return Write(r, fp::kMonitorControllerGain, BitsOf(Float32(20.0 * std::log10(gain))));
}

OSStatus VXOSendFrontPanelMonitorMuteDim(UInt32 box, UInt32 mute, UInt32 dim) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r == nullptr) return -1;
  // Mute is bit 0 and dim bit 1, so both together give 3. The record's last mute/dim word is not
  // updated here, so the next polls can report this change as an event.
  return Write(r, fp::kMonitorMuteDim, (mute ? 1u : 0u) | (dim ? 2u : 0u));
}

OSStatus VXOGetFrontPanelMonitorMuteDim(UInt32 box, UInt32* mute, UInt32* dim) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r == nullptr) return -1;
  const UInt32 word = Read(r, fp::kMonitorMuteDim);
  if (mute) *mute = word & 1;
  if (dim) *dim = (word >> 1) & 1;
  return noErr;
}

OSStatus VXOBoxDrawRingOnFP(UInt32 box, UInt32 ring) {
  if (ring >= kRings) return noErr;
  return WithPanel(box, [&](VXODriverReference* r) {
    // The whole image is written, so drawing one ring clears the others. Ring 2 fills quads 8 to
    // 11.
    UInt32 image[q::kFrontPanelRingQuads] = {};
    for (UInt32 i = 0; i < kRingQuads; i++) image[ring * kRingQuads + i] = kLitRing;
    return DoWriteQuadBlockToMemorySync(r, q::kFrontPanelRing, image, q::kFrontPanelRingQuads, kVXOMaxPacketBytes);
  });
}

OSStatus VXOBoxIndicateMonitorPath(UInt32 box, UInt32 kind, UInt32 path) {
  if (path >= kRings) return noErr;
  bool draw = false;
  {
    VXODriverLock lock;
    VXODriverReference* r = VXOFrontPanelRecord(box);
    if (r == nullptr) return noErr;
    const UInt32 page = kind != 0 ? kMonitorModeWord2Speakers : kMonitorModeWord2Cans;
    // Compares the mode words of the last poll, not the panel's present ones, so a page change
    // counts only once VXOBoxPollHID has reported it.
    draw = r->fHIDLastMode1 == kMonitorModeWord1 && r->fHIDLastMode2 == page;
  }
  // The lock is released by now; the drawing call takes it again for itself.
  return draw ? VXOBoxDrawRingOnFP(box, path) : noErr;
}

// Returns 1 with one event or 0 with none, checking mode word 1, mode word 2, knobs and buttons,
// the value, then mute/dim. Only the reported word is remembered, so other changes still differ at
// the next call; call again until it returns 0 to drain them.
UInt32 VXOBoxPollHID(UInt32 box, VXOHIDEvent* event) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r == nullptr || event == nullptr) return 0;
  UInt32 hid[fp::kHIDWords];
  if (DoReadBlockFromMemorySync(r, r->fFrontPanelBase + fp::kHID, fp::kHIDWords, hid) != noErr) return 0;
  *event = VXOHIDEvent{};
  event->modeWord1 = hid[4];
  event->modeWord2 = hid[5];
  if (hid[4] != r->fHIDLastMode1) {
    r->fHIDLastMode1 = hid[4];
    event->kind = kVXOHIDModeWord1;
    event->value = hid[4];
    return 1;
  }
  if (hid[5] != r->fHIDLastMode2) {
    r->fHIDLastMode2 = hid[5];
    event->kind = kVXOHIDModeWord2;
    event->value = hid[5];
    return 1;
  }
  if (hid[0] != r->fHIDLastWord0) {
    r->fHIDLastWord0 = hid[0];
    event->kind = kVXOHIDKnobOrButton;
    event->hidWord2 = hid[2];
    event->hidWord3 = hid[3];
    // Stays, with value 0, when none of the three groups has a bit set.
    event->subkind = kVXOHIDNoBit;
    // Later groups win: a button outranks a pushed knob, which outranks a turn.
    const struct {
      UInt32 shift, subkind;
    } groups[3] = {{kVXOHIDTurnShift, kVXOHIDKnobTurn}, {kVXOHIDPushShift, kVXOHIDKnobPush},
                   {kVXOHIDButtonShift, kVXOHIDButton}};
    for (const auto& g : groups) {
      // Each group is eight bits wide and its lowest set bit becomes the value: turn bit 2
      // together with button bit 1 is reported as button 1.
      const UInt32 n = LowestSet((hid[2] >> g.shift) & 0xFF);
      if (n < 8) event->subkind = g.subkind, event->value = n;
    }
    return 1;
  }
  if (hid[1] != r->fHIDLastWord1) {
    r->fHIDLastWord1 = hid[1];
    event->kind = kVXOHIDValue;
    // A change of word 1 only signals that there is a value; the value itself is read from a
    // separate address.
    event->value = event->hidWord2 = DoReadQuadFromMemorySync(r, q::kHIDValue);
    return 1;
  }
  // Needs a read of its own, made only when the HID block held nothing new.
  const UInt32 muteDim = Read(r, fp::kMonitorMuteDim);
  if (muteDim == r->fHIDLastMuteDim) return 0;
  r->fHIDLastMuteDim = muteDim;
  event->kind = kVXOHIDMonitorMuteDim;
  event->value = event->hidWord2 = muteDim;
  return 1;
}
