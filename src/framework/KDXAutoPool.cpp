/*
 * Ties one Cocoa autorelease pool's creation and release to an object's scope.
 */
#include "framework/KDXAutoPool.h"

#include "platform/cocoa/NSAutoreleasePool.h"

KDXAutoPool::KDXAutoPool() : fPool(NSAutoreleasePool::alloc()->init()) {}

KDXAutoPool::~KDXAutoPool() { fPool->release(); }
