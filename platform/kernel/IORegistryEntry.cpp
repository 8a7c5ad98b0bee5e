/*
 * Keeps the tree of reference-counted entries and a table that finds them by ID, both under one
 * lock. An entry joins the table in its constructor and leaves it in free(), so a lookup can meet
 * one whose last reference has just gone. A parent owns a reference on each child, while the
 * child's pointer back is a plain one that is cleared when the link ends. References whose release
 * may free an entry are dropped after the lock.
 */
#include "platform/kernel/IORegistryEntry.h"

#include <algorithm>
#include <atomic>
#include <map>

namespace vxo::kernel::detail {
// Recursive because holders call registry methods that lock again, as IOCatalogue::addDriver does
// with getChildIterator().
std::recursive_mutex& RegistryLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}
}  // namespace vxo::kernel::detail

namespace {

using vxo::kernel::detail::RegistryLock;

std::atomic<uint64_t> gNextID{0x100000100ull};

std::map<uint64_t, IORegistryEntry*>& Entries() {
  static auto* entries = new std::map<uint64_t, IORegistryEntry*>;
  return *entries;
}

}  // namespace

// The ID is drawn before the lock is taken, which is why the counter is atomic. The entry can be
// found by ID from here on, even before init().
IORegistryEntry::IORegistryEntry() : fID(gNextID++) {
  std::lock_guard lock(RegistryLock());
  Entries()[fID] = this;
}

bool IORegistryEntry::init(OSDictionary* dictionary) {
  std::lock_guard lock(RegistryLock());
  if (fInitialised) return false;
  fInitialised = true;
  fProperties = OSDictionary::withCapacity(8);
  if (dictionary != nullptr) {
    OSCollectionIterator* it = OSCollectionIterator::withCollection(dictionary);
    while (OSString* key = OSDynamicCast(OSString, it->getNextObject())) {
      fProperties->setObject(key, dictionary->getObject(key));
    }
    it->release();
  }
  return true;
}

void IORegistryEntry::setName(const char* name) {
  std::lock_guard lock(RegistryLock());
  fName = name != nullptr ? name : "";
}

std::string IORegistryEntry::getName() const {
  std::lock_guard lock(RegistryLock());
  return fName.empty() ? getClassName() : fName;
}

bool IORegistryEntry::setProperty(const char* key, const OSObject* object) {
  std::lock_guard lock(RegistryLock());
  if (fProperties == nullptr) fProperties = OSDictionary::withCapacity(8);
  return fProperties->setObject(key, object);
}

bool IORegistryEntry::setProperty(const char* key, const char* string) {
  OSString* s = OSString::withCString(string);
  const bool done = setProperty(key, s);
  s->release();
  return done;
}

bool IORegistryEntry::setProperty(const char* key, unsigned long long number, unsigned numberOfBits) {
  OSNumber* n = OSNumber::withNumber(number, numberOfBits);
  // OSNumber gives null for a width it does not accept, and the property is then left as it was.
  if (n == nullptr) return false;
  const bool done = setProperty(key, n);
  n->release();
  return done;
}

void IORegistryEntry::removeProperty(const char* key) {
  std::lock_guard lock(RegistryLock());
  if (fProperties != nullptr) fProperties->removeObject(key);
}

OSObject* IORegistryEntry::copyProperty(const char* key) const {
  std::lock_guard lock(RegistryLock());
  OSObject* o = fProperties != nullptr ? fProperties->getObject(key) : nullptr;
  // Retained under the lock, so another thread that replaces or removes the property cannot free
  // it before the caller has it.
  if (o != nullptr) o->retain();
  return o;
}

IOReturn IORegistryEntry::setProperties(OSObject*) { return kIOReturnUnsupported; }

IORegistryEntry* IORegistryEntry::fromRegistryEntryID(uint64_t id) {
  std::lock_guard lock(RegistryLock());
  auto it = Entries().find(id);
  // free() takes an entry out of the table only once it gets the lock. Until then the entry is
  // listed with no references left; tryRetain() fails for it, and the ID counts as unknown.
  if (it == Entries().end() || !it->second->tryRetain()) return nullptr;
  return it->second;
}

IORegistryEntry* IORegistryEntry::getRegistryRoot() {
  static IORegistryEntry* root = [] {
    auto* r = new IORegistryEntry;
    r->init();
    r->setName("Root");
    return r;
  }();
  return root;
}

IORegistryEntry* IORegistryEntry::copyParentEntry() const {
  std::lock_guard lock(RegistryLock());
  if (fParent != nullptr) fParent->retain();
  return fParent;
}

OSIterator* IORegistryEntry::getChildIterator() const {
  std::lock_guard lock(RegistryLock());
  // The iterator gets a copy of the list, so attaching or detaching children during a walk does
  // not disturb it.
  std::vector<const OSObject*> children(fChildren.begin(), fChildren.end());
  return OSCollectionIterator::withObjects(std::move(children));
}

bool IORegistryEntry::attachToParent(IORegistryEntry* parent) {
  if (parent == nullptr || parent == this) return false;
  std::lock_guard lock(RegistryLock());
  // Attaching again to the same parent succeeds without a second reference; another parent is
  // refused until the entry is detached.
  if (fParent != nullptr) return fParent == parent;
  retain();  // the parent's hold
  fParent = parent;
  parent->fChildren.push_back(this);
  return true;
}

void IORegistryEntry::detachFromParent(IORegistryEntry* parent) {
  {
    std::lock_guard lock(RegistryLock());
    if (parent == nullptr || fParent != parent) return;
    auto& siblings = parent->fChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    fParent = nullptr;
  }
  // Gives back the reference attachToParent() took. It may be the last one, so it comes after the
  // lock and nothing of the entry is used afterwards.
  release();
}

void IORegistryEntry::free() {
  std::vector<IORegistryEntry*> children;
  {
    std::lock_guard lock(RegistryLock());
    Entries().erase(fID);
    children.swap(fChildren);
    // With the link cleared, a later detachFromParent() on a surviving child returns early and
    // does not release the parent's hold a second time.
    for (IORegistryEntry* c : children) c->fParent = nullptr;
  }
  for (IORegistryEntry* c : children) c->release();
  if (fProperties != nullptr) fProperties->release();
  fProperties = nullptr;
  OSObject::free();
}
