// Seam of the mixer model: the operations the system model calls on it
// before the mixer model is built. It keeps the busses and strips it is
// given (VXOMixerModelSeam.h) and owns them; it refers to a unit through
// the strips of that unit's inputs and the busses they feed. The mixer
// model's work replaces this file. It archives nothing but its own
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
  // Points the mixer's references at the model's units after a read.
  virtual void UpdateModelMapping() {}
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
