/*
 * Makes UUID objects in two ways: fresh random ones, a new object per call, and constants looked
 * up by value in a process-wide table. The table is guarded by a mutex and orders its keys by
 * their raw bytes, as equality also does. The random path takes no lock and never enters the
 * table, so a random UUID and a constant of the same bytes are equal but distinct objects.
 */
#include "platform/cf/CFUUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

struct VXOCFUUID : vxo::cf::Object {
  CFUUIDBytes bytes{};
  CFTypeID TypeID() const override;
  bool Equals(const Object& other) const override {
    return CFUUIDBytesEqual(bytes, static_cast<const VXOCFUUID&>(other).bytes);
  }
  // Takes the leading bytes as the hash. Equal UUIDs have equal bytes and therefore equal hashes,
  // as dictionary keys need.
  CFHashCode Hash() const override {
    CFHashCode h;
    std::memcpy(&h, &bytes, sizeof h);
    return h;
  }
};

namespace {

CFTypeID UUIDTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFUUID");
  return id;
}

struct BytesLess {
  bool operator()(const CFUUIDBytes& a, const CFUUIDBytes& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// All of count, or false; a short read or an interrupted call is retried.
bool RandomBytes(UInt8* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    // getrandom may deliver fewer bytes than asked, so each round requests the remainder at the
    // matching offset.
    const ssize_t n = getrandom(bytes + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

CFTypeID VXOCFUUID::TypeID() const { return UUIDTypeID(); }

CFTypeID CFUUIDGetTypeID() { return UUIDTypeID(); }

CFUUIDRef CFUUIDCreate(CFAllocatorRef) {
  UInt8 raw[16];
  if (!RandomBytes(raw, sizeof raw)) return nullptr;
  // The masks keep the random low bits and force the rest: 0xAB becomes 0x4B here, and 0xFF
  // becomes 0xBF on the next line.
  raw[6] = UInt8((raw[6] & 0x0F) | 0x40);  // version 4
  raw[8] = UInt8((raw[8] & 0x3F) | 0x80);  // variant 10
  auto* uuid = new VXOCFUUID;
  std::memcpy(&uuid->bytes, raw, sizeof raw);
  return uuid;
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
  static std::mutex mutex;
  static auto* constants = new std::map<CFUUIDBytes, VXOCFUUID*, BytesLess>;  // never freed
  // Held across both the lookup and the insertion; otherwise two threads could each create an
  // object for the same bytes and break comparison by address.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = constants->find(bytes);
  if (it != constants->end()) return it->second;
  auto* uuid = new VXOCFUUID;
  uuid->bytes = bytes;
  (*constants)[bytes] = uuid;
  return uuid;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4,
                                         UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11,
                                         UInt8 b12, UInt8 b13, UInt8 b14, UInt8 b15) {
  CFUUIDBytes bytes = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
  return CFUUIDCreateFromUUIDBytes(alloc, bytes);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
  if (!uuid) return CFUUIDBytes{};
  return uuid->bytes;
}

Boolean CFUUIDBytesEqual(const CFUUIDBytes& a, const CFUUIDBytes& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
