// A settings library file's bytes: any bytes read as a (possibly empty)
// list of libraries without reading past the input; each block is at least
// its header long and all of them fit the input; and what is written back
// reads as the same libraries, written again byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/KDXParameterLibrary.h"

namespace {

void Check(const KDXParameterLibraryServer& server, size_t size) {
  // Every library record takes at least its tag: no more libraries than words.
  if (size_t(server.QueryNumberOfLibraries()) > size / 4 + 1) std::abort();
  size_t blocks = 0;
  for (SInt32 l = 0; l < server.QueryNumberOfLibraries(); ++l) {
    const KDXParameterLibrary* lib = server.QueryNthLibrary(l);
    for (SInt32 n = 0; n < lib->QueryNumberOfEntries(); ++n) {
      const void* block = lib->QueryNthEntryBlock(n);
      if (block == nullptr) continue;
      const UInt32 length = SFQuerySize(block);
      if (length < 8) std::abort();
      blocks += length;
    }
  }
  if (blocks > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Copied, so that a read past the input is one past a heap block.
  std::vector<UInt8> bytes(data, data + size);
  KDXParameterLibraryServer first;
  first.Read(bytes.data(), bytes.size());
  Check(first, size);
  const std::vector<UInt8> written = first.Write();
  KDXParameterLibraryServer second;
  second.Read(written.data(), written.size());
  if (second.QueryNumberOfLibraries() != first.QueryNumberOfLibraries()) std::abort();
  if (second.Write() != written) std::abort();
  return 0;
}
