// Where the hardware hosts find the names of a box's input and output
// paths: the console model keeps them with each box's backing data and
// registers its source at start-up. Until one is registered, and for a box
// the source does not know, there are none. Main thread.
#pragma once

#include <cstdint>

#include "platform/core/CoreTypes.h"

class VXOBoxPathNameSource {
 public:
  virtual ~VXOBoxPathNameSource() = default;
  // The name (or, with hardwareName, the hardware name) of the box's n-th
  // input or output path, processing paths not counted; null beyond them.
  // The text stays valid until the model changes the box's names.
  virtual const char* InputPathName(UInt32 uniqueID, int32_t n, bool hardwareName) = 0;
  virtual const char* OutputPathName(UInt32 uniqueID, int32_t n, bool hardwareName) = 0;
  // The name of the box's n-th mix bus and of its n-th DSP processing path;
  // null beyond them.
  virtual const char* MixBusName(UInt32 uniqueID, int32_t n) = 0;
  virtual const char* ProcessingPathName(UInt32 uniqueID, int32_t n) = 0;
};

// The source, not owned; null takes it away.
void VXOSetBoxPathNameSource(VXOBoxPathNameSource* source);
VXOBoxPathNameSource* VXOQueryBoxPathNameSource();
