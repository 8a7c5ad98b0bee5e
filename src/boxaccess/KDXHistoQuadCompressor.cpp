#include "boxaccess/KDXHistoQuadCompressor.h"

#include <algorithm>

#include "platform/core/ByteOrder.h"

namespace {

// Bytes of the tag area for n quadlets: one 16-bit unit per 8 quadlets,
// plus one, even when n is a multiple of 8 (the layout both sides share).
constexpr UInt64 TagAreaBytes(UInt64 n) { return 2 * (n / kHistoQuadTagsPerUnit) + 2; }

}  // namespace

KDXHistoQuadCompressor::KDXHistoQuadCompressor(long n, const UInt32* quads) {
  mCount = (n > 0 && quads != nullptr) ? size_t(n) : 0;
  ComputeHistogram(quads);
  ComputeFrequencyTable();
  BuildCompressedImage(quads);
}

void KDXHistoQuadCompressor::ComputeHistogram(const UInt32* quads) {
  for (size_t k = 0; k < mCount; ++k) ++mHistogram[quads[k]];
}

void KDXHistoQuadCompressor::ComputeFrequencyTable() {
  mFrequencies.reserve(mHistogram.size());
  for (const auto& [value, count] : mHistogram)
    if (value != 0) mFrequencies.push_back({count, value});
  // Equal counts may come in any order; sorting them by value keeps the
  // image the same from run to run.
  std::sort(mFrequencies.begin(), mFrequencies.end(), [](const FrequencyTuple& a, const FrequencyTuple& b) {
    return a.count != b.count ? a.count > b.count : a.value < b.value;
  });
  mTableSize = 0;
  for (size_t r = 0; r < mFrequencies.size(); ++r) {
    mRank[mFrequencies[r].value] = UInt32(r);
    // Values seen more than twice save bytes in the table. T is a 16-bit
    // field and tag 2 a 16-bit index, so the table stops at 0xFFFF entries;
    // rarer values beyond that go raw.
    if (mFrequencies[r].count > 2 && mTableSize < kHistoQuadMaxTableEntries) ++mTableSize;
  }
}

void KDXHistoQuadCompressor::AllocateImage() {
  mTagAreaPos = kHistoQuadTableOffset + 4 * size_t(mTableSize);
  mDataAreaPos = mTagAreaPos + size_t(TagAreaBytes(mCount));
  const size_t bytes = mDataAreaPos + 4 * mCount;  // room for every quadlet raw
  mImage.assign((bytes + 3) / 4, 0);
}

void KDXHistoQuadCompressor::PutByte(size_t offset, UInt8 byte) {
  mImage[offset / 4] |= UInt32(byte) << (8 * (offset % 4));
}

void KDXHistoQuadCompressor::BuildCompressedImage(const UInt32* quads) {
  AllocateImage();
  PutByte(kHistoQuadTableCountOffset, UInt8(mTableSize));
  PutByte(kHistoQuadTableCountOffset + 1, UInt8(mTableSize >> 8));
  for (int j = 0; j < 4; ++j) PutByte(kHistoQuadInputCountOffset + j, UInt8(UInt64(mCount) >> (8 * j)));
  for (UInt32 i = 0; i < mTableSize; ++i)
    for (int j = 0; j < 4; ++j) PutByte(kHistoQuadTableOffset + 4 * i + j, UInt8(mFrequencies[i].value >> (8 * j)));

  mNextTag = 0;
  mDataByteCount = 0;
  for (size_t k = 0; k < mCount; ++k) {
    const UInt32 value = quads[k];
    if (value == 0) {
      pushTag(kHistoQuadTagZero, 0);
      continue;
    }
    const UInt32 rank = mRank[value];
    if (rank < mTableSize)
      pushTag(rank < 256 ? kHistoQuadTagShortIndex : kHistoQuadTagLongIndex, rank);
    else
      pushTag(kHistoQuadTagRaw, value);
  }
}

// Sets the tag of the next quadlet and appends its data bytes, low first.
void KDXHistoQuadCompressor::pushTag(UInt32 tag, UInt32 value) {
  const size_t unit = mTagAreaPos + 2 * (mNextTag / kHistoQuadTagsPerUnit);
  const UInt32 bits = tag << (2 * (mNextTag % kHistoQuadTagsPerUnit));
  PutByte(unit, UInt8(bits));
  PutByte(unit + 1, UInt8(bits >> 8));
  ++mNextTag;
  const int dataBytes = tag == kHistoQuadTagShortIndex ? 1 : tag == kHistoQuadTagLongIndex ? 2 : tag == kHistoQuadTagRaw ? 4 : 0;
  for (int j = 0; j < dataBytes; ++j) PutByte(mDataAreaPos + mDataByteCount++, UInt8(value >> (8 * j)));
}

OSStatus KDXHistoQuadExpand(const UInt8* image, size_t length, UInt32* out, size_t outCapacity,
                            size_t* outCount) {
  if (outCount == nullptr || (image == nullptr && length != 0) || (out == nullptr && outCapacity != 0))
    return paramErr;
  *outCount = 0;
  if (length < kHistoQuadTableOffset) return kKDXHistoQuadMalformedImageErr;
  if (image[0] != 0 || image[1] != 0) return kKDXHistoQuadMalformedImageErr;
  const UInt32 tableSize = vxo::LoadLE16(image + kHistoQuadTableCountOffset);
  const UInt64 n = vxo::LoadLE32(image + kHistoQuadInputCountOffset);
  if (n > outCapacity) {
    *outCount = size_t(n);
    return kKDXHistoQuadOutputTooSmallErr;
  }
  // 64-bit sums: none of these can wrap for a 16-bit T and a 32-bit n.
  const UInt64 tagAreaPos = kHistoQuadTableOffset + 4 * UInt64(tableSize);
  const UInt64 dataAreaPos = tagAreaPos + TagAreaBytes(n);
  if (dataAreaPos > length) return kKDXHistoQuadMalformedImageErr;

  const UInt8* table = image + kHistoQuadTableOffset;
  UInt64 pos = dataAreaPos;
  for (UInt64 k = 0; k < n; ++k) {
    const UInt32 unit = vxo::LoadLE16(image + tagAreaPos + 2 * (k / kHistoQuadTagsPerUnit));
    const UInt32 tag = (unit >> (2 * (k % kHistoQuadTagsPerUnit))) & kHistoQuadTagMask;
    const UInt64 left = length - pos;
    UInt32 value = 0;
    switch (tag) {
      case kHistoQuadTagZero:
        break;
      case kHistoQuadTagShortIndex:
      case kHistoQuadTagLongIndex: {
        const UInt64 width = tag == kHistoQuadTagShortIndex ? 1 : 2;
        if (left < width) return kKDXHistoQuadMalformedImageErr;
        const UInt32 index = width == 1 ? image[pos] : vxo::LoadLE16(image + pos);
        pos += width;
        if (index >= tableSize) return kKDXHistoQuadMalformedImageErr;
        value = vxo::LoadLE32(table + 4 * index);
        break;
      }
      default:
        if (left < 4) return kKDXHistoQuadMalformedImageErr;
        value = vxo::LoadLE32(image + pos);
        pos += 4;
        break;
    }
    out[k] = value;
  }
  // The image is stored in whole words: up to 3 bytes of padding may follow.
  if (length - pos > 3) return kKDXHistoQuadMalformedImageErr;
  *outCount = size_t(n);
  return noErr;
}
