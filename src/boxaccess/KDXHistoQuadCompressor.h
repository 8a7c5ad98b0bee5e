// KDXHistoQuadCompressor: shrinks the recorded sequence of box writes and
// FCP frames that a box keeps in flash as its stand-alone start-up state,
// and KDXHistoQuadExpand, which reads such an image back. The box firmware
// expands the same image when it restores its state, so the layout below
// binds both sides. Neither keeps global state; any thread, one object each.
//
// Image layout (a sequence of 32-bit words; image byte 4w + j is bits 8j to
// 8j + 7 of word w, that is little-endian within each word):
//   0       2 bytes    0
//   2       2 bytes    T, the number of table entries
//   4       4 bytes    n, the number of input quadlets
//   8       4 T bytes  the table: the most frequent nonzero values, most frequent first
//   8+4T    2 (n div 8) + 2 bytes  tags, 2 bits per quadlet: quadlet k in bits
//                      2 (k mod 8) and up of the 16-bit unit k div 8
//   then    the data bytes of the quadlets, in input order
// Tags: 0 the quadlet is 0 (no data); 1 table index below 256 (1 byte);
// 2 table index from 256 to T - 1 (2 bytes, low first); 3 a value not in
// the table (4 bytes, low first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/CoreTypes.h"

// Result codes of KDXHistoQuadExpand, taken from the library's own so that
// VXOGetErrorString can name them.
constexpr OSStatus kKDXHistoQuadMalformedImageErr = -2004;  // "Invalid Parameter"
constexpr OSStatus kKDXHistoQuadOutputTooSmallErr = -2006;  // "Packet too large"

// Header fields of the image, by byte offset.
constexpr size_t kHistoQuadTableCountOffset = 2;
constexpr size_t kHistoQuadInputCountOffset = 4;
constexpr size_t kHistoQuadTableOffset = 8;
// T is a 16-bit field: at most this many values go into the table.
constexpr UInt32 kHistoQuadMaxTableEntries = 0xFFFF;

enum : UInt32 {
  kHistoQuadTagZero = 0,
  kHistoQuadTagShortIndex = 1,
  kHistoQuadTagLongIndex = 2,
  kHistoQuadTagRaw = 3,
};
constexpr UInt32 kHistoQuadTagMask = 0x3;
constexpr UInt32 kHistoQuadTagsPerUnit = 8;  // 2-bit tags in each 16-bit unit

class KDXHistoQuadCompressor {
 public:
  // Builds the histogram, the frequency table and the image in one go. A
  // negative count or null quads compress as no input.
  KDXHistoQuadCompressor(long n, const UInt32* quads);
  ~KDXHistoQuadCompressor() = default;
  KDXHistoQuadCompressor(const KDXHistoQuadCompressor&) = delete;
  KDXHistoQuadCompressor& operator=(const KDXHistoQuadCompressor&) = delete;

  // The image, owned by the compressor, as QueryCompressedSize() words.
  const UInt32* QueryCompressedData() const { return mImage.data(); }
  // The image length in bytes rounded up to whole words.
  long QueryCompressedSize() const { return long((mDataAreaPos + mDataByteCount + 3) / 4); }

 private:
  struct FrequencyTuple {
    UInt32 count;
    UInt32 value;
  };

  void ComputeHistogram(const UInt32* quads);
  void ComputeFrequencyTable();
  void AllocateImage();
  void BuildCompressedImage(const UInt32* quads);
  void pushTag(UInt32 tag, UInt32 value);
  void PutByte(size_t offset, UInt8 byte);

  std::unordered_map<UInt32, UInt32> mHistogram;  // value -> count
  std::vector<FrequencyTuple> mFrequencies;       // largest count first
  std::unordered_map<UInt32, UInt32> mRank;       // value -> position in mFrequencies
  size_t mCount = 0;                              // n
  UInt32 mTableSize = 0;                          // T
  std::vector<UInt32> mImage;
  size_t mTagAreaPos = 0;   // byte offsets in the image
  size_t mDataAreaPos = 0;
  size_t mNextTag = 0;
  size_t mDataByteCount = 0;
};

// Expands an image of length bytes into out, which holds outCapacity words.
// Every count is bounded by the bytes left and by outCapacity before it is
// used; length may include the padding to a whole word, no more.
// Returns noErr with *outCount = n; kKDXHistoQuadOutputTooSmallErr with
// *outCount = the n the image announces; kKDXHistoQuadMalformedImageErr
// (*outCount = 0) when the image is truncated, its header is wrong, a tag
// names a table entry that does not exist or bytes follow the image;
// paramErr for a null pointer. On an error out holds nothing usable.
OSStatus KDXHistoQuadExpand(const UInt8* image, size_t length, UInt32* out, size_t outCapacity,
                            size_t* outCount);
