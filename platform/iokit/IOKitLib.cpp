#include "platform/iokit/IOKitLib.h"

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cf/CFNumber.h"
#include "platform/core/Clock.h"
#include "sim/bus/Bus.h"
#include "sim/bus/ConfigROM.h"

namespace vxo::iokit {
namespace detail {
// IOKitDefaultBus.cpp: the simulated machine of the environment.
std::shared_ptr<vxo::sim::Bus> BuildDefaultBus();
}  // namespace detail

const char* const kPublishedDriverVersion = "4.4.2";

namespace {

using vxo::sim::Bus;
using vxo::sim::BusEvent;
using vxo::sim::Guid;

// What each box's service carries: one service per box, the unit, so that
// a box is matched (and announced) once. The device of the box is not a
// service of its own here.
constexpr const char* kUnitClass = "IOFireWireUnit";
constexpr const char* kDriverEntryName = "com_quorva_driver_VandorixAudioDevice";

struct Object;
struct Entry;
struct Iterator;
struct MatchNotification;
struct Interest;

struct Object {
  enum Kind { kEntry, kIterator, kInterest };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  io_object_t handle = 0;
  int userRefs = 0;
};

struct Entry : Object {
  Entry() : Object(kEntry) {}
  ~Entry() override {
    for (auto& p : properties) CFRelease(p.second);
  }
  std::string name;
  std::string className;
  std::map<std::string, CFTypeRef> properties;  // retained
  std::weak_ptr<Entry> parent;
  std::vector<std::shared_ptr<Entry>> children;
  bool terminated = false;
  Guid guid = 0;
  uint64_t terminateAt = 0;  // host time; nonzero while the node is away
  int interestCount = 0;
};

struct Iterator : Object {
  Iterator() : Object(kIterator) {}
  std::vector<std::shared_ptr<Entry>> items;
  size_t position = 0;
  std::shared_ptr<MatchNotification> notification;  // null for a plain iterator
};

struct Interest : Object {
  Interest() : Object(kInterest) {}
  IONotificationPortRef port = nullptr;
  std::shared_ptr<Entry> entry;
  IOServiceInterestCallback callback = nullptr;
  void* refCon = nullptr;
  bool removed = false;
};

struct MatchNotification {
  IONotificationPortRef port = nullptr;
  std::string className;
  std::vector<std::pair<std::string, CFTypeRef>> keys;  // retained; besides the class
  IOServiceMatchingCallback callback = nullptr;
  void* refCon = nullptr;
  std::weak_ptr<Iterator> iterator;
  bool armed = false;
  bool removed = false;
  ~MatchNotification() {
    for (auto& k : keys) CFRelease(k.second);
  }
};

}  // namespace
}  // namespace vxo::iokit

// The port: deliveries queued by registry changes, performed by its
// run-loop source on the loop's thread with no registry lock held.
struct IONotificationPort {
  std::mutex mutex;
  std::deque<std::function<void()>> pending;
  std::vector<CFRunLoopRef> loops;
  CFRunLoopSourceRef source = nullptr;
  bool destroyed = false;
};

namespace vxo::iokit {
namespace {

std::string StringOf(CFStringRef s) { return s ? vxo::cf::UTF8Of(s) : std::string(); }

void PortSchedule(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* port = static_cast<IONotificationPort*>(info);
  std::lock_guard<std::mutex> lock(port->mutex);
  port->loops.push_back(rl);
}

void PortCancel(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* port = static_cast<IONotificationPort*>(info);
  std::lock_guard<std::mutex> lock(port->mutex);
  for (auto it = port->loops.begin(); it != port->loops.end(); ++it) {
    if (*it == rl) {
      port->loops.erase(it);
      break;
    }
  }
}

void PortPerform(void* info) {
  auto* port = static_cast<IONotificationPort*>(info);
  for (;;) {
    std::function<void()> delivery;
    {
      std::lock_guard<std::mutex> lock(port->mutex);
      if (port->pending.empty()) return;
      delivery = std::move(port->pending.front());
      port->pending.pop_front();
    }
    delivery();
  }
}

void PortPost(IONotificationPortRef port, std::function<void()> delivery) {
  std::vector<CFRunLoopRef> loops;
  {
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->destroyed) return;
    port->pending.push_back(std::move(delivery));
    loops = port->loops;
  }
  CFRunLoopSourceSignal(port->source);
  for (CFRunLoopRef rl : loops) CFRunLoopWakeUp(rl);
}

class Registry {
 public:
  std::recursive_mutex mutex;

  static Registry& Shared() {
    static Registry* registry = new Registry;  // lives to the end of the process
    return *registry;
  }

  // Called with the mutex held.
  void EnsureBus() {
    if (!fBusChosen) {
      fBusChosen = true;
      AttachBus(detail::BuildDefaultBus());
    }
  }

  void UseBus(std::shared_ptr<Bus> bus) {
    std::shared_ptr<Bus> old;
    vxo::sim::BusListenerID listener = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex);
      old = fBus;
      listener = fListener;
      fListener = 0;
      fBusChosen = true;
    }
    // Not under the registry lock: removal waits for a listener in progress.
    if (old && listener) old->RemoveListener(listener);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& entry : std::vector<std::shared_ptr<Entry>>(fController->children)) Terminate(entry);
    fBus.reset();
    AttachBus(std::move(bus));
  }

  std::shared_ptr<Bus> CurrentBus() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    EnsureBus();
    return fBus;
  }

  // The object of a handle, or null.
  std::shared_ptr<Object> Find(io_object_t handle) {
    auto it = fObjects.find(handle);
    return it == fObjects.end() ? nullptr : it->second;
  }
  template <class T>
  std::shared_ptr<T> FindAs(io_object_t handle, Object::Kind kind) {
    auto object = Find(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
  }

  void Register(const std::shared_ptr<Object>& object) {
    object->handle = fNextHandle++;
    fObjects[object->handle] = object;
  }
  // A reference handed to a caller.
  io_object_t Give(const std::shared_ptr<Object>& object) {
    if (!object) return 0;
    if (object->handle == 0 || fObjects.find(object->handle) == fObjects.end()) Register(object);
    object->userRefs++;
    return object->handle;
  }

  kern_return_t Release(io_object_t handle) {
    auto object = Find(handle);
    if (!object) return kIOReturnBadArgument;
    if (object->userRefs > 0) object->userRefs--;
    if (object->userRefs == 0) {
      if (object->kind == Object::kIterator) {
        auto iterator = std::static_pointer_cast<Iterator>(object);
        if (iterator->notification) RemoveMatch(iterator->notification);
        fObjects.erase(handle);
      } else if (object->kind == Object::kInterest) {
        auto interest = std::static_pointer_cast<Interest>(object);
        if (!interest->removed) {
          interest->removed = true;
          interest->entry->interestCount--;
          Collect(interest->entry);
        }
        fObjects.erase(handle);
      } else {
        Collect(std::static_pointer_cast<Entry>(object));
      }
    }
    return kIOReturnSuccess;
  }

  // An entry leaves the handle table once it is terminated and nobody
  // holds it any more.
  void Collect(const std::shared_ptr<Entry>& entry) {
    if (entry->terminated && entry->userRefs == 0 && entry->interestCount == 0) fObjects.erase(entry->handle);
  }

  bool Matches(const Entry& entry, const MatchNotification& match) {
    if (entry.terminated || entry.className != match.className) return false;
    for (auto& key : match.keys) {
      auto it = entry.properties.find(key.first);
      if (it == entry.properties.end() || !CFEqual(it->second, key.second)) return false;
    }
    return true;
  }

  // Reads a matching dictionary; false when it names no class.
  static bool ParseMatching(CFDictionaryRef matching, MatchNotification* match) {
    CFIndex count = CFDictionaryGetCount(matching);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(matching, keys.data(), values.data());
    bool haveClass = false;
    for (CFIndex i = 0; i < count; i++) {
      if (CFGetTypeID(keys[i]) != CFStringGetTypeID()) continue;
      std::string key = StringOf(static_cast<CFStringRef>(keys[i]));
      if (key == kIOProviderClassKey) {
        if (CFGetTypeID(values[i]) != CFStringGetTypeID()) return false;
        match->className = StringOf(static_cast<CFStringRef>(values[i]));
        haveClass = true;
      } else {
        CFRetain(values[i]);
        match->keys.emplace_back(key, values[i]);
      }
    }
    return haveClass;
  }

  std::vector<std::shared_ptr<Entry>> AllServices() {
    std::vector<std::shared_ptr<Entry>> all;
    std::function<void(const std::shared_ptr<Entry>&)> walk = [&](const std::shared_ptr<Entry>& e) {
      all.push_back(e);
      for (auto& c : e->children) walk(c);
    };
    walk(fRoot);
    return all;
  }

  kern_return_t AddMatch(IONotificationPortRef port, CFDictionaryRef matching, IOServiceMatchingCallback callback,
                         void* refCon, io_iterator_t* out) {
    auto match = std::make_shared<MatchNotification>();
    bool ok = ParseMatching(matching, match.get());
    CFRelease(matching);
    if (!ok) return kIOReturnBadArgument;
    match->port = port;
    match->callback = callback;
    match->refCon = refCon;
    auto iterator = std::make_shared<Iterator>();
    iterator->notification = match;
    match->iterator = iterator;
    for (auto& e : AllServices()) {
      if (Matches(*e, *match)) iterator->items.push_back(e);
    }
    fMatches.push_back(match);
    *out = Give(iterator);
    return kIOReturnSuccess;
  }

  void RemoveMatch(const std::shared_ptr<MatchNotification>& match) {
    match->removed = true;
    for (auto it = fMatches.begin(); it != fMatches.end(); ++it) {
      if (*it == match) {
        fMatches.erase(it);
        break;
      }
    }
  }

  io_object_t Next(io_iterator_t handle) {
    auto iterator = FindAs<Iterator>(handle, Object::kIterator);
    if (!iterator) return 0;
    while (iterator->position < iterator->items.size()) {
      auto entry = iterator->items[iterator->position++];
      if (!entry->terminated) return Give(entry);
    }
    // Drained: the next match calls the callback again.
    iterator->items.clear();
    iterator->position = 0;
    if (iterator->notification) iterator->notification->armed = true;
    return 0;
  }

  void Publish(const std::shared_ptr<Entry>& entry, const std::shared_ptr<Entry>& parent) {
    entry->parent = parent;
    parent->children.push_back(entry);
    Register(entry);
    for (auto& child : entry->children) Register(child);
    for (auto& match : fMatches) {
      if (!Matches(*entry, *match)) continue;
      auto iterator = match->iterator.lock();
      if (!iterator) continue;
      iterator->items.push_back(entry);
      if (match->armed) {
        match->armed = false;
        io_iterator_t iteratorHandle = iterator->handle;
        std::weak_ptr<MatchNotification> weak = match;
        PortPost(match->port, [weak, iteratorHandle] {
          auto m = weak.lock();
          if (m && !m->removed) m->callback(m->refCon, iteratorHandle);
        });
      }
    }
  }

  void Terminate(const std::shared_ptr<Entry>& entry) {
    if (entry->terminated) return;
    for (auto& child : std::vector<std::shared_ptr<Entry>>(entry->children)) Terminate(child);
    entry->terminated = true;
    if (auto parent = entry->parent.lock()) {
      auto& siblings = parent->children;
      for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (*it == entry) {
          siblings.erase(it);
          break;
        }
      }
    }
    for (auto& object : fObjects) {
      if (object.second->kind != Object::kInterest) continue;
      auto interest = std::static_pointer_cast<Interest>(object.second);
      if (interest->entry != entry || interest->removed) continue;
      std::weak_ptr<Interest> weak = interest;
      io_service_t service = entry->handle;
      PortPost(interest->port, [weak, service] {
        auto i = weak.lock();
        if (i && !i->removed) i->callback(i->refCon, service, kIOMessageServiceIsTerminated, nullptr);
      });
    }
    Collect(entry);
  }

  kern_return_t AddInterest(IONotificationPortRef port, io_service_t service, IOServiceInterestCallback callback,
                            void* refCon, io_object_t* out) {
    auto entry = FindAs<Entry>(service, Object::kEntry);
    if (!entry || entry->terminated) return kIOReturnBadArgument;
    auto interest = std::make_shared<Interest>();
    interest->port = port;
    interest->entry = entry;
    interest->callback = callback;
    interest->refCon = refCon;
    entry->interestCount++;
    *out = Give(interest);
    return kIOReturnSuccess;
  }

  void ForgetPort(IONotificationPortRef port) {
    for (auto& match : std::vector<std::shared_ptr<MatchNotification>>(fMatches)) {
      if (match->port == port) RemoveMatch(match);
    }
    for (auto& object : fObjects) {
      if (object.second->kind != Object::kInterest) continue;
      auto interest = std::static_pointer_cast<Interest>(object.second);
      if (interest->port == port && !interest->removed) {
        interest->removed = true;
        interest->entry->interestCount--;
      }
    }
  }

  std::shared_ptr<Entry> BoxEntry(Guid guid) {
    for (auto& e : fController->children) {
      if (e->guid == guid) return e;
    }
    return nullptr;
  }

  std::shared_ptr<Bus> BusLocked() { return fBus; }

 private:
  Registry() {
    fRoot = MakeEntry("Root", "IORegistryEntry");
    Register(fRoot);
    fController = MakeEntry("FireWire", "IOFireWireController");
    Publish(fController, fRoot);
  }

  static std::shared_ptr<Entry> MakeEntry(const char* name, const char* className) {
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->className = className;
    return e;
  }

  static void SetNumber(Entry& e, const char* key, CFNumberType type, const void* value) {
    CFTypeRef& slot = e.properties[key];
    if (slot) CFRelease(slot);
    slot = CFNumberCreate(kCFAllocatorDefault, type, value);
  }
  static void SetString(Entry& e, const char* key, const char* value) {
    CFTypeRef& slot = e.properties[key];
    if (slot) CFRelease(slot);
    slot = CFStringCreateWithCString(kCFAllocatorDefault, value, kCFStringEncodingUTF8);
  }

  void AttachBus(std::shared_ptr<Bus> bus) {
    fBus = std::move(bus);
    if (!fBus) return;
    std::weak_ptr<Bus> weakBus = fBus;
    fListener = fBus->AddListener([this](const BusEvent& event) { OnBusEvent(event); });
    for (Guid guid : fBus->Nodes()) Arrive(guid);
  }

  void OnBusEvent(const BusEvent& event) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (event.kind == BusEvent::kArrived) {
      Arrive(event.guid);
    } else if (event.kind == BusEvent::kDeparted) {
      // A node that is back within the grace time (a box resetting itself)
      // keeps its service; one that stays away is terminated.
      if (auto e = BoxEntry(event.guid)) {
        e->terminateAt = vxo::clock::Now() + kDepartureGraceNanos;
        StartReaper();
        fReaperGeneration++;
        fReaperWake.notify_all();
      }
    }
  }

  void StartReaper() {
    if (fReaperStarted) return;
    fReaperStarted = true;
    std::thread([this] { ReaperLoop(); }).detach();  // the registry lives to the end of the process
  }

  void ReaperLoop() {
    std::unique_lock<std::recursive_mutex> lock(mutex);
    for (;;) {
      uint64_t next = UINT64_MAX;
      for (auto& e : std::vector<std::shared_ptr<Entry>>(fController->children)) {
        if (e->terminateAt == 0) continue;
        if (e->terminateAt <= vxo::clock::Now()) {
          Terminate(e);
        } else if (e->terminateAt < next) {
          next = e->terminateAt;
        }
      }
      uint64_t seen = fReaperGeneration;
      vxo::clock::WaitUntil(fReaperWake, lock, next, [&] { return fReaperGeneration != seen; });
    }
  }

  // Publishes the unit service of a node that has arrived, with the driver's
  // entry below it.
  void Arrive(Guid guid) {
    if (!fBus) return;
    if (auto existing = BoxEntry(guid)) {
      existing->terminateAt = 0;  // back in time: the same service goes on
      return;
    }
    std::vector<uint32_t> rom;
    vxo::sim::ConfigROMInfo info;
    if (fBus->CopyConfigROM(guid, &rom) != vxo::sim::kBusSuccess ||
        !vxo::sim::ParseConfigROM(rom.data(), rom.size(), &info)) {
      return;  // a node without a readable ROM offers no unit
    }
    auto unit = MakeEntry(kUnitClass, kUnitClass);
    unit->guid = guid;
    SInt64 guidValue = SInt64(guid);
    SetNumber(*unit, "GUID", kCFNumberSInt64Type, &guidValue);
    SInt32 vendor = SInt32(info.vendorID);
    SetNumber(*unit, "Vendor_ID", kCFNumberSInt32Type, &vendor);
    if (!info.units.empty()) {
      SInt32 spec = SInt32(info.units[0].specID), version = SInt32(info.units[0].swVersion);
      SetNumber(*unit, "Unit_Spec_ID", kCFNumberSInt32Type, &spec);
      SetNumber(*unit, "Unit_SW_Version", kCFNumberSInt32Type, &version);
    }
    // Until the driver publishes its own entry, the registry does it.
    auto driver = MakeEntry(kDriverEntryName, kDriverEntryName);
    SetString(*driver, "DriverVersion", kPublishedDriverVersion);
    SInt32 level = 0;
    SetNumber(*driver, "DriverLoggingLevel", kCFNumberSInt32Type, &level);
    driver->parent = unit;
    unit->children.push_back(driver);
    Publish(unit, fController);
  }

  std::map<io_object_t, std::shared_ptr<Object>> fObjects;
  std::vector<std::shared_ptr<MatchNotification>> fMatches;
  io_object_t fNextHandle = 0x1003;
  std::shared_ptr<Entry> fRoot;
  std::shared_ptr<Entry> fController;
  std::shared_ptr<Bus> fBus;
  vxo::sim::BusListenerID fListener = 0;
  bool fBusChosen = false;
  bool fReaperStarted = false;
  uint64_t fReaperGeneration = 0;
  std::condition_variable_any fReaperWake;
};

Registry& R() {
  Registry& r = Registry::Shared();
  return r;
}

#define REGISTRY_LOCK                                       \
  Registry& reg = R();                                      \
  std::lock_guard<std::recursive_mutex> regLock(reg.mutex); \
  reg.EnsureBus()

void CopyName(const std::string& s, char* out, size_t size) {
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

void UseBus(std::shared_ptr<vxo::sim::Bus> bus) { R().UseBus(std::move(bus)); }
std::shared_ptr<vxo::sim::Bus> CurrentBus() { return R().CurrentBus(); }

uint64_t GuidOfService(io_service_t service) {
  REGISTRY_LOCK;
  auto e = reg.FindAs<Entry>(service, Object::kEntry);
  return e ? e->guid : 0;
}

}  // namespace vxo::iokit

using namespace vxo::iokit;

kern_return_t IOMasterPort(mach_port_t, mach_port_t* masterPort) {
  if (masterPort) *masterPort = kIOMasterPortDefault;
  return KERN_SUCCESS;
}

kern_return_t IOObjectRelease(io_object_t object) {
  REGISTRY_LOCK;
  return reg.Release(object);
}

kern_return_t IOObjectRetain(io_object_t object) {
  REGISTRY_LOCK;
  auto o = reg.Find(object);
  if (!o) return kIOReturnBadArgument;
  o->userRefs++;
  return kIOReturnSuccess;
}

kern_return_t IOObjectGetClass(io_object_t object, io_name_t className) {
  REGISTRY_LOCK;
  auto o = reg.Find(object);
  if (!o) return kIOReturnBadArgument;
  switch (o->kind) {
    case Object::kEntry: CopyName(static_cast<Entry&>(*o).className, className, sizeof(io_name_t)); break;
    case Object::kIterator: CopyName("IOIterator", className, sizeof(io_name_t)); break;
    case Object::kInterest: CopyName("IOServiceMessageUserNotification", className, sizeof(io_name_t)); break;
  }
  return kIOReturnSuccess;
}

Boolean IOObjectIsEqualTo(io_object_t a, io_object_t b) { return a == b; }

io_object_t IOIteratorNext(io_iterator_t iterator) {
  REGISTRY_LOCK;
  return reg.Next(iterator);
}

void IOIteratorReset(io_iterator_t iterator) {
  REGISTRY_LOCK;
  if (auto it = reg.FindAs<Iterator>(iterator, Object::kIterator)) it->position = 0;
}

Boolean IOIteratorIsValid(io_iterator_t iterator) {
  REGISTRY_LOCK;
  return reg.FindAs<Iterator>(iterator, Object::kIterator) != nullptr;
}

kern_return_t IORegistryEntryGetName(io_registry_entry_t entry, io_name_t name) {
  REGISTRY_LOCK;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e) return kIOReturnBadArgument;
  CopyName(e->name, name, sizeof(io_name_t));
  return kIOReturnSuccess;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef, IOOptionBits) {
  REGISTRY_LOCK;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || !key) return nullptr;
  std::string name = StringOf(key);
  if (name == "SessionID" && e->guid != 0) {
    // The driver's hold on the box is the bus's to say, at every look.
    auto bus = reg.BusLocked();
    if (!bus || e->terminated) return nullptr;
    vxo::sim::NodeHold hold = bus->QueryHold(e->guid);
    if (!hold.held) return nullptr;
    SInt32 session = SInt32(hold.sessionID);
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &session);
  }
  auto it = e->properties.find(name);
  if (it == e->properties.end()) return nullptr;
  return CFRetain(it->second);
}

kern_return_t IORegistryEntrySetCFProperty(io_registry_entry_t entry, CFStringRef propertyName, CFTypeRef property) {
  REGISTRY_LOCK;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || !propertyName || !property) return kIOReturnBadArgument;
  if (e->terminated) return kIOReturnNotFound;
  CFTypeRef& slot = e->properties[StringOf(propertyName)];
  CFRetain(property);
  if (slot) CFRelease(slot);
  slot = property;
  return kIOReturnSuccess;
}

kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const io_name_t plane,
                                            io_registry_entry_t* parent) {
  REGISTRY_LOCK;
  if (!parent) return kIOReturnBadArgument;
  *parent = 0;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || std::strcmp(plane, kIOServicePlane) != 0) return kIOReturnBadArgument;
  auto p = e->parent.lock();
  if (!p || e->terminated) return kIOReturnNotFound;
  *parent = reg.Give(p);
  return kIOReturnSuccess;
}

kern_return_t IORegistryEntryGetChildIterator(io_registry_entry_t entry, const io_name_t plane,
                                              io_iterator_t* iterator) {
  REGISTRY_LOCK;
  if (!iterator) return kIOReturnBadArgument;
  *iterator = 0;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || std::strcmp(plane, kIOServicePlane) != 0) return kIOReturnBadArgument;
  auto it = std::make_shared<Iterator>();
  it->items = e->children;
  *iterator = reg.Give(it);
  return kIOReturnSuccess;
}

kern_return_t IORegistryEntryGetChildEntry(io_registry_entry_t entry, const io_name_t plane,
                                           io_registry_entry_t* child) {
  REGISTRY_LOCK;
  if (!child) return kIOReturnBadArgument;
  *child = 0;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || std::strcmp(plane, kIOServicePlane) != 0) return kIOReturnBadArgument;
  if (e->children.empty()) return kIOReturnNotFound;
  *child = reg.Give(e->children.front());
  return kIOReturnSuccess;
}

CFMutableDictionaryRef IOServiceMatching(const char* name) {
  if (!name) return nullptr;
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks);
  if (!dict) return nullptr;
  CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, kIOProviderClassKey, kCFStringEncodingUTF8);
  CFStringRef value = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
  CFDictionarySetValue(dict, key, value);
  CFRelease(key);
  CFRelease(value);
  return dict;
}

kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching, io_iterator_t* existing) {
  REGISTRY_LOCK;
  if (!matching || !existing) return kIOReturnBadArgument;
  MatchNotification match;
  bool ok = Registry::ParseMatching(matching, &match);
  CFRelease(matching);
  if (!ok) return kIOReturnBadArgument;
  auto it = std::make_shared<Iterator>();
  for (auto& e : reg.AllServices()) {
    if (reg.Matches(*e, match)) it->items.push_back(e);
  }
  *existing = reg.Give(it);
  return kIOReturnSuccess;
}

IONotificationPortRef IONotificationPortCreate(mach_port_t) {
  auto* port = new IONotificationPort;
  CFRunLoopSourceContext context = {};
  context.info = port;
  context.schedule = vxo::iokit::PortSchedule;
  context.cancel = vxo::iokit::PortCancel;
  context.perform = vxo::iokit::PortPerform;
  port->source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
  if (!port->source) {
    delete port;
    return nullptr;
  }
  return port;
}

void IONotificationPortDestroy(IONotificationPortRef notify) {
  if (!notify) return;
  {
    REGISTRY_LOCK;
    reg.ForgetPort(notify);
  }
  {
    std::lock_guard<std::mutex> lock(notify->mutex);
    notify->destroyed = true;
    notify->pending.clear();
  }
  CFRunLoopSourceInvalidate(notify->source);
  CFRelease(notify->source);
  delete notify;
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
  return notify ? notify->source : nullptr;
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const io_name_t notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification) {
  if (!notifyPort || !matching || !callback || !notification || !notificationType) {
    if (matching) CFRelease(matching);
    return kIOReturnBadArgument;
  }
  if (std::strcmp(notificationType, kIOMatchedNotification) != 0 &&
      std::strcmp(notificationType, kIOFirstMatchNotification) != 0) {
    CFRelease(matching);
    return kIOReturnUnsupported;
  }
  REGISTRY_LOCK;
  return reg.AddMatch(notifyPort, matching, callback, refCon, notification);
}

kern_return_t IOServiceAddInterestNotification(IONotificationPortRef notifyPort, io_service_t service,
                                               const io_name_t interestType, IOServiceInterestCallback callback,
                                               void* refCon, io_object_t* notification) {
  if (!notifyPort || !callback || !notification || !interestType) return kIOReturnBadArgument;
  if (std::strcmp(interestType, kIOGeneralInterest) != 0) return kIOReturnUnsupported;
  REGISTRY_LOCK;
  return reg.AddInterest(notifyPort, service, callback, refCon, notification);
}
