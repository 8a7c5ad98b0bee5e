// VXOPlugInSnapshot, the stored parameter state of one plug-in instance: one
// contiguous block in either byte order (type and manufacturer signatures,
// layout version, byte-order mark, a 256-byte name and the values as 64-bit
// reals). Instances hand out big-endian blocks and apply only native copies
// (the conversions and the apply are operations of VXOPlugIn). A block read
// from outside is checked with QueryIsWellFormed before any field past the
// header is touched. Any thread for one block; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/CoreTypes.h"

// 1 when this computer is little-endian (the console's processor), else 0.
int32_t VXOQueryLocalEndianness();

class VXOPlugInSnapshot {
 public:
  // Block layout; each field in the block's own order.
  static constexpr size_t kSizeOffset = 0;           // u32 total length in bytes
  static constexpr size_t kVersionOffset = 4;        // s16
  static constexpr size_t kReservedOffset = 6;       // 16 bits, 0
  static constexpr size_t kTypeSignatureOffset = 8;  // four-character code
  static constexpr size_t kManufacturerOffset = 12;  // four-character code
  static constexpr size_t kByteOrderOffset = 16;     // 1 little-endian, 0 big-endian
  static constexpr size_t kNameOffset = 20;          // 256 bytes, zero-terminated, never converted
  static constexpr size_t kNameLength = 256;
  static constexpr size_t kValueCountOffset = 276;   // u32
  static constexpr size_t kHeaderSize = 280;         // values follow, 8 bytes each
  static constexpr size_t kValueSize = 8;

  enum : int32_t { kBigEndian = 0, kLittleEndian = 1, kUnknownOrder = -1 };

  // A zeroed block of size bytes with the size in the first field in the
  // computer's order (the byte-order mark still reads big-endian); null
  // when size is below 4 or the memory cannot be had.
  static VXOPlugInSnapshot* CreateRaw(int32_t size);
  // CreateRaw(280 + 8 × count); null for a negative or too large count.
  static VXOPlugInSnapshot* Create(int32_t count);
  // A copy of length bytes from outside (an archive, a preset file); null
  // when length is below 4 or too large. Not checked here.
  static VXOPlugInSnapshot* CreateFromBytes(const void* bytes, size_t length);
  static void Destroy(VXOPlugInSnapshot* snapshot);  // nothing for null

  // The size field read in the block's order: directly when the byte-order
  // mark is the computer's, byte-swapped otherwise.
  int32_t QuerySize() const;

  // kBigEndian, kLittleEndian, or kUnknownOrder for a mark that is neither.
  int32_t QueryByteOrder() const;
  bool QueryIsNative() const { return QueryByteOrder() == VXOQueryLocalEndianness(); }
  // A known byte order, a size of at least 280 bytes within the block, and
  // a value count that fits in the size.
  bool QueryIsWellFormed() const;

  // Fields read in the block's order. QueryValue needs i below the value
  // count of a well-formed block.
  int16_t QueryVersion() const;
  OSType QueryTypeSignature() const;
  OSType QueryManufacturerSignature() const;
  uint32_t QueryValueCount() const;
  double QueryValue(uint32_t i) const;

  // Fields written in the block's current order; SetByteOrder first.
  void SetByteOrder(int32_t order);
  void SetVersion(int16_t version);
  void SetTypeSignature(OSType signature);
  void SetManufacturerSignature(OSType signature);
  void SetValueCount(uint32_t count);
  void SetValue(uint32_t i, double value);

  // Turns a well-formed block into the other byte order (the name is left);
  // a malformed block is left alone.
  void Swap();

  const uint8_t* Bytes() const { return fBlock; }
  uint8_t* Bytes() { return fBlock; }
  size_t QueryBlockLength() const { return fLength; }

 private:
  VXOPlugInSnapshot(uint8_t* block, size_t length) : fBlock(block), fLength(length) {}
  ~VXOPlugInSnapshot();
  VXOPlugInSnapshot(const VXOPlugInSnapshot&) = delete;
  VXOPlugInSnapshot& operator=(const VXOPlugInSnapshot&) = delete;

  bool IsLittle() const;  // the order the fields are read in
  uint16_t Read16(size_t offset) const;
  uint32_t Read32(size_t offset) const;
  uint64_t Read64(size_t offset) const;
  void Write16(size_t offset, uint16_t v);
  void Write32(size_t offset, uint32_t v);
  void Write64(size_t offset, uint64_t v);

  uint8_t* fBlock;
  size_t fLength;  // bytes allocated, which the size field must not exceed
};
