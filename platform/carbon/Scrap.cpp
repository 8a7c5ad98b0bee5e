/*
 * Keeps a single process-wide table from flavor to bytes and hands out its address as the
 * ScrapRef. Bytes are copied both on the way in and on the way out, so no caller holds a pointer
 * into the table.
 */
#include "platform/carbon/Scrap.h"

#include <cstring>
#include <map>
#include <string>

struct OpaqueScrapRef {
  std::map<ScrapFlavorType, std::string> flavors;
};

namespace {
OpaqueScrapRef gScrap;
}

OSStatus GetCurrentScrap(ScrapRef* scrap) {
  if (scrap == nullptr) return paramErr;
  *scrap = &gScrap;
  return noErr;
}

OSStatus ClearCurrentScrap() {
  // Only the contents go; a ScrapRef obtained earlier still points at the same static object.
  gScrap.flavors.clear();
  return noErr;
}

OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavor, Size* byteCount) {
  if (scrap == nullptr) return noScrapErr;
  if (byteCount == nullptr) return paramErr;
  auto it = scrap->flavors.find(flavor);
  if (it == scrap->flavors.end()) return noTypeErr;
  *byteCount = Size(it->second.size());
  return noErr;
}

OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavor, Size* byteCount, void* destination) {
  if (scrap == nullptr) return noScrapErr;
  if (byteCount == nullptr || *byteCount < 0 || (destination == nullptr && *byteCount > 0)) return paramErr;
  auto it = scrap->flavors.find(flavor);
  if (it == scrap->flavors.end()) return noTypeErr;
  // A short buffer truncates without an error: 10 stored bytes and a *byteCount of 4 copy 4 and
  // report 4.
  const size_t n = std::min(size_t(*byteCount), it->second.size());
  if (n) std::memcpy(destination, it->second.data(), n);
  *byteCount = Size(n);
  return noErr;
}

OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavor, ScrapFlavorFlags, Size byteCount,
                        const void* source) {
  if (scrap == nullptr) return noScrapErr;
  if (byteCount < 0 || (source == nullptr && byteCount > 0)) return paramErr;
  // Putting a flavor again replaces its earlier bytes.
  scrap->flavors[flavor].assign(static_cast<const char*>(source), size_t(byteCount));
  return noErr;
}
