#include "boxaccess/VXO065MessageQueue.h"

UInt32 VXO065MessageQueue::NewMessageBlock(UInt32 count) {
  if (count == 0 || count > fSize) return 0;
  const UInt32 even = count + (count & 1);
  // A block that would reach the end of the region starts over at its base.
  if (UInt64(fNext) + count >= UInt64(fBase) + fSize) {
    fNext = fBase + even;
    return fBase;
  }
  UInt32 block = fNext;
  fNext += even;
  return block;
}
