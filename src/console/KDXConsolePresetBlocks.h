// The console's preset blocks as bytes: what the preset popups store in
// preset files and hand back. Five kinds, each opening with the 12-byte
// header {u32 size, u16 version, u16 byte-order marker, u32 magic}:
//   'inpp' one input channel (44 bytes), 'outp' one output channel (24),
//   'pbcb' the output patchbay (92), 'mxer' one hardware mix (1328, its
//   doubles on 4-byte boundaries), 'mtrx' the routing matrix (variable,
//   its payload always big-endian 32-bit atoms; KDXMatrixConfigPayload.h).
// The backing data keeps the first four as plain values
// (model/KDXConfigBlocks.h); the images below are their bytes.
//
// Byte order. A block built in this machine's order carries marker 1.
// Swapping a block reverses every multi-byte field and toggles the marker
// between 1 and 0. A reader takes a block whose marker reads 1 as its own
// order; anything else is swapped: 0 is a block swapped here (the console
// hands blocks out big-endian, marker 0), and 0x0100 is marker 1 written
// by a machine of the other order, whose fields are in that order too.
// Pure functions; main thread only where they touch the static defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/KDXConfigBlocks.h"
#include "platform/core/CoreTypes.h"

// A block handed between a preset popup and its handler: its bytes (the
// vector's size is the buffer's length; the header's size field says how
// many of them the block claims).
using KDXParamBlock = std::vector<UInt8>;

// The header of every preset block, as it lies in memory.
struct KDXHierarchicalParamServerConfigBlock {
  UInt32 size;
  UInt16 version;
  UInt16 mEndianness;
  UInt32 magic;

  // Whether the marker says the block is in this machine's order.
  bool IsNative() const { return mEndianness == 1; }
  // The magic in this machine's order: as stored for a native block,
  // byte-swapped otherwise.
  UInt32 QueryMagic() const;
};
static_assert(sizeof(KDXHierarchicalParamServerConfigBlock) == 12, "the header is 12 bytes");

struct KDXPanelConfigurationBlockBase : KDXHierarchicalParamServerConfigBlock {
  // The version as a signed 16-bit value, under the same rule.
  SInt16 QueryVersion() const;
};
static_assert(sizeof(KDXPanelConfigurationBlockBase) == 12, "the header is 12 bytes");

// The header at the start of bytes; all zero when fewer than 12 bytes.
KDXPanelConfigurationBlockBase KDXBlockHeaderOf(const UInt8* bytes, size_t length);
// The magic of the block in bytes (0 when shorter than a header).
UInt32 KDXQueryBlockMagic(const UInt8* bytes, size_t length);

// One value reversed in place. The header's swap reverses size, version
// and magic and stores marker 1 where it was 0, else 0.
void KDXSwapInPlace(SInt32& value);
void KDXSwapInPlace(UInt32& value);
void KDXSwapInPlace(Float64& value);
void KDXSwapInPlace(KDXHierarchicalParamServerConfigBlock& header);

// Moving-pointer writers of the matrix payload: one 32-bit value
// big-endian at p, then p advances by 4.
template <class T>
void WriteAtomBigToMemory(UInt8*& p, T value) {
  static_assert(sizeof(T) >= 4, "32-bit atoms");
  const UInt32 v = UInt32(value);
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
  p += 4;
}
// The bounded reader: false, p unchanged, when fewer than 4 bytes are left.
template <class T>
bool ReadAtomBigFromMemory(const UInt8*& p, const UInt8* end, T& value) {
  if (end - p < 4) return false;
  value = T(UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]));
  p += 4;
  return true;
}

// Byte images of the four fixed blocks, fields at the offsets of their
// layouts (header 0; input: level 12, gain 16, version-2 fields 24, 28 and
// 32, phantom 40; output: level 12, gain 16; patchbay: 20 entries from 12;
// mix: count 12, gains 16, pans 448, mutes 880, solos 1096, bus mute 1312,
// master gain 1316, unused 1324).
using KDXInputConfigImage = std::array<UInt8, KDXInputConfigBlock::kStoredSize>;
using KDXOutputConfigImage = std::array<UInt8, KDXOutputConfigBlock::kStoredSize>;
using KDXPatchbayConfigImage = std::array<UInt8, KDXPatchbayConfigurationBlock::kStoredSize>;
using KDXMixConfigImage = std::array<UInt8, KDXMixConfigBlock::kStoredSize>;

namespace kdx_mix_layout {
constexpr size_t kCount = 12, kGains = 16, kPans = 448, kMutes = 880, kSolos = 1096, kBusMute = 1312,
                 kMasterGain = 1316, kUnused = 1324;
}

// The block's bytes in this machine's order, header as the block has it.
KDXInputConfigImage KDXImageOf(const KDXInputConfigBlock& block);
KDXOutputConfigImage KDXImageOf(const KDXOutputConfigBlock& block);
KDXPatchbayConfigImage KDXImageOf(const KDXPatchbayConfigurationBlock& block);
KDXMixConfigImage KDXImageOf(const KDXMixConfigBlock& block);

// Swaps the header, then every field in order with its own width.
void KDXSwapBlockInPlace(KDXInputConfigImage& image);
void KDXSwapBlockInPlace(KDXOutputConfigImage& image);
void KDXSwapBlockInPlace(KDXPatchbayConfigImage& image);
void KDXSwapBlockInPlace(KDXMixConfigImage& image);

// The image as the console hands it out: swapped, big-endian, marker 0.
template <class Image>
KDXParamBlock KDXOutgoingBlock(Image image) {
  KDXSwapBlockInPlace(image);
  return KDXParamBlock(image.begin(), image.end());
}
// The image as it is, in this machine's order (factory blocks).
template <class Image>
KDXParamBlock KDXNativeBlock(const Image& image) {
  return KDXParamBlock(image.begin(), image.end());
}

// The one check of every block a setter or a comparison takes from
// outside: the magic of its kind, the size field equal to the layout and
// within the buffer, the gains and pans finite (and for the patchbay a
// version above 0). On success out holds the block in this machine's
// order with marker 1; on failure out is untouched and false comes back.
bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXInputConfigBlock& out);
bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXOutputConfigBlock& out);
bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXPatchbayConfigurationBlock& out);
bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXMixConfigBlock& out);

// Whether given holds the settings of current; the current block's
// version decides which fields count. Doubles compare exactly, so a NaN
// equals nothing.
//   input: below 1 always; from 1 level, gain and phantom; from 2 the
//     version-2 fields as well;
//   output: below 1 always; else level and gain;
//   mix: below 1 always; else gain, pan, solo and mute of each of the
//     current block's channels (at most 54), bus mute, master gain;
//   patchbay: the 20 entries, whatever the version.
bool KDXCompareBlocks(const KDXInputConfigBlock& current, const KDXInputConfigBlock& given);
bool KDXCompareBlocks(const KDXOutputConfigBlock& current, const KDXOutputConfigBlock& given);
bool KDXCompareBlocks(const KDXMixConfigBlock& current, const KDXMixConfigBlock& given);
bool KDXCompareBlocks(const KDXPatchbayConfigurationBlock& current, const KDXPatchbayConfigurationBlock& given);

// The factory mix: unity gains, centred pans, channels 0 to 17 muted, the
// rest open, no solos, bus open, master at unity.
KDXMixConfigBlock KDXDefaultMixConfigBlock();
