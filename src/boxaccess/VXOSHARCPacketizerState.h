// The packetiser: cuts an upload package into packets of at most a caller's
// limit of words, made of 32-bit and 48-bit data records and run-length
// records, for DSPs that take uploads packet by packet (the 7k card, the
// box DSP's instance packets). Optionally translates 21065 instructions for
// the 2136x. It does not own the package, which must outlive it. One state
// per upload, used by one thread at a time.
#pragma once

#include "boxaccess/VXOUploadPackage.h"
#include "platform/core/CoreTypes.h"

// Record kinds of a packet {1, record count, records...}.
enum : UInt32 {
  kVXOPacketMarker = 1,
  kVXORecord32BitData = 0,  // 0, address, n, n words, a 0 word when n is even
  kVXORecord48BitData = 1,  // 1, address, n, 0, n pairs (word A, word B)
  kVXORecord32BitRun = 2,   // 2, address, n (1 .. 48), the word
  kVXORecord48BitRun = 3,   // 3, address, n, 0, word A, word B
};
constexpr SInt32 kVXOMax32BitRun = 48;
// A packet shorter than this cannot carry a record of every kind.
constexpr SInt32 kVXOPacketMinimumLimit = 8;

class VXOSHARCPacketizerState {
 public:
  VXOSHARCPacketizerState(const UInt32* package, bool translate);
  virtual ~VXOSHARCPacketizerState();

  // Sections 0, 1 (32-bit data memory and program-memory data), 2 (code, as
  // pairs) and 3 (32-bit external words); offsets are words after the header.
  virtual SInt32 GetDataOffsetForSection(SInt32 section);
  virtual SInt32 GetBaseAddressForSection(SInt32 section);
  virtual SInt32 GetLengthForSection(SInt32 section);
  virtual SInt32 GetNextSection(SInt32 section);  // 0 -> 1 -> 2 or 3 -> -1
  // Each writes records into out (room words free) from the current word up
  // to `end` (a data offset) and returns the words written.
  virtual SInt32 Packetize32BitData(UInt32* out, SInt32 room, SInt32 end);
  virtual SInt32 Packetize48BitData(UInt32* out, SInt32 room, SInt32 end);
  virtual SInt32 PacketizeSectionData(UInt32* out, SInt32 room, SInt32 end);
  // The next packet's length in words, 0 when the package is exhausted.
  virtual SInt32 NextPacket(UInt32* buffer, SInt32 limit);

 protected:
  bool fStarted = false;
  SInt32 fSection = 0;
  SInt32 fConsumed = 0;      // words of the current section already sent
  SInt32 fRecordCount = 0;   // records of the packet being built
  UInt32 fAddress = 0;       // DSP address of the next word or instruction
  SInt32 fNextIndex = 0;     // data offset of the next word
  bool fTranslate = false;
  const UInt32* fData;       // the package's words after the header
  const UInt32* fPackage;
  SInt32 fDataWords;         // words after the header, from the package's length
};

// Walks an implementation or run-routine package: sections 0, 1, 2.
class VXOSHARCUploadPacketizerState : public VXOSHARCPacketizerState {
 public:
  using VXOSHARCPacketizerState::VXOSHARCPacketizerState;
  SInt32 GetNextSection(SInt32 section) override;
};

// Walks an instance package: sections 0, 1, 3.
class VXOSHARCUploadInstancePacketizerState : public VXOSHARCPacketizerState {
 public:
  explicit VXOSHARCUploadInstancePacketizerState(const UInt32* package)
      : VXOSHARCPacketizerState(package, false) {}
  SInt32 GetNextSection(SInt32 section) override;
};

// Word B (instruction bits 47..16) of a 21065 instruction as the 2136x
// expects it; instructions without a changed register encoding pass as they are.
UInt32 VXOTranslate065To36xWordB(UInt32 wordB);

// Null for a null package.
VXOSHARCPacketizerState* VXOSHARCCreateUploadPacketizer(const VXOUploadPackage* package, bool translate);
VXOSHARCPacketizerState* VXOSHARCCreateInstanceUploadPacketizer(const VXOInstanceUploadPackage* package);
// The next packet of at most limit words into buffer; its length, or 0 when
// the package is exhausted or for a null state or buffer. Callers pass a
// limit of at least kVXOPacketMinimumLimit (18 in practice): a smaller one
// may leave no room for the next record and so end the upload early.
SInt32 VXONextPackagePacket(VXOSHARCPacketizerState* state, UInt32* buffer, SInt32 limit);
void VXODisposePacketizerState(VXOSHARCPacketizerState* state);
