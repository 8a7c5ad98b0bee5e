/*
 * Moves data through a KDXMacintoshFile with File Manager calls, each followed by storing its
 * error in the file and refreshing the position.
 */
#include "framework/KDXAtoms.h"

#include <cstdint>

#include "platform/carbon/Files.h"

namespace {
// File Manager counts are 32-bit.
SInt32 Count32(long count) { return SInt32(count > INT32_MAX ? INT32_MAX : count); }
}  // namespace

bool ReadData(const KDXMacintoshFile& file, void* data, long count) {
  if (count <= 0) return count == 0;
  SInt32 n = Count32(count);
  OSErr err = FSRead(file.GetRefNum(), &n, data);
  file.SetLastError(err);
  file.RefreshPosition();
  // FSRead sets n to the bytes actually read, so a short read fails, as does a count above
  // INT32_MAX, which was clamped.
  return err == noErr && n == count;
}

void WriteData(const KDXMacintoshFile& file, const void* data, long count) {
  if (count <= 0) return;
  SInt32 n = Count32(count);
  file.SetLastError(FSWrite(file.GetRefNum(), &n, data));
  file.RefreshPosition();
}

void SeekStart(const KDXMacintoshFile& file) {
  file.SetLastError(SetFPos(file.GetRefNum(), fsFromStart, 0));
  file.RefreshPosition();
}

void SkipData(const KDXMacintoshFile& file, long n) {
  file.SetLastError(SetFPos(file.GetRefNum(), fsFromMark, SInt32(n)));
  file.RefreshPosition();
}

// Reads whole four-byte words, so a tag is found only at a multiple of four from the starting
// position. Success leaves the mark just past it.
bool SyncToBig(const KDXMacintoshFile& file, long magic) {
  const UInt32 tag = UInt32(magic);
  for (;;) {
    UInt8 word[4];
    if (!ReadData(file, word, 4)) return false;
    if (vxo::LoadBE32(word) == tag) return true;
  }
}
