/*
 * Carries services through registration, driver matching, opening, messages and termination.
 * Matching runs from both sides: registerService tries a new service against the known
 * personalities, and addDriver tries a new personality against the services already registered.
 * Both start drivers through StartDriver and note their IDs, by which removeDrivers later
 * terminates them. Flags, personalities and interest lists share the registry lock; lists are
 * copied with references under it, and drivers and handlers are then called without it.
 */
#include "platform/kernel/IOService.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

const char* const gIOGeneralInterest = "IOGeneralInterest";

namespace {

using vxo::kernel::detail::RegistryLock;

// Calls in progress are counted per notifier, so that remove() can wait
// for those on other threads.
std::condition_variable_any& InterestCalls() {
  // The _any kind is needed because the registry lock is a recursive_mutex, which
  // std::condition_variable cannot wait on.
  static auto* cv = new std::condition_variable_any;
  return *cv;
}

// Held by two references, the service's and the registrant's. remove() gives up the registrant's;
// the notifier then stays in the service's list, skipped by Call(), until the service is freed.
class InterestNotifier : public IONotifier {
  OSDeclareDefaultStructors(InterestNotifier)
 public:
  InterestNotifier(IOService* service, IOServiceInterestHandler handler, void* target, void* ref)
      : fService(service), fHandler(handler), fTarget(target), fRef(ref) {}
  void remove() override;
  // Calls the handler unless removed.
  IOReturn Call(UInt32 type, void* argument, vm_size_t argSize);
  void Detach() { fService = nullptr; }  // registry lock held

 private:
  IOService* fService;  // not retained; cleared when the service goes
  IOServiceInterestHandler fHandler;
  void* fTarget;
  void* fRef;
  bool fRemoved = false;
  // One element per call in progress, so a thread whose handler sends another message is listed
  // twice.
  std::vector<std::thread::id> fCallers;
};

void InterestNotifier::remove() {
  {
    std::unique_lock lock(RegistryLock());
    if (fRemoved) return;
    fRemoved = true;
    const auto self = std::this_thread::get_id();
    // The calling thread is left out so that a handler can remove its own notifier; waiting for
    // itself would never end. With {self, other} listed it waits until only self is left. The wait
    // unlocks one level of the recursive lock, so remove() must be called without that lock held,
    // or the other calls could not finish.
    while (std::any_of(fCallers.begin(), fCallers.end(), [&](std::thread::id t) { return t != self; })) {
      InterestCalls().wait(lock);
    }
  }
  // Reached once only, as a second remove() returns above, so the registrant's reference is not
  // dropped twice.
  release();
}

IOReturn InterestNotifier::Call(UInt32 type, void* argument, vm_size_t argSize) {
  IOService* service;
  {
    std::lock_guard lock(RegistryLock());
    if (fRemoved || fService == nullptr) return kIOReturnSuccess;
    service = fService;
    // Keeps the service alive while the handler runs without the lock.
    service->retain();
    fCallers.push_back(std::this_thread::get_id());
  }
  const IOReturn result = fHandler(fTarget, fRef, type, service, argument, argSize);
  {
    std::lock_guard lock(RegistryLock());
    // Erases a single element, so an outer call on the same thread stays counted.
    fCallers.erase(std::find(fCallers.begin(), fCallers.end(), std::this_thread::get_id()));
    InterestCalls().notify_all();
  }
  service->release();
  return result;
}

struct Personality {
  OSDictionary* dictionary;  // retained
  IOServiceFactory factory;
  // IDs and not pointers, so a driver that has gone in the meantime is simply not found.
  std::vector<uint64_t> instances;  // registry IDs of what it made
};

std::vector<Personality>& Personalities() {
  static auto* p = new std::vector<Personality>;
  return *p;
}

// The provider has every key of the personality but its class keys.
bool PersonalityMatches(OSDictionary* personality, IOService* provider) {
  OSString* providerClass = OSDynamicCast(OSString, personality->getObject("IOProviderClass"));
  // The class name must be the same; a provider of a derived class does not match.
  if (providerClass == nullptr || !providerClass->isEqualTo(provider->getClassName())) return false;
  OSCollectionIterator* it = OSCollectionIterator::withCollection(personality);
  bool match = true;
  while (OSString* key = OSDynamicCast(OSString, it->getNextObject())) {
    if (key->isEqualTo("IOClass") || key->isEqualTo("IOProviderClass")) continue;
    OSObject* mine = provider->copyProperty(key->getCStringNoCopy());
    // A key the provider lacks counts as a mismatch. A personality with no keys beyond the two
    // class keys matches each provider of that class.
    match = mine != nullptr && mine->isEqualTo(personality->getObject(key));
    if (mine != nullptr) mine->release();
    if (!match) break;
  }
  it->release();
  return match;
}

// Makes and starts the driver of a personality on a provider; its ID, or 0.
uint64_t StartDriver(OSDictionary* personality, IOServiceFactory factory, IOService* provider) {
  IOService* driver = factory();
  if (driver == nullptr) return 0;
  uint64_t id = 0;
  // The driver is attached before start() so that it already has its provider, and through it a
  // work loop, while starting.
  if (driver->init(personality) && driver->attach(provider)) {
    if (driver->start(provider)) {
      id = driver->getRegistryEntryID();
    } else {
      // Drops the hold that attach() gave the provider, leaving the factory's reference to the
      // release below.
      driver->detach(provider);
    }
  }
  driver->release();  // the provider holds a started driver
  return id;
}

}  // namespace

bool IOService::start(IOService*) { return true; }
void IOService::stop(IOService*) {}

bool IOService::attach(IOService* provider) { return attachToParent(provider); }
void IOService::detach(IOService* provider) { detachFromParent(provider); }

IOService* IOService::getProvider() const {
  IORegistryEntry* parent = copyParentEntry();
  if (parent == nullptr) return nullptr;
  IOService* p = OSDynamicCast(IOService, parent);
  // The result is not retained, so it is good only while this service stays attached.
  parent->release();  // the parent outlives its attached children
  return p;
}

IOService* IOService::getClient() const {
  OSIterator* it = getChildIterator();
  IOService* first = OSDynamicCast(IOService, it->getNextObject());
  it->release();
  return first;
}

OSIterator* IOService::getClientIterator() const { return getChildIterator(); }

void IOService::registerService(IOOptionBits) {
  {
    std::lock_guard lock(RegistryLock());
    // A service is published at most once, and not after it was terminated.
    if (fRegistered || fInactive) return;
    fRegistered = true;
  }
  std::vector<std::pair<OSDictionary*, IOServiceFactory>> candidates;
  {
    std::lock_guard lock(RegistryLock());
    for (auto& p : Personalities()) {
      // The candidates are copied and retained because drivers start without the lock, and the
      // list of personalities may change meanwhile.
      p.dictionary->retain();
      candidates.emplace_back(p.dictionary, p.factory);
    }
  }
  for (auto& [dictionary, factory] : candidates) {
    if (PersonalityMatches(dictionary, this)) {
      const uint64_t id = StartDriver(dictionary, factory, this);
      std::lock_guard lock(RegistryLock());
      // Looked up again by its dictionary, since positions in the list may have shifted while the
      // driver started. The reference held on the dictionary keeps its address from being reused.
      for (auto& p : Personalities()) {
        if (p.dictionary == dictionary && id != 0) p.instances.push_back(id);
      }
    }
    dictionary->release();
  }
  // Sent after matching, so drivers that started are already attached when user space hears of the
  // service.
  vxo::kernel::detail::ServicePublished(getRegistryEntryID());
}

bool IOService::terminate(IOOptionBits) {
  {
    std::lock_guard lock(RegistryLock());
    // The flag is set under the lock, so only one caller carries out the termination; later ones
    // get false.
    if (fInactive) return false;
    fInactive = true;
  }
  // Clients go first, so each is stopped while its provider is still attached and running. They
  // detach during the walk, which is harmless because the iterator has its own copy of the list.
  OSIterator* clients = getClientIterator();
  while (IOService* client = OSDynamicCast(IOService, clients->getNextObject())) client->terminate();
  clients->release();
  DeliverInterest(kIOMessageServiceIsTerminated, nullptr, 0);
  vxo::kernel::detail::ServiceTerminated(getRegistryEntryID());
  // Whatever is attached has been started by its maker or by matching.
  IORegistryEntry* parent = copyParentEntry();
  // A service with no parent is neither stopped nor detached. Below a plain entry such as the
  // root, stop() gets a null provider.
  if (parent != nullptr) {
    IOService* provider = OSDynamicCast(IOService, parent);
    stop(provider);
    if (provider != nullptr) {
      detach(provider);
    } else {
      detachFromParent(parent);
    }
    parent->release();
  }
  return true;
}

bool IOService::isInactive() const {
  std::lock_guard lock(RegistryLock());
  return fInactive;
}

bool IOService::open(IOService* forClient, IOOptionBits options, void* arg) {
  // Sent before the lock is taken, so a present opener can close in answer and let this open
  // succeed. It goes out even if the open is then refused.
  messageClients(kIOMessageServiceIsAttemptingOpen, forClient);
  std::lock_guard lock(RegistryLock());
  if (fInactive) return false;
  // Runs under the registry lock, so of two clients opening at once only one can find the service
  // free.
  return handleOpen(forClient, options, arg);
}

void IOService::close(IOService* forClient, IOOptionBits options) {
  std::lock_guard lock(RegistryLock());
  handleClose(forClient, options);
}

bool IOService::isOpen(const IOService* forClient) const {
  std::lock_guard lock(RegistryLock());
  return handleIsOpen(forClient);
}

bool IOService::handleOpen(IOService* forClient, IOOptionBits, void*) {
  // The same client may open again, but opens are not counted: a single close ends them all.
  if (forClient == nullptr || (fOpener != nullptr && fOpener != forClient)) return false;
  fOpener = forClient;
  return true;
}

void IOService::handleClose(IOService* forClient, IOOptionBits) {
  if (fOpener == forClient) fOpener = nullptr;
}

bool IOService::handleIsOpen(const IOService* forClient) const {
  // A null client asks whether anyone has the service open.
  return forClient == nullptr ? fOpener != nullptr : fOpener == forClient;
}

IOReturn IOService::message(UInt32, IOService*, void*) { return kIOReturnUnsupported; }

// Clients hear first, then interest handlers, then user space. What the clients answer is dropped,
// and the result is success regardless.
IOReturn IOService::messageClients(UInt32 type, void* argument, vm_size_t argSize) {
  OSIterator* clients = getClientIterator();
  while (IOService* client = OSDynamicCast(IOService, clients->getNextObject())) client->message(type, this, argument);
  clients->release();
  DeliverInterest(type, argument, argSize);
  vxo::kernel::detail::ServiceMessage(getRegistryEntryID(), type);
  return kIOReturnSuccess;
}

void IOService::DeliverInterest(UInt32 type, void* argument, vm_size_t argSize) {
  std::vector<IONotifier*> notifiers;
  {
    std::lock_guard lock(RegistryLock());
    notifiers = fInterests;
    // The references let handlers register or remove interests during delivery. A notifier removed
    // before its turn is still visited, but Call() does nothing for it.
    for (IONotifier* n : notifiers) n->retain();
  }
  for (IONotifier* n : notifiers) {
    static_cast<InterestNotifier*>(n)->Call(type, argument, argSize);
    n->release();
  }
}

IONotifier* IOService::registerInterest(const char* typeOfInterest, IOServiceInterestHandler handler, void* target,
                                        void* ref) {
  if (handler == nullptr || typeOfInterest == nullptr || std::strcmp(typeOfInterest, gIOGeneralInterest) != 0) {
    return nullptr;
  }
  auto* n = new InterestNotifier(this, handler, target, ref);
  std::lock_guard lock(RegistryLock());
  // The reference from construction goes to the caller, who ends it with remove().
  n->retain();  // the service's hold
  fInterests.push_back(n);
  return n;
}

IOWorkLoop* IOService::getWorkLoop() const {
  IOService* provider = getProvider();
  // Climbs provider by provider until a class overrides this with a loop of its own; null when the
  // top is reached.
  return provider != nullptr ? provider->getWorkLoop() : nullptr;
}

void IOService::free() {
  std::vector<IONotifier*> notifiers;
  {
    std::lock_guard lock(RegistryLock());
    notifiers.swap(fInterests);
    // Notifiers may outlive the service through the registrant's reference, and their pointer to
    // it is not retained, so it is cleared before the service goes.
    for (IONotifier* n : notifiers) static_cast<InterestNotifier*>(n)->Detach();
  }
  for (IONotifier* n : notifiers) n->release();
  IORegistryEntry::free();
}

bool IOCatalogue::addDriver(OSDictionary* personality, IOServiceFactory factory) {
  if (personality == nullptr || factory == nullptr || personality->getObject("IOClass") == nullptr ||
      personality->getObject("IOProviderClass") == nullptr) {
    return false;
  }
  {
    std::lock_guard lock(RegistryLock());
    personality->retain();
    Personalities().push_back({personality, factory, {}});
  }
  // Registered services found now: every entry of the service plane below the root.
  std::vector<IOService*> services;
  {
    std::lock_guard lock(RegistryLock());
    // The pending entries are not retained; holding the lock for the whole walk keeps them
    // attached. Matching waits until the lock is released, since it starts drivers.
    std::vector<IORegistryEntry*> pending = {IORegistryEntry::getRegistryRoot()};
    while (!pending.empty()) {
      IORegistryEntry* e = pending.back();
      pending.pop_back();
      OSIterator* it = e->getChildIterator();
      while (IORegistryEntry* c = OSDynamicCast(IORegistryEntry, it->getNextObject())) {
        pending.push_back(c);
        auto* s = OSDynamicCast(IOService, c);
        if (s != nullptr && s->fRegistered && !s->fInactive) {
          s->retain();
          services.push_back(s);
        }
      }
      it->release();
    }
  }
  for (IOService* s : services) {
    // Checked again because the service may have been terminated since the walk.
    if (!s->isInactive() && PersonalityMatches(personality, s)) {
      const uint64_t id = StartDriver(personality, factory, s);
      std::lock_guard lock(RegistryLock());
      for (auto& p : Personalities()) {
        if (p.dictionary == personality && id != 0) p.instances.push_back(id);
      }
    }
    s->release();
  }
  return true;
}

void IOCatalogue::removeDrivers(const char* ioClass) {
  std::vector<uint64_t> instances;
  {
    std::lock_guard lock(RegistryLock());
    auto& all = Personalities();
    for (auto it = all.begin(); it != all.end();) {
      OSString* c = OSDynamicCast(OSString, it->dictionary->getObject("IOClass"));
      if (c != nullptr && c->isEqualTo(ioClass)) {
        // Every personality of the class is dropped before its drivers are terminated, so a
        // service registered from then on does not start a new one from it.
        instances.insert(instances.end(), it->instances.begin(), it->instances.end());
        it->dictionary->release();
        it = all.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (uint64_t id : instances) {
    if (IORegistryEntry* e = IORegistryEntry::fromRegistryEntryID(id)) {
      // A driver that already ended with its provider, but is still referenced, is found here too;
      // terminate() then just returns false.
      if (auto* s = OSDynamicCast(IOService, e)) s->terminate();
      e->release();
    }
  }
}
