// A heap's archived fields as a document or a box snapshot carries them:
// any bytes are read or refused with the heap left as it was, and a heap
// that was read writes fields that read back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "hosting/VXO065Heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<VXO065Heap> heap(VXO065Heap_Factory());
  std::vector<UInt8> before;
  heap->ArchiveFieldsTo(before);
  size_t consumed = 0;
  if (heap->ArchiveFieldsFrom(data, size, &consumed) != noErr) {
    std::vector<UInt8> after;
    heap->ArchiveFieldsTo(after);
    if (after != before) std::abort();  // a refusal changes nothing
    return 0;
  }
  if (consumed > size) std::abort();
  std::vector<UInt8> fields;
  heap->ArchiveFieldsTo(fields);
  std::unique_ptr<VXO065Heap> again(VXO065Heap_Factory());
  size_t consumedAgain = 0;
  if (again->ArchiveFieldsFrom(fields.data(), fields.size(), &consumedAgain) != noErr) std::abort();
  if (consumedAgain != fields.size()) std::abort();
  std::vector<UInt8> fieldsAgain;
  again->ArchiveFieldsTo(fieldsAgain);
  if (fieldsAgain != fields) std::abort();
  return 0;
}
