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

UInt32 VXO065MessageQueue::NewMessageBlockAvoiding(UInt32 count, UInt32 keep, UInt32 keepCount) {
  if (count == 0 || count > fSize) return 0;
  const UInt64 end = UInt64(fBase) + fSize;
  const UInt64 keepEnd = UInt64(keep) + keepCount;
  // As NewMessageBlock: a block never reaches the region's last quadlet.
  auto fits = [&](UInt64 at) { return at >= fBase && at + count < end; };
  auto clear = [&](UInt64 at) { return keepCount == 0 || at + count <= keep || at >= keepEnd; };
  const UInt64 candidates[] = {fits(fNext) ? fNext : UInt64(fBase), keepEnd + (keepEnd & 1), fBase};
  for (UInt64 at : candidates) {
    if (!fits(at) || !clear(at)) continue;
    fNext = UInt32(at + count + (count & 1));
    return UInt32(at);
  }
  return 0;
}
