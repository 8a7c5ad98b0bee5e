// What the hardware hosts ask of the console model: the names of a box's
// paths and mix busses, which the model keeps with each box's backing
// data, and a note that the console state changed (so that it is saved).
// The model registers its services at start-up; until then, and for a box
// it does not know, there are no names and the note goes nowhere.
// Main thread.
#pragma once

#include <cstdint>

#include "platform/core/CoreTypes.h"

class VXOHostModelServices {
 public:
  virtual ~VXOHostModelServices() = default;
  // The name (or, with hardwareName, the hardware name) of the box's n-th
  // input or output path, processing paths not counted; null beyond them.
  // The text stays valid until the model changes the box's names.
  virtual const char* InputPathName(UInt32 uniqueID, int32_t n, bool hardwareName) = 0;
  virtual const char* OutputPathName(UInt32 uniqueID, int32_t n, bool hardwareName) = 0;
  // The name of the box's n-th mix bus and of its n-th DSP processing path;
  // null beyond them.
  virtual const char* MixBusName(UInt32 uniqueID, int32_t n) = 0;
  virtual const char* ProcessingPathName(UInt32 uniqueID, int32_t n) = 0;
  // Something the console state holds changed on a host (a plug-in placed
  // or removed, a parameter sent).
  virtual void ConsoleStateChanged() = 0;
};

// The services, not owned; null takes them away.
void VXOSetHostModelServices(VXOHostModelServices* services);
VXOHostModelServices* VXOQueryHostModelServices();

// A box's backing data as the hardware hosts know it: the model's object
// of the box ("fBoxData" in a host's archive, a reference to the object the
// archive holds or its writer registered). The model's backing data class
// has it as its first base, so that both name the object by one address.
class VXOHostBoxData {
 public:
  virtual ~VXOHostBoxData() = default;
};

// Finds the backing data of a box by unique ID; the model installs it.
// Until then, and for a box the model does not know, null.
typedef VXOHostBoxData* (*VXOHostBoxDataLookup)(UInt32 uniqueID);
void VXOSetHostBoxDataLookup(VXOHostBoxDataLookup lookup);
VXOHostBoxData* VXOFindHostBoxData(UInt32 uniqueID);
