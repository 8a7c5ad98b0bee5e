/*
 * Turns the nodes of a simulated FireWire bus into registry devices and units, and swaps the whole
 * set when the kernel follows another bus. Bus events enter through the listener set in Start()
 * and go to Arrive(), Depart() or Reset(), which share fNodes under fNodesMutex. A node that
 * leaves is only marked with the time; the grace timer later ends its device unless it came back.
 * Shared objects are retained under a lock, while messages, terminations and releases run outside
 * it, because they can call back into this code.
 */
#include "platform/kernel/IOFireWireController.h"

#include <vector>

#include "platform/core/Clock.h"
#include "platform/kernel/IOFireWireDevice.h"
#include "platform/kernel/IOWorkLoop.h"
#include "sim/bus/Bus.h"
#include "sim/bus/ConfigROM.h"

IOFWUserObjectExporter* IOFWUserObjectExporter::create() { return new IOFWUserObjectExporter; }

IOReturn IOFWUserObjectExporter::addObject(OSObject* object, UInt32* outHandle) {
  if (object == nullptr || outHandle == nullptr) return kIOReturnBadArgument;
  std::lock_guard lock(fMutex);
  // Handles count up from 1, which leaves 0 to mean not exported. An object added twice gets two
  // handles and two references.
  object->retain();
  *outHandle = fNext++;
  fObjects[*outHandle] = object;
  return kIOReturnSuccess;
}

void IOFWUserObjectExporter::removeObject(UInt32 handle) {
  OSObject* object = nullptr;
  {
    std::lock_guard lock(fMutex);
    auto it = fObjects.find(handle);
    if (it == fObjects.end()) return;
    object = it->second;
    fObjects.erase(it);
  }
  // Released after the lock is gone: a last release runs the object's free(), and fMutex can't be
  // locked again by the same thread if that comes back here.
  object->release();
}

OSObject* IOFWUserObjectExporter::lookupObject(UInt32 handle) const {
  std::lock_guard lock(fMutex);
  auto it = fObjects.find(handle);
  if (it == fObjects.end()) return nullptr;
  // Retained while still locked, or a removeObject() on another thread could free the object
  // before the caller has it.
  it->second->retain();
  return it->second;
}

UInt32 IOFWUserObjectExporter::lookupHandle(const OSObject* object) const {
  std::lock_guard lock(fMutex);
  for (auto& [handle, o] : fObjects) {
    if (o == object) return handle;
  }
  return 0;
}

void IOFWUserObjectExporter::free() {
  std::map<UInt32, OSObject*> objects;
  {
    std::lock_guard lock(fMutex);
    objects.swap(fObjects);
  }
  for (auto& [handle, o] : objects) o->release();
  OSObject::free();
}

namespace {

// A nub's properties: the node's GUID, and for a unit its directory's keys.
template <class Nub>
Nub* MakeNub(UInt64 guid) {
  auto* nub = new Nub;
  nub->init();
  nub->setName(nub->getClassName());
  nub->setProperty("GUID", guid, 64);
  return nub;
}

// Tells the node's units, then its device.
void MessageNode(IOFireWireDevice* device, UInt32 message) {
  OSIterator* units = device->getClientIterator();
  // The client list can also hold user clients attached to the device; the cast passes them over,
  // so only units are told here.
  while (OSObject* client = units->getNextObject()) {
    if (auto* unit = OSDynamicCast(IOFireWireUnit, client)) unit->messageClients(message);
  }
  units->release();
  device->messageClients(message);
}

}  // namespace

IOFireWireController* IOFireWireController::withBus(std::shared_ptr<vxo::sim::Bus> bus) {
  auto* c = new IOFireWireController;
  c->init();
  c->setName("FireWire");
  c->fBus = std::move(bus);
  c->fWorkLoop = IOWorkLoop::workLoop();
  c->fGraceTimer = IOTimerEventSource::timerEventSource(c, GraceTimerAction);
  c->fWorkLoop->addEventSource(c->fGraceTimer);
  c->fExporter = IOFWUserObjectExporter::create();
  c->attachToParent(IORegistryEntry::getRegistryRoot());
  c->registerService();
  return c;
}

void IOFireWireController::Start() {
  if (!fBus) return;
  // Events of the bus from now on, then the nodes already there (an arrival
  // seen twice publishes once).
  fListener = fBus->AddListener([this](const vxo::sim::BusEvent& event) {
    switch (event.kind) {
      case vxo::sim::BusEvent::kArrived: Arrive(event.guid); break;
      case vxo::sim::BusEvent::kDeparted: Depart(event.guid); break;
      case vxo::sim::BusEvent::kReset: Reset(); break;
    }
  });
  for (vxo::sim::Guid guid : fBus->Nodes()) Arrive(guid);
}

void IOFireWireController::Detach() {
  // Not under any lock: removal waits for a delivery in progress.
  if (fBus && fListener != 0) fBus->RemoveListener(fListener);
  fListener = 0;
  terminate();
}

UInt32 IOFireWireController::getGeneration() const { return fBus ? fBus->Generation() : 0; }

void IOFireWireController::Arrive(UInt64 guid) {
  IOFireWireDevice* known = nullptr;
  {
    std::lock_guard lock(fNodesMutex);
    auto it = fNodes.find(guid);
    if (it != fNodes.end()) {
      if (it->second.awaySince == 0) return;  // seen already
      it->second.awaySince = 0;
      known = it->second.device;
      known->retain();
    }
  }
  if (known != nullptr) {
    // Back in time: the same device goes on.
    MessageNode(known, kIOMessageServiceIsResumed);
    known->release();
    return;
  }
  std::vector<uint32_t> rom;
  vxo::sim::ConfigROMInfo info;
  // A node dropped here isn't entered in fNodes, so a later arrival reads its ROM afresh.
  if (isInactive() || fBus->CopyConfigROM(guid, &rom) != vxo::sim::kBusSuccess ||
      !vxo::sim::ParseConfigROM(rom.data(), rom.size(), &info)) {
    return;  // a node without a readable ROM offers nothing
  }
  // The node's vendor is named on its unit: the console looks for devices
  // by vendor and for units by unit directory, and a box is one of them.
  IOFireWireDevice* device = MakeNub<IOFireWireDevice>(guid);
  device->fGuid = guid;
  // Each device and unit holds a reference on the controller, given back in the nub's free().
  retain();
  device->fController = this;
  {
    std::lock_guard lock(fNodesMutex);
    // fNodes has its own reference, separate from the one MakeNub() returned, which is released at
    // the end. The entry comes before registerService() so that a departure during publishing
    // finds the device.
    device->retain();
    fNodes[guid] = Node{device, 0};
  }
  device->attach(this);
  device->registerService();
  for (const vxo::sim::ConfigROMUnit& u : info.units) {
    IOFireWireUnit* unit = MakeNub<IOFireWireUnit>(guid);
    unit->fGuid = guid;
    retain();
    unit->fController = this;
    unit->setProperty("Vendor_ID", info.vendorID, 32);
    unit->setProperty("Unit_Spec_ID", u.specID, 32);
    unit->setProperty("Unit_SW_Version", u.swVersion, 32);
    unit->attach(device);
    unit->registerService();
    unit->release();
  }
  device->release();
}

void IOFireWireController::Depart(UInt64 guid) {
  IOFireWireDevice* device = nullptr;
  {
    std::lock_guard lock(fNodesMutex);
    auto it = fNodes.find(guid);
    // A second departure keeps the first time, so the grace period isn't extended.
    if (it == fNodes.end() || it->second.awaySince != 0) return;
    it->second.awaySince = vxo::clock::Now();
    device = it->second.device;
    device->retain();
  }
  MessageNode(device, kIOMessageServiceIsSuspended);
  device->release();
  fGraceTimer->setTimeoutUS(UInt32(vxo::kernel::kDepartureGraceNanos / 1000));
}

void IOFireWireController::Reset() {
  // Every node is looked for again and found.
  std::vector<IOFireWireDevice*> devices;
  {
    std::lock_guard lock(fNodesMutex);
    for (auto& [guid, node] : fNodes) {
      // Nodes already away have been suspended by Depart() and must not be resumed here.
      if (node.awaySince != 0) continue;
      node.device->retain();
      devices.push_back(node.device);
    }
  }
  // The outer loop goes by message, so every node collected is suspended before the first is
  // resumed.
  for (UInt32 message : {kIOMessageServiceIsSuspended, kIOMessageServiceIsResumed}) {
    for (IOFireWireDevice* d : devices) MessageNode(d, message);
  }
  for (IOFireWireDevice* d : devices) d->release();
}

void IOFireWireController::GraceTimerAction(OSObject* owner, IOTimerEventSource*) {
  static_cast<IOFireWireController*>(owner)->TerminateAway();
}

void IOFireWireController::TerminateAway() {
  retain();  // the last device may hold the last reference
  const uint64_t now = vxo::clock::Now();
  std::vector<IOFireWireDevice*> gone;
  uint64_t next = 0;
  {
    std::lock_guard lock(fNodesMutex);
    for (auto it = fNodes.begin(); it != fNodes.end();) {
      const uint64_t away = it->second.awaySince;
      if (away != 0 && now - away >= vxo::kernel::kDepartureGraceNanos) {
        gone.push_back(it->second.device);
        it = fNodes.erase(it);
        continue;
      }
      if (away != 0) {
        // Above 0 for a node still within its grace period, which lets 0 in next mean that no node
        // is waiting. One that left at 12 s, seen at 13 s, has 2 s left.
        const uint64_t left = away + vxo::kernel::kDepartureGraceNanos - now;
        if (next == 0 || left < next) next = left;
      }
      ++it;
    }
  }
  // Rounded up, so the timer isn't set just short of the deadline: 1500 ns give 2 us, not 1.
  if (next != 0) fGraceTimer->setTimeoutUS(UInt32((next + 999) / 1000));
  for (IOFireWireDevice* d : gone) {
    d->terminate();
    d->release();
  }
  release();
}

void IOFireWireController::stop(IOService* provider) {
  std::map<UInt64, Node> nodes;
  {
    std::lock_guard lock(fNodesMutex);
    // The map holds the devices and each device holds the controller, so without emptying it here
    // neither would be freed.
    nodes.swap(fNodes);
  }
  for (auto& [guid, node] : nodes) node.device->release();
  IOService::stop(provider);
}

void IOFireWireController::free() {
  if (fGraceTimer != nullptr) {
    if (fWorkLoop != nullptr) fWorkLoop->removeEventSource(fGraceTimer);
    fGraceTimer->release();
  }
  if (fWorkLoop != nullptr) fWorkLoop->release();
  if (fExporter != nullptr) fExporter->release();
  IOService::free();
}

namespace vxo::kernel {
namespace {

std::mutex& BusMutex() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static auto* m = new std::mutex;
  return *m;
}
IOFireWireController*& Current() {
  static IOFireWireController* controller = nullptr;
  return controller;
}

}  // namespace

void UseFireWireBus(std::shared_ptr<vxo::sim::Bus> bus) {
  {
    std::lock_guard lock(BusMutex());
    // A null bus doesn't count as followed already: it gets a controller with no bus, whose
    // Start() publishes nothing.
    if (Current() != nullptr && bus && Current()->Bus() == bus) return;  // followed already
  }
  // Terminations and drivers starting run outside the lock: they may ask
  // for the bus.
  IOFireWireController* old;
  IOFireWireController* controller = IOFireWireController::withBus(std::move(bus));
  {
    std::lock_guard lock(BusMutex());
    old = Current();
    // Made current before Start(), so drivers started by the new nodes get the new bus from
    // FireWireBus().
    Current() = controller;
  }
  if (old != nullptr) {
    old->Detach();
    old->release();
  }
  controller->Start();
}

std::shared_ptr<vxo::sim::Bus> FireWireBus() {
  // The caller gets a shared reference, so the bus it holds outlives a switch to another one.
  std::lock_guard lock(BusMutex());
  return Current() != nullptr ? Current()->Bus() : nullptr;
}

}  // namespace vxo::kernel

IOReturn IOFireWireController::getCycleTime(UInt32* cycleTime) {
  if (cycleTime == nullptr) return kIOReturnBadArgument;
  if (!fBus) return kIOReturnNotReady;
  *cycleTime = fBus->Isoch().CycleTime();
  return kIOReturnSuccess;
}
