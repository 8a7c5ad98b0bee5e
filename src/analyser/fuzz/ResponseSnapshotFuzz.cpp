// A ".tfm" file's bytes, in either byte order: a record read from them is
// valid only when its four arrays fit the file, and a valid one, saved
// again (in this machine's order) and read back, gives the same record.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyser/ResponseSnapshot.h"
#include "analyser/fuzz/FuzzFile.h"

namespace {

bool SameBytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FSSpec spec = StoreFuzzInput("tfm", data, size);
  ResponseSnapshot first(spec);
  if (!first.QueryIsValid()) {
    if (first.fMagnitude != nullptr) std::abort();
    return 0;
  }
  const size_t points = size_t(first.QueryPointCount());
  if (first.fFFTSize < 0 || points * 16 > size || first.QueryIsDirty() || !first.QueryHasDiskImage()) std::abort();
  first.SaveSnapshot(0);
  ResponseSnapshot second(spec);
  const size_t bytes = points * 4;
  if (!second.QueryIsValid() || second.fFFTSize != first.fFFTSize || second.fTimeStamp != first.fTimeStamp ||
      second.fInvert != first.fInvert || second.fSmooth != first.fSmooth || second.fVisible != first.fVisible ||
      SInt16(second.fFadeMode) != SInt16(first.fFadeMode) ||
      !SameBytes(&second.fHertzPerBin, &first.fHertzPerBin, 4) ||
      !SameBytes(&second.fFunctionOffset, &first.fFunctionOffset, 4) ||
      !SameBytes(&second.fColor, &first.fColor, sizeof(RGBColor)) ||
      !SameBytes(second.fMagnitude, first.fMagnitude, bytes) || !SameBytes(second.fPhase, first.fPhase, bytes) ||
      !SameBytes(second.fFadeData1, first.fFadeData1, bytes) ||
      !SameBytes(second.fFadeData2, first.fFadeData2, bytes) ||
      std::strcmp(second.fName.GetStorage(), first.fName.GetStorage()) != 0 ||
      std::strcmp(second.fComment.GetStorage(), first.fComment.GetStorage()) != 0)
    std::abort();
  return 0;
}
