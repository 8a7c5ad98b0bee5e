// An open data fork as the framework's file atoms use it: the File
// Manager reference number and a cached position that every atom
// operation refreshes after it reads, writes or seeks. It neither opens
// nor closes the fork: the caller owns it. One thread at a time.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXMacintoshFile {
 public:
  // Wraps an open fork and caches its current position.
  explicit KDXMacintoshFile(SInt16 refNum);

  SInt16 GetRefNum() const { return fRefNum; }
  // The position after the last atom operation.
  SInt32 GetPosition() const { return fPosition; }
  // The File Manager result of the last atom operation (noErr, eofErr, ...):
  // the atoms report no failure themselves, the caller looks here.
  OSErr QueryLastError() const { return fLastError; }

  // Reads the fork's position into the cache. Atom operations call it.
  void RefreshPosition() const;
  void SetLastError(OSErr err) const { fLastError = err; }

 private:
  SInt16 fRefNum;
  mutable SInt32 fPosition = 0;
  mutable OSErr fLastError = noErr;
};
