// libFuzzer entry for property lists (XML and binary): any bytes must give a list or an
// error string, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>

#include "platform/cf/CFPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFDataRef bytes = CFDataCreate(nullptr, data, CFIndex(size));
  CFStringRef error = nullptr;
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, nullptr, &error);
  if (list != nullptr) CFRelease(list);
  if (error != nullptr) CFRelease(error);
  CFRelease(bytes);
  return 0;
}
