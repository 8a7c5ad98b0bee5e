// Start-up values of the mixer window's source and output selector
// mappers: the source cache (owned channel references) and the "Mult To: "
// prefix, with the readers of the cache. The mappers themselves come with
// the mixer window. Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXString.h"

class VXOChannelRef;  // the model's channel reference

// The array owns the objects it points to.
extern KDXHandleBasedArray<VXOChannelRef*> sSourceCache;
extern SInt32 sSourceCacheCount;
extern KDXString kMultTo;

SInt32 VXOQueryNumberOfAvailableSources();
// Null for an index below 0 or not below the count.
VXOChannelRef* VXOQueryNthAvailableSource(SInt32 index);
