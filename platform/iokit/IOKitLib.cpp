/*
 * Gives callers integer handles for kernel registry entries, iterators and interests, and turns
 * kernel news into callbacks on a run loop. The C functions at the end enter through
 * REGISTRY_LOCK, which makes sure a bus exists and then locks the single Registry, whose tables
 * map handles to objects and kernel IDs to entries. In the other direction the kernel calls the
 * Registry as its observer. It updates iterators and entries under the lock and posts closures to
 * a notification port, and the port's run-loop source performs them later with neither the
 * registry lock nor the port's mutex held.
 */
#include "platform/iokit/IOKitLib.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cf/CFNumber.h"
#include "platform/kernel/IOKitServer.h"

namespace server = vxo::kernel::server;

// The public header and the kernel server each define this constant, so changing one without the
// other stops the build here.
static_assert(vxo::iokit::kDepartureGraceNanos == server::kDepartureGraceNanos);

namespace vxo::iokit {
namespace detail {
// IOKitDefaultBus.cpp: the simulated machine of the environment.
std::shared_ptr<vxo::sim::Bus> BuildDefaultBus();
}  // namespace detail

namespace {

using server::EntryID;

struct Object;
struct Entry;
struct Iterator;
struct MatchNotification;
struct Interest;

// Base of whatever a handle can name. The kind tag is what FindAs checks before its static cast,
// so it must agree with the derived type. userRefs counts references handed to callers and is
// separate from the shared_ptr count that keeps the memory alive.
struct Object {
  enum Kind { kEntry, kIterator, kInterest };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  io_object_t handle = 0;
  int userRefs = 0;
};

// A kernel registry entry as user space holds it: its handle stands for
// the kernel's entry ID; everything else is asked of the kernel.
struct Entry : Object {
  explicit Entry(EntryID id) : Object(kEntry), kernelID(id) {}
  const EntryID kernelID;
  // Goes from false to true and is not reset. From then on matching, iteration and new interests
  // refuse the entry, although its handle can stay valid while it is held.
  bool terminated = false;
  // Counts interests not yet removed. Together with userRefs it decides when a terminated entry
  // may leave the tables.
  int interestCount = 0;
};

// The items keep their entries in memory but do not count as user references. An entry can
// therefore terminate while it waits here, and Next skips it.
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
  // Set once, by Release or ForgetPort, whichever comes first. It makes sure the entry's
  // interestCount drops once per interest, and queued deliveries check it before calling back.
  bool removed = false;
};

// The filter and callback behind a matching iterator. IOServiceGetMatchingServices also uses one
// on the stack as a plain filter, with port and callback left null.
struct MatchNotification {
  IONotificationPortRef port = nullptr;
  std::string className;
  std::vector<std::pair<std::string, CFTypeRef>> keys;  // retained; besides the class
  IOServiceMatchingCallback callback = nullptr;
  void* refCon = nullptr;
  // Weak because the iterator owns the notification. A strong pointer back would form a cycle, and
  // the retained keys would not be released.
  std::weak_ptr<Iterator> iterator;
  // Starts false, so the caller has to drain the services already present before a callback can be
  // posted.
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
  // Guards pending, loops and destroyed. It may be taken while the registry lock is held, as when
  // ServicePublished posts, so code holding it must not go on to take the registry lock.
  std::mutex mutex;
  std::deque<std::function<void()>> pending;
  std::vector<CFRunLoopRef> loops;
  CFRunLoopSourceRef source = nullptr;
  bool destroyed = false;
};

namespace vxo::iokit {
namespace {

std::string StringOf(CFStringRef s) { return s ? vxo::cf::UTF8Of(s) : std::string(); }

// A loop is appended each time the source is scheduled on it, so the same loop can be listed more
// than once.
void PortSchedule(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* port = static_cast<IONotificationPort*>(info);
  std::lock_guard<std::mutex> lock(port->mutex);
  port->loops.push_back(rl);
}

// Removes a single occurrence, to balance a single PortSchedule. With loops {A, A}, one cancel
// leaves {A}, and later posts still wake that loop.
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
  // Runs until the queue is empty because several posts can merge into one signal: three posts
  // made before the loop wakes may give one perform, which then has to make all three deliveries.
  for (;;) {
    std::function<void()> delivery;
    {
      std::lock_guard<std::mutex> lock(port->mutex);
      if (port->pending.empty()) return;
      delivery = std::move(port->pending.front());
      port->pending.pop_front();
    }
    // Called after the lock's scope has ended, so the callback may use the registry or cause
    // another post to this port without deadlocking on the port's mutex.
    delivery();
  }
}

// Queues the delivery, then signals the source and wakes its loops. The signal comes before the
// wake-up so that a loop that wakes finds the source ready. The loops are copied so that no
// run-loop call is made with the port's mutex held.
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

// A kernel property as a Core Foundation value (the caller releases it).
CFTypeRef CFOf(const server::Value& v) {
  if (v.kind == server::Value::kString) {
    return CFStringCreateWithCString(kCFAllocatorDefault, v.text.c_str(), kCFStringEncodingUTF8);
  }
  if (v.kind == server::Value::kNumber) {
    // The kernel's bit width picks the CF type. A 32-bit value goes through uint32_t to a signed
    // number, so 0xFFFFFFFF with 32 bits becomes -1, while the same number with 64 bits becomes
    // 4294967295.
    if (v.bits > 32) {
      SInt64 n = SInt64(v.number);
      return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &n);
    }
    SInt32 n = SInt32(uint32_t(v.number));
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n);
  }
  return nullptr;
}

// A Core Foundation value as it crosses to the kernel; false for a kind
// the kernel does not take.
bool ValueOf(CFTypeRef property, server::Value* v) {
  if (CFGetTypeID(property) == CFStringGetTypeID()) {
    *v = server::Value{server::Value::kString, StringOf(static_cast<CFStringRef>(property)), 0, 0};
    return true;
  }
  if (CFGetTypeID(property) == CFNumberGetTypeID()) {
    const auto number = static_cast<CFNumberRef>(property);
    SInt64 n = 0;
    CFNumberGetValue(number, kCFNumberSInt64Type, &n);
    // The width follows the number's storage size, not its value. A 4-byte -1 is sign-extended to
    // 64 one bits and marked 32 bits wide, and CFOf cuts it back to the low 32 bits, giving -1
    // again.
    const bool wide = CFNumberGetByteSize(number) > 4;
    *v = server::Value{server::Value::kNumber, {}, uint64_t(n), wide ? 64u : 32u};
    return true;
  }
  return false;
}

class Registry : public server::Observer {
 public:
  // Guards the handle, entry and match tables and the objects in them. Being recursive, it lets a
  // thread that already holds it enter an observer method or another locked call.
  std::recursive_mutex mutex;

  static Registry& Shared() {
    static Registry* registry = new Registry;  // lives to the end of the process
    return *registry;
  }

  // Builds the default machine the first time anything asks; never under
  // the registry lock, since the kernel tells us of its services meanwhile.
  void EnsureBus() {
    // Checked once without the mutex for speed, and again under it so that two first callers do
    // not both build a bus. The flag is set only after the kernel has taken the bus, so other
    // callers wait for it to be ready.
    if (fBusChosen.load()) return;
    std::lock_guard<std::mutex> lock(fBusMutex);
    if (fBusChosen.load()) return;
    server::UseBus(detail::BuildDefaultBus());
    fBusChosen = true;
  }

  // Sets the flag first, so a later EnsureBus does not replace the given bus with the default one.
  // The kernel's calls back into the observer take the registry lock under fBusMutex, so the order
  // is fBusMutex first, then the registry lock.
  void UseBus(std::shared_ptr<vxo::sim::Bus> bus) {
    std::lock_guard<std::mutex> lock(fBusMutex);
    fBusChosen = true;
    server::UseBus(std::move(bus));
  }

  std::shared_ptr<vxo::sim::Bus> CurrentBus() {
    EnsureBus();
    return server::CurrentBus();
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

  // The user-space entry of a kernel entry: one handle for as long as the
  // entry lives.
  std::shared_ptr<Entry> EntryFor(EntryID id) {
    if (id == 0) return nullptr;
    auto it = fEntries.find(id);
    if (it != fEntries.end()) return it->second;
    server::EntryInfo info;
    if (!server::GetEntryInfo(id, &info)) return nullptr;
    auto e = std::make_shared<Entry>(id);
    // An entry that is already inactive in the kernel starts out terminated, so Matches refuses it
    // and Next passes over it.
    e->terminated = info.inactive;
    Register(e);
    // The table keeps the entry even with no user references. That is why asking twice for a live
    // service gives the same handle, and why IOObjectIsEqualTo can simply compare numbers.
    fEntries[id] = e;
    return e;
  }

  kern_return_t Release(io_object_t handle) {
    auto object = Find(handle);
    if (!object) return kIOReturnBadArgument;
    // The count stops at 0. Releasing a live entry that nobody holds still succeeds and leaves it
    // in the table.
    if (object->userRefs > 0) object->userRefs--;
    if (object->userRefs == 0) {
      if (object->kind == Object::kIterator) {
        auto iterator = std::static_pointer_cast<Iterator>(object);
        // Releasing the iterator is how a caller ends a matching notification. The local pointer
        // keeps the iterator alive until this function returns.
        if (iterator->notification) RemoveMatch(iterator->notification);
        fObjects.erase(handle);
      } else if (object->kind == Object::kInterest) {
        auto interest = std::static_pointer_cast<Interest>(object);
        if (!interest->removed) {
          interest->removed = true;
          interest->entry->interestCount--;
          // This interest may have been the last thing keeping a terminated entry in the tables,
          // so the entry is checked again once the count has dropped.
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
    // All three conditions are needed. For a terminated entry with one user reference and one
    // interest, releasing the service handle leaves interestCount at 1 and the entry stays;
    // releasing the interest then removes it.
    if (entry->terminated && entry->userRefs == 0 && entry->interestCount == 0) {
      fObjects.erase(entry->handle);
      fEntries.erase(entry->kernelID);
    }
  }

  // The class name must be equal as a string, so the name of a parent class does not match. Each
  // remaining key must exist as a kernel property and compare equal as a CF value; with no other
  // keys the class alone decides.
  bool Matches(const Entry& entry, const MatchNotification& match) {
    if (entry.terminated) return false;
    server::EntryInfo info;
    if (!server::GetEntryInfo(entry.kernelID, &info) || info.inactive || info.className != match.className) {
      return false;
    }
    for (auto& key : match.keys) {
      server::Value v;
      if (!server::CopyProperty(entry.kernelID, key.first, &v)) return false;
      CFTypeRef mine = CFOf(v);
      const bool equal = mine != nullptr && CFEqual(mine, key.second);
      if (mine != nullptr) CFRelease(mine);
      if (!equal) return false;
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
    for (EntryID id : server::RegisteredServices()) {
      if (auto e = EntryFor(id)) all.push_back(e);
    }
    return all;
  }

  // Consumes the matching dictionary whether or not it parses. The caller holds the registry lock,
  // so no observer call can change the tables between the scan of present services and the point
  // where the match joins fMatches.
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

  // With items A and B, three calls return A, B and 0, and the third arms the notification. If C
  // then arrives, it is queued, the notification is disarmed and one callback is posted. D,
  // arriving before that callback drains the iterator, is only queued. The callback reads C, D and
  // 0, which arms it again.
  io_object_t Next(io_iterator_t handle) {
    auto iterator = FindAs<Iterator>(handle, Object::kIterator);
    if (!iterator) return 0;
    while (iterator->position < iterator->items.size()) {
      auto entry = iterator->items[iterator->position++];
      // Give adds a reference for the caller on top of the iterator's own pointer, so the entry
      // stays usable after the iterator is released.
      if (!entry->terminated) return Give(entry);
    }
    // Drained: the next match calls the callback again.
    iterator->items.clear();
    iterator->position = 0;
    if (iterator->notification) iterator->notification->armed = true;
    return 0;
  }

  kern_return_t AddInterest(IONotificationPortRef port, io_service_t service, IOServiceInterestCallback callback,
                            void* refCon, io_object_t* out) {
    auto entry = FindAs<Entry>(service, Object::kEntry);
    // A terminated service is refused, since its termination message has already gone out and no
    // further message would follow.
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
    // Loops over a copy because RemoveMatch erases from fMatches, which would invalidate the
    // iterators of a loop over the vector itself.
    for (auto& match : std::vector<std::shared_ptr<MatchNotification>>(fMatches)) {
      if (match->port == port) RemoveMatch(match);
    }
    for (auto& object : fObjects) {
      if (object.second->kind != Object::kInterest) continue;
      auto interest = std::static_pointer_cast<Interest>(object.second);
      if (interest->port == port && !interest->removed) {
        // The interest is only marked and keeps its handle, because the caller still owns that
        // reference and releases it later. Release sees the mark and does not lower interestCount
        // a second time.
        interest->removed = true;
        interest->entry->interestCount--;
      }
    }
  }

  // The kernel's news, on the thread of the change.
  void ServicePublished(EntryID id) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto entry = EntryFor(id);
    if (!entry) return;
    for (auto& match : fMatches) {
      if (!Matches(*entry, *match)) continue;
      auto iterator = match->iterator.lock();
      if (!iterator) continue;
      // Added whether or not the notification is armed. An unarmed one has a caller that has not
      // reached the end yet, and Next will hand out this entry without a callback.
      iterator->items.push_back(entry);
      if (match->armed) {
        // Disarmed when posting rather than when the callback runs, so a burst of new services
        // posts one callback until the iterator is drained again.
        match->armed = false;
        io_iterator_t iteratorHandle = iterator->handle;
        std::weak_ptr<MatchNotification> weak = match;
        PortPost(match->port, [weak, iteratorHandle] {
          // The closure runs later, on the loop's thread. If the iterator was released in between,
          // the match is gone or marked removed, and the delivery does nothing.
          auto m = weak.lock();
          if (m && !m->removed) m->callback(m->refCon, iteratorHandle);
        });
      }
    }
  }

  void ServiceTerminated(EntryID id) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = fEntries.find(id);
    if (it == fEntries.end()) return;  // nobody in user space knew it
    auto entry = it->second;
    if (entry->terminated) return;
    // Set before the message is queued, so ServiceMessage drops anything the kernel sends about
    // this entry afterwards.
    entry->terminated = true;
    Tell(entry, kIOMessageServiceIsTerminated);
    // Does nothing while a caller or an interest still holds the entry; in that case the last
    // Release removes it.
    Collect(entry);
  }

  void ServiceMessage(EntryID id, uint32_t type) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = fEntries.find(id);
    if (it != fEntries.end() && !it->second->terminated) Tell(it->second, type);
  }

 private:
  Registry() { server::SetObserver(this); }

  // Queues the message for every interest in the entry.
  void Tell(const std::shared_ptr<Entry>& entry, natural_t type) {
    for (auto& object : fObjects) {
      if (object.second->kind != Object::kInterest) continue;
      auto interest = std::static_pointer_cast<Interest>(object.second);
      if (interest->entry != entry || interest->removed) continue;
      std::weak_ptr<Interest> weak = interest;
      io_service_t service = entry->handle;
      PortPost(interest->port, [weak, service, type] {
        auto i = weak.lock();
        if (i && !i->removed) i->callback(i->refCon, service, type, nullptr);
      });
    }
  }

  std::map<io_object_t, std::shared_ptr<Object>> fObjects;
  std::map<EntryID, std::shared_ptr<Entry>> fEntries;
  std::vector<std::shared_ptr<MatchNotification>> fMatches;
  // Handles count up and are not reused when an object is erased, so an old handle does not come
  // to name a newer object until the 32-bit counter wraps. 0 is kept for no object.
  io_object_t fNextHandle = 0x1003;
  std::mutex fBusMutex;
  std::atomic<bool> fBusChosen{false};
};

Registry& R() { return Registry::Shared(); }

// Declares reg and regLock in the current scope and holds the lock to the end of that scope.
// EnsureBus has to come before the lock: building the bus makes the kernel call the observer,
// which takes this same lock.
#define REGISTRY_LOCK \
  Registry& reg = R(); \
  reg.EnsureBus();     \
  std::lock_guard<std::recursive_mutex> regLock(reg.mutex)

void CopyName(const std::string& s, char* out, size_t size) {
  // Cuts long names to fit the terminator: with a size of 128, a 200-byte name is copied as 127
  // bytes and a zero. The size must be at least 1, since size - 1 would wrap at 0.
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

// The kernel entry of a handle, or 0.
EntryID KernelIDOf(io_object_t handle) {
  REGISTRY_LOCK;
  auto e = reg.FindAs<Entry>(handle, Object::kEntry);
  return e ? e->kernelID : 0;
}

}  // namespace

void UseBus(std::shared_ptr<vxo::sim::Bus> bus) { R().UseBus(std::move(bus)); }
std::shared_ptr<vxo::sim::Bus> CurrentBus() { return R().CurrentBus(); }

uint64_t GuidOfService(io_service_t service) {
  const EntryID id = KernelIDOf(service);
  // KernelIDOf has dropped the registry lock by now, so the kernel is asked without it. An unknown
  // handle, an iterator or an interest gives ID 0 and so node 0.
  return id != 0 ? server::NodeOf(id) : 0;
}

uint64_t KernelEntryOfService(io_service_t service) { return KernelIDOf(service); }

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
    case Object::kEntry: {
      server::EntryInfo info;
      server::GetEntryInfo(static_cast<Entry&>(*o).kernelID, &info);
      // The size comes from the type because an array parameter is really a pointer, and
      // sizeof(className) would give the pointer's size instead of 128.
      CopyName(info.className, className, sizeof(io_name_t));
      break;
    }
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
  server::EntryInfo info;
  if (!server::GetEntryInfo(e->kernelID, &info)) return kIOReturnNotFound;
  CopyName(info.name, name, sizeof(io_name_t));
  return kIOReturnSuccess;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef, IOOptionBits) {
  REGISTRY_LOCK;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || !key) return nullptr;
  server::Value v;
  if (!server::CopyProperty(e->kernelID, StringOf(key), &v)) return nullptr;
  return CFOf(v);
}

kern_return_t IORegistryEntrySetCFProperty(io_registry_entry_t entry, CFStringRef propertyName, CFTypeRef property) {
  if (!propertyName || !property) return kIOReturnBadArgument;
  EntryID id;
  {
    REGISTRY_LOCK;
    auto e = reg.FindAs<Entry>(entry, Object::kEntry);
    if (!e) return kIOReturnBadArgument;
    if (e->terminated) return kIOReturnNotFound;
    // Only the ID is taken out of the locked scope. The entry may terminate before SetProperty
    // runs, so the kernel has the final say on the result.
    id = e->kernelID;
  }
  server::Value v;
  if (!ValueOf(property, &v)) return kIOReturnBadArgument;
  // Not under the registry lock: the entry's setProperties is the driver's
  // own code, which may change the registry meanwhile.
  return server::SetProperty(id, StringOf(propertyName), v);
}

kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const io_name_t plane,
                                            io_registry_entry_t* parent) {
  REGISTRY_LOCK;
  if (!parent) return kIOReturnBadArgument;
  *parent = 0;
  auto e = reg.FindAs<Entry>(entry, Object::kEntry);
  if (!e || std::strcmp(plane, kIOServicePlane) != 0) return kIOReturnBadArgument;
  server::EntryInfo info;
  if (e->terminated || !server::GetEntryInfo(e->kernelID, &info)) return kIOReturnNotFound;
  // An entry without a parent has parent ID 0, for which EntryFor returns null, so the top of the
  // tree answers kIOReturnNotFound with the output left at 0.
  auto p = reg.EntryFor(info.parent);
  if (!p) return kIOReturnNotFound;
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
  // An entry with no children still succeeds and yields an empty iterator, whereas
  // IORegistryEntryGetChildEntry reports kIOReturnNotFound for it.
  for (EntryID id : server::Children(e->kernelID)) {
    if (auto c = reg.EntryFor(id)) it->items.push_back(c);
  }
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
  const std::vector<EntryID> children = server::Children(e->kernelID);
  auto first = children.empty() ? nullptr : reg.EntryFor(children.front());
  if (!first) return kIOReturnNotFound;
  *child = reg.Give(first);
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
  // The dictionary's callbacks retained both strings when the pair was set, so the local
  // references are given up here.
  CFRelease(key);
  CFRelease(value);
  return dict;
}

kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching, io_iterator_t* existing) {
  REGISTRY_LOCK;
  if (!matching || !existing) return kIOReturnBadArgument;
  MatchNotification match;
  bool ok = Registry::ParseMatching(matching, &match);
  // Released right after parsing, on success and failure alike. The filter keeps its own copy of
  // the class name and its own references to the other values.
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
  // The run-loop callbacks get the port as a bare pointer and nothing retains it, so the source
  // has to be invalidated before the port is deleted.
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

// The order matters. Forgetting the port under the registry lock stops new posts, and clearing the
// queue drops those still waiting. The source is invalidated with the port's mutex free, since
// that can run PortCancel, which takes it. The port is deleted last because PortCancel still reads
// it.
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

// The source is borrowed: the port keeps its reference and releases it in
// IONotificationPortDestroy.
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
  return notify ? notify->source : nullptr;
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const io_name_t notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification) {
  if (!notifyPort || !matching || !callback || !notification || !notificationType) {
    // The dictionary is consumed on the error paths too, so the caller must not release it after a
    // failed call.
    if (matching) CFRelease(matching);
    return kIOReturnBadArgument;
  }
  // Both accepted types take the same path from here on and behave alike.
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
