/*
 * Builds display names for graph sources from a strip's own source name plus a suffix, and
 * archives those references. The strip pointers are raw and can outlive their strip, so naming and
 * ordering ask QueryIsValid before calling into it. Both classes share NameOf and
 * VXOArchiveStripField, and so treat a lost strip alike.
 */
#include "model/VXOStripSourceNameRef.h"

#include "framework/QVArchiver.h"
#include "model/VXOAbstractChannelStrip.h"

namespace {
// False means the name is already a finished error text, so callers add no suffix.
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
  if (!archiver->QueryIsUnarchiving()) {
    // Only a reference to a strip the archive holds already: a strip written
    // whole here (inside a graph's output names, say) would carry its slots'
    // nodes away from their graph. A strip that is gone is not read at all.
    const bool held = VXOAbstractChannelStrip::QueryIsValid(strip) && archiver->QueryHasWritten(strip);
    // The archiver gets a local pointer, so passing null for an unheld strip leaves the caller's
    // field untouched.
    VXOAbstractChannelStrip* named = held ? strip : nullptr;
    return archiver->ArchiveObject(key, named, true);
  }
  // Starts from null, not from the field's old value, so a stale pointer is not carried through a
  // read.
  VXOAbstractChannelStrip* read = nullptr;
  archiver->ArchiveObject(key, read, false);
  strip = read;
}

VXOStripSourceNameRef::VXOStripSourceNameRef(VXOAbstractChannelStrip* strip, int32_t channelIndex, bool isPreInsert)
    : mStrip(strip), mIsPreInsert(isPreInsert) {
  // Set in the body because an inherited field cannot be named in the initialiser list.
  mChanIndex = channelIndex;
}

KDXString& VXOStripSourceNameRef::QueryBaseName(KDXString& s) {
  // If the strip answers "Kick", this gives "Kick[Post]" post insert and plain "Kick" pre insert.
  if (NameOf(mStrip, mChanIndex, s) && !mIsPreInsert) s += KDXString("[Post]");
  return s;
}

int32_t VXOStripSourceNameRef::QueryOrder() {
  // A lost strip answers -1 in place of a view number.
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

// Made with a null strip; ArchiveWith fills the fields on reading.
VXOStripSourceNameRef* VXOStripSourceNameRef_Factory() { return new VXOStripSourceNameRef(); }
VXOStripIOSourceNameRef* VXOStripIOSourceNameRef_Factory() { return new VXOStripIOSourceNameRef(); }
