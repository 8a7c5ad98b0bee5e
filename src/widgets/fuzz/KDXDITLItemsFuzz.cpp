// A stored dialog item list's bytes: any bytes give items or a refusal;
// every item's data lies inside the bytes after its 14-byte head, items
// follow each other at even offsets, and the items written back in the
// stored layout read back as the same items.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "widgets/KDXDITLWidgetHost.h"

namespace {

void Put16(std::vector<UInt8>& out, SInt32 v) {
  out.push_back(UInt8(UInt16(v) >> 8));
  out.push_back(UInt8(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<KDXDITLItem> items;
  const bool whole = KDXReadDITLItems(data, size, items);
  size_t at = 2;
  for (const KDXDITLItem& item : items) {
    if (item.data != data + at + 14 || at + 14 + item.length > size) std::abort();
    at += 14 + item.length;
    at += at & 1;
  }
  if (!whole) return 0;
  std::vector<UInt8> out;
  Put16(out, SInt32(items.size()) - 1);
  for (const KDXDITLItem& item : items) {
    out.insert(out.end(), 4, 0);
    Put16(out, item.bounds.top);
    Put16(out, item.bounds.left);
    Put16(out, item.bounds.bottom);
    Put16(out, item.bounds.right);
    out.push_back(item.type);
    out.push_back(item.length);
    out.insert(out.end(), item.data, item.data + item.length);
    if (out.size() & 1) out.push_back(0);
  }
  std::vector<KDXDITLItem> again;
  if (!KDXReadDITLItems(out.data(), out.size(), again) || again.size() != items.size()) std::abort();
  for (size_t i = 0; i < items.size(); ++i) {
    const KDXDITLItem &a = items[i], &b = again[i];
    if (!(a.bounds == b.bounds) || a.type != b.type || a.length != b.length ||
        std::memcmp(a.data, b.data, a.length) != 0 || KDXDITLItemTag(a) != KDXDITLItemTag(b))
      std::abort();
  }
  return 0;
}
