#include "boxaccess/VXOSampleRate.h"

#include <cstring>

#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"

namespace {

// The two clock setup words.
constexpr UInt32 kClockSetupQuad1 = 0x3000081;
constexpr UInt32 kClockSetupQuad2 = 0x3000082;
// Bits the misc control register takes from a clock source (16-18, 15, 14,
// 23, 20, 3); the box keeps the rest.
constexpr UInt32 kMiscClockMask = 0xFF683FF7;
constexpr UInt32 kAudioFlagsAESMask = 0xFFFFFCFF;    // bits 8-9
constexpr UInt32 kAudioFlags7kAESMask = 0xFCFFFFFF;  // bits 24-25
constexpr UInt32 kADATCardType = 1;                  // the card that takes ADAT clock itself
constexpr UInt32 kAESCardType = 2;

bool IsADAT(UInt32 index) { return index == 5 || index == 6; }

}  // namespace

UInt32 VXOBoxTypeGetNumberOfClockSources(VXOConnection*, UInt32 type) {
  return VXOClockSourcesForBoxType(type).count;
}

void VXOBoxTypeGetNthClockSource(VXOConnection*, UInt32 type, UInt32 n, char* name, SInt32* f1, SInt32* f10) {
  const SInt32 index = VXOClockSourceIndexAt(type, n);
  if (index < 0) return;
  const VXOClockSourceDescriptor& e = gClockSources[index];
  if (name) {
    std::strncpy(name, e.name, 255);
    name[255] = 0;
  }
  if (f1) *f1 = e.f1;
  if (f10) *f10 = e.f10;
}

UInt32 VXOClockSourceMiscBits(UInt32 index, UInt32 cardType) {
  if (index >= kVXONumClockSources) return 0;
  const VXOClockSourceDescriptor& e = gClockSources[index];
  // With the ADAT card fitted, the card recovers ADAT clock; the box must
  // not select its own ADAT input as well.
  const UInt32 b15 = (cardType == kADATCardType && IsADAT(index)) ? 0 : UInt32(e.f3);
  return (UInt32(e.f2) & 7) << 16 | b15 << 15 | UInt32(e.f4) << 14 | UInt32(e.f8) << 23 | UInt32(e.f9) << 20 |
         UInt32(e.f7) << 3;
}

namespace {

OSStatus SetSampleRateDirectly(VXODriverReference* r, Float64 rate) {
  if (r->fSnapshot.clockSource != kVXOInternalClockSource) return kVXOErrExternalClockSelected;
  r->fSnapshot.directSampleRate = rate;
  return VXOSendSampleRateCommand(r, rate);
}

}  // namespace

OSStatus VXOSetBoxSampleRateDirectly(VXOConnection*, UInt32 box, Float64 rate) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? SetSampleRateDirectly(r, rate) : noErr;
}

OSStatus VXOSetClockSourceDirectly(VXOConnection*, UInt32 box, UInt32 position) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return noErr;
  // The type comes from the box: checked before it indexes the lists.
  const SInt32 signedIndex = VXOClockSourceIndexAt(r->fBoxType, position);
  if (signedIndex < 0) return noErr;
  const UInt32 i = UInt32(signedIndex);
  const VXOClockSourceDescriptor& e = gClockSources[i];
  dprintf_level(4, "VXOSetClockSourceDirectly: %ld\n", long(i));
  r->fSnapshot.clockSource = i;
  if (e.f11 != -1) {
    if (r->f7kCardType == kAESCardType) {
      VXOSetMaskedAudioFlags7k(r, UInt32(e.f11) << 24, kAudioFlags7kAESMask);
    } else {
      VXOSetMaskedAudioFlags(r, UInt32(e.f11) << 8, kAudioFlagsAESMask);
    }
  }
  VXOSetMaskedMiscCR(r, VXOClockSourceMiscBits(i, r->f7kCardType), kMiscClockMask);
  const bool adatOnCard = r->f7kCardType == kADATCardType && IsADAT(i);
  DoWriteQuadToMemorySync(r, kClockSetupQuad1, adatOnCard ? 4 : UInt32(e.f5));
  DoWriteQuadToMemorySync(r, kClockSetupQuad2, adatOnCard ? 1 : UInt32(e.f6));
  VXOSendSetClockSourceCommand(r, i);  // -2002 on firmware without it: nothing sent
  if (i == kVXOInternalClockSource) SetSampleRateDirectly(r, r->fSampleRate);
  return noErr;
}
