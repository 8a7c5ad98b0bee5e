/*
 * Caches the position of an open file, keeping the previous value when GetFPos fails.
 */
#include "framework/KDXMacintoshFile.h"

#include "platform/carbon/Files.h"

KDXMacintoshFile::KDXMacintoshFile(SInt16 refNum) : fRefNum(refNum) { RefreshPosition(); }

void KDXMacintoshFile::RefreshPosition() const {
  SInt32 position = 0;
  if (GetFPos(fRefNum, &position) == noErr) fPosition = position;
}
