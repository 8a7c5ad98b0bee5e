/*
 * Answers questions about a signal's name, width, host and graph source by switching on mType and
 * forwarding to the channel reference model, the bus or the strip. Each query finds its target
 * afresh through Box, LiveBus or Strip, and a target that is gone leads to a fallback instead of a
 * call through its pointer. The model itself may be absent; a non-null Box() shows that it is
 * there, which is why code behind that test uses it unchecked. Archiving follows the same kinds,
 * so mType goes first and decides which fields come after.
 */
#include "model/VXOChannelRef.h"

#include <cstdio>

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOMixerBus.h"
#include "model/VXOStripSourceNameRef.h"

namespace {
VXOPlugInGraphBase::NodeSourceTuple EmptySource() { return VXOPlugInGraphBase::NodeSourceTuple(nullptr, -1); }

// Without a model the id passes through unchanged, so archiving still keeps it.
UInt32 Mapped(UInt32 uniqueID) {
  VXOChannelRefModel* model = VXOQueryChannelRefModel();
  return model ? model->FindMapping(uniqueID) : uniqueID;
}

// The reference's bus while it is alive; a bus that is gone answers as none.
VXOMixerBus* LiveBus(VXOMixerBus* bus) { return VXOMixerBus::ObjectFromId(bus); }

// A signed 32-bit field, archived as the format's `long`.
void ArchiveField(QVArchiver* archiver, const char* key, SInt32& field) {
  // The local carries the field out when writing and is copied back only when reading, so writing
  // never alters the field.
  long value = field;
  archiver->Archive(key, value);
  if (archiver->QueryIsUnarchiving()) field = SInt32(value);
}
}  // namespace

VXOChannelRef::VXOChannelRef(KDXVXOBackingData* box, SInt32 isInput, SInt32 first, SInt32 width)
    : mType(kBoxChannels), mIsInput(isInput), mIndex(first), mWidth(width < 1 ? 1 : width) {
  // With no box or no model, mBoxUID keeps its initial kNoBox.
  VXOChannelRefModel* model = VXOQueryChannelRefModel();
  if (box != nullptr && model != nullptr) mBoxUID = model->QueryUniqueID(box);
}

// mWidth stays 1 here and is not the bus's width; QueryRefWidth asks the bus for that.
VXOChannelRef::VXOChannelRef(VXOMixerBus* bus, SInt32 side, SInt32 first)
    : mType(kMixBus), mMixBus(bus), mIsInput(side), mIndex(first) {}

// For a bus the side and first channel are ignored, so references to one bus at mIndex 0 and 2 are
// equal. Bus and strip pointers are compared as they stand, without a check that the object is
// alive, so two references to the same deleted bus still match.
bool VXOChannelRef::operator==(const VXOChannelRef& other) const {
  if (mType != other.mType) return false;
  switch (mType) {
    case kBoxChannels:
      return mBoxUID == other.mBoxUID && mIsInput == other.mIsInput && mIndex == other.mIndex &&
             mWidth == other.mWidth;
    case kMixBus:
      return mMixBus == other.mMixBus;
    case kStripSlotOutput:
      return mStripRef == other.mStripRef && mSlot == other.mSlot;
    default:
      return false;
  }
}

// The pointer is handed to QueryIsValid before anything is called through it, since the strip may
// already be deleted.
VXOAbstractChannelStrip* VXOChannelRef::Strip() const {
  return mType == kStripSlotOutput && VXOAbstractChannelStrip::QueryIsValid(mStripRef) ? mStripRef : nullptr;
}

KDXVXOBackingData* VXOChannelRef::Box() const {
  if (mType != kBoxChannels) return nullptr;
  VXOChannelRefModel* model = VXOQueryChannelRefModel();
  return model ? model->FindUnit(mBoxUID) : nullptr;
}

// The caller must pass a box it got from Box(), because the model is used here without a null
// test. name is assigned only at the end, from a local.
void VXOChannelRef::JoinInputNames(KDXVXOBackingData* box, bool hardware, KDXString& name) const {
  VXOChannelRefModel* model = VXOQueryChannelRefModel();
  KDXString joined("");
  const SInt32 width = mWidth < 1 ? 1 : mWidth;
  for (SInt32 i = 0; i < width; i++) {
    // A fresh string each round keeps an earlier path's name from being repeated if the model
    // leaves this one unset.
    KDXString one("");
    if (hardware)
      model->QueryNthInputPathHardwareName(box, mIndex + i, one);
    else
      model->QueryNthInputPathUserName(box, mIndex + i, one);
    KDXString::SuffixAppend(joined, one, nullptr);
    // The slash goes between names only: a width of 2 gets one, a width of 1 none.
    if (i + 1 < width) joined += KDXString("/");
  }
  name = joined;
}

// A strip slot or empty reference falls through to Box(), which is null for both, and so leaves
// name alone.
void VXOChannelRef::QueryContainerName(KDXString& name) const {
  if (mType == kMixBus) {
    name = "";
  } else if (KDXVXOBackingData* box = Box()) {
    VXOQueryChannelRefModel()->QueryBoxName(box, name);
  }
}

void VXOChannelRef::QueryContainerShortName(KDXString& name) const {
  if (mType == kMixBus) {
    name = "Bus";
  } else if (Box() != nullptr) {
    char digits[16];
    // Only the low 24 bits of the id are shown, so 0x01000010 prints as 16. The largest value,
    // 16777215, has eight digits and fits the buffer.
    std::snprintf(digits, sizeof digits, "%d", int(mBoxUID & 0x00FFFFFF));
    name = digits;
  }
}

void VXOChannelRef::QueryHardwareName(KDXString& name) const {
  if (mType == kMixBus) {
    name = "Bus";
  } else if (KDXVXOBackingData* box = Box()) {
    if (mIsInput != 0)
      JoinInputNames(box, true, name);
    else
      VXOQueryChannelRefModel()->QueryNthOutputPathHardwareName(box, mIndex, name);
  }
}

void VXOChannelRef::QueryUserName(KDXString& name, SInt32 subChannel) const {
  switch (mType) {
    case kMixBus:
      if (VXOMixerBus* bus = LiveBus(mMixBus)) bus->QueryBusName(name);
      return;
    case kStripSlotOutput:
      if (Strip() != nullptr) mStripRef->QueryName(name);
      return;
    case kBoxChannels:
      break;
    default:
      return;
  }
  KDXVXOBackingData* box = Box();
  if (box == nullptr) return;
  VXOChannelRefModel* model = VXOQueryChannelRefModel();
  // Outputs are tested first, so subChannel has no effect on them, not even when it is out of
  // range.
  if (mIsInput == 0) {
    model->QueryNthOutputPathUserName(box, mIndex, name);
  } else if (subChannel == -1) {
    JoinInputNames(box, false, name);
  } else if (subChannel < 0 || subChannel >= mWidth) {
    // Below -1 names a path before the group: as wrong as one past it.
    name = "Invalid Subpath Index!";
  } else {
    // subChannel counts from the start of the group: with mIndex 4 and mWidth 2, subChannel 1
    // names path 5, and 2 has already been turned away above.
    model->QueryNthInputPathUserName(box, mIndex + subChannel, name);
  }
}

void VXOChannelRef::QueryRoutingName(KDXString& name) const {
  if (mType == kBoxChannels)
    QueryHardwareName(name);
  else if (mType == kMixBus || mType == kStripSlotOutput)
    QueryUserName(name, -1);
}

// The refresh at the end runs whether or not a target was found, and is skipped when none is
// installed.
void VXOChannelRef::SetUserName(const KDXString& name) {
  if (mType == kMixBus) {
    if (VXOMixerBus* bus = LiveBus(mMixBus)) bus->SetBusName(name);
  } else if (mType == kStripSlotOutput) {
    if (Strip() != nullptr) mStripRef->SetName(name);
  } else if (KDXVXOBackingData* box = Box()) {
    if (mIsInput != 0)
      VXOQueryChannelRefModel()->SetNthInputPathUserName(box, mIndex, name);
    else
      VXOQueryChannelRefModel()->SetNthOutputPathUserName(box, mIndex, name);
  }
  // The Record Panel's track lanes show the channel names.
  if (VXORecorderRefresh refresh = VXOQueryRecorderRefresh()) refresh();
}

// A group of channels reports the type of its first one. An empty reference has no box and so gets
// kNoBoxPathType.
KDXAudioPathType VXOChannelRef::QueryPathType() const {
  if (mType == kMixBus) return kBusPathType;
  if (mType == kStripSlotOutput) return kStripSlotPathType;
  KDXVXOBackingData* box = Box();
  if (box == nullptr) return kNoBoxPathType;
  VXOChannelRefModel* model = VXOQueryChannelRefModel();
  return mIsInput != 0 ? model->QueryInputPathType(box, mIndex) : model->QueryOutputPathType(box, mIndex);
}

KDXVXOBackingData* VXOChannelRef::QueryBox() const {
  if (mType == kMixBus) {
    VXOMixerBus* bus = LiveBus(mMixBus);
    return bus ? bus->QueryBox() : nullptr;
  }
  return Box();
}

// Box channels answer from the stored width without looking up the box, so the width survives a
// box that is absent. A missing bus or strip counts as one channel.
SInt32 VXOChannelRef::QueryRefWidth() const {
  switch (mType) {
    case kBoxChannels:
      return mWidth;
    case kMixBus: {
      VXOMixerBus* bus = LiveBus(mMixBus);
      return bus ? SInt32(bus->QueryWidth()) : 1;
    }
    case kStripSlotOutput:
      return Strip() != nullptr ? SInt32(mStripRef->QueryStripWidth()) : 1;
    default:
      return 1;
  }
}

VXOPlugInProcessingHost* VXOChannelRef::QueryHost() const {
  switch (mType) {
    case kBoxChannels: {
      KDXVXOBackingData* box = Box();
      return box ? VXOQueryChannelRefModel()->QueryUbergraphHost(box) : nullptr;
    }
    case kMixBus: {
      VXOMixerBus* bus = LiveBus(mMixBus);
      return bus ? bus->QueryOutputHost() : nullptr;
    }
    case kStripSlotOutput: {
      // Two steps can fail here: the strip may be gone, or it may have no owning graph. Both give
      // a null host.
      VXOPlugInGraphBase* graph = Strip() != nullptr ? mStripRef->QueryOwningGraph() : nullptr;
      return graph ? graph->QueryPlugInProcessingHost() : nullptr;
    }
    default:
      return nullptr;
  }
}

// n is added to mIndex and is not compared with the width here, so keeping it in range is up to
// the caller: with mIndex 2, n = 1 asks for channel 3.
VXOPlugInGraphBase::NodeSourceTuple VXOChannelRef::QueryGraphSource(SInt32 n) const {
  switch (mType) {
    case kBoxChannels: {
      // The box's channels enter the mixer graph as static inputs, on
      // either side.
      KDXVXOBackingData* box = Box();
      if (box == nullptr) return EmptySource();
      return VXOPlugInGraphBase::NodeSourceTuple(
          kVXOPlugInNodeInputPseudoNode, VXOQueryChannelRefModel()->QueryNthInputUbergraphSource(box, mIndex + n));
    }
    case kMixBus: {
      VXOMixerBus* bus = LiveBus(mMixBus);
      if (bus == nullptr) return EmptySource();
      return mIsInput != 0 ? bus->QueryMixerInputSource(mIndex + n) : bus->QueryMixerOutputPin(mIndex + n);
    }
    case kStripSlotOutput:
      if (Strip() == nullptr) return EmptySource();
      return mStripRef->QuerySlotOutputSource(mSlot, mIndex + n);
    default:
      return EmptySource();
  }
}

// The calls run in one fixed order for reading and writing. mType has to be read before the kind
// tests below, as they decide whether the bus or strip keys are asked for at all.
void VXOChannelRef::ArchiveWith(QVArchiver* archiver, long version) {
  const bool reading = archiver->QueryIsUnarchiving();
  // Writing leaves the reference as it is: the id is mapped in a local.
  unsigned long uniqueID = mBoxUID;
  // This mapping counts when writing; on reading, the archived id takes its place and is mapped
  // after the Archive call. kNoBox is kept out of both lookups, so a reference without a box stays
  // one.
  if (UInt32(uniqueID) != kNoBox) uniqueID = Mapped(UInt32(uniqueID));
  ArchiveField(archiver, "mType", mType);
  archiver->Archive("mBoxUID", uniqueID);
  // On reading this moves a reference from a stored box onto the box it is
  // mapped to.
  if (UInt32(uniqueID) != kNoBox) uniqueID = Mapped(UInt32(uniqueID));
  if (reading) mBoxUID = UInt32(uniqueID);
  ArchiveField(archiver, "mIsInput", mIsInput);
  ArchiveField(archiver, "mIndex", mIndex);
  if (mType == kMixBus) {
    // Written whole the first time, then by reference; made by its factory
    // on reading. A bus that is gone is written as none.
    VXOMixerBus* bus = reading ? nullptr : LiveBus(mMixBus);
    // bus is a local, so writing a dead bus as none does not clear mMixBus in the reference
    // itself.
    archiver->ArchiveObject("mMixBus", bus, true);
    if (reading) mMixBus = bus;
  }
  if (mType == kStripSlotOutput) {
    VXOArchiveStripField(archiver, "mStripRef", mStripRef);
    ArchiveField(archiver, "mSlot", mSlot);
  }
  // A version 0 record has no mWidth key, so it must not be asked for one.
  if (version >= 1) {
    ArchiveField(archiver, "mWidth", mWidth);
    // A reference has at least one channel, whatever a damaged archive says.
    if (reading && mWidth < 1) mWidth = 1;
  } else if (reading) {
    // The reference being read into may hold a width from earlier use, so it is reset rather than
    // left.
    mWidth = 1;
  }
}

extern "C" VXOChannelRef* VXOChannelRef_Factory() { return new VXOChannelRef(); }
