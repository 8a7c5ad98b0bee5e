#include "model/VXOStripSourceNameRef.h"

#include "framework/QVArchiver.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOMixerModelSeam.h"

namespace {
// What stands in for a strip while nobody serves them: a null item
// written, and a stored strip read over as none.
struct Unserved {
  const char* GetFactoryName() const { return ""; }
  UInt32 GetArchiveVersionNumber() const { return 0; }
  void ArchiveWith(QVArchiver*, long) {}
};

bool NameOf(VXOAbstractChannelStrip* strip, int32_t channel, KDXString& name) {
  if (!VXOAbstractChannelStrip::QueryIsValid(strip)) {
    name = "Invalid Strip Reference";
    return false;
  }
  name = "";
  strip->QuerySourceName(name, channel);
  return true;
}
}  // namespace

void VXOArchiveStripField(QVArchiver* archiver, const char* key, VXOAbstractChannelStrip*& strip) {
  if (VXOChannelRefStrips* strips = VXOQueryChannelRefStrips()) return strips->ArchiveStrip(archiver, key, strip);
  Unserved* none = nullptr;
  archiver->ArchiveObject(key, none, false);
  if (archiver->QueryIsUnarchiving()) strip = nullptr;
}

VXOStripSourceNameRef::VXOStripSourceNameRef(VXOAbstractChannelStrip* strip, int32_t channelIndex, bool isPreInsert)
    : mStrip(strip), mIsPreInsert(isPreInsert) {
  mChanIndex = channelIndex;
}

KDXString& VXOStripSourceNameRef::QueryBaseName(KDXString& s) {
  if (NameOf(mStrip, mChanIndex, s) && !mIsPreInsert) s += KDXString("[Post]");
  return s;
}

int32_t VXOStripSourceNameRef::QueryOrder() {
  return VXOAbstractChannelStrip::QueryIsValid(mStrip) ? int32_t(mStrip->QueryViewStripNumber()) : -1;
}

VXOGraphSourceNameRef* VXOStripSourceNameRef::clone() {
  return new VXOStripSourceNameRef(mStrip, mChanIndex, mIsPreInsert);
}

void VXOStripSourceNameRef::ArchiveWith(QVArchiver* archiver, long version) {
  VXOGraphSourceNameRef::ArchiveWith(archiver, version);
  VXOArchiveStripField(archiver, "mStrip", mStrip);
  archiver->Archive("mIsPreInsert", mIsPreInsert);
}

VXOStripIOSourceNameRef::VXOStripIOSourceNameRef(VXOAbstractChannelStrip* strip, int32_t channelIndex, long slot)
    : mStrip(strip), mSlot(slot) {
  mChanIndex = channelIndex;
}

KDXString& VXOStripIOSourceNameRef::QueryBaseName(KDXString& s) {
  if (NameOf(mStrip, mChanIndex, s)) s += KDXString(" [IO]");
  return s;
}

int32_t VXOStripIOSourceNameRef::QueryOrder() {
  return VXOAbstractChannelStrip::QueryIsValid(mStrip) ? int32_t(mStrip->QueryViewStripNumber()) : -1;
}

VXOGraphSourceNameRef* VXOStripIOSourceNameRef::clone() {
  return new VXOStripIOSourceNameRef(mStrip, mChanIndex, mSlot);
}

void VXOStripIOSourceNameRef::ArchiveWith(QVArchiver* archiver, long version) {
  VXOGraphSourceNameRef::ArchiveWith(archiver, version);
  VXOArchiveStripField(archiver, "mStrip", mStrip);
  archiver->Archive("mSlot", mSlot);
}

VXOStripSourceNameRef* VXOStripSourceNameRef_Factory() { return new VXOStripSourceNameRef(); }
VXOStripIOSourceNameRef* VXOStripIOSourceNameRef_Factory() { return new VXOStripIOSourceNameRef(); }
