// Core Foundation property lists read from XML bytes with libplist: dictionaries, arrays, strings, integers, reals, booleans and
// data become the CF objects of those kinds. Dates and keyed-archive ids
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

void CFShow(CFTypeRef object);
