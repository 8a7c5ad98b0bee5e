// libFuzzer target for the firmware package reader: any bytes, in the form
// their first byte names, are read into at most the words asked for or
// refused; a header that is accepted states a length within the image and
// the package area, with its checksum over exactly those words.
#include <cstdlib>
#include <vector>

#include "boxaccess/VXOMemoryImage.h"

namespace {
void Check(const uint8_t* data, size_t size, UInt32 maxWords) {
  const VXOPackageForm form = VXOPackageFormOf(data, size);
  std::vector<UInt32> words;
  Boolean more = false;
  if (!VXOReadPackageWords(data, size, form, maxWords, &words, &more)) return;
  if (words.size() > maxWords) std::abort();
  if (form == kVXOPackageBinary) {
    if (words.size() != std::min<size_t>(size / 2, maxWords) || bool(more) != (size / 2 > maxWords)) std::abort();
    for (UInt32 w : words)
      if (w > 0xFFFF) std::abort();
  } else if (words.size() > size / 2) {
    std::abort();  // every text word takes a digit and a newline
  }
  const VXOMemoryImage image = {UInt32(words.size()), words.data()};
  if (VXOImageCheckPackage(image) != kVXOPackageGood) return;
  const UInt32 length = VXOImageStatedLength(image);
  if (length < kVXOPackageHeaderWords || length > image.count || length > kVXOPackageMaxWords) std::abort();
  UInt32 sum = 0;
  for (UInt32 i = 3; i < length; ++i) sum += words[i];
  if ((sum & 0xFFFF) != (words[2] & 0xFFFF)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size, kVXOPackageMaxWords);
  Check(data, size, 7);  // a bound the input can pass
  return 0;
}
