// Seam of the mixer model: the operations the system model calls on it
// before the mixer model is built. This one is the empty mixer (no strips,
// no busses), so it refers to no unit and has no meters to refresh. The
// mixer model's work replaces this file. Main thread only.
#pragma once

class KDXVXOBackingData;

class VXOAbstractMixer {
 public:
  VXOAbstractMixer() = default;
  virtual ~VXOAbstractMixer() = default;
  VXOAbstractMixer(const VXOAbstractMixer&) = delete;
  VXOAbstractMixer& operator=(const VXOAbstractMixer&) = delete;

  // Whether a strip or bus of the mixer goes through the unit's main host.
  virtual bool QueryDoesReferenceUnit(KDXVXOBackingData* /*unit*/) { return false; }
  // Removes those strips and busses as undoable steps; whether any went.
  virtual bool DeleteElementsThatReferenceUnit(KDXVXOBackingData* /*unit*/) { return false; }
  // RefreshBusMeters on every bus.
  virtual void RefreshAllBusMeters() {}
};
