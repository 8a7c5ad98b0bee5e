// Core Foundation URLs, as far as the system uses them: an immutable URL
// made from its text (checked for the characters a URL may hold) or from a
// file-system path, with its scheme, the path of a file: URL, and reading
// the bytes of the file it names. Equal when their texts are equal. Not a
// resolver: relative URLs keep their text and base is not applied.
// Any thread may read a CFURL.
#pragma once

#include <string>

#include "platform/cf/CFData.h"
#include "platform/cf/CFString.h"

typedef const struct VXOCFURL* CFURLRef;

CFTypeID CFURLGetTypeID();
// Null when the text is empty, holds blanks, control characters or
// characters a URL must escape, or starts with a malformed scheme.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// A file: URL of the path (bytes up to the first NUL; escaped as needed; a
// relative path is taken from the current folder); null for an empty path.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
// The URL's text, owned by the URL.
CFStringRef CFURLGetString(CFURLRef url);
// A new string; null for a URL without a scheme.
CFStringRef CFURLCopyScheme(CFURLRef url);
// The path of a file: URL, unescaped (a directory's without its final '/'),
// NUL-terminated; false for other URLs, an escaped NUL, or when it does not
// fit in maxBufLen bytes.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
// The same path as a new string; null where the call above is false.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFIndex pathStyle);
enum : CFIndex { kCFURLPOSIXPathStyle = 0 };

// Reads the whole file of a file: URL into *resourceData (the caller
// releases it); properties are not offered (pass null). False with
// *errorCode kCFURLResourceNotFoundError for a missing file,
// kCFURLUnknownError for another URL or a file that cannot be read or is
// larger than kCFURLMaxResourceBytes.
enum : SInt32 { kCFURLUnknownError = -10, kCFURLResourceNotFoundError = -12 };
constexpr size_t kCFURLMaxResourceBytes = size_t(64) << 20;
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef allocator, CFURLRef url, CFDataRef* resourceData,
                                                 const void** properties, const void* desiredProperties,
                                                 SInt32* errorCode);

namespace vxo::cf {
// The path of a file: URL ("" for null or any other URL).
std::string PathOf(CFURLRef url);
}  // namespace vxo::cf
