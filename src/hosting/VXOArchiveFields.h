// The big-endian field form the hosting objects archive themselves in:
// writers that append to a byte vector and a bounded reader whose every
// read checks the bytes left. A string is u8 present (0 or 1), then when
// present u32 length and the bytes. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/CoreTypes.h"

namespace vxo::archive {

inline void PutU8(std::vector<UInt8>& out, UInt8 v) { out.push_back(v); }
inline void PutU32(std::vector<UInt8>& out, UInt32 v) {
  UInt8 b[4];
  vxo::StoreBE32(b, v);
  out.insert(out.end(), b, b + 4);
}
inline void PutDouble(std::vector<UInt8>& out, double v) {
  UInt8 b[8];
  vxo::StoreBEDouble(b, v);
  out.insert(out.end(), b, b + 8);
}
inline void PutText(std::vector<UInt8>& out, const std::optional<std::string>& text) {
  PutU8(out, text ? 1 : 0);
  if (!text) return;
  PutU32(out, UInt32(text->size()));
  out.insert(out.end(), text->begin(), text->end());
}

class FieldReader {
 public:
  FieldReader(const UInt8* bytes, size_t length) : mBytes(bytes), mLength(length) {}
  size_t Left() const { return mLength - mPos; }
  size_t Position() const { return mPos; }
  bool U8(UInt8& v) {
    if (Left() < 1) return false;
    v = mBytes[mPos++];
    return true;
  }
  bool U32(UInt32& v) {
    if (Left() < 4) return false;
    v = vxo::LoadBE32(mBytes + mPos);
    mPos += 4;
    return true;
  }
  bool I32(SInt32& v) {
    UInt32 u;
    if (!U32(u)) return false;
    v = SInt32(u);
    return true;
  }
  bool Double(double& v) {
    if (Left() < 8) return false;
    v = vxo::LoadBEDouble(mBytes + mPos);
    mPos += 8;
    return true;
  }
  // Only 0 and 1 are booleans.
  bool Bool(bool& v) {
    UInt8 b;
    if (Left() < 1 || mBytes[mPos] > 1 || !U8(b)) return false;
    v = b != 0;
    return true;
  }
  bool Text(std::optional<std::string>& text) {
    bool present;
    if (!Bool(present)) return false;
    if (!present) {
      text.reset();
      return true;
    }
    UInt32 len;
    if (!U32(len) || len > Left()) return false;
    text = std::string(reinterpret_cast<const char*>(mBytes + mPos), len);
    mPos += len;
    return true;
  }

 private:
  const UInt8* mBytes;
  size_t mLength;
  size_t mPos = 0;
};

}  // namespace vxo::archive
