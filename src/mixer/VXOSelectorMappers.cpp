#include "mixer/VXOSelectorMappers.h"

// Constructed in this order: the cache, then the prefix.
KDXHandleBasedArray<VXOChannelRef*> sSourceCache;
SInt32 sSourceCacheCount = 0;
KDXString kMultTo("Mult To: ");

SInt32 VXOQueryNumberOfAvailableSources() { return sSourceCacheCount; }

VXOChannelRef* VXOQueryNthAvailableSource(SInt32 index) {
  if (index < 0 || index >= sSourceCacheCount) return nullptr;
  VXOChannelRef* ref = nullptr;
  sSourceCache.GetElement(UInt32(index), ref);
  return ref;
}
