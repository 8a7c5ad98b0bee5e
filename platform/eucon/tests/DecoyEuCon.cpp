// A library of the stand-in's name with one entry, whose start refuses:
// put where a search by name would find it, it must never be loaded; named
// by the tests' own path, it is a library that lacks entries.
#include "platform/eucon/EuConLibrary.h"

extern "C" __attribute__((visibility("default"))) int32_t EuLibInitialize(int32_t, int32_t, EuLibCallback) {
  return 77;
}
