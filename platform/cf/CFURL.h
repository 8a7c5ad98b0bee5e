// Core Foundation URLs, as far as the system uses them: file URLs made from
// and turned back into file-system paths, and reading a file's bytes.
// Immutable, so any thread may read one.
#pragma once

#include <string>

#include "platform/cf/CFData.h"
#include "platform/cf/CFString.h"

typedef const struct VXOCFURL* CFURLRef;

CFTypeID CFURLGetTypeID();
// A file URL of the path (bytes, no NUL needed); null for no path.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex length,
                                                 Boolean isDirectory);
// The path, NUL-terminated; false when it does not fit maxLength bytes.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxLength);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFIndex pathStyle);
enum : CFIndex { kCFURLPOSIXPathStyle = 0 };

// Reads the whole file into *resourceData (the caller releases it);
// properties are not offered (pass null). False with *errorCode
// kCFURLResourceNotFoundError for a missing file, kCFURLUnknownError for
// one that cannot be read or is larger than kCFURLMaxResourceBytes.
enum : SInt32 { kCFURLUnknownError = -10, kCFURLResourceNotFoundError = -12 };
constexpr size_t kCFURLMaxResourceBytes = size_t(64) << 20;
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef allocator, CFURLRef url, CFDataRef* resourceData,
                                                 const void** properties, const void* desiredProperties,
                                                 SInt32* errorCode);

namespace vxo::cf {
// The URL's path as a string ("" for null).
std::string PathOf(CFURLRef url);
}  // namespace vxo::cf
