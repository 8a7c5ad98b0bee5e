#include "platform/cocoa/NSAutoreleasePool.h"

#include <algorithm>
#include <vector>

namespace {
thread_local std::vector<NSAutoreleasePool*> tPools;
}

NSAutoreleasePool* NSAutoreleasePool::alloc() { return new NSAutoreleasePool; }

NSAutoreleasePool* NSAutoreleasePool::init() {
  if (!fActive) {
    tPools.push_back(this);
    fActive = true;
  }
  return this;
}

void NSAutoreleasePool::release() {
  auto it = std::find(tPools.begin(), tPools.end(), this);
  if (it != tPools.end()) {
    // Pools made after this one end with it; their owners still release them.
    for (auto later = it + 1; later != tPools.end(); ++later) (*later)->fActive = false;
    tPools.erase(it, tPools.end());
  }
  delete this;
}

namespace vxo::cocoa {
size_t AutoreleasePoolDepth() { return tPools.size(); }
}  // namespace vxo::cocoa
