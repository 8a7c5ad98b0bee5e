// Fuzz target over an alias record as the preferences hand it back ('FILE'
// / 'LAST', 'rItm'): any bytes, resolved, named and compared. A record
// holding a NUL or longer than a reference must never resolve.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/KDXAlias.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const KDXAlias alias(data, size);
  FSSpec file{};
  const bool resolves = alias.QueryRef(file);
  if (resolves && (size == 0 || size >= sizeof(FSRef::hidden) || std::memchr(data, 0, size) != nullptr)) std::abort();
  if (alias.QueryDisplayName().size() > size) std::abort();
  FSRef ref;
  const bool referenced = alias.QueryFSRef(ref);
  if (resolves && !referenced) std::abort();
  if (alias.QueryIsSameFile(alias) != referenced) std::abort();
  return 0;
}
