/*
 * Implements the snapshot block and the plug-in operations that produce, convert, compare and
 * apply it. The field accessors take their byte order from the mark inside the block, so the mark
 * has to be in place before other fields are written. MakeSnapshot fills a block in the computer's
 * order and converts it to big-endian for the caller. In the other direction, incoming blocks are
 * checked for form, copied, turned native and only then read, so the caller's block is never
 * altered by applying or comparing it. Blocks returned by the creating functions belong to the
 * caller and are released with Destroy.
 */
#include "hosting/VXOPlugInSnapshot.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInType.h"
#include "platform/core/ByteOrder.h"

namespace {

constexpr bool kHostIsLittle = std::endian::native == std::endian::little;
// Blocks larger than this are refused; a snapshot of 2^27 values would
// already be absurd.
constexpr size_t kMaxBlockLength = size_t(1) << 30;

// Reverses n bytes in place. For n = 8 it swaps four pairs, 0 with 7 up to 3 with 4, so applying
// it twice restores the field.
void Reverse(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n / 2; i++) std::swap(p[i], p[n - 1 - i]);
}

}  // namespace

int32_t VXOQueryLocalEndianness() { return kHostIsLittle ? 1 : 0; }

// ---- The block ----

VXOPlugInSnapshot* VXOPlugInSnapshot::CreateRaw(int32_t size) {
  // Four bytes is the least that can hold the size field. Such a short block has no mark or values
  // and fails QueryIsWellFormed.
  if (size < 4 || size_t(size) > kMaxBlockLength) return nullptr;
  // The trailing parentheses zero the block, so the name, the reserved bits and any value not set
  // later read as zero.
  uint8_t* block = new (std::nothrow) uint8_t[size_t(size)]();
  if (block == nullptr) return nullptr;
  auto* snapshot = new (std::nothrow) VXOPlugInSnapshot(block, size_t(size));
  if (snapshot == nullptr) {
    // The snapshot object would have owned the block; without one it must be freed here.
    delete[] block;
    return nullptr;
  }
  const uint32_t s = uint32_t(size);
  std::memcpy(block + kSizeOffset, &s, 4);  // the computer's order
  return snapshot;
}

VXOPlugInSnapshot* VXOPlugInSnapshot::Create(int32_t count) {
  // Dividing the limit keeps 8 × count from being computed for a count that is too large. A count
  // of 3 passes and gives 280 + 24 = 304 bytes.
  if (count < 0 || size_t(count) > (kMaxBlockLength - kHeaderSize) / kValueSize) return nullptr;
  return CreateRaw(int32_t(kHeaderSize + kValueSize * size_t(count)));
}

VXOPlugInSnapshot* VXOPlugInSnapshot::CreateFromBytes(const void* bytes, size_t length) {
  if (bytes == nullptr || length < 4 || length > kMaxBlockLength) return nullptr;
  VXOPlugInSnapshot* snapshot = CreateRaw(int32_t(length));
  // This also replaces the size field CreateRaw wrote, so the block's stated size may differ from
  // the allocated length until QueryIsWellFormed has compared them.
  if (snapshot != nullptr) std::memcpy(snapshot->fBlock, bytes, length);
  return snapshot;
}

void VXOPlugInSnapshot::Destroy(VXOPlugInSnapshot* snapshot) { delete snapshot; }

VXOPlugInSnapshot::~VXOPlugInSnapshot() { delete[] fBlock; }

// The mark read directly equals the computer's order: the block is in it;
// anything else is read the other way.
bool VXOPlugInSnapshot::IsLittle() const {
  // A block under 20 bytes has no mark to read, and is treated as being in the order opposite to
  // the computer's.
  if (fLength < kByteOrderOffset + 4) return !kHostIsLittle;
  uint32_t mark;
  std::memcpy(&mark, fBlock + kByteOrderOffset, 4);
  return mark == uint32_t(VXOQueryLocalEndianness()) ? kHostIsLittle : !kHostIsLittle;
}

uint16_t VXOPlugInSnapshot::Read16(size_t offset) const {
  return IsLittle() ? vxo::LoadLE16(fBlock + offset) : vxo::LoadBE16(fBlock + offset);
}
uint32_t VXOPlugInSnapshot::Read32(size_t offset) const {
  return IsLittle() ? vxo::LoadLE32(fBlock + offset) : vxo::LoadBE32(fBlock + offset);
}
uint64_t VXOPlugInSnapshot::Read64(size_t offset) const {
  if (!IsLittle()) return vxo::LoadBE64(fBlock + offset);
  // The low half comes first in a little-endian block, so the word at offset + 4 supplies the
  // upper 32 bits. Write64 splits the value the same way.
  return uint64_t(vxo::LoadLE32(fBlock + offset)) | (uint64_t(vxo::LoadLE32(fBlock + offset + 4)) << 32);
}
void VXOPlugInSnapshot::Write16(size_t offset, uint16_t v) {
  IsLittle() ? vxo::StoreLE16(fBlock + offset, v) : vxo::StoreBE16(fBlock + offset, v);
}
void VXOPlugInSnapshot::Write32(size_t offset, uint32_t v) {
  IsLittle() ? vxo::StoreLE32(fBlock + offset, v) : vxo::StoreBE32(fBlock + offset, v);
}
void VXOPlugInSnapshot::Write64(size_t offset, uint64_t v) {
  if (!IsLittle()) return vxo::StoreBE64(fBlock + offset, v);
  vxo::StoreLE32(fBlock + offset, uint32_t(v));
  vxo::StoreLE32(fBlock + offset + 4, uint32_t(v >> 32));
}

// Gives what the block states, which may exceed the bytes allocated; compare it with the block
// length, as QueryIsWellFormed does, before using it as a bound.
int32_t VXOPlugInSnapshot::QuerySize() const { return fLength >= 4 ? int32_t(Read32(kSizeOffset)) : 0; }

int32_t VXOPlugInSnapshot::QueryByteOrder() const {
  if (fLength < kByteOrderOffset + 4) return kUnknownOrder;
  const uint8_t* m = fBlock + kByteOrderOffset;
  // Compared byte by byte, so the answer is the same on either kind of computer. Unlike IsLittle,
  // which always settles on an order, this reports a damaged mark as unknown.
  if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) return kBigEndian;
  if (m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0) return kLittleEndian;
  return kUnknownOrder;
}

bool VXOPlugInSnapshot::QueryIsWellFormed() const {
  // The length test comes first, because the reads below go up to offset 280.
  if (fLength < kHeaderSize || QueryByteOrder() == kUnknownOrder) return false;
  const uint32_t size = Read32(kSizeOffset);
  if (size < kHeaderSize || size > fLength) return false;
  // Dividing avoids the overflow that 8 × count could cause in 32 bits. A size of 304 leaves room
  // for (304 - 280) / 8 = 3 values, so a count of 4 is refused.
  return Read32(kValueCountOffset) <= (size - kHeaderSize) / kValueSize;
}

int16_t VXOPlugInSnapshot::QueryVersion() const { return int16_t(Read16(kVersionOffset)); }
OSType VXOPlugInSnapshot::QueryTypeSignature() const { return Read32(kTypeSignatureOffset); }
OSType VXOPlugInSnapshot::QueryManufacturerSignature() const { return Read32(kManufacturerOffset); }
uint32_t VXOPlugInSnapshot::QueryValueCount() const { return Read32(kValueCountOffset); }
double VXOPlugInSnapshot::QueryValue(uint32_t i) const {
  return std::bit_cast<double>(Read64(kHeaderSize + kValueSize * i));
}

// Any order other than kLittleEndian writes the big-endian mark. Only the mark changes; Swap is
// what converts the fields too.
void VXOPlugInSnapshot::SetByteOrder(int32_t order) {
  const bool little = order == kLittleEndian;
  const uint8_t mark[4] = {uint8_t(little ? 1 : 0), 0, 0, 0};
  // Fields already written keep their bytes: set the order first.
  std::memcpy(fBlock + kByteOrderOffset, mark, 4);
}
void VXOPlugInSnapshot::SetVersion(int16_t version) { Write16(kVersionOffset, uint16_t(version)); }
void VXOPlugInSnapshot::SetTypeSignature(OSType signature) { Write32(kTypeSignatureOffset, signature); }
void VXOPlugInSnapshot::SetManufacturerSignature(OSType signature) { Write32(kManufacturerOffset, signature); }
void VXOPlugInSnapshot::SetValueCount(uint32_t count) { Write32(kValueCountOffset, count); }
void VXOPlugInSnapshot::SetValue(uint32_t i, double value) {
  Write64(kHeaderSize + kValueSize * i, std::bit_cast<uint64_t>(value));
}

void VXOPlugInSnapshot::Swap() {
  if (!QueryIsWellFormed()) return;
  // Order and count are taken while the block is still consistent. Once the count's bytes are
  // reversed and the mark is not yet changed, reading it would give a wrong loop bound.
  const bool fromLittle = QueryByteOrder() == kLittleEndian;
  const uint32_t count = QueryValueCount();
  Reverse(fBlock + kVersionOffset, 2);
  Reverse(fBlock + kReservedOffset, 2);
  for (size_t offset : {kSizeOffset, kTypeSignatureOffset, kManufacturerOffset, kValueCountOffset})
    Reverse(fBlock + offset, 4);
  // The mark is rewritten rather than reversed: its one meaningful byte is first in both orders,
  // and reversing 1, 0, 0, 0 would give an unknown mark.
  SetByteOrder(fromLittle ? kBigEndian : kLittleEndian);
  for (uint32_t i = 0; i < count; i++) Reverse(fBlock + kHeaderSize + kValueSize * i, kValueSize);
}

// ---- The instance's snapshot operations ----

bool VXOPlugIn::SwapSnapshot(VXOPlugInSnapshot* snapshot) {
  // Checked before any field is moved: a malformed size or count must not
  // steer the swap past the block.
  if (snapshot == nullptr || !snapshot->QueryIsWellFormed()) return false;
  snapshot->Swap();
  return true;
}

// A block already native is left untouched and counts as success; swapping it unconditionally
// would turn it away from the wanted order.
bool VXOPlugIn::SwapSnapshotToNative(VXOPlugInSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->QueryIsWellFormed()) return false;
  return snapshot->QueryIsNative() || SwapSnapshot(snapshot);
}

bool VXOPlugIn::SwapSnapshotToBig(VXOPlugInSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->QueryIsWellFormed()) return false;
  return snapshot->QueryByteOrder() == VXOPlugInSnapshot::kBigEndian || SwapSnapshot(snapshot);
}

// Copies only the bytes the size field covers, so anything allocated behind them is dropped. The
// caller owns the result, and null means a malformed block or no memory.
VXOPlugInSnapshot* VXOPlugIn::SwapSnapshotToNewNative(VXOPlugInSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->QueryIsWellFormed()) return nullptr;
  VXOPlugInSnapshot* copy = VXOPlugInSnapshot::CreateFromBytes(snapshot->Bytes(), size_t(snapshot->QuerySize()));
  if (copy != nullptr && !SwapSnapshotToNative(copy)) {
    VXOPlugInSnapshot::Destroy(copy);
    return nullptr;
  }
  return copy;
}

VXOPlugInSnapshot* VXOPlugIn::SwapSnapshotToNewBig(VXOPlugInSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->QueryIsWellFormed()) return nullptr;
  VXOPlugInSnapshot* copy = VXOPlugInSnapshot::CreateFromBytes(snapshot->Bytes(), size_t(snapshot->QuerySize()));
  if (copy != nullptr && !SwapSnapshotToBig(copy)) {
    VXOPlugInSnapshot::Destroy(copy);
    return nullptr;
  }
  return copy;
}

// Needs a native block, so a foreign one has to go through SwapSnapshotToNewNative first. The form
// is checked before the signatures and version are read.
bool VXOPlugIn::ValidateSnapshot(VXOPlugInSnapshot* snapshot) {
  return snapshot != nullptr && snapshot->QueryIsWellFormed() && snapshot->QueryIsNative() &&
         ValidateManufacturer(snapshot->QueryManufacturerSignature()) &&
         ValidateSignature(snapshot->QueryTypeSignature()) && ValidateVersion(snapshot->QueryVersion());
}

int16_t VXOPlugIn::QuerySnapshotVersionNumber() { return 0; }

// Takes the values from the parameter defaults when factory is true, else from the current
// parameter values. The result is big-endian and the caller's to destroy.
VXOPlugInSnapshot* VXOPlugIn::MakeSnapshot(bool factory) {
  VXOPlugInSnapshot* s = VXOPlugInSnapshot::Create(fNumberOfParameters);
  if (s == nullptr) return nullptr;
  // Create wrote the size in the computer's order while the zeroed mark says big-endian. Setting
  // the mark first makes the two agree, and the setters below follow it.
  s->SetByteOrder(VXOQueryLocalEndianness());
  s->SetManufacturerSignature(fType->QueryManufacturerSignature());
  s->SetTypeSignature(fType->QueryPlugInTypeSignature());
  s->SetVersion(QuerySnapshotVersionNumber());
  s->SetValueCount(uint32_t(fNumberOfParameters));
  for (int32_t i = 0; i < fNumberOfParameters; i++)
    s->SetValue(uint32_t(i), factory ? QueryNthParameterDefaultValue(i) : fParameterValues[size_t(i)]);
  SwapSnapshotToBig(s);
  return s;
}

VXOPlugInSnapshot* VXOPlugIn::QueryParameterSnapshot() { return MakeSnapshot(false); }
VXOPlugInSnapshot* VXOPlugIn::QueryFactorySnapshot() { return MakeSnapshot(true); }

VXOPlugInSnapshot* VXOPlugIn::QueryDefaultParameterSnapshot() {
  // With no default kept yet, the current values at this first call become the default, held in
  // native order for later calls.
  if (fDefaultSnapshot == nullptr) {
    fDefaultSnapshot = QueryParameterSnapshot();
    if (fDefaultSnapshot == nullptr) return nullptr;
    SwapSnapshotToNative(fDefaultSnapshot);
  }
  const VXOPlugInSnapshot* kept = fDefaultSnapshot;
  const uint32_t count = kept->QueryValueCount();
  // The caller gets a fresh block and may destroy or convert it without disturbing the kept one.
  VXOPlugInSnapshot* s = VXOPlugInSnapshot::Create(fNumberOfParameters);
  if (s == nullptr) return nullptr;
  s->SetByteOrder(kept->QueryByteOrder());
  s->SetManufacturerSignature(kept->QueryManufacturerSignature());
  s->SetTypeSignature(kept->QueryTypeSignature());
  s->SetVersion(kept->QueryVersion());
  s->SetValueCount(count);
  for (uint32_t i = 0; i < count && i < uint32_t(fNumberOfParameters); i++) s->SetValue(i, kept->QueryValue(i));
  SwapSnapshotToBig(s);
  return s;
}

// Works on a native copy. A block that cannot be copied is invalid; one that is well formed but
// fails ValidateSnapshot is not applicable, and no parameter is set in either case.
int32_t VXOPlugIn::SetParametersFromSnapshot(VXOPlugInSnapshot* snapshot) {
  VXOPlugInSnapshot* copy = SwapSnapshotToNewNative(snapshot);
  if (copy == nullptr) return kVXOInvalidSnapshot;
  int32_t result = kVXOSnapshotNotApplicable;
  if (ValidateSnapshot(copy)) {
    result = kVXONoError;
    // A true result means the hook has dealt with the snapshot, so the standard apply is skipped.
    if (!HandleNonStandardSnapshot(copy)) {
      const uint32_t count = copy->QueryValueCount();
      // Five values for three parameters apply the first three; two values for three parameters
      // leave the third out of the call.
      const int32_t n = count < uint32_t(fNumberOfParameters) ? int32_t(count) : fNumberOfParameters;
      std::vector<int32_t> indexes(size_t(n > 0 ? n : 0));
      std::vector<double> values(indexes.size());
      for (int32_t i = 0; i < n; i++) {
        indexes[size_t(i)] = i;
        values[size_t(i)] = copy->QueryValue(uint32_t(i));
      }
      if (n > 0) SetParameters(n, indexes.data(), values.data());
    }
  }
  VXOPlugInSnapshot::Destroy(copy);
  return result;
}

// The order of the arguments matters: the second may hold more values than the first, and the
// surplus is ignored. Values must be exactly equal, apart from the master bypass. Signatures,
// version and name play no part.
bool VXOPlugIn::CompareSnapshots(VXOPlugInSnapshot* first, VXOPlugInSnapshot* second) {
  const int32_t bypass = QueryMasterBypassControlNumber();
  VXOPlugInSnapshot* a = SwapSnapshotToNewNative(first);
  VXOPlugInSnapshot* b = SwapSnapshotToNewNative(second);
  bool same = a != nullptr && b != nullptr && b->QueryValueCount() >= a->QueryValueCount();
  for (uint32_t i = 0; same && i < a->QueryValueCount(); i++)
    if (int32_t(i) != bypass && !(a->QueryValue(i) == b->QueryValue(i))) same = false;
  VXOPlugInSnapshot::Destroy(a);
  VXOPlugInSnapshot::Destroy(b);
  return same;
}

// Compares with the live values and needs exactly as many. A difference below 0.0001 counts as
// equal, so 0.50005 matches 0.5. The negated test makes a NaN count as different.
bool VXOPlugIn::CompareSnapshot(VXOPlugInSnapshot* snapshot) {
  const int32_t bypass = QueryMasterBypassControlNumber();
  VXOPlugInSnapshot* copy = SwapSnapshotToNewNative(snapshot);
  bool same = copy != nullptr && copy->QueryValueCount() == uint32_t(fNumberOfParameters);
  for (int32_t i = 0; same && i < fNumberOfParameters; i++)
    if (i != bypass && !(std::fabs(copy->QueryValue(uint32_t(i)) - fParameterValues[size_t(i)]) < 0.0001)) same = false;
  VXOPlugInSnapshot::Destroy(copy);
  return same;
}
