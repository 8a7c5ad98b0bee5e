// One input, read every way the recorder's reader reads outside bytes: as
// a file's start (the AIFF, WAV and CAF chunk loops), and as a resource
// fork with its Sound Designer II parameters. A fork that parses must
// come back unchanged through writing and parsing again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recordpanel/KDXAudioFileParser.h"
#include "recordpanel/KDXResourceFork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KDXAudioFileLayout layout;
  const KDXAudioFileMemoryBytes bytes(data, size);
  if (KDXParseAudioFileChunks(bytes, layout) && layout.valid) {
    if (layout.dataOffset < 0 || layout.dataOffset > layout.dataEnd || layout.dataEnd > layout.fileLength ||
        layout.bytesPerSample * layout.channels <= 0)
      std::abort();
  }

  KDXResourceFork fork;
  if (!fork.Parse(data, size)) return 0;
  KDXParseSD2Resources(fork, SInt64(size), layout);
  std::vector<UInt8> flat;
  if (!fork.Flatten(flat)) return 0;
  KDXResourceFork again;
  if (!again.Parse(flat.data(), flat.size()) || again.Resources().size() != fork.Resources().size()) std::abort();
  // Written grouped by type, in the order the types first appear.
  std::vector<const KDXForkResource*> expected;
  for (const auto& first : fork.Resources()) {
    bool seen = false;
    for (const auto* e : expected) seen = seen || e->type == first.type;
    if (seen) continue;
    for (const auto& r : fork.Resources())
      if (r.type == first.type) expected.push_back(&r);
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    const KDXForkResource& a = *expected[i];
    const KDXForkResource& b = again.Resources()[i];
    if (a.type != b.type || a.id != b.id || a.data != b.data || a.named != b.named || a.attributes != b.attributes ||
        (a.named && a.name != b.name))
      std::abort();
  }
  return 0;
}
