// Core Foundation stand-in, UUIDs. CFUUIDCreate makes a new random UUID
// (RFC 4122 version 4: 122 random bits from the kernel's generator, the
// version nibble 4 and the variant bits 10), released with CFRelease. A
// UUID made from bytes is a constant: one object per distinct value, never
// freed, so constants may be compared by address. Equal when the 16 bytes
// are equal. Any thread.
#pragma once

#include "platform/cf/CFBase.h"

struct CFUUIDBytes {
  UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
  UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};
static_assert(sizeof(CFUUIDBytes) == 16);
typedef const struct VXOCFUUID* CFUUIDRef;

CFTypeID CFUUIDGetTypeID();
// Null only when the kernel gives no random bytes.
CFUUIDRef CFUUIDCreate(CFAllocatorRef allocator);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, CFUUIDBytes bytes);
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                         UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8,
                                         UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13,
                                         UInt8 byte14, UInt8 byte15);
// All zero for null.
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
Boolean CFUUIDBytesEqual(const CFUUIDBytes& a, const CFUUIDBytes& b);
