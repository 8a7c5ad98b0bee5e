// Core Foundation property lists read from XML or binary bytes and written
// in either form, with libplist: dictionaries, arrays, strings, integers,
// reals, booleans and data become the CF objects of those kinds and back. Dates and keyed-archive ids
// are not offered here: a list holding one is reported as malformed.
// CFShow writes an object's description to the standard error. Any thread.
#pragma once

#include "platform/cf/CFData.h"
#include "platform/cf/CFString.h"

typedef CFTypeRef CFPropertyListRef;
typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum : CFOptionFlags { kCFPropertyListImmutable = 0 };

// The root object (the caller releases it), or null with *errorString (the
// caller releases it) saying what is wrong. Lists larger than 4 GiB are refused.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef allocator, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption, CFStringRef* errorString);

typedef CFIndex CFPropertyListFormat;
enum : CFIndex { kCFPropertyListXMLFormat_v1_0 = 100, kCFPropertyListBinaryFormat_v1_0 = 200 };

// Either form, told apart by the binary form's "bplist00" mark; *format
// (when given) says which it was. Null with *errorString as above.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFStringRef* errorString);
// The list's bytes in the form asked (the caller releases them), or null
// with *errorString for an object a list cannot hold or another format.
CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags options, CFStringRef* errorString);

void CFShow(CFTypeRef object);
