// Pascal strings from C strings. Any thread.
#pragma once

#include "platform/core/CoreTypes.h"

// Copies at most 255 bytes of src (null: none) into dst with the length byte.
inline void CopyCStringToPascal(const char* src, Str255 dst) {
  size_t n = 0;
  while (src != nullptr && src[n] != '\0' && n < 255) {
    dst[n + 1] = static_cast<unsigned char>(src[n]);
    ++n;
  }
  dst[0] = static_cast<unsigned char>(n);
}
