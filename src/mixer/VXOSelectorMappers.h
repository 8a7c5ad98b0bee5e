// The mixer's available-source cache: one process-wide list of the
// sources a strip or a plug-in side chain can be fed from (every input
// of each box with a DSP card, then every run of adjacent inputs of the
// asked width, box by box, then every bus), rebuilt for each selector
// menu; entry n stands for menu item n. Also the "Mult To: " prefix of
// the output selectors. The selector mappers come with the strip panes.
// Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXString.h"

class VXOChannelRef;  // the model's channel reference
class VXOPlugInProcessingHost;

// The array owns the objects it points to.
extern KDXHandleBasedArray<VXOChannelRef*> sSourceCache;
extern SInt32 sSourceCacheCount;
extern KDXString kMultTo;

// Frees the old entries (every reference handed out before) and lists the
// sources anew; a host given lets only the box of that host contribute
// channels (the busses are always listed).
void VXOUpdateSourceCache(long width, VXOPlugInProcessingHost* host);
SInt32 VXOQueryNumberOfAvailableSources();
// Null for an index below 0 or not below the count.
VXOChannelRef* VXOQueryNthAvailableSource(SInt32 index);
