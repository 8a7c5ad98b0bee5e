/*
 * Holds a run of bytes in a vector inside a counted CF object, and offers the C calls that read
 * and edit it. References are cast back to the object on entry, and immutable and mutable ones
 * lead to the same class, so only the reference type keeps an immutable one from being edited.
 * Edits by range first go through one bounds check and do nothing when it fails. Calls that resize
 * or insert may move the storage, which ends byte pointers handed out earlier.
 */
#include "platform/cf/CFData.h"

#include <algorithm>
#include <vector>

namespace {

using vxo::cf::Object;

CFTypeID DataTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFData");
  return id;
}

class Data : public Object {
 public:
  CFTypeID TypeID() const override { return DataTypeID(); }
  // The cast relies on CFEqual having matched the type ids.
  bool Equals(const Object& other) const override { return fBytes == static_cast<const Data&>(other).fBytes; }
  CFHashCode Hash() const override {
    // FNV-1a over at most the first 80 bytes, with the length.
    CFHashCode h = 1469598103934665603ull ^ CFHashCode(fBytes.size());
    // Equal data hash alike, as the contract needs. Runs of one length that differ only after byte
    // 80 collide, and Equals then tells them apart.
    size_t n = std::min<size_t>(fBytes.size(), 80);
    for (size_t i = 0; i < n; ++i) h = (h ^ fBytes[i]) * 1099511628211ull;
    return h;
  }
  std::vector<UInt8> fBytes;
};

Data* DataOf(CFDataRef ref) { return static_cast<Data*>(const_cast<Object*>(vxo::cf::ObjectOf(ref))); }
// Goes through Object* because ObjectOf reads the address back as an Object.
CFMutableDataRef RefOf(Data* d) { return reinterpret_cast<CFMutableDataRef>(static_cast<Object*>(d)); }

// A range clipped to the data; a range outside it is the caller's error.
bool Clip(const Data* d, CFRange range, size_t& start, size_t& length) {
  // Rejects a bad range rather than trimming it. Subtracting avoids overflow in location + length:
  // with 10 bytes, {4, 6} passes, {4, 7} fails since 7 > 6, and {10, 0} passes as an empty range
  // at the end.
  if (range.location < 0 || range.length < 0 || size_t(range.location) > d->fBytes.size() ||
      size_t(range.length) > d->fBytes.size() - size_t(range.location))
    return false;
  start = size_t(range.location);
  length = size_t(range.length);
  return true;
}

}  // namespace

CFTypeID CFDataGetTypeID() { return DataTypeID(); }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  auto* d = new Data;
  if (bytes != nullptr && length > 0) d->fBytes.assign(bytes, bytes + length);
  return RefOf(d);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef data) {
  return CFDataCreateMutableCopy(allocator, 0, data);
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
  auto* d = new Data;
  // The hint reserves at most 1 << 20 bytes, so a huge capacity costs little; the length stays 0.
  if (capacity > 0) d->fBytes.reserve(size_t(std::min<CFIndex>(capacity, CFIndex(1) << 20)));
  return RefOf(d);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef data) {
  auto* d = new Data;
  if (data != nullptr) d->fBytes = DataOf(data)->fBytes;
  return RefOf(d);
}

CFIndex CFDataGetLength(CFDataRef data) { return data == nullptr ? 0 : CFIndex(DataOf(data)->fBytes.size()); }

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  Data* d = DataOf(data);
  return d->fBytes.empty() ? nullptr : d->fBytes.data();
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
  Data* d = DataOf(data);
  return d->fBytes.empty() ? nullptr : d->fBytes.data();
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
  size_t start, length;
  const Data* d = DataOf(data);
  if (!Clip(d, range, start, length)) return;
  std::copy_n(d->fBytes.data() + start, length, buffer);
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  // A shorter length cuts the tail off; a negative one is ignored.
  if (length >= 0) DataOf(data)->fBytes.resize(size_t(length), 0);
}

void CFDataIncreaseLength(CFMutableDataRef data, CFIndex extraLength) {
  if (extraLength > 0) DataOf(data)->fBytes.resize(DataOf(data)->fBytes.size() + size_t(extraLength), 0);
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
  if (bytes == nullptr || length <= 0) return;
  std::vector<UInt8>& v = DataOf(data)->fBytes;
  // Growing the vector could free the very bytes being read, so they are copied out first.
  if (!v.empty() && bytes >= v.data() && bytes < v.data() + v.size()) {  // appending part of itself
    std::vector<UInt8> copy(bytes, bytes + length);
    v.insert(v.end(), copy.begin(), copy.end());
    return;
  }
  v.insert(v.end(), bytes, bytes + length);
}

void CFDataReplaceBytes(CFMutableDataRef data, CFRange range, const UInt8* newBytes, CFIndex newLength) {
  Data* d = DataOf(data);
  size_t start, length;
  if (!Clip(d, range, start, length) || newLength < 0) return;
  // The new bytes may lie inside the data itself.
  std::vector<UInt8> incoming;
  // Null newBytes stands for newLength zero bytes.
  if (newBytes != nullptr) incoming.assign(newBytes, newBytes + newLength);
  else incoming.assign(size_t(newLength), 0);
  // Everything from the old range is dropped before the insert, so the lengths may differ: 1 2 3 4
  // 5 with range {1, 2} and the single byte 9 becomes 1 9 4 5.
  d->fBytes.erase(d->fBytes.begin() + CFIndex(start), d->fBytes.begin() + CFIndex(start + length));
  d->fBytes.insert(d->fBytes.begin() + CFIndex(start), incoming.begin(), incoming.end());
}

void CFDataDeleteBytes(CFMutableDataRef data, CFRange range) { CFDataReplaceBytes(data, range, nullptr, 0); }
