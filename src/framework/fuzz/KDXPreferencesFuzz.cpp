// A preferences file's bytes: any bytes give records or a refusal; every
// record lies inside the file, within the length bound, with a key pair
// of its own; and the records written back in the file's layout read back
// as the same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/KDXPreferences.h"
#include "platform/core/ByteOrder.h"

namespace {

struct Parsed {
  OSErr err = noErr;
  UInt16 version = 0;
  std::vector<KDXPrefRecord> records;  // data owned here until Free
  void Free() {
    for (auto& r : records) std::free(r.data);
    records.clear();
  }
};

Parsed Parse(const UInt8* bytes, size_t size) {
  Parsed p;
  KDXHandleBasedArray<KDXPrefRecord> array;
  SInt32 count = -1;
  p.err = KDXPreferences::ParseRecords(bytes, size, &p.version, array, count);
  if (count < 0) std::abort();
  for (SInt32 i = 0; i < count; ++i) {
    KDXPrefRecord r;
    array.GetElement(UInt32(i), r);
    p.records.push_back(r);
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Parsed first = Parse(data, size);
  if (first.err != noErr || first.version != 1) {
    if (!first.records.empty()) std::abort();
    return 0;
  }
  std::vector<UInt8> file(2);
  vxo::StoreBE16(file.data(), 1);
  for (size_t i = 0; i < first.records.size(); ++i) {
    const KDXPrefRecord& r = first.records[i];
    if (r.length < 0 || r.length > kKDXMaxPreferenceLength || r.position + 12 + size_t(r.length) > size) std::abort();
    if (r.length > 0 && std::memcmp(r.data, data + r.position + 12, size_t(r.length)) != 0) std::abort();
    for (size_t j = 0; j < i; ++j)
      if (first.records[j].key == r.key && first.records[j].subKey == r.subKey) std::abort();
    const size_t at = file.size();
    file.resize(at + 12 + size_t(r.length));
    vxo::StoreBE32(&file[at], r.key);
    vxo::StoreBE32(&file[at + 4], r.subKey);
    vxo::StoreBE32(&file[at + 8], UInt32(r.length));
    if (r.length > 0) std::memcpy(&file[at + 12], r.data, size_t(r.length));
  }
  Parsed second = Parse(file.data(), file.size());
  if (second.err != noErr || second.records.size() != first.records.size()) std::abort();
  for (size_t i = 0; i < first.records.size(); ++i) {
    const KDXPrefRecord& a = first.records[i];
    const KDXPrefRecord& b = second.records[i];
    if (a.key != b.key || a.subKey != b.subKey || a.length != b.length ||
        (a.length > 0 && std::memcmp(a.data, b.data, size_t(a.length)) != 0))
      std::abort();
  }
  first.Free();
  second.Free();
  return 0;
}
