#include "boxaccess/VXOFlashFileSystem.h"

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOProbe.h"

Boolean VXOFlashFileSystem::FirmwareOffersFFS(UInt32 w) {
  const UInt32 major = w >> 22;
  if (major == 13) return w > VXOFirmwareWord(13, 0, 33);
  if (major >= 5) return true;
  return w > VXOFirmwareWord(2, 2, 2);
}

VXOFlashFileSystem::VXOFlashFileSystem(UInt32 uniqueID) : fUniqueID(uniqueID) {
  VXODriverLock lock;
  fBoxIndex = VXOGetBoxNumberFromUniqueID(nullptr, uniqueID);
  if (VXODriverReference* r = fBoxIndex >= 0 ? VXOQueryNthVXOUnit(UInt32(fBoxIndex)) : nullptr) {
    fFFSAvailable = FirmwareOffersFFS(r->fFirmwareWord);
  }
}
