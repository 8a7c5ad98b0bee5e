/*
 * Builds the display name of a monitor controller output from its bus format and channel, and
 * archives the format.
 */
#include "model/VXOMCSourceNameRef.h"

#include "framework/QVArchiver.h"
#include "model/VXOMixerBus.h"

VXOMCSourceNameRef::VXOMCSourceNameRef(int32_t channelIndex, int32_t busType) : mBusType(busType) {
  mChanIndex = channelIndex;
}

KDXString& VXOMCSourceNameRef::QueryBaseName(KDXString& s) {
  if (mChanIndex == -1) {
    s = "Assigned to MC";
    return s;
  }
  s = "MC ";
  // A null short name leaves just "MC ".
  if (const char* channel = VXOQueryBusShortChannelName(mBusType, mChanIndex)) s += KDXString(channel);
  return s;
}

VXOGraphSourceNameRef* VXOMCSourceNameRef::clone() { return new VXOMCSourceNameRef(mChanIndex, mBusType); }

void VXOMCSourceNameRef::ArchiveWith(QVArchiver* archiver, long version) {
  VXOGraphSourceNameRef::ArchiveWith(archiver, version);
  // A local int carries the value both ways: loaded first for writing, copied back after reading.
  int busType = mBusType;
  archiver->Archive("mBusType", busType);
  mBusType = busType;
}

VXOMCSourceNameRef* VXOMCSourceNameRef_Factory() { return new VXOMCSourceNameRef(0, 0); }
