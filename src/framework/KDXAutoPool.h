// A scope that holds an autorelease pool: made (alloc, init) when the
// scope opens, released when it ends, on every way out of it. Calls into
// Cocoa are wrapped in one. The thread that makes it.
#pragma once

class NSAutoreleasePool;

class KDXAutoPool {
 public:
  KDXAutoPool();
  ~KDXAutoPool();
  KDXAutoPool(const KDXAutoPool&) = delete;
  KDXAutoPool& operator=(const KDXAutoPool&) = delete;

 private:
  NSAutoreleasePool* fPool;
};
