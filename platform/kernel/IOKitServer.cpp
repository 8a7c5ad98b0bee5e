/*
 * Answers questions about the registry in plain values and passes its events on to one observer. A
 * query looks an entry up by ID, which retains it, copies out what was asked and releases it, so
 * callers never hold a kernel object. User clients sit in a table under numbers of their own; a
 * call takes a reference under the table's mutex and does its work after letting the mutex go.
 * Events come in through the detail functions, which bring the list of registered services up to
 * date before the observer hears of them.
 */
#include "platform/kernel/IOKitServer.h"
#include "platform/kernel/KernelThread.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOFireWireDevice.h"
#include "platform/kernel/IOWorkLoop.h"

// IOKitServer.h includes no kernel header and so has its own copy of the grace period; changing
// one of the two alone stops the build here.
static_assert(vxo::kernel::server::kDepartureGraceNanos == vxo::kernel::kDepartureGraceNanos);

namespace vxo::kernel {
namespace {

// Never freed, like the other function statics here, so a thread still running while the process
// exits can use it.
std::mutex& ObserverMutex() {
  static auto* m = new std::mutex;
  return *m;
}
server::Observer*& TheObserver() {
  static server::Observer* observer = nullptr;
  return observer;
}

// Registered services in registration order (IDs), for matching.
std::vector<server::EntryID>& Registered() {
  static auto* ids = new std::vector<server::EntryID>;
  return *ids;
}

// The mutex covers only the read of the pointer. Holding it during the callback would deadlock an
// observer that calls SetObserver, as the mutex is not recursive.
server::Observer* CurrentObserver() {
  std::lock_guard lock(ObserverMutex());
  return TheObserver();
}

// User clients by the number user space holds them under.
std::mutex& ClientsMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<uint64_t, IOFireWireUserClient*>& Clients() {
  static auto* clients = new std::map<uint64_t, IOFireWireUserClient*>;
  return *clients;
}
// Guarded by ClientsMutex(). Counting starts at 1 because 0 tells user space that no client was
// made.
uint64_t gNextClient = 1;

// The reference is taken before the mutex is released, so a ReleaseFireWireUserClient on another
// thread cannot free the client between lookup and use. The caller releases it.
IOFireWireUserClient* CopyClient(uint64_t id) {
  std::lock_guard lock(ClientsMutex());
  auto it = Clients().find(id);
  if (it == Clients().end()) return nullptr;
  it->second->retain();
  return it->second;
}

}  // namespace

namespace detail {

void ServicePublished(uint64_t id) {
  {
    std::lock_guard lock(RegistryLock());
    Registered().push_back(id);
  }
  if (server::Observer* o = CurrentObserver()) o->ServicePublished(id);
}

void ServiceTerminated(uint64_t id) {
  {
    std::lock_guard lock(RegistryLock());
    auto& r = Registered();
    // A service that was terminated without ever being registered is not in the list; nothing is
    // erased then, but the observer is still told.
    r.erase(std::remove(r.begin(), r.end(), id), r.end());
  }
  if (server::Observer* o = CurrentObserver()) o->ServiceTerminated(id);
}

void ServiceMessage(uint64_t id, UInt32 type) {
  if (server::Observer* o = CurrentObserver()) o->ServiceMessage(id, type);
}

}  // namespace detail

namespace server {

bool GetEntryInfo(EntryID id, EntryInfo* info) {
  IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(id);
  if (e == nullptr) return false;
  info->name = e->getName();
  info->className = e->getClassName();
  IORegistryEntry* parent = e->copyParentEntry();
  // An entry directly below the root reports parent 0, just as the root itself and a detached
  // entry do.
  info->parent = parent != nullptr && parent != IORegistryEntry::getRegistryRoot() ? parent->getRegistryEntryID() : 0;
  if (parent != nullptr) parent->release();
  auto* s = OSDynamicCast(IOService, e);
  info->inactive = s != nullptr && s->isInactive();
  e->release();
  return true;
}

std::vector<EntryID> Children(EntryID id) {
  std::vector<EntryID> ids;
  IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(id);
  // An unknown ID gives the same empty list as an entry without children.
  if (e == nullptr) return ids;
  OSIterator* it = e->getChildIterator();
  while (auto* c = OSDynamicCast(IORegistryEntry, it->getNextObject())) ids.push_back(c->getRegistryEntryID());
  it->release();
  e->release();
  return ids;
}

std::vector<EntryID> RegisteredServices() {
  std::lock_guard lock(detail::RegistryLock());
  return Registered();
}

bool CopyProperty(EntryID id, const std::string& key, Value* value) {
  IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(id);
  if (e == nullptr) return false;
  OSObject* o = e->copyProperty(key.c_str());
  // The entry can go before the property is read, because copyProperty() gave the property a
  // reference of its own.
  e->release();
  bool found = false;
  if (auto* s = OSDynamicCast(OSString, o)) {
    *value = Value{Value::kString, s->getCStringNoCopy(), 0, 0};
    found = true;
  } else if (auto* n = OSDynamicCast(OSNumber, o)) {
    *value = Value{Value::kNumber, {}, n->unsigned64BitValue(), n->numberOfBits()};
    found = true;
  }
  if (o != nullptr) o->release();
  return found;
}

// The object stays null for a kNone value or a number that OSNumber refuses, and the answer is
// then kIOReturnBadArgument without the entry being asked.
int32_t SetProperty(EntryID id, const std::string& key, const Value& value) {
  IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(id);
  if (e == nullptr) return kIOReturnNotFound;
  OSObject* object = nullptr;
  if (value.kind == Value::kString) object = OSString::withCString(value.text.c_str());
  if (value.kind == Value::kNumber) object = OSNumber::withNumber(value.number, value.bits);
  IOReturn result = kIOReturnBadArgument;
  if (object != nullptr) {
    OSDictionary* properties = OSDictionary::withCapacity(1);
    properties->setObject(key.c_str(), object);
    result = e->setProperties(properties);
    properties->release();
    object->release();
  }
  e->release();
  return result;
}

uint64_t NodeOf(EntryID id) {
  IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(id);
  if (e == nullptr) return 0;
  // IOFireWireNub is the base of both devices and units, so one cast serves either.
  auto* nub = OSDynamicCast(IOFireWireNub, e);
  const uint64_t guid = nub != nullptr ? nub->getUniqueID() : 0;
  e->release();
  return guid;
}

void SetObserver(Observer* observer) {
  std::lock_guard lock(ObserverMutex());
  TheObserver() = observer;
}

uint64_t NewFireWireUserClient(EntryID nub) {
  IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(nub);
  if (e == nullptr) return 0;
  // A unit's device is its parent, held while the client is made.
  IORegistryEntry* deviceEntry = OSDynamicCast(IOFireWireUnit, e) != nullptr ? e->copyParentEntry() : e;
  // Either way deviceEntry now carries one reference of its own: copyParentEntry() returns the
  // parent retained, and an entry used directly is retained here. That lets e be released next and
  // deviceEntry after the client is made.
  if (deviceEntry == e) e->retain();
  e->release();
  IOFireWireUserClient* client = IOFireWireUserClient::withDevice(OSDynamicCast(IOFireWireDevice, deviceEntry));
  if (deviceEntry != nullptr) deviceEntry->release();
  if (client == nullptr) return 0;
  std::lock_guard lock(ClientsMutex());
  const uint64_t id = gNextClient++;
  // The table takes over the reference that withDevice() returned; ReleaseFireWireUserClient gives
  // it up.
  Clients()[id] = client;
  return id;
}

int32_t FireWireUserClientOpen(uint64_t id, bool withSession, uint32_t session) {
  IOFireWireUserClient* client = CopyClient(id);
  if (client == nullptr) return kIOReturnNoDevice;
  const IOReturn result = withSession ? client->userOpenWithSessionRef(session) : client->userOpen();
  client->release();
  return result;
}

void FireWireUserClientClose(uint64_t id) {
  if (IOFireWireUserClient* client = CopyClient(id)) {
    client->userClose();
    client->release();
  }
}

uint32_t FireWireUserClientSessionRef(uint64_t id) {
  IOFireWireUserClient* client = CopyClient(id);
  if (client == nullptr) return 0;
  const uint32_t session = client->getSessionRef();
  client->release();
  return session;
}

// The number is taken out of the table first, so of two threads releasing the same client only one
// gets past the lookup. userRelease() runs after the mutex is dropped, since terminating the
// client calls the observer, which may call back into these functions.
void ReleaseFireWireUserClient(uint64_t id) {
  IOFireWireUserClient* client;
  {
    std::lock_guard lock(ClientsMutex());
    auto it = Clients().find(id);
    if (it == Clients().end()) return;
    client = it->second;
    Clients().erase(it);
  }
  client->userRelease();
  client->release();
}

void UseBus(std::shared_ptr<vxo::sim::Bus> bus) { UseFireWireBus(std::move(bus)); }
void SettleTimers() { SettleWorkLoops(); }
void StepThreads(uint64_t nanos) { StepKernelThreads(nanos); }
std::shared_ptr<vxo::sim::Bus> CurrentBus() { return FireWireBus(); }

}  // namespace server
}  // namespace vxo::kernel
