// A heap in an archive, as a document or a box snapshot carries it: any
// bytes are read or refused, and the heap is always whole: as it was, or a
// heap whose archive reads back to the same archive. (A heap that read its
// members whole stays read when the archive fails after them; the archive's
// reader then drops everything it read.)
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/QVArchiver.h"
#include "boxaccess/VXO065Heap.h"

namespace {

std::string Archived(VXO065Heap& heap) {
  QVMemoryStream out(0);
  {
    QVArchiver a(true, &out, false, nullptr);
    VXO065Heap* p = &heap;
    a.ArchiveObject("heap", p, false);
  }
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

bool ReadInto(std::string bytes, VXO065Heap& heap) {
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  try {
    QVArchiver a(false, &in, true, nullptr);
    VXO065Heap* p = &heap;
    a.ArchiveObject("heap", p, false);
  } catch (const QVArchiver::exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<VXO065Heap> heap(VXO065Heap_Factory());
  const std::string before = Archived(*heap);
  const bool read = ReadInto(std::string(reinterpret_cast<const char*>(data), size), *heap);
  const std::string written = Archived(*heap);
  if (!read && written == before) return 0;
  std::unique_ptr<VXO065Heap> again(VXO065Heap_Factory());
  if (!ReadInto(written, *again) || Archived(*again) != written) std::abort();
  return 0;
}
