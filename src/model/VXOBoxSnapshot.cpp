/*
 * Turns a byte stream into a compressed block of words and back, and carries such blocks to and
 * from a box. Building and expanding work on memory alone; writing passes an already built block
 * to the state library, while reading fetches a block and expands it in one call. Each caller's
 * output vector is assigned only after every check has passed, so a failure leaves it as it was.
 */
#include "model/VXOBoxSnapshot.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxaccess/VXOBoxState.h"
#include "platform/core/Clock.h"

UInt64 VXOSnapshotStampFrom(double wallSeconds) {
  // The negated test also catches NaN, which fails every comparison, so it becomes 0 as negatives
  // do.
  if (!(wallSeconds >= 0)) wallSeconds = 0;
  const double seconds = std::floor(wallSeconds);
  UInt64 millis = UInt64((wallSeconds - seconds) * 1000.0);
  if (millis > 999) millis = 999;
  // Twelve bits hold up to 4095, so the milliseconds never reach the seconds and stamps order by
  // time: 2.5 gives (2 << 12) | 500 = 8692.
  return (UInt64(seconds) << 12) | millis;
}

UInt64 VXOSnapshotStampNow() { return VXOSnapshotStampFrom(vxo::clock::WallSeconds()); }

OSStatus VXOBuildBoxSnapshot(const uint8_t* stream, size_t length, std::vector<UInt32>* block) {
  if (length > kVXOSnapshotMaxStreamBytes) return kVXOSnapshotTooLarge;
  const uLong bound = compressBound(uLong(length));
  // Zero filling makes the padding bytes after the compressed data defined.
  std::vector<UInt32> out(1 + (bound + 3) / 4, 0);
  out[0] = UInt32(length);
  uLongf compressed = bound;
  const Bytef empty = 0;
  // An empty stream may come with a null pointer, so zlib gets the address of a dummy byte
  // instead.
  if (compress(reinterpret_cast<Bytef*>(out.data() + 1), &compressed, length != 0 ? stream : &empty,
               uLong(length)) != Z_OK) {
    return kVXOSnapshotCompressFailed;
  }
  // Ten compressed bytes take (10 + 3) / 4 = 3 words, plus word 0.
  const size_t quads = (compressed + 3) / 4 + 1;
  if (quads > kVXOSnapshotMaxQuads) return kVXOSnapshotTooLarge;
  out.resize(quads);
  *block = std::move(out);
  return kVXOSnapshotOK;
}

OSStatus VXOExpandBoxSnapshot(const UInt32* block, size_t quads, std::vector<uint8_t>* stream) {
  if (block == nullptr || quads < 2 || quads > kVXOSnapshotMaxQuads) return kVXOSnapshotMalformed;
  const UInt32 length = block[0];
  if (length > kVXOSnapshotMaxStreamBytes) return kVXOSnapshotMalformed;
  // At least one byte is allocated so that zlib has a real address even for length 0; the resize
  // below drops it.
  std::vector<uint8_t> out(length != 0 ? length : 1);
  uLongf expanded = length;
  const int result = uncompress(out.data(), &expanded, reinterpret_cast<const Bytef*>(block + 1),
                                uLong((quads - 1) * 4));
  // The padding behind the compressed data is ignored by zlib; what counts
  // is a complete stream of exactly word 0's length.
  if (result != Z_OK || expanded != length) return kVXOSnapshotMalformed;
  out.resize(length);
  *stream = std::move(out);
  return kVXOSnapshotOK;
}

OSStatus VXOWriteBoxSnapshot(UInt32 box, UInt64 stamp, const std::vector<UInt32>& block) {
  if (block.size() < 2 || block.size() > kVXOSnapshotMaxQuads) return kVXOSnapshotTooLarge;
  return VXOWriteBoxStateBlock(box, UInt32(stamp), UInt32(stamp >> 32), UInt32(block.size()), block.data());
}

OSStatus VXOReadBoxSnapshot(UInt32 box, UInt32 lengthInQuadlets, std::vector<uint8_t>* stream) {
  if (lengthInQuadlets < 2 || lengthInQuadlets > kVXOSnapshotMaxQuads) return kVXOSnapshotMalformed;
  std::vector<UInt32> buffer(lengthInQuadlets);
  std::printf("    Read snapshot from box:\n");
  UInt32 length = lengthInQuadlets;
  const OSStatus read = VXOReadBoxStateBlock(box, &length, buffer.data());
  if (read != 0) return read;
  // The read can change length, so it is checked again before it bounds the use of buffer.
  if (length < 2 || length > lengthInQuadlets) return kVXOSnapshotMalformed;
  std::printf("     Compressed Length:   %d\n", int(length * 4 - 4));
  std::printf("     Uncompressed Length: %d\n", int(buffer[0]));
  const OSStatus expanded = VXOExpandBoxSnapshot(buffer.data(), length, stream);
  if (expanded == kVXOSnapshotOK) std::printf("     Asserting Stream\n");
  std::fflush(stdout);
  return expanded;
}
