// The clock-source table and the per-box-type lists of clock sources, the
// same in the console's box access library and in the audio driver (both
// include this header; plain constant data, no code to link). A clock
// source exchanged through the audio device is a position in the box
// type's list; the list holds indices into gClockSources. Any thread.
#pragma once

#include "platform/core/CoreTypes.h"

// Name, then f1..f11. f2 clock select code (misc control bits 16-18), f3
// misc bit 15, f4 misc bit 14, f5 and f6 the two clock setup words, f7 misc
// bit 3, f8 double rate (misc bit 23), f9 quad rate (misc bit 20), f11 AES
// input (audio-flag bits 8-9, -1 = leave). f1 and f10 are only handed back.
struct VXOClockSourceDescriptor {
  const char* name;
  SInt32 f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11;
};

constexpr UInt32 kVXONumClockSources = 23;
constexpr UInt32 kVXOInternalClockSource = 0;

inline constexpr VXOClockSourceDescriptor gClockSources[kVXONumClockSources] = {
    {"Internal", -1, 4, 0, 0, 126, 126, 0, 0, 0, -1, -1},
    {"WC (44.1/48)", -1, 2, 1, 0, 510, 1, 0, 0, 0, -1, -1},
    {"WC (88.2/96)", -1, 2, 1, 0, 510, 1, 0, 1, 0, -1, -1},
    {"WCx256 (44.1/48)", -1, 6, 0, 0, 4, 1, 0, 0, 0, -1, -1},
    {"WCx256 (88.2/96)", -1, 6, 0, 0, 1, 1, 0, 1, 0, -1, -1},
    {"ADAT (44.1/48)", 9, 3, 1, 0, 254, 254, 0, 0, 0, 1, -1},
    {"ADAT (88.2/96)", 9, 3, 1, 0, 254, 254, 0, 1, 0, 1, -1},
    {"Dig. In (44.1/48)", 17, 0, 0, 0, 4, 1, 0, 0, 0, 2, -1},
    {"Dig. In (88.2/96)", 17, 0, 0, 0, 1, 1, 0, 1, 0, 2, -1},
    {"AES 1 (1x)", 1, 3, 0, 0, 10, 4, 0, 0, 0, 2, 0},
    {"AES 1 (2x)", 1, 3, 0, 0, 4, 4, 0, 1, 0, 2, 0},
    {"AES 1 (4x)", 1, 3, 0, 0, 1, 4, 0, 0, 1, 2, 0},
    {"AES 2 (1x)", 3, 3, 0, 0, 10, 4, 0, 0, 0, 2, 1},
    {"AES 2 (2x)", 3, 3, 0, 0, 4, 4, 0, 1, 0, 2, 1},
    {"AES 2 (4x)", 3, 3, 0, 0, 1, 4, 0, 0, 1, 2, 1},
    {"AES 3 (1x)", 5, 3, 0, 0, 10, 4, 0, 0, 0, 2, 2},
    {"AES 3 (2x)", 5, 3, 0, 0, 4, 4, 0, 1, 0, 2, 2},
    {"AES 3 (4x)", 5, 3, 0, 0, 1, 4, 0, 0, 1, 2, 2},
    {"AES 4 (1x)", 7, 3, 0, 0, 10, 4, 0, 0, 0, 2, 3},
    {"AES 4 (2x)", 7, 3, 0, 0, 4, 4, 0, 1, 0, 2, 3},
    {"AES 4 (4x)", 7, 3, 0, 0, 1, 4, 0, 0, 1, 2, 3},
    {"WC (176/192)", -1, 2, 1, 0, 510, 1, 0, 0, 1, -1, -1},
    {"WCx256 (176/192)", -1, 6, 0, 0, 1, 4, 0, 0, 1, -1, -1},
};

inline constexpr UInt32 g4774ClockSources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr UInt32 gTRV2ClockSources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr UInt32 g613ClockSources[] = {0, 1, 2, 21, 3, 4, 22, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
inline constexpr UInt32 gTRV8ClockSources[] = {0, 1, 2, 21, 3, 4, 22, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

struct VXOPerBoxClockSources {
  UInt32 count;
  const UInt32* list;  // null when count is 0
};

// One entry per box type 0..9 (types 6, 7 and 9 have none). Index it only
// with a type below kVXOClockSourceBoxTypes: a type read from a box or
// given by a caller is checked first (VXOClockSourcesForBoxType).
constexpr UInt32 kVXOClockSourceBoxTypes = 10;
inline constexpr VXOPerBoxClockSources gPerBoxClockSources[kVXOClockSourceBoxTypes] = {
    {9, g4774ClockSources}, {9, g4774ClockSources}, {9, gTRV2ClockSources}, {9, gTRV2ClockSources},
    {19, g613ClockSources}, {19, g613ClockSources}, {0, nullptr},           {0, nullptr},
    {19, gTRV8ClockSources}, {0, nullptr},
};

// The list of a box type; an empty list for a type out of range.
inline constexpr VXOPerBoxClockSources VXOClockSourcesForBoxType(UInt32 type) {
  return type < kVXOClockSourceBoxTypes ? gPerBoxClockSources[type] : VXOPerBoxClockSources{0, nullptr};
}

// The gClockSources index at a position of a box type's list; -1 when the
// type or position is out of range.
inline constexpr SInt32 VXOClockSourceIndexAt(UInt32 type, UInt32 position) {
  const VXOPerBoxClockSources s = VXOClockSourcesForBoxType(type);
  return position < s.count ? SInt32(s.list[position]) : -1;
}

// The misc control bits of a clock source (a gClockSources index) on a box
// with that 7k card type; the register keeps the bits outside
// kVXOClockMiscMask. With the ADAT card (type 1) the card recovers ADAT
// clock, so the box's own ADAT select bit (15) stays clear.
constexpr UInt32 kVXOClockMiscMask = 0xFF683FF7;
// An ADAT source (indices 5 and 6) on a box with the ADAT card (type 1).
inline constexpr bool VXOClockSourceIsADATOnCard(UInt32 index, UInt32 cardType) {
  return cardType == 1 && (index == 5 || index == 6);
}
inline constexpr UInt32 VXOClockSourceMiscBits(UInt32 index, UInt32 cardType) {
  if (index >= kVXONumClockSources) return 0;
  const VXOClockSourceDescriptor& e = gClockSources[index];
  const UInt32 b15 = VXOClockSourceIsADATOnCard(index, cardType) ? 0 : UInt32(e.f3);
  return (UInt32(e.f2) & 7) << 16 | b15 << 15 | UInt32(e.f4) << 14 | UInt32(e.f8) << 23 | UInt32(e.f9) << 20 |
         UInt32(e.f7) << 3;
}

// The two clock setup words of a clock source on a box with that 7k card
// type (quads 0x3000081 and 0x3000082); with the ADAT card they are 4 and
// 1 for the ADAT sources. Zeros for an index out of range.
inline constexpr void VXOClockSourceWords(UInt32 index, UInt32 cardType, UInt32 words[2]) {
  if (index >= kVXONumClockSources) {
    words[0] = words[1] = 0;
    return;
  }
  const bool adatOnCard = VXOClockSourceIsADATOnCard(index, cardType);
  words[0] = adatOnCard ? 4 : UInt32(gClockSources[index].f5);
  words[1] = adatOnCard ? 1 : UInt32(gClockSources[index].f6);
}
