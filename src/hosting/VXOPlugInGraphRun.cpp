// The plug-in graph's host-side evaluation: the nodes run in order on
// buffer lists.
#include "hosting/VXOPlugInGraph.h"

#include <algorithm>
#include <cstring>

#include "hosting/VXOBufferList.h"
#include "hosting/VXOPlugInGraphInternal.h"

// ---------------------------------------------------------------------------
// Host-side evaluation

int32_t VXOPlugInGraphBase::RunGraph(VXOBufferList* in, VXOBufferList* out) {
  Guard guard(fMutex);
  int32_t result = 0;

  // Zeros for inputs on the always-zero slot and outputs on the muted slot,
  // neither of which has a writer; at least as long as any list involved.
  size_t zeros = size_t(std::max(fCurrentBlockSize, 0));
  if (in != nullptr) zeros = std::max(zeros, size_t(std::max(in->frameCount, 0)));
  if (out != nullptr) zeros = std::max(zeros, size_t(std::max(out->frameCount, 0)));
  for (VXOPlugInNode* node : fNodeRunOrder)
    if (node->QueryInputList() != nullptr) zeros = std::max(zeros, size_t(std::max(node->QueryInputList()->frameCount, 0)));
  if (fAlwaysZeroBuffer.size() < zeros) fAlwaysZeroBuffer.assign(zeros, 0.0f);
  float* zeroBuffer = fAlwaysZeroBuffer.empty() ? nullptr : fAlwaysZeroBuffer.data();

  // The buffer that holds a slot's signal now, with its frame count; null
  // when its writer has not run (or there is none to read).
  auto bufferOf = [&](int32_t slot, int32_t& frames) -> float* {
    const NodeSourceTuple writer = QuerySlotSource(slot);
    if (writer.node == kVXOPlugInNodeInputPseudoNode) {
      if (in == nullptr || writer.chan < 0 || writer.chan >= in->bufferCount) return nullptr;
      frames = in->frameCount;
      return in->buffers[writer.chan];
    }
    if (IsNodeEndpoint(writer.node)) {
      VXOBufferList* list = writer.node->QueryOutputList();
      if (!writer.node->QueryWasProcessed() || list == nullptr || writer.chan < 0 || writer.chan >= list->bufferCount)
        return nullptr;
      frames = list->frameCount;
      return list->buffers[writer.chan];
    }
    if (slot == fAlwaysZeroSlot || slot == fMutedSlot) {
      frames = int32_t(fAlwaysZeroBuffer.size());
      return zeroBuffer;
    }
    return nullptr;
  };

  for (VXOPlugInNode* node : fNodeRunOrder) {
    if (node->QueryCardinality() == -1) continue;
    node->ResetWasProcessed();
    VXOBufferList* inputs = node->QueryInputList();
    VXOBufferList* outputs = node->QueryOutputList();
    VXOPlugIn* plugin = node->QueryPlugin();
    if (inputs == nullptr || outputs == nullptr || plugin == nullptr) continue;
    bool ready = true;
    for (int32_t i = 0; i < node->QueryNumWiredInputs() && i < inputs->bufferCount; ++i) {
      int32_t frames = 0;
      float* buffer = bufferOf(node->QueryNthInputSlot(i), frames);
      if (buffer == nullptr || frames < inputs->frameCount) {
        ready = false;
        break;
      }
      inputs->buffers[i] = buffer;
    }
    if (!ready) continue;
    result = plugin->Process(inputs, outputs);
    node->SetWasProcessed();
  }

  for (int32_t d = 0; out != nullptr && d < out->bufferCount && d < fNumStaticOutputSlots; ++d) {
    const int32_t slot = fOutputRoute[size_t(d)];
    if (slot == fAlwaysZeroSlot || out->buffers[d] == nullptr) continue;
    int32_t frames = 0;
    const float* from = bufferOf(slot, frames);
    if (from == nullptr || from == out->buffers[d]) continue;
    // Never more than either buffer holds.
    const int32_t count = std::max(0, std::min(out->frameCount, frames));
    std::memcpy(out->buffers[d], from, size_t(count) * sizeof(float));
  }
  return result;
}

int32_t VXOPlugInGraphBase::RunGraph(VXODoubleBufferList*, VXODoubleBufferList*) {
  Guard guard(fMutex);
  for (VXOPlugInNode* node : fNodeRunOrder) (void)node->QueryCardinality();
  return 0;
}
