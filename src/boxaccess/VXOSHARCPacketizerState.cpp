/*
 * Cuts an upload package into packets of data and run records, one packet per call, rewriting some
 * instructions for the 2136x if asked. NextPacket walks the sections in the order GetNextSection
 * gives, takes each one's place, address and length from the package header, and lets the 32-bit
 * or 48-bit writer fill the room left. The position stays in the state between calls, so a section
 * can stop in one packet and go on in the next.
 */
#include "boxaccess/VXOSHARCPacketizerState.h"

#include <algorithm>
#include <cstdint>

namespace {

// Section numbers of the walk.
constexpr SInt32 kSectionDM = 0, kSectionPM = 1, kSectionCode = 2, kSectionExternal = 3, kSectionNone = -1;

// A run record pays off once this many equal words (instructions) follow.
constexpr SInt32 kRun32Threshold = 5;
constexpr SInt32 kRun48Threshold = 4;

// Room a packetiser must keep to go on: a 48-bit record needs 6 words.
constexpr SInt32 kMinimumRoom = 6;

SInt64 Clamp(SInt64 v, SInt64 lo, SInt64 hi) { return std::min(std::max(v, lo), hi); }

// Register codes that moved between the 21065 and the 2136x.
UInt32 MapUniversalRegister(UInt32 code) {
  switch (code) {
    case 122: return 116;
    case 123: return 114;
    case 124: return 118;
    case 125: return 123;
    case 126: return 120;
    case 127: return 124;
    default: return code;
  }
}

UInt32 MapSystemRegister(UInt32 code) {
  switch (code) {
    case 10: return 4;
    case 11: return 2;
    case 12: return 6;
    case 13: return 11;
    case 14: return 8;
    case 15: return 12;
    default: return code;
  }
}

}  // namespace

UInt32 VXOTranslate065To36xWordB(UInt32 b) {
  if ((b >> 28) == 0x7) {
    // Register-to-register moves: source in bits 26..20, destination in 13..7.
    UInt32 s = MapUniversalRegister((b >> 20) & 0x7F);
    UInt32 d = MapUniversalRegister((b >> 7) & 0x7F);
    // The source code is split: its upper five bits go to bits 26..22 and its lower two to bits
    // 16..15, so the field at bits 19..15 moves up by two. For example 0x77B00000 has source 123,
    // which maps to 114 (0x72): 0x70 << 20 is 0x07000000, 2 << 15 is 0x00010000, and the result is
    // 0x77010000.
    return 0x70000000u | (s & 0x7C) << 20 | (b & 0x000F8000u) << 2 | (s & 0x3) << 15 | d << 7 | (b & 0x7F);
  }
  if ((b >> 24) == 0x14) {
    // System-register operations: the register in bits 19..16.
    UInt32 r = MapSystemRegister((b >> 16) & 0xF);
    // Bits 23..21 and the low half are carried over around the new register number: 0x140A0000
    // names register 10, which maps to 4, giving 0x14040000.
    return 0x14000000u | (b & 0x00E00000u) | r << 16 | (b & 0xFFFF);
  }
  return b;
}

VXOSHARCPacketizerState::VXOSHARCPacketizerState(const UInt32* package, bool translate)
    : fTranslate(translate), fData(package + kVXOPackageHeaderWords), fPackage(package) {
  // The builders are trusted with the header, but a count that passes the
  // package's end must not make us read past it.
  UInt32 length = package[kVXOPackageWordLength];
  // A length no greater than the header gives 0; testing first keeps the unsigned subtraction from
  // wrapping round to a huge count.
  fDataWords = length > kVXOPackageHeaderWords ? SInt32(std::min<UInt32>(length - kVXOPackageHeaderWords, INT32_MAX))
                                               : 0;
}

VXOSHARCPacketizerState::~VXOSHARCPacketizerState() = default;

// Header offsets count from the start of the package, so the header is taken off. The code offset
// counts two-word pairs and is doubled; the external section reads the same header word as plain
// words. Clamping turns an offset inside the header into 0 and one past the end into fDataWords,
// which leaves GetLengthForSection no words.
SInt32 VXOSHARCPacketizerState::GetDataOffsetForSection(SInt32 section) {
  SInt64 offset;
  switch (section) {
    case kSectionDM: offset = SInt64(fPackage[kVXOPackageWordDMOffset]) - kVXOPackageHeaderWords; break;
    case kSectionPM: offset = SInt64(fPackage[kVXOPackageWordPMOffset]) - kVXOPackageHeaderWords; break;
    case kSectionCode: offset = 2 * SInt64(fPackage[kVXOPackageWordCodeOffset]) - kVXOPackageHeaderWords; break;
    case kSectionExternal: offset = SInt64(fPackage[kVXOPackageWordCodeOffset]) - kVXOPackageHeaderWords; break;
    default: return 0;
  }
  return SInt32(Clamp(offset, 0, fDataWords));
}

SInt32 VXOSHARCPacketizerState::GetBaseAddressForSection(SInt32 section) {
  switch (section) {
    case kSectionDM: return SInt32(fPackage[kVXOPackageWordDMBase]);
    case kSectionPM: return SInt32(fPackage[kVXOPackageWordPMBase]);
    case kSectionCode:
    case kSectionExternal: return SInt32(fPackage[kVXOPackageWordCodeBase]);
    default: return 0;
  }
}

SInt32 VXOSHARCPacketizerState::GetLengthForSection(SInt32 section) {
  SInt64 length;
  switch (section) {
    case kSectionDM: length = fPackage[kVXOPackageWordDMCount]; break;
    case kSectionPM: length = fPackage[kVXOPackageWordPMCount]; break;
    case kSectionCode: length = 2 * SInt64(fPackage[kVXOPackageWordCodeCount]); break;
    case kSectionExternal: length = fPackage[kVXOPackageWordCodeCount]; break;
    default: return 0;
  }
  // The clamped offset is at most fDataWords, so the remainder is never negative, and a count
  // running past the package is cut to what is there.
  length = std::min<SInt64>(length, fDataWords - GetDataOffsetForSection(section));
  // Packetize48BitData could never consume an odd last word, and NextPacket would then never see
  // the section as finished.
  if (section == kSectionCode) length &= ~SInt64(1);  // whole instructions only
  return SInt32(length);
}

SInt32 VXOSHARCPacketizerState::GetNextSection(SInt32 section) {
  return section == kSectionDM ? kSectionPM : kSectionNone;
}

SInt32 VXOSHARCUploadPacketizerState::GetNextSection(SInt32 section) {
  return section == kSectionPM ? kSectionCode : VXOSHARCPacketizerState::GetNextSection(section);
}

SInt32 VXOSHARCUploadInstancePacketizerState::GetNextSection(SInt32 section) {
  return section == kSectionPM ? kSectionExternal : VXOSHARCPacketizerState::GetNextSection(section);
}

// Each pass looks for five equal words within reach of the next literal, sends the words before
// them as a literal record, then the run. With ample room, a b c c c c c reaches five equal at i =
// 6, so runStart is 2: a literal of two words, then a run of five.
SInt32 VXOSHARCPacketizerState::Packetize32BitData(UInt32* out, SInt32 room, SInt32 end) {
  UInt32* start = out;
  while (room >= 4 && fNextIndex < end) {
    // The largest literal record that fits; its length is even.
    SInt32 maxLiteral = (room & 1) ? room - 4 : room - 3;
    SInt32 scan = std::min(maxLiteral, end - fNextIndex);
    SInt32 runStart = -1;
    for (SInt32 i = 1, equal = 1; i < scan; ++i) {
      equal = fData[fNextIndex + i] == fData[fNextIndex + i - 1] ? equal + 1 : 1;
      if (equal == kRun32Threshold) {
        runStart = i - (kRun32Threshold - 1);
        break;
      }
    }
    SInt32 literal = runStart >= 0 ? runStart : scan;
    if (literal > 0) {
      // A short literal that would fill the packet exactly is better sent
      // with the run that follows it, in the next packet.
      if (literal < 3 && room == literal + 3) break;
      SInt32 length = 3 + literal + ((literal & 1) ? 0 : 1);
      *out++ = kVXORecord32BitData;
      *out++ = fAddress;
      *out++ = UInt32(literal);
      out = std::copy(fData + fNextIndex, fData + fNextIndex + literal, out);
      if ((literal & 1) == 0) *out++ = 0;
      room -= length;
      fAddress += UInt32(literal);
      fNextIndex += literal;
      fConsumed += literal;
      ++fRecordCount;
    }
    if (runStart >= 0) {
      // The literal has already moved fNextIndex to the run's first word, so stopping here lets
      // the next packet open with the run.
      if (room < 4) break;
      UInt32 word = fData[fNextIndex];
      // The run may reach beyond the scanned words, as its record takes 4 words whatever n is.
      // Given room, 100 equal words become runs of 48 and 48 and a literal of 4, which is below
      // the threshold.
      SInt32 n = 1;
      while (n < kVXOMax32BitRun && fNextIndex + n < end && fData[fNextIndex + n] == word) ++n;
      *out++ = kVXORecord32BitRun;
      *out++ = fAddress;
      *out++ = UInt32(n);
      *out++ = word;
      room -= 4;
      fAddress += UInt32(n);
      fNextIndex += n;
      fConsumed += n;
      ++fRecordCount;
    }
  }
  return SInt32(out - start);
}

SInt32 VXOSHARCPacketizerState::Packetize48BitData(UInt32* out, SInt32 room, SInt32 end) {
  UInt32* start = out;
  // Both words of an instruction must match. Comparing them untranslated is enough, because equal
  // words translate to equal words.
  auto same = [this](SInt32 a, SInt32 b) { return fData[a] == fData[b] && fData[a + 1] == fData[b + 1]; };
  auto wordB = [this](SInt32 index) {
    return fTranslate ? VXOTranslate065To36xWordB(fData[index + 1]) : fData[index + 1];
  };
  while (room >= kMinimumRoom && end - fNextIndex >= 2) {
    SInt32 maxLiteral = (room - 4) / 2;  // instructions
    SInt32 scan = std::min(maxLiteral, (end - fNextIndex) / 2);
    SInt32 runStart = -1;
    for (SInt32 i = 1, equal = 1; i < scan; ++i) {
      equal = same(fNextIndex + 2 * i, fNextIndex + 2 * (i - 1)) ? equal + 1 : 1;
      if (equal == kRun48Threshold) {
        runStart = i - (kRun48Threshold - 1);
        break;
      }
    }
    SInt32 literal = runStart >= 0 ? runStart : scan;
    if (literal > 0) {
      *out++ = kVXORecord48BitData;
      *out++ = fAddress;
      *out++ = UInt32(literal);
      *out++ = 0;
      for (SInt32 i = 0; i < literal; ++i) {
        *out++ = fData[fNextIndex + 2 * i];
        *out++ = wordB(fNextIndex + 2 * i);
      }
      room -= 4 + 2 * literal;
      // The address counts instructions, while the data index counts words, two to each.
      fAddress += UInt32(literal);
      fNextIndex += 2 * literal;
      fConsumed += 2 * literal;
      ++fRecordCount;
    }
    if (runStart >= 0) {
      if (room < kMinimumRoom) break;
      SInt32 n = 1;
      while (end - (fNextIndex + 2 * n) >= 2 && same(fNextIndex + 2 * n, fNextIndex)) ++n;
      *out++ = kVXORecord48BitRun;
      *out++ = fAddress;
      *out++ = UInt32(n);
      *out++ = 0;
      *out++ = fData[fNextIndex];
      *out++ = wordB(fNextIndex);
      room -= 6;
      fAddress += UInt32(n);
      fNextIndex += 2 * n;
      fConsumed += 2 * n;
      ++fRecordCount;
    }
  }
  return SInt32(out - start);
}

SInt32 VXOSHARCPacketizerState::PacketizeSectionData(UInt32* out, SInt32 room, SInt32 end) {
  switch (fSection) {
    case kSectionDM:
    case kSectionPM:
    case kSectionExternal: return Packetize32BitData(out, room, end);
    case kSectionCode: return Packetize48BitData(out, room, end);
    default: return 0;
  }
}

// The first two words are held back for the marker and the record count, which is known only at
// the end; a limit of 18 thus leaves 16 for records. When a section ends and room remains, the
// next one continues in the same packet, and empty sections are passed over.
SInt32 VXOSHARCPacketizerState::NextPacket(UInt32* buffer, SInt32 limit) {
  fRecordCount = 0;
  UInt32* out = buffer + 2;
  SInt32 room = limit - 2;
  if (!fStarted) {
    fSection = kSectionDM;
    fNextIndex = GetDataOffsetForSection(fSection);
    fAddress = UInt32(GetBaseAddressForSection(fSection));
    fConsumed = 0;
    fStarted = true;
  }
  while (fSection != kSectionNone) {
    SInt32 length = GetLengthForSection(fSection);
    if (fConsumed >= length) {
      fSection = GetNextSection(fSection);
      if (fSection == kSectionNone) break;
      fNextIndex = GetDataOffsetForSection(fSection);
      fAddress = UInt32(GetBaseAddressForSection(fSection));
      fConsumed = 0;
    } else {
      SInt32 written = PacketizeSectionData(out, room, GetDataOffsetForSection(fSection) + length);
      out += written;
      room -= written;
      // Nothing fitted: the packet is as full as it gets.
      if (written == 0) break;
    }
    if (room < kMinimumRoom) break;
  }
  // Once the walk is over the section stays at kSectionNone, so further calls keep returning 0.
  if (fRecordCount == 0) return 0;
  buffer[0] = kVXOPacketMarker;
  buffer[1] = UInt32(fRecordCount);
  return 2 + SInt32(out - (buffer + 2));
}

// The caller owns the new state and ends it with VXODisposePacketizerState.
VXOSHARCPacketizerState* VXOSHARCCreateUploadPacketizer(const VXOUploadPackage* package, bool translate) {
  return package ? new VXOSHARCUploadPacketizerState(package, translate) : nullptr;
}

VXOSHARCPacketizerState* VXOSHARCCreateInstanceUploadPacketizer(const VXOInstanceUploadPackage* package) {
  return package ? new VXOSHARCUploadInstancePacketizerState(package) : nullptr;
}

SInt32 VXONextPackagePacket(VXOSHARCPacketizerState* state, UInt32* buffer, SInt32 limit) {
  if (state == nullptr || buffer == nullptr) return 0;
  return state->NextPacket(buffer, limit);
}

void VXODisposePacketizerState(VXOSHARCPacketizerState* state) { delete state; }
