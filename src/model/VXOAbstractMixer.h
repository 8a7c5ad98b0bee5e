// VXOAbstractMixer: the console's one mixer model, the ordered list of
// channel strips and the ordered list of mix busses. It owns both (strips
// go first when it is destroyed), adds and removes them as undoable steps
// in the mixer's undo manager, answers which strips belong to or are fed
// by a bus, batches graph changes over all busses, keeps every bus's
// proxies in step with the hosts its strips run on, drops what lives on a
// forgotten box, and hears every strip parameter change (marking the
// console state dirty). Main thread only.
#pragma once

#include <vector>

#include "model/VXOMixerBus.h"
#include "platform/core/CoreTypes.h"

class KDXString;
class KDXVXOBackingData;
class VXOAbstractChannelStrip;
class VXOChannelRef;
class QVArchiver;

class VXOAbstractMixer {
 public:
  VXOAbstractMixer() = default;
  VXOAbstractMixer(const VXOAbstractMixer&) = delete;
  VXOAbstractMixer& operator=(const VXOAbstractMixer&) = delete;

  // Archive record "VXOAbstractMixer", version 0: "mNumBusses", the busses
  // ("mBusses[%d]"), "mNumChannelStrips", the strips ("mChannelStrips[%d]").
  // Reading throws malformedArchive for a count beyond the bytes left and
  // invalidArchive for a strip whose target bus, or a bus a strip's source
  // names, is not one of this mixer's.
  virtual const char* GetFactoryName() const { return "VXOAbstractMixer"; }
  virtual long GetArchiveVersionNumber() const { return 0; }
  virtual void ArchiveWith(QVArchiver* archiver, long version);

  // The strip-parameter hooks: a strip calls its owner's after it stored
  // and applied a changed value. Each marks the console state changed (the
  // document dirty, the state push re-armed); DoSetPanPolar does nothing.
  virtual void DoSetFaderGain(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPan_LR(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPan_FB(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPanDivergence(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPan(VXOAbstractChannelStrip* strip, double lr, double fb);
  virtual void DoSetPanPolar(VXOAbstractChannelStrip*, double, double) {}
  virtual void DoSetPanDirectivity(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPanAngle(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetInputPath(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetInputGain(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPhantomPower(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetLimiterEnabled(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetLimiterThreshold(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetPhaseInvertEnabled(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetDelay(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetCharacterType(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetCharacterBypass(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetMute(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetSolo(VXOAbstractChannelStrip* strip, double value);
  virtual void DoSetRecordEnable(VXOAbstractChannelStrip* strip, double value);

  // Deletes every strip, in order, then every bus, in order.
  virtual ~VXOAbstractMixer();
  // In one all-graphs batch: every bus maps its proxies, every bus
  // refreshes its side chains, every strip without a bus reconnects to its
  // graph.
  virtual void UpdateModelMapping();
  // A new empty mixer.
  virtual VXOAbstractMixer* CloneFactory() { return new VXOAbstractMixer; }

  // ---- strips
  long QueryNumberOfStrips() const { return long(mChannelStrips.size()); }
  // None outside 0 to count - 1.
  VXOAbstractChannelStrip* QueryNthStrip(long n) const;
  // -1 when absent.
  long QueryStripPosition(const VXOAbstractChannelStrip* strip) const;
  // Own undo group (a delete step); the mixer owns the strip, appended.
  void AddStrip(VXOAbstractChannelStrip* strip);
  // A hardware strip for box channels, a strip's slot or the empty
  // reference (as wide as the reference), a bus-return strip for a bus;
  // none for another kind or a source bus cannot take. Set on bus, added.
  virtual VXOAbstractChannelStrip* NewHardwareStrip(const VXOChannelRef& source, VXOMixerBus* bus);
  // Nothing for a strip not in the mixer; else taken out and, in one undo
  // group, its inserts and an add step recorded; then deleted.
  virtual void RemoveStrip(VXOAbstractChannelStrip* strip);
  // The live strips whose target bus is bus (none: those without one), in
  // mixer order.
  std::vector<VXOAbstractChannelStrip*> QueryStripsAssignedToBus(const VXOMixerBus* bus) const;
  // The strips whose source references include the bus, in mixer order.
  std::vector<VXOAbstractChannelStrip*> QueryStripsSourcedByBus(VXOMixerBus* bus) const;
  long QueryNumberOfSendStripsAssignedToBus(const VXOMixerBus* bus) const;
  VXOAbstractChannelStrip* QueryStripWithChannelAssignedToBus(const VXOChannelRef& source,
                                                              const VXOMixerBus* bus) const;
  bool QueryIsInputChannelAssignedToBus(const VXOChannelRef& source, const VXOMixerBus* bus) const {
    return QueryStripWithChannelAssignedToBus(source, bus) != nullptr;
  }

  // ---- busses
  long QueryNumBusses() const { return long(mBusses.size()); }
  long QueryNumberOfBusses() const { return QueryNumBusses(); }
  VXOMixerBus* QueryNthBus(long n) const;
  long QueryBusPosition(const VXOMixerBus* bus) const;
  // Whether the bus is one of this mixer's.
  bool IsValidObject(const VXOMixerBus* bus) const { return QueryBusPosition(bus) >= 0; }
  // Own undo group (a delete step); inserted before position (-1, or past
  // the end, appends); the mixer becomes its owner.
  void AddBus(VXOMixerBus* bus, long position);
  // An empty name is "Bus %d" with the number of busses + 1.
  VXOMixerBus* NewBus(const KDXString& name, VXOPathConfigurationType type, long dedicatedSolo, long position);
  // Not undoable; nothing when from equals to or either is out of range.
  void MoveBusTo(long from, long to);
  // Takes the bus out, posts 'bDEL', leaves its strips unassigned, records
  // its re-creation in one undo group, deletes it.
  void RemoveBus(VXOMixerBus* bus);

  // ---- boxes, batching, meters
  // Whether a strip lives in the box's mixer host's graph or a bus outputs
  // on that host.
  bool QueryDoesReferenceUnit(KDXVXOBackingData* box) const;
  // Those strips and busses removed, last first, in one undo group; whether
  // any went.
  bool DeleteElementsThatReferenceUnit(KDXVXOBackingData* box);
  void AccumulateChanges(VXOHostSet* hosts);
  void RefreshAllMeterData();

 private:
  SInt32 mNumChannelStrips = 0;
  std::vector<VXOAbstractChannelStrip*> mChannelStrips;
  SInt32 mNumBusses = 0;
  std::vector<VXOMixerBus*> mBusses;
  // Reading: every bus and send strip an insert names is the mixer's own,
  // else invalidArchive.
  void CheckInsertReferences();
  // Busses an archive made for strips outside the bus list: not the
  // mixer's, deleted with it.
  std::vector<VXOMixerBus*> fStrayBusses;
};

inline VXOAbstractMixer* VXOAbstractMixer_Factory() { return new VXOAbstractMixer; }
