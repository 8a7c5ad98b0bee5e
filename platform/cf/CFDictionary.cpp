/*
 * Maps pointer keys to pointer values, with ownership and comparison left to callbacks chosen at
 * creation. Entries sit in a vector, and a hash index leads from a key's hash to positions in it.
 * The C calls look a key up first and then add, replace or remove by position, which is what keeps
 * keys unique. Each change must update vector and index together, since a stale position would
 * lead to the wrong entry. New pointers are retained as they enter and old ones released as they
 * leave, where the callbacks exist.
 */
#include "platform/cf/CFDictionary.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using vxo::cf::Object;

CFTypeID DictionaryTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFDictionary");
  return id;
}

const void* RetainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualType(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashType(const void* value) { return CFHash(value); }

// Holds the pointers that the retain callbacks returned, which need not be the ones passed in.
struct Entry {
  const void* key;
  const void* value;
};

// Entries in a vector, found through an index from key hash to positions.
class Dictionary : public Object {
 public:
  // The callback tables are copied, so the caller's structs may go afterwards. A null table
  // becomes one with no callbacks: nothing is retained, and pointers compare by address.
  Dictionary(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values)
      : fKeys(keys ? *keys : CFDictionaryKeyCallBacks{}), fValues(values ? *values : CFDictionaryValueCallBacks{}) {}
  ~Dictionary() override { Clear(); }

  CFTypeID TypeID() const override { return DictionaryTypeID(); }
  bool Equals(const Object& object) const override {
    const Dictionary& other = static_cast<const Dictionary&>(object);
    if (fEntries.size() != other.fEntries.size()) return false;
    // With equal counts and unique keys, finding each entry of one side in the other is enough,
    // whatever the order. Keys are compared by the other dictionary's callbacks, values by this
    // one's.
    for (const Entry& e : fEntries) {
      const Entry* o = other.Find(e.key);
      if (o == nullptr || !SameValue(e.value, o->value)) return false;
    }
    return true;
  }
  // Equal dictionaries have equal counts, so this keeps the hash contract without hashing
  // contents; all dictionaries of one size collide.
  CFHashCode Hash() const override { return CFHashCode(fEntries.size()); }

  // Keys that the equal callback calls the same must also hash the same, or a lookup never gets to
  // compare them.
  CFHashCode KeyHash(const void* key) const {
    return fKeys.hash ? fKeys.hash(key) : CFHashCode(reinterpret_cast<uintptr_t>(key));
  }
  bool SameKey(const void* a, const void* b) const { return a == b || (fKeys.equal && fKeys.equal(a, b)); }
  bool SameValue(const void* a, const void* b) const { return a == b || (fValues.equal && fValues.equal(a, b)); }

  // Different keys may share a hash, so each candidate is still compared. The position holds only
  // until an entry is removed.
  size_t FindPosition(const void* key) const {
    auto [first, last] = fIndex.equal_range(KeyHash(key));
    for (auto it = first; it != last; ++it)
      if (SameKey(fEntries[it->second].key, key)) return it->second;
    return kNone;
  }
  // The pointer goes into the vector, so adding or removing an entry can invalidate it.
  const Entry* Find(const void* key) const {
    size_t at = FindPosition(key);
    return at == kNone ? nullptr : &fEntries[at];
  }

  // Does not look for the key; callers must have found it absent, or the dictionary would hold it
  // twice.
  void Add(const void* key, const void* value) {
    const void* k = fKeys.retain ? fKeys.retain(nullptr, key) : key;
    const void* v = fValues.retain ? fValues.retain(nullptr, value) : value;
    // The size before the push is the new entry's position, so the index is written first.
    fIndex.emplace(KeyHash(k), fEntries.size());
    fEntries.push_back(Entry{k, v});
  }
  void Replace(size_t at, const void* value) {
    const void* old = fEntries[at].value;
    fEntries[at].value = fValues.retain ? fValues.retain(nullptr, value) : value;  // retain first: may be the old one
    if (fValues.release) fValues.release(nullptr, old);
  }
  // Takes constant time on average by moving the last entry instead of shifting the rest, which
  // changes the order. With A B C, removing position 0 drops A's and C's index records, copies C
  // to 0 and indexes it there, leaving C B.
  void Remove(size_t at) {
    Entry gone = fEntries[at];
    // Must come before the key is released, because finding the record hashes the key.
    Unindex(gone.key, at);
    size_t last = fEntries.size() - 1;
    if (at != last) {  // the last entry fills the hole
      Unindex(fEntries[last].key, last);
      fEntries[at] = fEntries[last];
      fIndex.emplace(KeyHash(fEntries[at].key), at);
    }
    fEntries.pop_back();
    // Released last, when vector and index agree again, so a callback that comes back to this
    // dictionary finds it whole.
    if (fKeys.release) fKeys.release(nullptr, gone.key);
    if (fValues.release) fValues.release(nullptr, gone.value);
  }
  void Clear() {
    std::vector<Entry> old;
    // The entries are taken out first, so release callbacks that look at the dictionary see it
    // already empty.
    old.swap(fEntries);
    fIndex.clear();
    for (const Entry& e : old) {
      if (fKeys.release) fKeys.release(nullptr, e.key);
      if (fValues.release) fValues.release(nullptr, e.value);
    }
  }

  static constexpr size_t kNone = size_t(-1);
  CFDictionaryKeyCallBacks fKeys;
  CFDictionaryValueCallBacks fValues;
  std::vector<Entry> fEntries;
  // One record per entry, holding its position in fEntries; a multimap because unequal keys can
  // hash alike.
  std::unordered_multimap<CFHashCode, size_t> fIndex;

 private:
  void Unindex(const void* key, size_t at) {
    auto [first, last] = fIndex.equal_range(KeyHash(key));
    for (auto it = first; it != last; ++it) {
      // Matched by position, since other keys may have the same hash.
      if (it->second == at) {
        fIndex.erase(it);
        return;
      }
    }
  }
};

Dictionary* DictOf(CFDictionaryRef ref) {
  return static_cast<Dictionary*>(const_cast<Object*>(vxo::cf::ObjectOf(ref)));
}
CFMutableDictionaryRef RefOf(Dictionary* d) {
  return reinterpret_cast<CFMutableDictionaryRef>(static_cast<Object*>(d));
}

}  // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, RetainType, ReleaseType, nullptr, EqualType,
                                                                HashType};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0, RetainType, ReleaseType, nullptr,
                                                                      EqualType, HashType};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainType, ReleaseType, nullptr, EqualType};

CFTypeID CFDictionaryGetTypeID() { return DictionaryTypeID(); }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  auto* d = new Dictionary(keyCallBacks, valueCallBacks);
  // A null array or a count of zero or less gives an empty dictionary.
  for (CFIndex i = 0; keys != nullptr && values != nullptr && i < numValues; ++i) {
    size_t at = d->FindPosition(keys[i]);
    if (at == Dictionary::kNone)
      d->Add(keys[i], values[i]);
    else
      d->Replace(at, values[i]);  // a repeated key: the last value wins
  }
  return RefOf(d);
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef dict) {
  return CFDictionaryCreateMutableCopy(allocator, 0, dict);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  auto* d = new Dictionary(keyCallBacks, valueCallBacks);
  // Capacities of 1 << 20 and more reserve nothing; the vector grows as entries arrive.
  if (capacity > 0 && capacity < (CFIndex(1) << 20)) d->fEntries.reserve(size_t(capacity));
  return RefOf(d);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dict) {
  const Dictionary* source = DictOf(dict);
  auto* d = new Dictionary(&source->fKeys, &source->fValues);
  // Add can be used directly because the source's keys are already unique. The copy is shallow:
  // both dictionaries hold the same values, retained once more if there is a callback.
  for (const Entry& e : source->fEntries) d->Add(e.key, e.value);
  return RefOf(d);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  return dict == nullptr ? 0 : CFIndex(DictOf(dict)->fEntries.size());
}

// The value is not retained for the caller. A stored null looks like an absent key here;
// CFDictionaryGetValueIfPresent tells them apart.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const Entry* e = DictOf(dict)->Find(key);
  return e == nullptr ? nullptr : e->value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  const Entry* e = DictOf(dict)->Find(key);
  if (e == nullptr) return false;
  if (value != nullptr) *value = e->value;
  return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) { return DictOf(dict)->Find(key) != nullptr; }

// Values have no index, so this walks the entries until one matches.
Boolean CFDictionaryContainsValue(CFDictionaryRef dict, const void* value) {
  const Dictionary* d = DictOf(dict);
  for (const Entry& e : d->fEntries)
    if (d->SameValue(e.value, value)) return true;
  return false;
}

// The caller must size each array for CFDictionaryGetCount entries; nothing here checks it. The
// pointers are not retained.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  const Dictionary* d = DictOf(dict);
  for (size_t i = 0; i < d->fEntries.size(); ++i) {
    if (keys != nullptr) keys[i] = d->fEntries[i].key;
    if (values != nullptr) values[i] = d->fEntries[i].value;
  }
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void* context) {
  if (applier == nullptr) return;
  // A snapshot, so that the applier sees every entry once.
  std::vector<Entry> entries = DictOf(dict)->fEntries;
  for (const Entry& e : entries) applier(e.key, e.value, context);
}

void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  Dictionary* d = DictOf(dict);
  if (d->FindPosition(key) == Dictionary::kNone) d->Add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  Dictionary* d = DictOf(dict);
  size_t at = d->FindPosition(key);
  if (at == Dictionary::kNone)
    d->Add(key, value);
  else
    d->Replace(at, value);
}

// Replacing keeps the stored key and its position, so the index needs no change.
void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  Dictionary* d = DictOf(dict);
  size_t at = d->FindPosition(key);
  if (at != Dictionary::kNone) d->Replace(at, value);
}

// An absent key is ignored.
void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
  Dictionary* d = DictOf(dict);
  size_t at = d->FindPosition(key);
  if (at != Dictionary::kNone) d->Remove(at);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) { DictOf(dict)->Clear(); }
