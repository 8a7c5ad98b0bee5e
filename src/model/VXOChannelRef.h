// VXOChannelRef, the mixer model's name for a signal: a run of input or
// output channels of one box (kind 0), one mixer bus (kind 1), or the
// output of one slot of a channel strip (kind 2). A small value, copied
// freely; it owns nothing. A box is named by its unique id and looked up in
// the system model at every query, so a reference to a box the model does
// not hold stays valid and answers as one without a box: names unchanged,
// path type 13, no box, no host, the empty graph source; a strip that is
// gone answers the same way. Busses are reached through the services of
// VXOChannelRefServices.h.
// Archived as an object of its own ("VXOChannelRef", version 1).
// Main thread only.
#pragma once

#include "hosting/VXOPlugInGraph.h"
#include "platform/core/CoreTypes.h"

class KDXString;
class KDXVXOBackingData;
class QVArchiver;
class VXOAbstractChannelStrip;
class VXOMixerBus;
class VXOPlugInProcessingHost;

typedef SInt32 KDXAudioPathType;

class VXOChannelRef final {
 public:
  enum : SInt32 { kEmpty = -1, kBoxChannels = 0, kMixBus = 1, kStripSlotOutput = 2 };
  static constexpr UInt32 kNoBox = 0xFFFFFFFF;
  // The path types that are not a box's own.
  static constexpr KDXAudioPathType kBusPathType = 5;
  static constexpr KDXAudioPathType kStripSlotPathType = 8;
  static constexpr KDXAudioPathType kNoBoxPathType = 13;

  // The empty reference (kind -1), as the archive factory makes it.
  VXOChannelRef() = default;
  // Channels first .. first + width - 1 of the box's inputs (isInput 1) or
  // outputs (0); a width below 1 is taken as 1. A null box names no box.
  VXOChannelRef(KDXVXOBackingData* box, SInt32 isInput, SInt32 first, SInt32 width);
  // The bus's mixer input sources (side non-zero) or its mixer output, from
  // channel first.
  VXOChannelRef(VXOMixerBus* bus, SInt32 side, SInt32 first);
  VXOChannelRef(const VXOChannelRef&) = default;
  VXOChannelRef& operator=(const VXOChannelRef&) = default;

  // Archiving, in this order as the archiver expects.
  virtual const char* GetFactoryName() const { return "VXOChannelRef"; }
  virtual UInt32 GetArchiveVersionNumber() const { return 1; }
  // Writes or reads the fields; version 0 has no width (it reads as 1).
  // A box id is read through the model's stored-to-connected mapping, and
  // written as mapped without the reference changing.
  virtual void ArchiveWith(QVArchiver* archiver, long version);

  // Same kind, and: kind 0 the same box, side, first channel and width;
  // kind 1 the same bus; kind 2 the same strip and slot. Any other kind is
  // unequal, also to itself.
  bool operator==(const VXOChannelRef& other) const;

  // Each leaves name as it was when it has nothing to say.
  // Kind 0: the box's name; kind 1: "".
  void QueryContainerName(KDXString& name) const;
  // Kind 0: the box's serial number in decimal; kind 1: "Bus".
  void QueryContainerShortName(KDXString& name) const;
  // Kind 0: the output's name, or the inputs' names joined ("In 1/2");
  // kind 1: "Bus".
  void QueryHardwareName(KDXString& name) const;
  // Kind 1: the bus's name; kind 2: the strip's name; kind 0: as the
  // hardware name with subChannel -1, else the one input's user name, or
  // "Invalid Subpath Index!" for a sub-channel outside the width (outputs:
  // always the first output's user name).
  void QueryUserName(KDXString& name, SInt32 subChannel) const;
  // Kind 0: the hardware name; kinds 1 and 2: the whole group's user name.
  void QueryRoutingName(KDXString& name) const;
  // Renames the bus, the strip, or the box's first channel of the group;
  // then asks the Record Panel to redraw its track names.
  void SetUserName(const KDXString& name);

  KDXAudioPathType QueryPathType() const;
  VXOMixerBus* QueryBus() const { return mType == kMixBus ? mMixBus : nullptr; }
  // Kind 0: the box's unit; kind 1: the unit hosting the bus; else null.
  KDXVXOBackingData* QueryBox() const;
  SInt32 QueryChannelNum() const { return mType == kBoxChannels ? mIndex : -1; }
  SInt32 QueryRefWidth() const;
  // The processing host whose graph carries the signal, or null.
  VXOPlugInProcessingHost* QueryHost() const;
  // The graph output that carries channel n; the empty tuple when the box,
  // bus or strip is missing.
  VXOPlugInGraphBase::NodeSourceTuple QueryGraphSource(SInt32 n) const;

  // The fields, in this order; their names are the archive keys. A kind-2
  // reference is filled in field by field by its maker.
  SInt32 mType = kEmpty;
  VXOMixerBus* mMixBus = nullptr;
  UInt32 mBoxUID = kNoBox;
  SInt32 mIsInput = 0;
  SInt32 mIndex = -1;
  SInt32 mWidth = 1;
  VXOAbstractChannelStrip* mStripRef = nullptr;
  SInt32 mSlot = -1;

 private:
  // The unit of a kind-0 reference, or null.
  KDXVXOBackingData* Box() const;
  // The strip of a kind-2 reference while it is alive, or null.
  VXOAbstractChannelStrip* Strip() const;
  // The names of paths mIndex .. mIndex + mWidth - 1 joined ("In 1/2").
  void JoinInputNames(KDXVXOBackingData* box, bool hardware, KDXString& name) const;
};

// The empty reference for the object archiver; the caller owns it.
extern "C" VXOChannelRef* VXOChannelRef_Factory();
