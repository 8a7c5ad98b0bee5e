// Core Foundation URLs: an immutable URL made from its text (checked for
// the characters a URL may hold) or from a file path, with its scheme and
// the file path of a file: URL. Equal when their texts are equal. Not a
// resolver: relative URLs keep their text and base is not applied.
// Any thread may read a CFURL.
#pragma once

#include "platform/cf/CFString.h"

typedef const struct VXOCFURL* CFURLRef;

CFTypeID CFURLGetTypeID();
// Null when the text is empty, holds blanks, control characters or
// characters a URL must escape, or starts with a malformed scheme.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// A file: URL of the path (escaped as needed); null for an empty path.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
// The URL's text, owned by the URL.
CFStringRef CFURLGetString(CFURLRef url);
// A new string; null for a URL without a scheme.
CFStringRef CFURLCopyScheme(CFURLRef url);
// The path of a file: URL, unescaped, NUL-terminated; false for other
// URLs or when it does not fit in maxBufLen bytes.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
