// The FireWire controller of the bus the kernel follows: one per bus, a
// child of the registry root. It publishes a device and its units for each
// node that arrives. A bus reset, or a node that leaves, suspends the node's
// device and units (kIOMessageServiceIsSuspended); a node back within
// kDepartureGraceNanos resumes them (kIOMessageServiceIsResumed), one away
// longer is terminated with them. It keeps the user-object exporter of the
// bus's user clients. Any thread; bus events are handled on the thread that
// noticed them, terminations on the controller's work loop.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/IOService.h"

namespace vxo::sim {
class Bus;
}
class IOFireWireDevice;
class IOFireWireUnit;
class IOTimerEventSource;

// Objects user space names by handle (from 1).
class IOFWUserObjectExporter : public OSObject {
  OSDeclareDefaultStructors(IOFWUserObjectExporter)
 public:
  static IOFWUserObjectExporter* create();
  IOReturn addObject(OSObject* object, UInt32* outHandle);
  void removeObject(UInt32 handle);
  // Retained for the caller, or null.
  OSObject* lookupObject(UInt32 handle) const;
  // 0 when the object is not exported.
  UInt32 lookupHandle(const OSObject* object) const;

 protected:
  void free() override;

 private:
  IOFWUserObjectExporter() = default;
  mutable std::mutex fMutex;
  std::map<UInt32, OSObject*> fObjects;  // retained
  UInt32 fNext = 1;
};

class IOFireWireController : public IOService {
  OSDeclareDefaultStructors(IOFireWireController)
 public:
  IOWorkLoop* getWorkLoop() const override { return fWorkLoop; }
  IOFWUserObjectExporter* getExporter() const { return fExporter; }
  UInt32 getGeneration() const;
  std::shared_ptr<vxo::sim::Bus> Bus() const { return fBus; }
  // The bus cycle time (IOFWIsoch.h has the layout).
  IOReturn getCycleTime(UInt32* cycleTime);
  void stop(IOService* provider) override;

  // A controller of the bus, registered below the root; Start publishes the
  // nodes present and follows the bus from then on.
  static IOFireWireController* withBus(std::shared_ptr<vxo::sim::Bus> bus);
  void Start();
  // Stops following the bus and terminates (the caller releases it).
  void Detach();

 protected:
  void free() override;

 private:
  struct Node {
    IOFireWireDevice* device = nullptr;  // retained
    uint64_t awaySince = 0;              // host time; 0 while on the bus
  };
  void Arrive(UInt64 guid);
  void Depart(UInt64 guid);
  void Reset();
  static void GraceTimerAction(OSObject* owner, IOTimerEventSource* sender);
  void TerminateAway();

  std::shared_ptr<vxo::sim::Bus> fBus;
  uint64_t fListener = 0;
  IOWorkLoop* fWorkLoop = nullptr;
  IOTimerEventSource* fGraceTimer = nullptr;
  IOFWUserObjectExporter* fExporter = nullptr;
  std::mutex fNodesMutex;
  std::map<UInt64, Node> fNodes;
};

namespace vxo::kernel {
// How long a departed node keeps its device.
constexpr uint64_t kDepartureGraceNanos = 3000000000ull;
// The bus the kernel follows: the controller of the previous one is
// terminated with its devices, one for the new one (null: none) publishes
// its nodes; the bus followed already changes nothing. For start-up and tests.
void UseFireWireBus(std::shared_ptr<vxo::sim::Bus> bus);
std::shared_ptr<vxo::sim::Bus> FireWireBus();
}  // namespace vxo::kernel
