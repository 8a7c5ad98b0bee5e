#include "framework/KDXHandleBasedArray.h"

#include <cstring>
#include <new>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/KDXMemoryLog.h"
#include "platform/core/Memory.h"

namespace {

// Growth of 1 to 63 elements gets a block of 64 more; the surplus is not remembered.
constexpr UInt64 kGrowthSurplus = 64;
// The file is read in pieces, so that a count the file cannot back costs no large allocation.
constexpr size_t kReadChunk = size_t(1) << 20;

}  // namespace

KDXAbstractArray::KDXAbstractArray(UInt32 count, UInt32 elementSize)
    : fElementSize(elementSize), fElementCount(count), fLockLevel(0), fLastErr(noErr) {}

KDXAbstractArray::~KDXAbstractArray() = default;

OSErr KDXAbstractArray::Write(FILE* file) {
  UInt32 header[2] = {fElementSize, fElementCount};
  return std::fwrite(header, sizeof header, 1, file) == 1 ? OSErr(noErr) : kFileIOErr;
}

OSErr KDXAbstractArray::ReadHeader(FILE* file, UInt32& count) {
  UInt32 header[2];
  if (std::fread(header, sizeof header, 1, file) != 1) return kFileEndErr;
  if (header[0] != fElementSize) return kFileHeaderErr;
  count = header[1];
  return noErr;
}

OSErr KDXAbstractArray::Read(FILE* file) {
  UInt32 count = 0;
  OSErr err = ReadHeader(file, count);
  if (err != noErr) return err;
  Resize(count);
  return fLastErr;
}

void KDXAbstractArray::LockArray() {}
void KDXAbstractArray::UnlockArray() {}

void KDXAbstractArray::Resize(UInt32 count) {
  if (fElementSize == 0) fLastErr = kNoElementSizeErr;
  fElementCount = count;
}

KDXAbstractHandleBasedArray::KDXAbstractHandleBasedArray(UInt32 count, UInt32 elementSize)
    : KDXAbstractArray(count, elementSize), fData(nullptr) {
  fData = xKDXNewHandle(Size(UInt64(count) * elementSize), __FILE__, __LINE__);
  fLastErr = MemError();
  // Without a block the array must not claim elements.
  if (fData == nullptr) fElementCount = 0;
}

KDXAbstractHandleBasedArray::~KDXAbstractHandleBasedArray() {
  if (fData != nullptr) DisposeHandle(fData);
}

void KDXAbstractHandleBasedArray::AssertData() const {
  KDXAssert(fData != NULL, "Array data area must be allocated");
  KDXAssert(*fData != NULL, "Array data area must be allocated (Handle has been purged)");
}

void KDXAbstractHandleBasedArray::_GetElement(UInt32 index, void* out) const {
  AssertData();
  std::memcpy(out, *fData + size_t(index) * fElementSize, fElementSize);
}

void KDXAbstractHandleBasedArray::_SetElement(UInt32 index, const void* in) {
  AssertData();
  std::memcpy(*fData + size_t(index) * fElementSize, in, fElementSize);
}

void* KDXAbstractHandleBasedArray::GrowToFit(UInt32 index) {
  if (!IsInBounds(index)) {
    // 0xFFFFFFFF is the framework's "none": index + 1 would wrap to an
    // empty array and the address past its block. No array grows so far.
    if (index == 0xFFFFFFFFu) fLastErr = memFullErr;
    else Resize(index + 1);
    KDXAssertText(fLastErr == noErr, "fLastErr == noErr", "Array Resize Failed!");
  }
  return *fData + size_t(index) * fElementSize;
}

void KDXAbstractHandleBasedArray::LockArray() {
  KDXAssert(fLockLevel >= 0, "Lock level must be positive");
  AssertData();
  if (fLockLevel++ == 0) {
    MoveHHi(fData);
    HLock(fData);
  }
}

void KDXAbstractHandleBasedArray::UnlockArray() {
  KDXAssert(fLockLevel >= 1, "Lock level must be positive");
  AssertData();
  if (--fLockLevel == 0) HUnlock(fData);
}

void KDXAbstractHandleBasedArray::Resize(UInt32 n) {
  KDXAssertText(fLockLevel >= 0, "lockLevelAssertion", "Lock level must be positive");
  AssertData();
  if (fElementSize == 0) {
    fLastErr = kNoElementSizeErr;
    fElementCount = n;
    return;
  }
  UInt64 count = fElementCount;
  UInt64 c = UInt32(n - fElementCount - 1) <= 62 ? count + kGrowthSurplus : UInt64(n);
  Size oldBytes = Size(count * fElementSize);
  Size newBytes = Size(c * fElementSize);
  SetHandleSize(fData, newBytes);
  fLastErr = MemError();
  if (fLastErr != noErr) {
    // The block kept its size: the count may only shrink.
    if (n < fElementCount) fElementCount = n;
    return;
  }
  if (newBytes > oldBytes) std::memset(*fData + oldBytes, 0, size_t(newBytes - oldBytes));
  fElementCount = n;
}

OSErr KDXAbstractHandleBasedArray::Write(FILE* file) {
  OSErr err = KDXAbstractArray::Write(file);
  if (err != noErr) return err;
  LockArray();
  size_t written = std::fwrite(*fData, fElementSize, fElementCount, file);
  UnlockArray();
  return written == fElementCount || fElementSize == 0 ? OSErr(noErr) : kFileIOErr;
}

OSErr KDXAbstractHandleBasedArray::Read(FILE* file) {
  UInt32 count = 0;
  OSErr err = ReadHeader(file, count);
  if (err != noErr) return err;
  return Read(file, count);
}

OSErr KDXAbstractHandleBasedArray::Read(FILE* file, UInt32 count) {
  AssertData();
  UInt64 bytes = UInt64(count) * fElementSize;  // cannot overflow: two 32-bit factors
  if (bytes > UInt64(PTRDIFF_MAX)) return kFileHeaderErr;
  // The elements arrive in a buffer of what the file really holds; a count
  // the file cannot back ends in kFileEndErr without a huge allocation.
  std::vector<char> buffer;
  try {
    while (buffer.size() < bytes) {
      size_t piece = size_t(bytes - buffer.size()) < kReadChunk ? size_t(bytes - buffer.size()) : kReadChunk;
      size_t at = buffer.size();
      buffer.resize(at + piece);
      size_t got = std::fread(buffer.data() + at, 1, piece, file);
      if (got != piece) return kFileEndErr;
    }
  } catch (const std::bad_alloc&) {
    return fLastErr = memFullErr;
  }
  SetHandleSize(fData, Size(bytes));
  fLastErr = MemError();
  if (fLastErr != noErr) return fLastErr;
  if (bytes > 0) std::memcpy(*fData, buffer.data(), size_t(bytes));
  fElementCount = count;
  return noErr;
}
