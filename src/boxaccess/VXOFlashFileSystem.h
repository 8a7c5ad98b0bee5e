// The box's flash file system. Only what discovery needs so far: the
// object made for a box's unique ID and whether the box's firmware offers
// the file system; directory, files and allocation join it with the flash
// Part. Callers hold the library lock.
#pragma once

#include "platform/core/CoreTypes.h"

class VXOFlashFileSystem {
 public:
  explicit VXOFlashFileSystem(UInt32 uniqueID);
  UInt32 UniqueID() const { return fUniqueID; }
  Boolean QueryFFSAvailable() const { return fFFSAvailable; }

  // Majors 5 to 12 and above 13 always; 13 above 13.0.33; 4 and below above 2.2.2.
  static Boolean FirmwareOffersFFS(UInt32 firmwareWord);

 private:
  UInt32 fUniqueID;
  SInt32 fBoxIndex = -1;
  Boolean fFFSAvailable = false;
};
