// Seam of the mixer model: the operations the system model and the strips
// call on it before the mixer model is built. It keeps the busses
// (VXOMixerModelSeam.h) and strips it is given and owns them; it refers to
// a unit through the strips of that unit's inputs and the busses they
// feed; its strip-parameter hooks mark the console state changed. The
// mixer model's work replaces this file. It archives nothing but its own
// object. Main thread only.
#pragma once

#include <vector>

#include "platform/core/CoreTypes.h"

class KDXString;
class KDXVXOBackingData;
class VXOAbstractChannelStrip;
class VXOChannelRef;
class VXOMixerBus;
enum VXOPathConfigurationType : SInt32;
class QVArchiver;

class VXOAbstractMixer {
 public:
  VXOAbstractMixer() = default;
  // Deletes its strips and busses.
  virtual ~VXOAbstractMixer();
  VXOAbstractMixer(const VXOAbstractMixer&) = delete;
  VXOAbstractMixer& operator=(const VXOAbstractMixer&) = delete;

  virtual const char* GetFactoryName() const { return "VXOAbstractMixer"; }
  virtual long GetArchiveVersionNumber() const { return 1; }
  virtual void ArchiveWith(QVArchiver* /*archiver*/, long /*version*/) {}
  // Every bus hands its proxy to its strips.
  virtual void UpdateModelMapping();
  // Whether the bus is a live bus of this mixer.
  virtual bool IsValidObject(const VXOMixerBus* bus) const;

  // A bus named name ("Bus %d" with the bus count + 1 when empty), added at
  // position (-1, or past the end, appends).
  virtual VXOMixerBus* NewBus(const KDXString& name, VXOPathConfigurationType type, int dedicatedSolo,
                              long position);
  // A strip of the referenced channels (as wide as the reference) on bus,
  // or on none; the mixer owns it. A strip fed by another strip's slot
  // joins that strip's graph at once.
  virtual VXOAbstractChannelStrip* NewHardwareStrip(const VXOChannelRef& source, VXOMixerBus* bus);
  // Takes the strip out and deletes it; nothing for a strip not in the mixer.
  virtual void RemoveStrip(VXOAbstractChannelStrip* strip);
  // The live strips whose target bus is bus (none: those without one), in
  // mixer order.
  std::vector<VXOAbstractChannelStrip*> QueryStripsAssignedToBus(const VXOMixerBus* bus) const;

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

  // Whether a strip or bus of the mixer goes through the unit.
  virtual bool QueryDoesReferenceUnit(KDXVXOBackingData* unit);
  // Removes those strips and busses, last first; whether any went.
  virtual bool DeleteElementsThatReferenceUnit(KDXVXOBackingData* unit);
  // RefreshBusMeters on every bus.
  virtual void RefreshAllBusMeters() {}

  long QueryNumberOfBusses() const { return long(fBusses.size()); }
  VXOMixerBus* QueryNthBus(long n) const;
  long QueryNumberOfStrips() const { return long(fStrips.size()); }
  VXOAbstractChannelStrip* QueryNthStrip(long n) const;

 private:
  std::vector<VXOMixerBus*> fBusses;
  std::vector<VXOAbstractChannelStrip*> fStrips;
};

inline VXOAbstractMixer* VXOAbstractMixer_Factory() { return new VXOAbstractMixer; }
