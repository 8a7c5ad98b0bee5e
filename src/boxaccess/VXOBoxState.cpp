/*
 * Stores a console state block in the box's queue memory and reads it back, using the information
 * block as the only pointer to it. A write picks a place clear of the previous block, sends the
 * data in small pieces and then publishes address, length and stamp. The record's note of the
 * current block, first taken at attach, is what the next write steers clear of, so it must follow
 * what the box describes.
 */
#include "boxaccess/VXOBoxState.h"

#include <algorithm>
#include <cstdio>

#include "boxaccess/VXO065MessageQueue.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "platform/core/Clock.h"

namespace quad = vxo::boxaccess::quad;

namespace {
// Pause after each piece of a state write, in nanoseconds: 1 us.
constexpr UInt64 kPiecePauseNanos = 1000;

// The information block's fields.
enum { kSig, kPtr, kLength, kStampLow, kStampHigh };

OSStatus ReadInfo(VXODriverReference* r, UInt32 info[kVXOStateInfoQuads]) {
  return DoReadBlockFromMemorySync(r, quad::kStateInfo, kVXOStateInfoQuads, info);
}
}  // namespace

// Without a valid signature both fields become 0, which leaves the next write no earlier block to
// avoid.
void VXONoteBoxStateBlock(VXODriverReference* r) {
  UInt32 info[kVXOStateInfoQuads];
  const bool described = ReadInfo(r, info) == 0 && info[kSig] == kVXOStateSignature;
  r->fStateBlockQuad = described ? info[kPtr] : 0;
  r->fStateBlockQuads = described ? info[kLength] : 0;
}

OSStatus VXOWriteBoxStateBlock(UInt32 box, UInt32 stampLow, UInt32 stampHigh, UInt32 length, const UInt32* data) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr || r->fBoxStateQueue == nullptr) return kVXOErrNoDevice;
  if (length > 0 && data == nullptr) return kVXOErrInvalidParameter;
  // An empty block is refused with the same error as one larger than the whole queue.
  if (length == 0 || length > r->fBoxStateQueue->Size()) return kVXOErrOutOfMemory;
  UInt32 block = r->fBoxStateQueue->NewMessageBlockAvoiding(length, r->fStateBlockQuad, r->fStateBlockQuads);
  if (block == 0) {
    // Both blocks do not fit the queue side by side: the old one goes
    // before it is overwritten.
    dprintf_level(0, "VXOWriteBoxStateBlock: %u quads do not fit beside the previous %u; withdrawing it\n",
                  unsigned(length), unsigned(r->fStateBlockQuads));
    // Zeros overwrite the signature too, so from here until the new block is published a reader
    // finds no state.
    const UInt32 none[kVXOStateInfoQuads] = {};
    const OSStatus err =
        DoWriteQuadBlockToMemorySync(r, quad::kStateInfo, none, kVXOStateInfoQuads, kVXOMaxPacketBytes);
    if (err != 0) return err;
    // Nothing is described any more, so the second allocation may reuse the old block's space.
    r->fStateBlockQuad = r->fStateBlockQuads = 0;
    block = r->fBoxStateQueue->NewMessageBlock(length);
    if (block == 0) return kVXOErrOutOfMemory;
  }
  // Pieces of 4 quads with a shorter last one: a length of 10 goes out as 4, 4 and 2.
  for (UInt32 at = 0; at < length; at += kVXOStatePieceQuads) {
    const UInt32 n = std::min(kVXOStatePieceQuads, length - at);
    // A failure leaves the information block describing the previous state.
    OSStatus err = DoWriteQuadBlockToMemorySync(r, block + at, data + at, n, kVXOMaxPacketBytes);
    if (err != 0) return err;
    vxo::clock::SleepFor(kPiecePauseNanos);
  }
  const UInt32 info[kVXOStateInfoQuads] = {kVXOStateSignature, block, length, stampLow, stampHigh};
  std::printf("     stateInfoBlock.mStateSupportedSig = 0x%x\n", unsigned(info[kSig]));
  std::printf("     stateInfoBlock.mStatePtr          = 0x%x\n", unsigned(info[kPtr]));
  std::printf("     stateInfoBlock.mStateLength       = %d\n", int(info[kLength]));
  std::printf("     stateInfoBlock.mStateTimestamp    = %lld\n",
              static_cast<long long>(UInt64(stampHigh) << 32 | stampLow));
  const OSStatus err = DoWriteQuadBlockToMemorySync(r, quad::kStateInfo, info, kVXOStateInfoQuads, kVXOMaxPacketBytes);
  // The note moves only after a successful publish; moving it earlier would let the next write
  // overwrite a block the box still describes.
  if (err == 0) {
    r->fStateBlockQuad = block;
    r->fStateBlockQuads = length;
  }
  return err;
}

OSStatus VXOReadBoxStateBlock(UInt32 box, UInt32* length, UInt32* buffer) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  UInt32 info[kVXOStateInfoQuads];
  OSStatus err = ReadInfo(r, info);
  if (err != 0) return err;
  // Checked before address and length are used, since without the signature those words describe
  // no block.
  if (info[kSig] != kVXOStateSignature) return kVXOErrInvalidParameter;
  std::printf("      State Block Address: 0x%x\n", unsigned(info[kPtr]));
  // Tested before the first data read, so a block too large leaves both the buffer and *length
  // untouched.
  if (info[kLength] > *length) return kVXOErrOutOfMemory;
  for (UInt32 at = 0; at < info[kLength]; at += kVXOStatePieceQuads) {
    const UInt32 n = std::min(kVXOStatePieceQuads, info[kLength] - at);
    err = DoReadBlockFromMemorySync(r, info[kPtr] + at, n, buffer + at);
    if (err != 0) break;
  }
  *length = info[kLength];
  return err;
}

// A box without a signed block gives 0 with length and stamp zero, where VXOReadBoxStateBlock
// returns an error. Callers therefore tell "no state" by the zero length.
OSStatus VXOGetBoxStateInfo(UInt32 box, UInt32* length, UInt64* stamp) {
  VXODriverLock lock;
  *length = 0;
  *stamp = 0;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  UInt32 info[kVXOStateInfoQuads];
  OSStatus err = ReadInfo(r, info);
  if (err == 0 && info[kSig] == kVXOStateSignature) {
    *length = info[kLength];
    *stamp = UInt64(info[kStampHigh]) << 32 | info[kStampLow];
  }
  return err;
}
