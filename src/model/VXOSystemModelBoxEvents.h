// What the box events need of the system model; the model implements it.
// The shell registers the model with the box access library's connection
// as this interface (the reference value is a VXOSystemModelBoxEvents*),
// and its 'VXOh' handlers call it on the main thread.
#pragma once

#include <cstdint>

struct VXOConnection;

class VXOSystemModelBoxEvents {
 public:
  virtual ~VXOSystemModelBoxEvents() = default;
  virtual void UnitAdded(VXOConnection* connection, uint32_t uniqueID) = 0;
  virtual void UnitRemoved(VXOConnection* connection, uint32_t uniqueID) = 0;
  virtual void UnitSRChanged(VXOConnection* connection, uint32_t uniqueID) = 0;
};
