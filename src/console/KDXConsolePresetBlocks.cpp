/*
 * Converts the four fixed-size preset blocks between plain structs and byte images, checks blocks
 * that come from outside and compares settings. On the way out, KDXImageOf lays the fields down in
 * machine order and KDXSwapBlockInPlace turns the image round. On the way in, KDXReadPresetBlock
 * has NativeImage copy, turn and check the bytes before it picks out the fields. The writer, the
 * swap and the reader of a kind each spell out its fields, so a layout change has to be made in
 * all three.
 */
#include "console/KDXConsolePresetBlocks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UInt32 kInputMagic = 'inpp', kOutputMagic = 'outp', kPatchbayMagic = 'pbcb', kMixMagic = 'mxer';

// Field access on images by offset, in this machine's order.
template <class T>
T Get(const UInt8* image, size_t offset) {
  // Copied bytewise because a field need not be aligned for its type: the mix's master gain is a
  // double at 1316, which is not a multiple of 8.
  T v;
  std::memcpy(&v, image + offset, sizeof v);
  return v;
}
// T is deduced from the value, so the type of the struct field decides how many bytes are written.
template <class T>
void Set(UInt8* image, size_t offset, T v) {
  std::memcpy(image + offset, &v, sizeof v);
}
// Reverses the bytes of one field.
void Reverse(UInt8* image, size_t offset, size_t width) { std::reverse(image + offset, image + offset + width); }
// Reverses each element on its own; reversing the run as a whole would also turn the order of the
// elements round.
void ReverseRun(UInt8* image, size_t offset, size_t width, size_t count) {
  for (size_t i = 0; i < count; ++i) Reverse(image, offset + i * width, width);
}

void PutHeader(UInt8* image, const KDXConfigBlockHeader& h) {
  KDXHierarchicalParamServerConfigBlock header{h.size, h.version, h.marker, h.magic};
  std::memcpy(image, &header, sizeof header);
}
KDXConfigBlockHeader HeaderOf(const KDXHierarchicalParamServerConfigBlock& h) {
  return KDXConfigBlockHeader{h.size, h.version, h.mEndianness, h.magic};
}

void SwapHeader(UInt8* image) {
  KDXHierarchicalParamServerConfigBlock header;
  std::memcpy(&header, image, sizeof header);
  KDXSwapInPlace(header);
  std::memcpy(image, &header, sizeof header);
}

// Copies a block of a fixed layout out of the buffer and turns it to this
// machine's order: false when the buffer is shorter than the layout, the
// size field differs from it or the magic is another kind's.
template <class Image>
bool NativeImage(const UInt8* bytes, size_t length, UInt32 magic, Image& image) {
  // A buffer longer than the layout is accepted, and the bytes behind the layout are ignored.
  if (bytes == nullptr || length < image.size()) return false;
  std::copy(bytes, bytes + image.size(), image.begin());
  KDXHierarchicalParamServerConfigBlock header;
  std::memcpy(&header, image.data(), sizeof header);
  if (!header.IsNative()) {
    KDXSwapBlockInPlace(image);
    std::memcpy(&header, image.data(), sizeof header);
  }
  // Set outright, because the swap turns marker 0 into 1 but 0x0100 into 0.
  header.mEndianness = 1;
  std::memcpy(image.data(), &header, sizeof header);
  // Can be checked only after the swap: a size of 44 in the other byte order reads as 0x2C000000.
  return header.magic == magic && header.size == image.size();
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

UInt32 KDXHierarchicalParamServerConfigBlock::QueryMagic() const {
  return IsNative() ? magic : __builtin_bswap32(magic);
}

SInt16 KDXPanelConfigurationBlockBase::QueryVersion() const {
  return SInt16(IsNative() ? version : __builtin_bswap16(version));
}

KDXPanelConfigurationBlockBase KDXBlockHeaderOf(const UInt8* bytes, size_t length) {
  // Zeroed first, so a short buffer yields magic and version 0 whichever way they are read.
  KDXPanelConfigurationBlockBase h{};
  if (bytes != nullptr && length >= sizeof(KDXHierarchicalParamServerConfigBlock))
    std::memcpy(static_cast<KDXHierarchicalParamServerConfigBlock*>(&h), bytes,
                sizeof(KDXHierarchicalParamServerConfigBlock));
  return h;
}

UInt32 KDXQueryBlockMagic(const UInt8* bytes, size_t length) {
  if (bytes == nullptr || length < sizeof(KDXHierarchicalParamServerConfigBlock)) return 0;
  return KDXBlockHeaderOf(bytes, length).QueryMagic();
}

void KDXSwapInPlace(SInt32& value) { value = SInt32(__builtin_bswap32(UInt32(value))); }
void KDXSwapInPlace(UInt32& value) { value = __builtin_bswap32(value); }
void KDXSwapInPlace(Float64& value) {
  // The bits are swapped as an integer, with no numeric conversion of the double.
  UInt64 bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = __builtin_bswap64(bits);
  std::memcpy(&value, &bits, sizeof bits);
}
void KDXSwapInPlace(KDXHierarchicalParamServerConfigBlock& header) {
  header.size = __builtin_bswap32(header.size);
  header.version = __builtin_bswap16(header.version);
  header.magic = __builtin_bswap32(header.magic);
  // The marker is toggled, not byte-reversed. Two swaps restore 0 and 1, but 0x0100 goes to 0 and
  // then to 1.
  header.mEndianness = header.mEndianness == 0 ? 1 : 0;
}

// ---- images

KDXInputConfigImage KDXImageOf(const KDXInputConfigBlock& b) {
  KDXInputConfigImage image{};
  PutHeader(image.data(), b.header);
  Set(image.data(), 12, b.path);
  Set(image.data(), 16, b.gain);
  Set(image.data(), 24, b.windowWord1);
  Set(image.data(), 28, b.windowWord2);
  Set(image.data(), 32, b.windowValue);
  Set(image.data(), 40, b.phantom);
  return image;
}

KDXOutputConfigImage KDXImageOf(const KDXOutputConfigBlock& b) {
  KDXOutputConfigImage image{};
  PutHeader(image.data(), b.header);
  Set(image.data(), 12, b.path);
  Set(image.data(), 16, b.gain);
  return image;
}

// Route i lies at 12 + 4 * i, so the last of the 20 starts at 88 and ends at 92, the size of the
// image.
KDXPatchbayConfigImage KDXImageOf(const KDXPatchbayConfigurationBlock& b) {
  KDXPatchbayConfigImage image{};
  PutHeader(image.data(), b.header);
  for (int i = 0; i < kKDXPatchbayRoutes; ++i) Set(image.data(), 12 + 4 * size_t(i), b.routes[i]);
  return image;
}

// The arrays follow each other without gaps: 54 doubles from 16 end at 448, the next 54 at 880,
// then 54 words end at 1096 and 54 more at 1312.
KDXMixConfigImage KDXImageOf(const KDXMixConfigBlock& b) {
  using namespace kdx_mix_layout;
  KDXMixConfigImage image{};
  PutHeader(image.data(), b.header);
  Set(image.data(), kCount, b.inputs);
  // Writes all slots whatever b.inputs says, so the image size and the offsets do not depend on
  // the count.
  for (int i = 0; i < kKDXMixerInputs; ++i) {
    Set(image.data(), kGains + 8 * size_t(i), b.gain[i]);
    Set(image.data(), kPans + 8 * size_t(i), b.pan[i]);
    Set(image.data(), kMutes + 4 * size_t(i), b.mute[i]);
    Set(image.data(), kSolos + 4 * size_t(i), b.solo[i]);
  }
  Set(image.data(), kBusMute, b.busMute);
  Set(image.data(), kMasterGain, b.masterGain);
  // Passed as SInt32 so that exactly the last four bytes, 1324 to 1327, are written.
  Set(image.data(), kUnused, SInt32(0));
  return image;
}

void KDXSwapBlockInPlace(KDXInputConfigImage& image) {
  SwapHeader(image.data());
  Reverse(image.data(), 12, 4);
  Reverse(image.data(), 16, 8);
  Reverse(image.data(), 24, 4);
  Reverse(image.data(), 28, 4);
  Reverse(image.data(), 32, 8);
  Reverse(image.data(), 40, 4);
}

void KDXSwapBlockInPlace(KDXOutputConfigImage& image) {
  SwapHeader(image.data());
  Reverse(image.data(), 12, 4);
  Reverse(image.data(), 16, 8);
}

void KDXSwapBlockInPlace(KDXPatchbayConfigImage& image) {
  SwapHeader(image.data());
  ReverseRun(image.data(), 12, 4, kKDXPatchbayRoutes);
}

void KDXSwapBlockInPlace(KDXMixConfigImage& image) {
  using namespace kdx_mix_layout;
  SwapHeader(image.data());
  Reverse(image.data(), kCount, 4);
  ReverseRun(image.data(), kGains, 8, kKDXMixerInputs);
  ReverseRun(image.data(), kPans, 8, kKDXMixerInputs);
  ReverseRun(image.data(), kMutes, 4, kKDXMixerInputs);
  ReverseRun(image.data(), kSolos, 4, kKDXMixerInputs);
  Reverse(image.data(), kBusMute, 4);
  Reverse(image.data(), kMasterGain, 8);
  Reverse(image.data(), kUnused, 4);
}

// ---- the check of blocks from outside

bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXInputConfigBlock& out) {
  KDXInputConfigImage image;
  if (!NativeImage(bytes, length, kInputMagic, image)) return false;
  // Filled as a local and copied to out only after the last check, which keeps out unchanged on
  // failure. The other overloads work the same way.
  KDXInputConfigBlock b;
  KDXHierarchicalParamServerConfigBlock h;
  std::memcpy(&h, image.data(), sizeof h);
  b.header = HeaderOf(h);
  b.path = Get<SInt32>(image.data(), 12);
  b.gain = Get<Float64>(image.data(), 16);
  b.windowWord1 = Get<SInt32>(image.data(), 24);
  b.windowWord2 = Get<SInt32>(image.data(), 28);
  b.windowValue = Get<Float64>(image.data(), 32);
  b.phantom = Get<SInt32>(image.data(), 40);
  if (!Finite(b.gain)) return false;
  out = b;
  return true;
}

bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXOutputConfigBlock& out) {
  KDXOutputConfigImage image;
  if (!NativeImage(bytes, length, kOutputMagic, image)) return false;
  KDXOutputConfigBlock b;
  KDXHierarchicalParamServerConfigBlock h;
  std::memcpy(&h, image.data(), sizeof h);
  b.header = HeaderOf(h);
  b.path = Get<SInt32>(image.data(), 12);
  b.gain = Get<Float64>(image.data(), 16);
  if (!Finite(b.gain)) return false;
  out = b;
  return true;
}

bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXPatchbayConfigurationBlock& out) {
  KDXPatchbayConfigImage image;
  if (!NativeImage(bytes, length, kPatchbayMagic, image)) return false;
  KDXPatchbayConfigurationBlock b;
  KDXHierarchicalParamServerConfigBlock h;
  std::memcpy(&h, image.data(), sizeof h);
  b.header = HeaderOf(h);
  // Read as signed, so 0x8000 and above count as negative and are refused along with 0.
  if (SInt16(b.header.version) <= 0) return false;
  for (int i = 0; i < kKDXPatchbayRoutes; ++i) b.routes[i] = Get<SInt32>(image.data(), 12 + 4 * size_t(i));
  out = b;
  return true;
}

bool KDXReadPresetBlock(const UInt8* bytes, size_t length, KDXMixConfigBlock& out) {
  using namespace kdx_mix_layout;
  KDXMixConfigImage image;
  if (!NativeImage(bytes, length, kMixMagic, image)) return false;
  KDXMixConfigBlock b;
  KDXHierarchicalParamServerConfigBlock h;
  std::memcpy(&h, image.data(), sizeof h);
  b.header = HeaderOf(h);
  // Taken over without a range check; KDXCompareBlocks clamps it before using it as a loop bound.
  b.inputs = Get<SInt32>(image.data(), kCount);
  for (int i = 0; i < kKDXMixerInputs; ++i) {
    b.gain[i] = Get<Float64>(image.data(), kGains + 8 * size_t(i));
    b.pan[i] = Get<Float64>(image.data(), kPans + 8 * size_t(i));
    b.mute[i] = Get<SInt32>(image.data(), kMutes + 4 * size_t(i));
    b.solo[i] = Get<SInt32>(image.data(), kSolos + 4 * size_t(i));
    // Covers all slots, including those beyond the block's own input count, so one NaN in an
    // unused channel refuses the block.
    if (!Finite(b.gain[i]) || !Finite(b.pan[i])) return false;
  }
  b.busMute = Get<SInt32>(image.data(), kBusMute);
  b.masterGain = Get<Float64>(image.data(), kMasterGain);
  if (!Finite(b.masterGain)) return false;
  out = b;
  return true;
}

// ---- comparisons

bool KDXCompareBlocks(const KDXInputConfigBlock& c, const KDXInputConfigBlock& g) {
  // Only c's version counts, so the order of the arguments matters. If the blocks differ just in
  // windowValue, they match when c has version 1 and differ when it has version 2.
  const SInt16 version = SInt16(c.header.version);
  if (version < 1) return true;
  if (c.path != g.path || c.gain != g.gain || c.phantom != g.phantom) return false;
  if (version >= 2)
    return c.windowWord1 == g.windowWord1 && c.windowWord2 == g.windowWord2 && c.windowValue == g.windowValue;
  return true;
}

bool KDXCompareBlocks(const KDXOutputConfigBlock& c, const KDXOutputConfigBlock& g) {
  if (SInt16(c.header.version) < 1) return true;
  return c.path == g.path && c.gain == g.gain;
}

bool KDXCompareBlocks(const KDXMixConfigBlock& c, const KDXMixConfigBlock& g) {
  if (SInt16(c.header.version) < 1) return true;
  // Keeps the loop inside the arrays: a count of 60 becomes 54 and -3 becomes 0, which leaves just
  // the bus mute and master gain to compare. The two counts themselves are not compared.
  const int channels = std::clamp<int>(c.inputs, 0, kKDXMixerInputs);
  for (int i = 0; i < channels; ++i)
    if (c.gain[i] != g.gain[i] || c.pan[i] != g.pan[i] || c.solo[i] != g.solo[i] || c.mute[i] != g.mute[i])
      return false;
  return c.busMute == g.busMute && c.masterGain == g.masterGain;
}

bool KDXCompareBlocks(const KDXPatchbayConfigurationBlock& c, const KDXPatchbayConfigurationBlock& g) {
  return std::equal(std::begin(c.routes), std::end(c.routes), std::begin(g.routes));
}

KDXMixConfigBlock KDXDefaultMixConfigBlock() {
  // The header and the input count are not set here and keep what the struct's own construction
  // gives them.
  KDXMixConfigBlock b;
  for (int i = 0; i < kKDXMixerInputs; ++i) {
    b.gain[i] = 1.0;
    b.pan[i] = 0.5;
    b.mute[i] = i < 18 ? 1 : 0;
    b.solo[i] = 0;
  }
  b.busMute = 0;
  b.masterGain = 1.0;
  return b;
}
