// Channel buffers handed to computer-side processing: a frame count, a buffer
// count and one sample array per buffer, 32-bit (VXOBufferList) or 64-bit
// (VXODoubleBufferList) reals. Lists made by VXOAllocate...BufferList own
// their buffers; empty lists hold null pointers for the caller to fill.
// Any thread; the lists are plain records.
#pragma once

#include <cstdint>

struct VXOBufferList {
  int32_t frameCount;
  int32_t bufferCount;
  bool ownsBuffers;
  float** buffers;
};

struct VXODoubleBufferList {
  int32_t frameCount;
  int32_t bufferCount;
  bool ownsBuffers;
  double** buffers;
};

// Null when the memory cannot be had or a count is negative.
VXOBufferList* VXOAllocateEmptyBufferList(int32_t frames, int32_t count);
VXOBufferList* VXOAllocateBufferList(int32_t frames, int32_t count);  // zeroed buffers
void VXODeallocateBufferList(VXOBufferList* list);                     // nothing for null

VXODoubleBufferList* VXOAllocateEmptyDoubleBufferList(int32_t frames, int32_t count);
VXODoubleBufferList* VXOAllocateDoubleBufferList(int32_t frames, int32_t count);
void VXODeallocateDoubleBufferList(VXODoubleBufferList* list);
