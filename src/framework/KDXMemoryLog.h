// The framework's handle and resource allocators and the optional memory
// log "Memory.log" (one line per allocation, resource load or event while
// logging is on). Not a leak checker: it only records what was asked for.
// Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

// NewHandle(size); the caller reads MemError().
Handle xKDXNewHandle(Size size, const char* file, int line);
// GetResource(type, id); the caller reads ResError().
Handle xKDXGetResource(ResType type, ResID id, const char* file, int line);
// Writes "File '%s'; Line %d # %s" to the memory log.
void xKDXLogEvent(const char* text, const char* file, int line);
// Switches the memory log on or off; returns the previous setting (off at start).
bool KDXMemoryLogging(bool on);
