#include "boxaccess/VXOBoxMIDI.h"

#include <cstdio>

#include "boxaccess/VXOFlashFileSystem.h"
#include "boxaccess/VXOFrontPanel.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "platform/core/Clock.h"

namespace q = vxo::boxaccess::quad;
namespace fp = vxo::boxaccess::fp;

namespace {

constexpr UInt32 kMIDICardType = 2;
constexpr UInt8 kStatusBit = 0x80;
constexpr UInt8 kRealTimeFirst = 0xF8;
constexpr UInt8 kSystemFirst = 0xF0;
constexpr UInt8 kSysExStart = 0xF0;
constexpr UInt8 kSysExEnd = 0xF7;

bool ThreeByte(UInt32 status) {
  const UInt32 hi = status & 0xF0;
  return hi == 0x80 || hi == 0x90 || hi == 0xA0 || hi == 0xB0 || hi == 0xE0;
}
bool TwoByte(UInt32 status) {
  const UInt32 hi = status & 0xF0;
  return hi == 0xC0 || hi == 0xD0;
}

// The record of a box whose ring the probe could take, or null.
VXODriverReference* MIDIRecord(UInt32 box) {
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && r->fCapabilities.boxMIDI && r->fMIDIBuffer != nullptr && r->fMIDIRingLength != 0 ? r : nullptr;
}

bool InRing(const VXODriverReference* r, UInt32 pointer) {
  return pointer >= r->fMIDIRingBase && pointer - r->fMIDIRingBase < r->fMIDIRingLength;
}

// The parser over the console's copy of the ring: avail bytes from index.
class RingParser {
 public:
  RingParser(VXODriverReference* r, UInt32 index, UInt32 avail, MIDIPacket* packet)
      : fR(r), fIndex(index), fAvail(avail), fPacket(packet) {}

  // Parses whole messages while bytes and packet room last; returns the bytes consumed.
  UInt32 Run() {
    while (fUsed < fAvail && Step()) {
    }
    fPacket->length = UInt16(fLength);
    return fUsed;
  }

 private:
  UInt8 At(UInt32 k) const { return UInt8(fR->fMIDIBuffer[(fIndex + k) % fR->fMIDIRingLength] & 0xFF); }
  UInt32 Left() const { return fAvail - fUsed; }
  bool Room(UInt32 n) const { return fLength + n <= kVXOMIDIMaxPollBytes; }
  void Put(UInt8 b) { fPacket->data[fLength++] = b; }
  // A data position: taken whatever it holds; a status there is reported.
  void PutData(UInt8 b) {
    if (b >= kStatusBit && b < kRealTimeFirst) dprintf_level(0, "Got Bad Status Byte in Message");
    Put(b);
  }

  bool Step() {
    const UInt8 b = At(fUsed);
    if (b & kStatusBit) {
      if (b < kRealTimeFirst) fR->fMIDIRunningStatus = b;
      if (ThreeByte(b) || TwoByte(b)) {
        const UInt32 n = ThreeByte(b) ? 3 : 2;
        if (Left() < n || !Room(n)) return false;  // the status waits for its data
        Put(b);
        for (UInt32 i = 1; i < n; i++) PutData(At(fUsed + i));
        fUsed += n;
        return true;
      }
      if (!Room(1)) return false;
      Put(b);
      fUsed++;
      if (b < kRealTimeFirst) {
        fR->fMIDIRunningStatus = 0;
        fR->fMIDISysEx = b == kSysExStart ? 1 : 0;
      }
      return true;
    }
    const UInt32 running = fR->fMIDIRunningStatus;
    if (running != 0) {
      const UInt32 n = ThreeByte(running) ? 2 : 1;
      if (Left() < n || !Room(n + 1)) return false;
      Put(UInt8(running));
      Put(b);
      if (n == 2) PutData(At(fUsed + 1));
      fUsed += n;
      return true;
    }
    if (!Room(1)) return false;
    Put(b);
    fUsed++;
    if (!fR->fMIDISysEx) return true;
    // Inside system exclusive: through the next byte with bit 7 set. What
    // arrived so far is passed on; the message goes on in the next poll.
    while (fUsed < fAvail && Room(1)) {
      const UInt8 c = At(fUsed++);
      Put(c);
      if (c & kStatusBit) {
        if (c == kSysExEnd) fR->fMIDISysEx = 0;
        break;
      }
    }
    return true;
  }

  VXODriverReference* fR;
  UInt32 fIndex, fAvail;
  MIDIPacket* fPacket;
  UInt32 fUsed = 0, fLength = 0;
};

// Copies ring quads [from, from + count) (ring positions) into the copy.
bool CopyRing(VXODriverReference* r, UInt32 from, UInt32 count) {
  if (count == 0) return true;
  return DoReadBlockFromMemorySync(r, r->fMIDIRingBase + from, count, r->fMIDIBuffer + from) == noErr;
}

}  // namespace

UInt32 VXOBoxQuerySupportsMIDI(UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && r->fCapabilities.boxMIDI && r->f7kCardType == kMIDICardType ? 1 : 0;
}

MIDIPacket* VXOBoxPollMIDIData(UInt32 box, MIDIPacketList* list) {
  if (list == nullptr) return nullptr;
  MIDIPacket* packet = MIDIPacketListInit(list);
  VXODriverLock lock;
  VXODriverReference* r = MIDIRecord(box);
  if (r == nullptr) return packet;
  const UInt32 base = r->fMIDIRingBase, length = r->fMIDIRingLength;
  // 1.
  const UInt32 p = DoReadQuadFromMemorySync(r, q::kMIDIWritePointer);
  if (!InRing(r, p)) {
    dprintf_level(0, "VXOBoxPollMIDIData: curMIDIPointer (0x%x) out of range [0x%x, 0x%x)", unsigned(p),
                  unsigned(base), unsigned(base + length));
    return packet;
  }
  // A last pointer outside the ring (the box had not started it when probed)
  // names no bytes: start from where the box is now.
  if (!InRing(r, r->fMIDIWritePointer)) {
    r->fMIDIWritePointer = p;
    r->fMIDIReadIndex = kVXOMIDIUnsetIndex;
  }
  const UInt32 last = r->fMIDIWritePointer;
  if (p == last) return nullptr;
  // 2.
  if (r->fMIDIReadIndex == kVXOMIDIUnsetIndex || r->fMIDIReadIndex >= length) r->fMIDIReadIndex = last - base;
  // 3. Both pointers lie in the ring, so every read below stays inside it.
  const UInt32 from = last - base, to = p - base;
  bool copied;
  if (to >= from) {
    copied = CopyRing(r, from, to - from);
  } else {
    copied = CopyRing(r, from, length - from) && CopyRing(r, 0, to);
  }
  if (!copied) return packet;  // the same bytes are asked for again next time
  // 4.
  const UInt32 index = r->fMIDIReadIndex;
  UInt32 total = to - index;
  if (to < index) total += length;
  if (total >= length) {
    std::fprintf(stderr, "Error in MIDIReader. totalLength: %d bufferLength: %d index: %d newIndex: %d\n", int(total),
                 int(length), int(index), int(to));
    std::fprintf(stderr, "-  bufferBase: %x lastRead: %x curPtr: %x]\n", unsigned(base), unsigned(last), unsigned(p));
  }
  // 5.
  packet->timeStamp = 0;
  RingParser parser(r, index, total < kVXOMIDIMaxPollBytes ? total : kVXOMIDIMaxPollBytes, packet);
  const UInt32 used = parser.Run();
  // 6.
  r->fMIDIReadIndex = (index + used) % length;
  r->fMIDIWritePointer = p;
  list->numPackets = packet->length != 0 ? 1 : 0;
  return packet->length != 0 ? packet : nullptr;
}

OSStatus VXOBoxSendMIDIData(UInt32 box, const MIDIPacketList* list) {
  if (list == nullptr) return kVXOErrInvalidParameter;
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr || !r->fCapabilities.boxMIDI) return -1;
  const MIDIPacket* packet = &list->packet[0];
  for (UInt32 i = 0; i < list->numPackets; i++, packet = MIDIPacketNext(packet)) {
    for (UInt32 k = 0; k < packet->length; k++) {
      const UInt8 b = packet->data[k];
      if (b & kStatusBit) {
        if (b == r->fMIDIOutRunningStatus) continue;
        if (b < kRealTimeFirst) r->fMIDIOutRunningStatus = b < kSystemFirst ? b : 0;
      }
      OSStatus err = DoWriteQuadToMemorySync(r, q::kMIDIOut, b);
      vxo::clock::SleepFor(kVXOMIDIOutPauseNanos);
      if (err != noErr) return err;
    }
  }
  return noErr;
}

OSStatus VXOBoxSetFPIRMode(UInt32 box, UInt32 mode) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  return r ? DoWriteQuadToMemorySync(r, r->fFrontPanelBase + fp::kIRMode, mode) : noErr;
}

OSStatus VXOBoxGetFPIRMode(UInt32 box, UInt32* mode) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r && mode) *mode = DoReadQuadFromMemorySync(r, r->fFrontPanelBase + fp::kIRMode);
  return noErr;
}

OSStatus VXOBoxSetFPIRCommandCode(UInt32 box, UInt32 n, UInt32 code) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r == nullptr || !r->fCapabilities.irCodes) return noErr;
  return DoWriteQuadToMemorySync(r, r->fFrontPanelBase + fp::kIRCodes + n, code);
}

OSStatus VXOBoxGetFPIRCommandCode(UInt32 box, UInt32 n, UInt32* code) {
  VXODriverLock lock;
  VXODriverReference* r = VXOFrontPanelRecord(box);
  if (r && r->fCapabilities.irCodes && code) *code = DoReadQuadFromMemorySync(r, r->fFrontPanelBase + fp::kIRCodes + n);
  return noErr;
}

OSStatus VXOBoxSaveFPIRCommandCodes(UInt32 box, UInt32 count, const UInt32* codes) {
  {
    VXODriverLock lock;
    VXODriverReference* r = VXOFrontPanelRecord(box);
    if (r == nullptr || !r->fCapabilities.irCodes) return noErr;
  }
  if (count != 0 && codes == nullptr) return kVXOErrInvalidParameter;
  // The wrapper takes the lock itself and may let it go while the flash erases.
  return VXOSavePersistentFile(nullptr, box, kVXOIRCodesFlashFile, count, codes);
}
