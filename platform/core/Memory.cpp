/*
 * Allocates handles and pointer blocks from the C heap and keeps a result code per thread. A
 * handle is the address of a MasterRecord, so dereferencing it yields the block while the size,
 * lock and kind of limit sit behind that pointer. Pointer blocks carry their size in a header just
 * ahead of the address handed out. Both kinds are checked against a size limit before they are
 * allocated. Calls built on others, such as PtrAndHand, read tLastError to learn whether the inner
 * call worked.
 */
#include "platform/core/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

thread_local OSErr tLastError = noErr;

std::atomic<Size> gHeapLimit{vxo::memory::kNoLimit};
std::atomic<Size> gTempLimit{vxo::memory::kNoLimit};

// A negative limit means unbounded. The check is per block, not a running total: with a limit of
// 100, two blocks of 100 both fit.
bool Fits(Size size, bool temporary) {
  const Size limit = (temporary ? gTempLimit : gHeapLimit).load();
  return limit < 0 || size <= limit;
}

// A handle is the address of the first field; the rest travels with it.
struct MasterRecord {
  // Must stay the first field: callers dereference the handle as a char** and so read this
  // pointer.
  char* block;
  Size size;
  bool locked;
  bool temporary;
};

MasterRecord* RecordOf(Handle h) { return reinterpret_cast<MasterRecord*>(h); }

// Blocks of zero bytes still get storage, so *h is never null for a live handle.
char* AllocateBlock(Size size, bool clear) {
  size_t n = size > 0 ? size_t(size) : 1;
  return static_cast<char*>(clear ? std::calloc(1, n) : std::malloc(n));
}

struct PtrHeader {
  Size size;
  Size pad;  // keeps the block 16-byte aligned
};

}  // namespace

static Handle NewHandleImpl(Size byteCount, bool clear, bool temporary = false) {
  if (byteCount < 0) {
    tLastError = paramErr;
    return nullptr;
  }
  if (!Fits(byteCount, temporary)) {
    tLastError = memFullErr;
    return nullptr;
  }
  auto* rec = static_cast<MasterRecord*>(std::malloc(sizeof(MasterRecord)));
  if (rec == nullptr) {
    tLastError = memFullErr;
    return nullptr;
  }
  rec->block = AllocateBlock(byteCount, clear);
  if (rec->block == nullptr) {
    // Nothing else refers to the record yet, so it would leak if it were not freed here.
    std::free(rec);
    tLastError = memFullErr;
    return nullptr;
  }
  rec->size = byteCount;
  rec->locked = false;
  rec->temporary = temporary;
  tLastError = noErr;
  return reinterpret_cast<Handle>(rec);
}

Handle NewHandle(Size byteCount) { return NewHandleImpl(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return NewHandleImpl(byteCount, true); }

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
  Handle h = NewHandleImpl(byteCount, false, true);
  if (resultCode != nullptr) *resultCode = tLastError;
  return h;
}

void DisposeHandle(Handle h) {
  if (h == nullptr) {
    tLastError = nilHandleErr;
    return;
  }
  MasterRecord* rec = RecordOf(h);
  std::free(rec->block);
  std::free(rec);
  tLastError = noErr;
}

void SetHandleSize(Handle h, Size newSize) {
  if (h == nullptr) {
    tLastError = nilHandleErr;
    return;
  }
  if (newSize < 0) {
    tLastError = paramErr;
    return;
  }
  MasterRecord* rec = RecordOf(h);
  if (newSize == rec->size) {
    tLastError = noErr;
    return;
  }
  // Growing could make realloc move the block, which would break pointers taken while the handle
  // is locked.
  if (rec->locked && newSize > rec->size) {
    tLastError = memLockedErr;
    return;
  }
  // Only growth is checked, so a block made before the limit was lowered can still shrink.
  if (newSize > rec->size && !Fits(newSize, rec->temporary)) {
    tLastError = memFullErr;
    return;
  }
  // Only the recorded size changes and the storage keeps its length. Growing back is refused while
  // the lock holds: 100 cut to 40 cannot return to 60.
  if (rec->locked) {  // shrink in place
    rec->size = newSize;
    tLastError = noErr;
    return;
  }
  // On failure realloc leaves the old block alive, so the record is updated only after the null
  // test.
  char* moved = static_cast<char*>(std::realloc(rec->block, newSize > 0 ? size_t(newSize) : 1));
  if (moved == nullptr) {
    tLastError = memFullErr;
    return;
  }
  rec->block = moved;
  rec->size = newSize;
  tLastError = noErr;
}

Size GetHandleSize(Handle h) {
  if (h == nullptr) {
    tLastError = nilHandleErr;
    return 0;
  }
  tLastError = noErr;
  return RecordOf(h)->size;
}

void HLock(Handle h) {
  if (h == nullptr) {
    tLastError = nilHandleErr;
    return;
  }
  RecordOf(h)->locked = true;
  tLastError = noErr;
}

void HUnlock(Handle h) {
  if (h == nullptr) {
    tLastError = nilHandleErr;
    return;
  }
  RecordOf(h)->locked = false;
  tLastError = noErr;
}

Boolean HIsLocked(Handle h) { return h != nullptr && RecordOf(h)->locked; }

// The C heap has no high end to move to; the block stays where it is.
void MoveHHi(Handle h) { tLastError = h == nullptr ? nilHandleErr : noErr; }

void HLockHi(Handle h) {
  MoveHHi(h);
  HLock(h);
}

// Replaces *h only once the copy is complete, so a failure leaves the caller's handle as it was.
// The original is not disposed; the caller needs its own copy of the old handle to free it later.
OSErr HandToHand(Handle* h) {
  if (h == nullptr || *h == nullptr) return tLastError = nilHandleErr;
  Size size = RecordOf(*h)->size;
  Handle copy = NewHandle(size);
  if (copy == nullptr) return tLastError;
  std::memcpy(*copy, **h, size_t(size));
  *h = copy;
  return tLastError = noErr;
}

OSErr PtrToHand(const void* src, Handle* dst, Size size) {
  Handle h = NewHandle(size);
  if (h == nullptr) return tLastError;
  if (size > 0) std::memcpy(*h, src, size_t(size));
  *dst = h;
  return tLastError = noErr;
}

OSErr PtrAndHand(const void* src, Handle h, Size size) {
  if (h == nullptr) return tLastError = nilHandleErr;
  Size old = RecordOf(h)->size;
  SetHandleSize(h, old + size);
  if (tLastError != noErr) return tLastError;
  // *h is read only now because the resize may have moved the block. With 3 bytes held and 2
  // added, the copy starts at offset 3.
  if (size > 0) std::memcpy(*h + old, src, size_t(size));
  return tLastError = noErr;
}

static Ptr NewPtrImpl(Size byteCount, bool clear) {
  if (byteCount < 0) {
    tLastError = paramErr;
    return nullptr;
  }
  if (!Fits(byteCount, false)) {
    tLastError = memFullErr;
    return nullptr;
  }
  size_t total = sizeof(PtrHeader) + size_t(byteCount);
  auto* header = static_cast<PtrHeader*>(clear ? std::calloc(1, total) : std::malloc(total));
  if (header == nullptr) {
    tLastError = memFullErr;
    return nullptr;
  }
  header->size = byteCount;
  tLastError = noErr;
  return reinterpret_cast<Ptr>(header + 1);
}

Ptr NewPtr(Size byteCount) { return NewPtrImpl(byteCount, false); }
Ptr NewPtrClear(Size byteCount) { return NewPtrImpl(byteCount, true); }

void DisposePtr(Ptr p) {
  // Steps back over the header to the address the allocator returned.
  if (p != nullptr) std::free(reinterpret_cast<PtrHeader*>(p) - 1);
  tLastError = noErr;
}

Size GetPtrSize(Ptr p) {
  tLastError = noErr;
  return p == nullptr ? 0 : (reinterpret_cast<PtrHeader*>(p) - 1)->size;
}

void BlockMove(const void* src, void* dst, Size count) {
  // memmove allows the two ranges to overlap; a zero or negative count does nothing.
  if (count > 0) std::memmove(dst, src, size_t(count));
}
void BlockMoveData(const void* src, void* dst, Size count) { BlockMove(src, dst, count); }
void BlockZero(void* dst, Size count) {
  if (count > 0) std::memset(dst, 0, size_t(count));
}

OSErr MemError() { return tLastError; }

void vxo::memory::SetBlockLimits(Size applicationHeap, Size temporary) {
  gHeapLimit.store(applicationHeap);
  gTempLimit.store(temporary);
}
