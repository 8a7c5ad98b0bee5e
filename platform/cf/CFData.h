// Core Foundation data: an immutable or mutable run of bytes. Equal when the
// bytes are equal. One thread at a time may use a CFData; an immutable one
// may be read by several.
#pragma once

#include "platform/cf/CFBase.h"

typedef const struct VXOCFData* CFDataRef;
typedef struct VXOCFData* CFMutableDataRef;

CFTypeID CFDataGetTypeID();
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef data);
// The capacity is a hint; the data grows as needed.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFDataRef data);

CFIndex CFDataGetLength(CFDataRef data);
// Valid until the data changes or goes; null for empty data.
const UInt8* CFDataGetBytePtr(CFDataRef data);
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data);
// Copies the range (which must lie inside the data) into buffer.
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);

// New bytes are zero.
void CFDataSetLength(CFMutableDataRef data, CFIndex length);
void CFDataIncreaseLength(CFMutableDataRef data, CFIndex extraLength);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
void CFDataReplaceBytes(CFMutableDataRef data, CFRange range, const UInt8* newBytes, CFIndex newLength);
void CFDataDeleteBytes(CFMutableDataRef data, CFRange range);
