// Seam of the mixer model: the operations the system model calls on it
// before the mixer model is built. This one is the empty mixer (no strips,
// no busses), so it refers to no unit and has no meters to refresh; it
// archives nothing but its own object. The mixer model's work replaces
// this file. Main thread only.
#pragma once

class KDXVXOBackingData;
class QVArchiver;

// A bus of the mixer, as the send window and archived references name it.
class VXOMixerBus {
 public:
  virtual ~VXOMixerBus() = default;
};

class VXOAbstractMixer {
 public:
  VXOAbstractMixer() = default;
  virtual ~VXOAbstractMixer() = default;
  VXOAbstractMixer(const VXOAbstractMixer&) = delete;
  VXOAbstractMixer& operator=(const VXOAbstractMixer&) = delete;

  virtual const char* GetFactoryName() const { return "VXOAbstractMixer"; }
  virtual long GetArchiveVersionNumber() const { return 1; }
  virtual void ArchiveWith(QVArchiver* /*archiver*/, long /*version*/) {}
  // Points the mixer's references at the model's units after a read.
  virtual void UpdateModelMapping() {}
  // Whether the bus is a live bus of this mixer.
  virtual bool IsValidObject(const VXOMixerBus* /*bus*/) const { return false; }

  // Whether a strip or bus of the mixer goes through the unit's main host.
  virtual bool QueryDoesReferenceUnit(KDXVXOBackingData* /*unit*/) { return false; }
  // Removes those strips and busses as undoable steps; whether any went.
  virtual bool DeleteElementsThatReferenceUnit(KDXVXOBackingData* /*unit*/) { return false; }
  // RefreshBusMeters on every bus.
  virtual void RefreshAllBusMeters() {}
};

inline VXOAbstractMixer* VXOAbstractMixer_Factory() { return new VXOAbstractMixer; }
