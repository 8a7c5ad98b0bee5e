/*
 * Counts references on heap objects and builds strings, numbers, arrays, dictionaries and
 * iterators on that count. An object starts with one reference, owned by whoever created it, and
 * the release that drops the last one runs the virtual free(), which lets a container release its
 * contents before the base deletes it. Containers retain what they store, while their getters lend
 * pointers without retaining, so a caller that keeps one past its removal must retain it first.
 */
#include "platform/kernel/OSObject.h"

void OSObject::retain() const { fRetainCount.fetch_add(1, std::memory_order_relaxed); }

bool OSObject::tryRetain() const {
  // A failed exchange reloads n, so the loop tests the current count again and never raises it
  // from 0.
  int n = fRetainCount.load(std::memory_order_relaxed);
  while (n > 0) {
    if (fRetainCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void OSObject::release() const {
  // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier writes visible before the object is
  // destroyed.
  if (fRetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) const_cast<OSObject*>(this)->free();
}

int OSObject::getRetainCount() const { return fRetainCount.load(std::memory_order_relaxed); }

void OSObject::free() { delete this; }

OSString* OSString::withCString(const char* text) { return new OSString(text != nullptr ? text : ""); }

bool OSString::isEqualTo(const OSObject* other) const {
  const OSString* s = OSDynamicCast(OSString, other);
  return s != nullptr && s->fText == fText;
}

OSNumber* OSNumber::withNumber(unsigned long long value, unsigned numberOfBits) {
  if (numberOfBits == 0 || numberOfBits > 64) return nullptr;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case. With 8 bits the mask is
  // 0xFF, so 0x1FF is kept as 0xFF.
  const unsigned long long mask = numberOfBits == 64 ? ~0ull : (1ull << numberOfBits) - 1;
  return new OSNumber(value & mask, numberOfBits);
}

bool OSNumber::isEqualTo(const OSObject* other) const {
  const OSNumber* n = OSDynamicCast(OSNumber, other);
  // Width is ignored: 5 in 8 bits equals 5 in 32.
  return n != nullptr && n->fValue == fValue;
}

OSArray* OSArray::withCapacity(unsigned capacity) {
  auto* a = new OSArray;
  a->fObjects.reserve(capacity);
  return a;
}

bool OSArray::setObject(const OSObject* object) {
  if (object == nullptr) return false;
  object->retain();
  fObjects.push_back(object);
  return true;
}

OSObject* OSArray::getObject(unsigned index) const {
  return index < fObjects.size() ? const_cast<OSObject*>(fObjects[index]) : nullptr;
}

void OSArray::removeObject(unsigned index) {
  if (index >= fObjects.size()) return;
  const OSObject* o = fObjects[index];
  // Erased before the release, since that may run the object's free(); the array no longer lists
  // it by then.
  fObjects.erase(fObjects.begin() + index);
  o->release();
}

std::vector<const OSObject*> OSArray::IterationObjects() const { return fObjects; }

void OSArray::free() {
  for (const OSObject* o : fObjects) o->release();
  fObjects.clear();
  OSCollection::free();
}

OSDictionary* OSDictionary::withCapacity(unsigned capacity) {
  auto* d = new OSDictionary;
  d->fEntries.reserve(capacity);
  return d;
}

bool OSDictionary::setObject(const OSString* key, const OSObject* object) {
  if (key == nullptr || object == nullptr) return false;
  // Retained before the old value is released, so storing the same object again under its key
  // cannot free it.
  object->retain();
  for (auto& e : fEntries) {
    if (e.first->isEqualTo(key)) {
      e.second->release();
      e.second = object;
      return true;
    }
  }
  // Only a new entry retains the key; a replacement keeps the earlier key and its place in the
  // order.
  key->retain();
  fEntries.emplace_back(key, object);
  return true;
}

bool OSDictionary::setObject(const char* key, const OSObject* object) {
  if (key == nullptr) return false;
  OSString* k = OSString::withCString(key);
  const bool done = setObject(k, object);
  // Drops the creation reference: a new entry holds its own, otherwise the temporary key is freed
  // here.
  k->release();
  return done;
}

OSObject* OSDictionary::getObject(const char* key) const {
  if (key == nullptr) return nullptr;
  for (auto& e : fEntries) {
    if (e.first->isEqualTo(key)) return const_cast<OSObject*>(e.second);
  }
  return nullptr;
}

OSObject* OSDictionary::getObject(const OSString* key) const {
  return key != nullptr ? getObject(key->getCStringNoCopy()) : nullptr;
}

void OSDictionary::removeObject(const char* key) {
  for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
    if (it->first->isEqualTo(key)) {
      it->first->release();
      it->second->release();
      fEntries.erase(it);
      return;
    }
  }
}

std::vector<const OSObject*> OSDictionary::IterationObjects() const {
  std::vector<const OSObject*> keys;
  for (auto& e : fEntries) keys.push_back(e.first);
  return keys;
}

void OSDictionary::free() {
  for (auto& e : fEntries) {
    e.first->release();
    e.second->release();
  }
  fEntries.clear();
  OSCollection::free();
}

OSCollectionIterator* OSCollectionIterator::withCollection(const OSCollection* collection) {
  if (collection == nullptr) return nullptr;
  return withObjects(collection->IterationObjects());
}

OSCollectionIterator* OSCollectionIterator::withObjects(std::vector<const OSObject*> objects) {
  auto* it = new OSCollectionIterator;
  it->fObjects = std::move(objects);
  // These references keep the objects alive even if the collection drops them during the
  // iteration.
  for (const OSObject* o : it->fObjects) o->retain();
  return it;
}

OSObject* OSCollectionIterator::getNextObject() {
  return fNext < fObjects.size() ? const_cast<OSObject*>(fObjects[fNext++]) : nullptr;
}

void OSCollectionIterator::free() {
  for (const OSObject* o : fObjects) o->release();
  fObjects.clear();
  OSIterator::free();
}
