// A ".snap" file's bytes: a snapshot read from them is valid only when the
// whole body fits the file (its powers within the bytes there), and a
// valid one, written again and read back, gives the same fields.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/fuzz/FuzzFile.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

bool Same(const KDXString& a, const KDXString& b) { return std::strcmp(a.GetStorage(), b.GetStorage()) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FSSpec spec = StoreFuzzInput("snap", data, size);
  KDXSpectralSnapshot first(spec);
  if (!first.QueryIsValid()) return 0;
  if (first.QueryDatasize() < 0 || size_t(first.QueryDatasize()) * 4 > size || first.QueryIsDirty()) std::abort();
  // Saved again (it has a disk image: without asking), then read back.
  first.SaveSnapshot(0);
  KDXSpectralSnapshot second(spec);
  KDXString a, b, c, d;
  first.QueryName(a);
  second.QueryName(b);
  first.QueryComments(c);
  second.QueryComments(d);
  if (!second.QueryIsValid() || !Same(a, b) || !Same(c, d) || second.QueryDatasize() != first.QueryDatasize() ||
      second.QueryTimestamp() != first.QueryTimestamp() || !SameBits(second.QueryHertzPerBin(), first.QueryHertzPerBin()) ||
      std::memcmp(&first.QueryColor(), &second.QueryColor(), sizeof(RGBColor)) != 0 ||
      (first.QueryDatasize() > 0 &&
       std::memcmp(first.QueryData(), second.QueryData(), size_t(first.QueryDatasize()) * 4) != 0))
    std::abort();
  return 0;
}
