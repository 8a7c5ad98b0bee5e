// The session file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "DAWSession.h"

// Whatever the reader accepts must survive being written and read again with the same state; the
// trap makes the fuzzer report a mismatch as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxo::daw::Session s;
  if (vxo::daw::ReadSession(reinterpret_cast<const char*>(data), size, &s)) {
    const std::string again = vxo::daw::WriteSession(s);
    vxo::daw::Session t;
    if (!vxo::daw::ReadSession(again.data(), again.size(), &t) || t.state != s.state) __builtin_trap();
  }
  return 0;
}
