/*
 * Loads pictures and two kinds of word tables through the Resource Manager when they are first
 * needed, and makes menus from nib files. The table constructors install flippers that bring the
 * big-endian words into native order as a resource is loaded, so the query methods copy words
 * without swapping. Each query goes through DoLoad and checks the handle's size before reading,
 * answering a fallback when the resource or the entry is not there.
 */
#include "framework/KDXResource.h"

#include <cstring>

#include "framework/KDXMemoryLog.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/CoreEndian.h"
#include "platform/carbon/Resources.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

namespace {

// Positions and counts are in words of 4 bytes, and the caller must keep them inside the data.
// Swapping is its own inverse, so the same call serves both directions; memcpy avoids any demand
// on alignment.
void SwapWords(void* data, ByteCount firstWord, ByteCount words) {
  auto* bytes = static_cast<UInt8*>(data);
  for (ByteCount i = firstWord; i < firstWord + words; ++i) {
    UInt32 w;
    std::memcpy(&w, bytes + i * 4, 4);
    w = EndianU32_BtoN(w);
    std::memcpy(bytes + i * 4, &w, 4);
  }
}

// Six words, or as many whole words as a shorter resource holds.
OSStatus FlipIndicator(OSType, OSType, SInt16, void* data, ByteCount size, Boolean, void*) {
  // A resource of 14 bytes gives 3 words and its last 2 bytes stay as they are; one of 30 bytes
  // still gives 6.
  ByteCount words = size / 4 < 6 ? size / 4 : 6;
  SwapWords(data, 0, words);
  return noErr;
}

// The count, then the entries it announces, bounded by the resource's size.
OSStatus FlipMultiIndicator(OSType, OSType, SInt16, void* data, ByteCount size, Boolean currentlyNative, void*) {
  if (size < 4) return noErr;
  UInt32 count;
  std::memcpy(&count, data, 4);
  // The count is needed in native order whichever way the data is being flipped, and must be read
  // before its own word is swapped below. On a little-endian machine the stored bytes 00 00 00 02
  // first read as 0x02000000 and become 2 here.
  if (!currentlyNative) count = EndianU32_BtoN(count);
  ByteCount room = (size - 4) / 4;
  SwapWords(data, 0, 1);
  SwapWords(data, 1, count < room ? count : room);
  return noErr;
}

// Installed once per process; a failed installation is tried again next time.
void InstallFlipperOnce(bool& installed, OSType type, CoreEndianFlipProc proc) {
  if (!installed)
    installed = CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, type, proc, nullptr) == noErr;
}

bool sIndicatorFlipperInstalled = false;
bool sMultiIndicatorFlipperInstalled = false;

}  // namespace

KDXAbstractResource::KDXAbstractResource(ResType type, ResID id, int)
    : fResource(nullptr), fType(type), fId(id), fLockCount(0) {}

bool KDXAbstractResource::DoLoad() {
  // After a failed load the resource still counts as not loaded, so the next call tries again.
  if (!IsLoaded()) fResource = xKDXGetResource(fType, fId, __FILE__, __LINE__);
  return IsLoaded();
}

void KDXAbstractResource::Lock() {
  // Only the first of several nested locks acts on the handle. It is moved high before it is
  // locked, because a locked block cannot move and would split the heap where it stands.
  if (fLockCount == 0 && DoLoad()) {
    MoveHHi(fResource);
    HLock(fResource);
  }
  ++fLockCount;
}

void KDXAbstractResource::SetId(ResID id) {
  // Setting the same id again keeps the handle and its locks. With another id, pointers into the
  // old data are no longer valid, and the new resource is loaded at the next use.
  if (IsLoaded() && id != fId) {
    ReleaseResource(fResource);
    fResource = nullptr;
    fLockCount = 0;  // the locks were the released handle's
  }
  fId = id;
}

KDXPictureResource::KDXPictureResource(ResID id, int flag) : KDXAbstractResource('PICT', id, flag) {}

void KDXPictureResource::Draw(const KDXRect& bounds) {
  if (!DoLoad()) return;
  const Rect r = bounds;
  DrawPicture(reinterpret_cast<PicHandle>(fResource), &r);
}

void KDXPictureResource::QueryBounds(KDXRect& bounds) {
  bounds = KDXRect();
  if (!DoLoad()) return;
  Rect r;
  QDGetPictureBounds(reinterpret_cast<PicHandle>(fResource), &r);
  bounds = KDXRect(r);
}

KDXIndicatorResource::KDXIndicatorResource(ResID id, int flag) : KDXAbstractResource('IndC', id, flag) {
  InstallFlipperOnce(sIndicatorFlipperInstalled, 'IndC', FlipIndicator);
}

bool KDXIndicatorResource::QueryWord(int n, UInt32& word) {
  // Word n ends at byte 4 * (n + 1), so word 5 needs 24 bytes. On false the caller's word is left
  // unset.
  if (!DoLoad() || GetHandleSize(fResource) < Size(4 * (n + 1))) return false;
  std::memcpy(&word, *fResource + 4 * n, 4);
  return true;
}

SInt16 KDXIndicatorResource::QueryId(int n) {
  UInt32 word;
  // The low 16 bits are read as a signed number: 0x0000FF80 answers -128. A missing word answers
  // -1.
  return QueryWord(n, word) ? SInt16(UInt16(word & 0xFFFF)) : SInt16(-1);
}

KDXPoint KDXIndicatorResource::QueryHotSpot() {
  UInt32 h, v;
  if (!QueryWord(0, h) || !QueryWord(1, v)) return KDXPoint(0, 0);
  return KDXPoint(SInt32(h), SInt32(v));
}

SInt16 KDXIndicatorResource::QueryPrimaryId() { return QueryId(2); }
SInt16 KDXIndicatorResource::QueryMaskId() { return QueryId(3); }
SInt16 KDXIndicatorResource::QueryGhostMaskId() { return QueryId(5); }

SInt16 KDXIndicatorResource::QueryPreferredMaskId() {
  SInt32 shadows = 1;
  QueryPreferenceDefault<SInt32>('use ', shadows, 1, 'shdw');
  // Word 3 is used unless the stored setting is 0, which picks word 4. An absent setting, or one
  // that is not 4 bytes long, counts as 1.
  return QueryId(shadows != 0 ? 3 : 4);
}

KDXMultiIndicatorResource::KDXMultiIndicatorResource(ResID id, int flag) : KDXAbstractResource('IndF', id, flag) {
  InstallFlipperOnce(sMultiIndicatorFlipperInstalled, 'IndF', FlipMultiIndicator);
}

SInt32 KDXMultiIndicatorResource::QueryNumberOfFrames() {
  if (!DoLoad()) return 0;
  const Size size = GetHandleSize(fResource);
  if (size < 4) return 0;
  UInt32 count;
  std::memcpy(&count, *fResource, 4);
  // A count beyond the data names only the entries that are there.
  const UInt32 room = UInt32((size - 4) / 4);
  // With 10 bytes there is room for (10 - 4) / 4 = 1 entry, so a count of 3 answers 1.
  return SInt32(count < room ? count : room);
}

SInt32 KDXMultiIndicatorResource::QueryNthFrameId(SInt32 i) {
  // QueryNumberOfFrames also loads the resource, so the handle can be read below once this test
  // has passed.
  if (i < 0 || i >= QueryNumberOfFrames()) return -1;
  UInt32 entry;
  // The count takes the first word, so entry i lies at word i + 1.
  std::memcpy(&entry, *fResource + 4 * (i + 1), 4);
  return SInt32(entry & 0xFFFF);
}

MenuRef GetNibMenu(const char* nibName, const char* menuName) {
  IBNibRef nib = nullptr;
  if (CreateNibReference(nibName, &nib) != noErr) return nullptr;
  MenuRef menu = nullptr;
  if (CreateMenuFromNib(nib, menuName, &menu) != noErr) menu = nullptr;
  // The menu does not depend on the nib reference, which is released whether or not the menu could
  // be made. The caller owns the menu.
  DisposeNibReference(nib);
  return menu;
}
