// A ring region of box memory from which message blocks for the box DSP
// are taken: the region, its name and the next free quadlet. Blocks are
// never given back; the ring wraps on the assumption that the DSP consumed
// a block long before the ring returns to it. Callers hold the library lock.
#pragma once

#include <string>

#include "boxaccess/VXOBoxInterface.h"
#include "platform/core/CoreTypes.h"

class VXO065MessageQueue {
 public:
  VXO065MessageQueue(const char* name, UInt32 base, UInt32 size) : fBase(base), fSize(size), fNext(base), fName(name) {}
  UInt32 Base() const { return fBase; }
  UInt32 Size() const { return fSize; }
  UInt32 Next() const { return fNext; }
  const std::string& Name() const { return fName; }

  // The quadlet index of a block of count quadlets; blocks start on even
  // quadlets. 0 for a count of 0 or one larger than the region, which no
  // block could hold without running into the memory after it.
  UInt32 NewMessageBlock(UInt32 count);
  // The same for a block that must not overlap the count quadlets at keep
  // (a block still in use): after the next free quadlet, after the kept
  // block, or at the base, whichever is first clear of it. 0 also when no
  // place in the region is.
  UInt32 NewMessageBlockAvoiding(UInt32 count, UInt32 keep, UInt32 keepCount);

 private:
  UInt32 fBase;
  UInt32 fSize;
  UInt32 fNext;
  std::string fName;
};

