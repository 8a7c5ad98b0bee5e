// A ring region of box memory from which message blocks for the box DSP
// are taken. Only what the probe needs so far: the queue's region and
// name; the block allocator joins it with the DSP transport. Callers hold
// the library lock.
#pragma once

#include <string>

#include "platform/core/CoreTypes.h"

class VXO065MessageQueue {
 public:
  VXO065MessageQueue(const char* name, UInt32 base, UInt32 size) : fBase(base), fSize(size), fNext(base), fName(name) {}
  UInt32 Base() const { return fBase; }
  UInt32 Size() const { return fSize; }
  const std::string& Name() const { return fName; }

 private:
  UInt32 fBase;
  UInt32 fSize;
  UInt32 fNext;
  std::string fName;
};

constexpr UInt32 kVXOMessageQueueBase = 0x40000;
constexpr UInt32 kVXOBoxStateQueueBase = 0x50000;
constexpr UInt32 kVXOQueueQuads = 0x10000;
