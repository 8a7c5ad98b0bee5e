// Apple-event frames as a peer sends them: any bytes decode or are refused,
// and what decodes encodes back to the very same bytes (the layout has one
// form per tree).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/carbon/AEWire.h"

using namespace vxo::ae::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 4) {
    size_t length = 0;
    if (DecodeFrameLength(data, &length) == noErr && (length < kHeaderBytes || length > kMaxFrameBytes)) std::abort();
  }
  Message m;
  const OSErr err = DecodeMessage(data, size, &m);
  if (err == errAECorruptData) return 0;
  if (err != noErr) std::abort();
  const std::vector<UInt8> again = EncodeMessage(m);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  return 0;
}
