/*
 * Recognises a recording by its first four bytes, walks its chunks through a byte source and fills
 * a KDXAudioFileLayout with the place and shape of the samples. KDXParseAudioFileChunks resets the
 * layout and passes it to one of three chunk loops, while KDXParseSD2Resources fills the same
 * structure from resource text. A loop either stops at Invalid with a reason or goes on to Finish,
 * which applies the shared limits and works out the sample size and frame count. A recognised file
 * that cannot be used still returns true, so callers must test valid.
 */
#include "recordpanel/KDXAudioFileParser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "recordpanel/KDXResourceFork.h"

namespace {

constexpr UInt32 kAllOnes = 0xFFFFFFFF;
constexpr UInt32 kCAFFlagIsFloat = 1;
constexpr UInt32 kCAFFlagIsLittleEndian = 2;
constexpr SInt64 k4GiB = SInt64(1) << 32;

// Stores the pointer, not a copy, so the text must outlive the layout; the calls here pass string
// literals. Fields filled earlier keep their values.
void Invalid(KDXAudioFileLayout& l, const char* why) {
  l.valid = false;
  l.problem = why;
}

// Where an audio chunk's samples end: at its size when that can be trusted,
// else (a size never patched, or past the end) at the end of the file.
// True in the second case, which also ends the chunk loop.
bool AudioRunsToEnd(KDXAudioFileLayout& l, SInt64 end, bool sizeUsable) {
  l.dataEnd = sizeUsable ? end : l.fileLength;
  l.dataRunsToEnd = !sizeUsable;
  return !sizeUsable;
}

// The checks every format ends with: a sample size of 16 or 24 bits, a
// channel count, a rate and audio that lies inside the file.
void Finish(KDXAudioFileLayout& l, bool sawFormat, bool sawData) {
  // Still false when a loop never got as far as the form type, as with a file that ends inside its
  // first 8 bytes.
  if (!l.valid) return;
  if (!sawFormat) return Invalid(l, "no format chunk");
  if (!sawData) return Invalid(l, "no audio data chunk");
  if (l.bitsPerSample != 16 && l.bitsPerSample != 24) return Invalid(l, "samples are not 16 or 24 bits");
  if (l.channels < 1 || l.channels > kKDXAudioFileMaxChannels) return Invalid(l, "bad channel count");
  // The negated comparison refuses NaN as well as zero and negative rates; the upper limit is the
  // largest 32-bit number.
  if (!(l.sampleRate > 0) || !std::isfinite(l.sampleRate) || l.sampleRate > 4294967295.0)
    return Invalid(l, "bad sample rate");
  // An empty range passes, so a file without samples yet can be valid.
  if (l.dataOffset > l.fileLength || l.dataEnd < l.dataOffset) return Invalid(l, "audio outside the file");
  l.bytesPerSample = l.bitsPerSample / 8;
  // The checks above keep the divisor over zero. AIFF keeps its COMM count; elsewhere 1200 bytes
  // of 24-bit stereo give 1200 / 6 = 200 frames, and a partial last frame is dropped.
  l.framesNamed = l.format == kKDXAudioFileAIFF ? l.framesNamed
                                                : (l.dataEnd - l.dataOffset) / (l.bytesPerSample * l.channels);
}

void ParseAIFF(const KDXAudioFileBytes& src, KDXAudioFileLayout& l) {
  const SInt64 length = l.fileLength;
  bool aifc = false, sawComm = false, sawSound = false;
  UInt8 b[22];
  for (SInt64 pos = 0; pos + 8 <= length;) {
    if (!src.ReadAt(pos, b, 8)) return Invalid(l, "read failed");
    const UInt32 id = vxo::LoadBE32(b);
    // Held in 64 bits, so adding even an all-ones size to body cannot wrap, and next stays beyond
    // pos.
    const SInt64 size = vxo::LoadBE32(b + 4);
    const SInt64 body = pos + 8;
    // An odd chunk is followed by a pad byte: size 5 with body at 20 puts the next header at 26.
    const SInt64 next = body + size + (size & 1);
    if (id == 'FORM') {
      if (!src.ReadAt(body, b, 4)) return Invalid(l, "no form type");
      const UInt32 type = vxo::LoadBE32(b);
      if (type != 'AIFF' && type != 'AIFC') return Invalid(l, "form type is not AIFF or AIFC");
      aifc = type == 'AIFC';
      l.valid = true;
      pos = body + 4;  // the form's chunks follow
      continue;
    }
    if (id == 'COMM') {
      // The four extra bytes are the AIFF-C compression type at offset 18, so b must hold 22.
      const SInt64 need = aifc ? 22 : 18;
      if (size < need || !src.ReadAt(body, b, size_t(need))) return Invalid(l, "short COMM chunk");
      l.channels = vxo::LoadBE16(b);
      l.framesNamed = vxo::LoadBE32(b + 2);
      l.bitsPerSample = vxo::LoadBE16(b + 6);
      l.sampleRate = KDXAIFFRateOfExtended(b + 8);
      l.littleEndian = false;
      if (aifc) {
        const UInt32 compression = vxo::LoadBE32(b + 18);
        if (compression == 'sowt') l.littleEndian = true;
        else if (compression != 'NONE') return Invalid(l, "compressed AIFF-C");
      }
      sawComm = true;
    } else if (id == 'SSND') {
      if (size != 0 && size < 8) return Invalid(l, "short SSND chunk");
      if (!src.ReadAt(body, b, 8)) return Invalid(l, "short SSND chunk");
      // The chunk opens with 8 bytes, the first four being an offset to the samples: with body at
      // 54 and offset 0, audio starts at 62.
      l.dataOffset = body + 8 + SInt64(vxo::LoadBE32(b));
      sawSound = true;
      // Unpatched sizes are 0 or all ones.
      if (AudioRunsToEnd(l, body + size, size != 0 && size != kAllOnes && body + size <= length)) break;
    }
    pos = next;
  }
  Finish(l, sawComm, sawSound);
}

void ParseWAVE(const KDXAudioFileBytes& src, KDXAudioFileLayout& l) {
  const SInt64 length = l.fileLength;
  // From this length on a 32-bit chunk size may have wrapped, so the data chunk's size is
  // disregarded below.
  l.longerThan4GiB = length >= k4GiB;
  l.littleEndian = true;
  bool sawFmt = false, sawData = false;
  UInt16 blockAlign = 0;
  UInt8 b[16];
  for (SInt64 pos = 0; pos + 8 <= length;) {
    if (!src.ReadAt(pos, b, 8)) return Invalid(l, "read failed");
    // Ids load big-endian to match the character constants, although the numbers in this format
    // are little-endian.
    const UInt32 id = vxo::LoadBE32(b);
    const UInt32 size = vxo::LoadLE32(b + 4);
    const SInt64 body = pos + 8;
    // Rounded up to even in 32 bits, as the writers count: all ones is 0.
    const SInt64 next = body + SInt64(UInt32(size + 1) & ~UInt32(1));
    if (id == 'RIFF') {
      // Only recorded; a mismatch does not make the file invalid.
      l.riffSizeMismatch = SInt64(size) + 8 != length;
      if (!src.ReadAt(body, b, 4)) return Invalid(l, "no form type");
      if (vxo::LoadBE32(b) != 'WAVE') return Invalid(l, "form type is not WAVE");
      l.valid = true;
      pos = body + 4;
      continue;
    }
    if (id == 'fmt ') {
      if (size < 16 || !src.ReadAt(body, b, 16)) return Invalid(l, "short fmt chunk");
      if (vxo::LoadLE16(b) != 1) return Invalid(l, "format tag is not PCM");
      l.channels = vxo::LoadLE16(b + 2);
      l.sampleRate = vxo::LoadLE32(b + 4);
      blockAlign = vxo::LoadLE16(b + 12);
      l.bitsPerSample = vxo::LoadLE16(b + 14);
      sawFmt = true;
    } else if (id == 'bext') {
      l.format = kKDXAudioFileBWF;
      // The time stamp is 8 bytes at offset 338, low half first, hence the minimum of 346. A
      // shorter chunk still marks the file as BWF.
      if (size >= 346 && src.ReadAt(body + 338, b, 8)) {
        l.timeStamp = SInt64(UInt64(vxo::LoadLE32(b)) | (UInt64(vxo::LoadLE32(b + 4)) << 32));
        l.hasTimeStamp = true;
      }
    } else if (id == 'data') {
      l.dataOffset = body;
      sawData = true;
      // A recording cut off (0 or all ones), or a file whose sizes wrapped.
      if (AudioRunsToEnd(l, body + size,
                         size != 0 && size != kAllOnes && body + SInt64(size) <= length && !l.longerThan4GiB))
        break;
    }
    // At least 8 past pos even when the rounded size is 0, so the loop ends.
    pos = next;
  }
  Finish(l, sawFmt, sawData);
  // 24-bit samples in 4-byte containers, say, would read as noise.
  if (l.valid && blockAlign != l.bytesPerSample * l.channels) Invalid(l, "frames are not packed samples");
}

void ParseCAF(const KDXAudioFileBytes& src, KDXAudioFileLayout& l) {
  const SInt64 length = l.fileLength;
  // The caller has already matched the magic, and there is no form type to check.
  l.valid = true;
  bool sawDesc = false, sawData = false;
  UInt8 b[32];
  UInt32 bytesPerPacket = 0, framesPerPacket = 0;
  // The file header is 8 bytes; the first chunk follows it.
  for (SInt64 pos = 8; pos + 12 <= length;) {
    if (!src.ReadAt(pos, b, 12)) return Invalid(l, "read failed");
    const UInt32 id = vxo::LoadBE32(b);
    const SInt64 size = SInt64(vxo::LoadBE64(b + 4));
    // The loop condition keeps body within length, so size can be compared with what is left
    // instead of being added to body first.
    const SInt64 body = pos + 12;
    // A negative size is all ones (-1, not finalized) or damage; a size
    // past the end claims more than there is. Either ends the loop.
    const bool fits = size >= 0 && size <= length - body;
    if (id == 'desc') {
      if (!fits || size < 32 || !src.ReadAt(body, b, 32)) return Invalid(l, "short desc chunk");
      l.sampleRate = vxo::LoadBEDouble(b);
      if (vxo::LoadBE32(b + 8) != 'lpcm') return Invalid(l, "not linear PCM");
      const UInt32 flags = vxo::LoadBE32(b + 12);
      if (flags & kCAFFlagIsFloat) return Invalid(l, "floating-point samples");
      l.littleEndian = (flags & kCAFFlagIsLittleEndian) != 0;
      l.format = l.littleEndian ? kKDXAudioFileCAFLittleEndian : kKDXAudioFileCAFBigEndian;
      bytesPerPacket = vxo::LoadBE32(b + 16);
      framesPerPacket = vxo::LoadBE32(b + 20);
      // Clamped before the conversion to long, to a value one past the limit, so that Finish still
      // refuses a huge count. The bit depth is treated alike.
      l.channels = long(std::min<UInt32>(vxo::LoadBE32(b + 24), kKDXAudioFileMaxChannels + 1));
      l.bitsPerSample = long(std::min<UInt32>(vxo::LoadBE32(b + 28), 64));
      sawDesc = true;
    } else if (id == 'data') {
      l.dataOffset = body + 4;  // behind the edit count
      sawData = true;
      if (AudioRunsToEnd(l, fits ? body + size : 0, fits && size >= 4)) break;  // no sum that could overflow
    }
    if (!fits) break;
    // Chunks here follow each other without a pad byte.
    pos = body + size;
  }
  Finish(l, sawDesc, sawData);
  // Samples packed one frame a packet, each in its own bytes.
  if (l.valid && (framesPerPacket != 1 || bytesPerPacket != UInt32(l.bytesPerSample * l.channels)))
    Invalid(l, "packets are not packed PCM frames");
}

}  // namespace

bool KDXAudioFileMemoryBytes::ReadAt(SInt64 position, void* out, size_t n) const {
  // The order matters: the subtraction is unsigned and would wrap if position were not first known
  // to be within the buffer.
  if (position < 0 || SInt64(fLength) < position || fLength - size_t(position) < n) return false;
  std::memcpy(out, fBytes + position, n);
  return true;
}

bool KDXParseAudioFileChunks(const KDXAudioFileBytes& bytes, KDXAudioFileLayout& layout) {
  UInt8 magic[4];
  // A source shorter than four bytes also counts as no chunk format.
  if (!bytes.ReadAt(0, magic, 4)) return false;
  const UInt32 id = vxo::LoadBE32(magic);
  if (id != 'FORM' && id != 'RIFF' && id != 'caff') return false;
  layout = KDXAudioFileLayout{};
  layout.fileLength = bytes.Length();
  if (id == 'FORM') {
    layout.format = kKDXAudioFileAIFF;
    ParseAIFF(bytes, layout);
  } else if (id == 'RIFF') {
    layout.format = kKDXAudioFileWAV;
    ParseWAVE(bytes, layout);
  } else {
    // Stands until a desc chunk gives the byte order.
    layout.format = kKDXAudioFileCAFBigEndian;
    ParseCAF(bytes, layout);
  }
  return true;
}

namespace {

// The decimal text of a 'STR ' resource (a Pascal string); false when the
// resource is missing.
bool TextOf(const KDXResourceFork& fork, ResID id, char (&text)[256]) {
  const KDXForkResource* r = fork.Find('STR ', id);
  if (r == nullptr || r->data.empty()) return false;
  // The length byte may claim more than the resource holds. At most 255 characters are copied,
  // which leaves room for the terminator.
  const size_t n = std::min<size_t>(r->data[0], r->data.size() - 1);
  std::memcpy(text, r->data.data() + 1, n);
  text[n] = 0;
  return true;
}

}  // namespace

void KDXParseSD2Resources(const KDXResourceFork& fork, SInt64 dataForkLength, KDXAudioFileLayout& layout) {
  layout = KDXAudioFileLayout{};
  layout.format = kKDXAudioFileSD2;
  layout.fileLength = dataForkLength;
  char size[256], rate[256], channels[256];
  if (!TextOf(fork, 1000, size) || !TextOf(fork, 1001, rate) || !TextOf(fork, 1002, channels))
    return Invalid(layout, "a sample-size, sample-rate or channels resource is missing");
  layout.valid = true;
  const long bytesPerSample = std::strtol(size, nullptr, 10);
  // Text "3" gives 24 bits; other sizes, and text without a number, become 0, which Finish
  // refuses.
  layout.bitsPerSample = bytesPerSample == 2 || bytesPerSample == 3 ? bytesPerSample * 8 : 0;
  layout.sampleRate = std::strtod(rate, nullptr);
  layout.channels = std::strtol(channels, nullptr, 10);
  layout.dataOffset = 0;
  layout.dataEnd = dataForkLength;
  layout.dataRunsToEnd = true;
  Finish(layout, true, true);
}

// For 44100 the bytes start 40 0E AC 44: the shift is 30 - 14 = 16, and 0xAC440000 >> 16 is 44100.
UInt32 KDXAIFFRateOfExtended(const UInt8* extended) {
  const UInt8 exponent = extended[1];
  const UInt32 mantissa = vxo::LoadBE32(extended + 2);
  // Wraps in 8 bits on purpose: a rate of 1 has low byte 255, and 30 - 255 wraps to 31, which
  // leaves the top mantissa bit.
  const unsigned shift = UInt8(30 - exponent);
  if (shift == 0) return mantissa;
  if (shift > 32) return 0;
  const UInt32 lastOut = (mantissa >> (shift - 1)) & 1;
  // Shifting a 32-bit value by 32 is undefined, so that case is spelled out; a rate from 0.5 up to
  // 1 then rounds to 1.
  const UInt32 whole = shift == 32 ? 0 : mantissa >> shift;
  return whole + lastOut;
}

void KDXExtendedOfRate(double rate, UInt8* extended) {
  std::memset(extended, 0, 10);
  // Zero, infinity and NaN all leave ten zero bytes.
  if (rate == 0 || !std::isfinite(rate)) return;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(rate), &exponent);  // in [0.5, 1)
  const UInt16 sign = rate < 0 ? 0x8000 : 0;
  // frexp's fraction is below 1 but the format's mantissa starts at 1, hence the minus 1: 44100
  // has exponent 16, stored as 16398, or 0x400E.
  vxo::StoreBE16(extended, UInt16(sign | UInt16(exponent - 1 + 16383)));
  // A fraction below 1 scaled by 2^64 fits 64 bits, with its top bit set as the format's explicit
  // leading one.
  vxo::StoreBE64(extended + 2, UInt64(std::ldexp(fraction, 64)));
}
