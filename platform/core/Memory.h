// The Memory Manager stand-in: relocatable blocks (handles) and plain
// blocks (pointers) on the C heap. A handle points at its master pointer;
// the block may move on resize unless locked. Blocks are never purged.
// Temporary memory is the same heap; its handles are ordinary handles.
// MemError() is per thread. Any thread, but one handle on one thread.
#pragma once

#include "platform/core/CoreTypes.h"

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
// Resizes the block; bytes added are not cleared. A locked block that
// must grow fails with memLockedErr and keeps its size.
void SetHandleSize(Handle h, Size newSize);
Size GetHandleSize(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
Boolean HIsLocked(Handle h);
void MoveHHi(Handle h);
void HLockHi(Handle h);
// Copies a handle's block into a new handle (*h2 receives it).
OSErr HandToHand(Handle* h);
OSErr PtrToHand(const void* src, Handle* dst, Size size);
OSErr PtrAndHand(const void* src, Handle h, Size size);

// A handle in temporary memory; *resultCode receives the result (as
// MemError() does). DisposeHandle frees it.
Handle TempNewHandle(Size byteCount, OSErr* resultCode);

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* src, void* dst, Size count);
void BlockMoveData(const void* src, void* dst, Size count);
void BlockZero(void* dst, Size count);

// The result of the last Memory Manager call on this thread.
OSErr MemError();

namespace vxo::memory {
constexpr Size kNoLimit = -1;
// The largest block the application heap and temporary memory hand out
// (a test's way to run out of memory); a larger request, or a resize
// beyond it, fails with memFullErr. kNoLimit for both at start. Set by
// tests before the code under test allocates.
void SetBlockLimits(Size applicationHeap, Size temporary);
}  // namespace vxo::memory
