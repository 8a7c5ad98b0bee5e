// Explicit big- and little-endian loads and stores, and the swap helpers
// by the names the system's code uses. Wire and file bytes are never laid
// over structs; they pass through these. Any thread.
#pragma once

#include <cstdint>
#include <cstring>

namespace vxo {

// The loads and stores go byte by byte, so the pointer needs no alignment and the machine's own
// order does not matter. The caller must provide all the bytes: 12 34 in memory gives 0x1234.
inline uint16_t LoadBE16(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t LoadBE32(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would shift
  // into the sign bit.
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline uint64_t LoadBE64(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  // The first four bytes are the high half.
  return (uint64_t(LoadBE32(b)) << 32) | LoadBE32(b + 4);
}
inline void StoreBE16(void* p, uint16_t v) {
  auto b = static_cast<uint8_t*>(p);
  // The cast keeps the low 8 bits, so 0x1234 is stored as 12 34.
  b[0] = uint8_t(v >> 8);
  b[1] = uint8_t(v);
}
inline void StoreBE32(void* p, uint32_t v) {
  auto b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
}
inline void StoreBE64(void* p, uint64_t v) {
  auto b = static_cast<uint8_t*>(p);
  // The high half goes first, and the cast below drops it from the second word.
  StoreBE32(b, uint32_t(v >> 32));
  StoreBE32(b + 4, uint32_t(v));
}
inline uint16_t LoadLE16(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  // The first byte is the lowest here: 34 12 gives 0x1234.
  return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t LoadLE32(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline void StoreLE16(void* p, uint16_t v) {
  auto b = static_cast<uint8_t*>(p);
  // The low byte goes first, so 0x1234 is stored as 34 12.
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
inline void StoreLE32(void* p, uint32_t v) {
  auto b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

// The bytes are put in order as an integer, then memcpy moves the bits into the float; a pointer
// cast would break the aliasing rules. The bytes 3F 80 00 00 give 1.0.
inline float LoadBEFloat(const void* p) {
  uint32_t w = LoadBE32(p);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
// The bit pattern is stored as it stands, without rounding or conversion to an integer value.
inline void StoreBEFloat(void* p, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  StoreBE32(p, w);
}
// Works like LoadBEFloat over eight bytes: 3F F0 followed by six zero bytes gives 1.0.
inline double LoadBEDouble(const void* p) {
  uint64_t w = LoadBE64(p);
  double d;
  std::memcpy(&d, &w, 8);
  return d;
}
inline void StoreBEDouble(void* p, double d) {
  uint64_t w;
  std::memcpy(&w, &d, 8);
  StoreBE64(p, w);
}

}  // namespace vxo

// The machine is little-endian: "big to native" and "native to big" swap.
inline uint16_t EndianU16_BtoN(uint16_t v) { return __builtin_bswap16(v); }
// Swapping is its own inverse, so both directions share one body and the name only records which
// way a value goes. Values from the loads above are already native and must not be swapped again.
inline uint16_t EndianU16_NtoB(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t EndianU32_BtoN(uint32_t v) { return __builtin_bswap32(v); }
inline uint32_t EndianU32_NtoB(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t EndianU64_BtoN(uint64_t v) { return __builtin_bswap64(v); }
inline uint64_t EndianU64_NtoB(uint64_t v) { return __builtin_bswap64(v); }
// The swap works on the unsigned bits, and the sign is read from the result: 255, or 0x00FF,
// becomes 0xFF00, which is -256.
inline int16_t EndianS16_BtoN(int16_t v) { return int16_t(__builtin_bswap16(uint16_t(v))); }
inline int16_t EndianS16_NtoB(int16_t v) { return int16_t(__builtin_bswap16(uint16_t(v))); }
inline int32_t EndianS32_BtoN(int32_t v) { return int32_t(__builtin_bswap32(uint32_t(v))); }
inline int32_t EndianS32_NtoB(int32_t v) { return int32_t(__builtin_bswap32(uint32_t(v))); }
inline uint16_t CFSwapInt16BigToHost(uint16_t v) { return __builtin_bswap16(v); }
inline uint16_t CFSwapInt16HostToBig(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t CFSwapInt32BigToHost(uint32_t v) { return __builtin_bswap32(v); }
inline uint32_t CFSwapInt32HostToBig(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t CFSwapInt64BigToHost(uint64_t v) { return __builtin_bswap64(v); }
inline uint64_t CFSwapInt64HostToBig(uint64_t v) { return __builtin_bswap64(v); }
// Names no direction: it reverses the bytes whatever order they are in, so 0x12345678 becomes
// 0x78563412.
inline uint32_t CFSwapInt32(uint32_t v) { return __builtin_bswap32(v); }
inline uint32_t OSSwapBigToHostInt32(uint32_t v) { return __builtin_bswap32(v); }
inline uint32_t OSSwapHostToBigInt32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t CFSwapInt16(uint16_t v) { return __builtin_bswap16(v); }
