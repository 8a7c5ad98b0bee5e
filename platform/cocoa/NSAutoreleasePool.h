// Autorelease pools as the system's code makes them: alloc, init, and
// release at the end of the scope they cover. Nothing here is reference
// counted by Objective-C; a pool is a marker on its thread's stack of
// pools, and releasing one also ends every pool made after it on that
// thread, as a pool does. Each thread has its own stack.
#pragma once

#include <cstddef>

class NSAutoreleasePool {
 public:
  static NSAutoreleasePool* alloc();
  // The pool becomes the innermost of its thread; returns itself.
  NSAutoreleasePool* init();
  // Ends the pool (and the pools made after it on this thread) and frees it.
  void release();
  void drain() { release(); }

 private:
  NSAutoreleasePool() = default;
  ~NSAutoreleasePool() = default;
  bool fActive = false;
};

namespace vxo::cocoa {
// How many pools are open on the calling thread.
size_t AutoreleasePoolDepth();
}  // namespace vxo::cocoa
