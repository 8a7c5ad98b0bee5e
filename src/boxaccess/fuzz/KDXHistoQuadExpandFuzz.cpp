// libFuzzer target for KDXHistoQuadExpand: any bytes must be refused or
// expanded within the output given, and what expands must survive a
// compress-expand round trip unchanged.
#include <cstdlib>
#include <vector>

#include "boxaccess/KDXHistoQuadCompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<UInt32> out(1 << 16);
  size_t n = 0;
  if (KDXHistoQuadExpand(data, size, out.data(), out.size(), &n) != noErr) return 0;
  if (n > out.size()) std::abort();

  KDXHistoQuadCompressor again(long(n), out.data());
  std::vector<UInt8> image;
  const UInt32* words = again.QueryCompressedData();
  for (long w = 0; w < again.QueryCompressedSize(); ++w)
    for (int j = 0; j < 4; ++j) image.push_back(UInt8(words[w] >> (8 * j)));
  std::vector<UInt32> back(n);
  size_t m = 0;
  if (KDXHistoQuadExpand(image.data(), image.size(), back.data(), back.size(), &m) != noErr || m != n) std::abort();
  for (size_t k = 0; k < n; ++k)
    if (back[k] != out[k]) std::abort();
  return 0;
}
