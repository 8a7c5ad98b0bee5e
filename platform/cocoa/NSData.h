// Byte blocks as the system's Cocoa code passes them: an immutable run of
// bytes over a CFData, shared by copies (copying retains, as passing an
// object does). Equal when the bytes are equal. Any one thread at a time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cf/CFData.h"

class NSData {
 public:
  NSData() = default;  // no block at all (nil)
  // Retains data (which may be null).
  explicit NSData(CFDataRef data);
  NSData(const NSData& other);
  NSData& operator=(const NSData& other);
  ~NSData();

  static NSData dataWithBytes(const void* bytes, size_t length);

  bool isNil() const { return fData == nullptr; }
  const void* bytes() const;  // null for an empty or nil block
  size_t length() const;
  bool isEqualToData(const NSData& other) const;
  // "<00000002 00000000>": the bytes in hex, a space after every four.
  std::string description() const;
  CFDataRef cfData() const { return fData; }

 private:
  CFDataRef fData = nullptr;
};
