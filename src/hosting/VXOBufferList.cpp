/*
 * Builds and frees the 32-bit and 64-bit lists through one set of templates. Allocate starts from
 * AllocateEmpty and adds the sample arrays; the ownsBuffers flag then tells Deallocate whether to
 * free those arrays too or just the pointer table and the record.
 */
#include "hosting/VXOBufferList.h"

#include <cstdlib>

namespace {

template <typename List, typename Sample>
List* AllocateEmpty(int32_t frames, int32_t count) {
  if (frames < 0 || count < 0) return nullptr;
  List* list = static_cast<List*>(std::calloc(1, sizeof(List)));
  if (list == nullptr) return nullptr;
  list->frameCount = frames;
  list->bufferCount = count;
  list->ownsBuffers = false;
  // The extra slot keeps the request above zero bytes: calloc may answer null for a zero size,
  // which would look like a failure when count is 0.
  list->buffers = static_cast<Sample**>(std::calloc(size_t(count) + 1, sizeof(Sample*)));
  if (list->buffers == nullptr) {
    std::free(list);
    return nullptr;
  }
  return list;
}

template <typename List>
void Deallocate(List* list) {
  if (list == nullptr) return;
  if (list->ownsBuffers)
    for (int32_t i = 0; i < list->bufferCount; i++) std::free(list->buffers[i]);
  std::free(list->buffers);
  std::free(list);
}

template <typename List, typename Sample>
List* Allocate(int32_t frames, int32_t count) {
  List* list = AllocateEmpty<List, Sample>(frames, count);
  if (list == nullptr) return nullptr;
  // Set before the loop so that Deallocate frees the buffers made so far. If buffer 2 of 4 fails,
  // 0 and 1 are freed and the other slots are still null, which free ignores.
  list->ownsBuffers = true;
  for (int32_t i = 0; i < count; i++) {
    // One spare sample, so that zero frames still gives a non-null buffer.
    list->buffers[i] = static_cast<Sample*>(std::calloc(size_t(frames) + 1, sizeof(Sample)));
    if (list->buffers[i] == nullptr) {  // nothing half-made is handed out
      Deallocate(list);
      return nullptr;
    }
  }
  return list;
}

}  // namespace

VXOBufferList* VXOAllocateEmptyBufferList(int32_t frames, int32_t count) {
  return AllocateEmpty<VXOBufferList, float>(frames, count);
}
VXOBufferList* VXOAllocateBufferList(int32_t frames, int32_t count) {
  return Allocate<VXOBufferList, float>(frames, count);
}
void VXODeallocateBufferList(VXOBufferList* list) { Deallocate(list); }

VXODoubleBufferList* VXOAllocateEmptyDoubleBufferList(int32_t frames, int32_t count) {
  return AllocateEmpty<VXODoubleBufferList, double>(frames, count);
}
VXODoubleBufferList* VXOAllocateDoubleBufferList(int32_t frames, int32_t count) {
  return Allocate<VXODoubleBufferList, double>(frames, count);
}
void VXODeallocateDoubleBufferList(VXODoubleBufferList* list) { Deallocate(list); }
