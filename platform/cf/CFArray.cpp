/*
 * Implements the CFArray calls over a vector of pointers held by a reference-counted object. Each
 * public function turns its opaque reference back into that object, checks the index or range and
 * then works on the vector. Values enter through the array's retain callback and leave through its
 * release callback, so ownership stays balanced whichever call moves them. Mutable and immutable
 * arrays are the same object and differ only in the reference type handed out.
 */
#include "platform/cf/CFArray.h"

#include <vector>

namespace {

using vxo::cf::Object;

// The function-local static registers the type once, on first use, whichever call comes first.
CFTypeID ArrayTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFArray");
  return id;
}

const void* RetainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualType(const void* a, const void* b) { return CFEqual(a, b); }

class Array : public Object {
 public:
  // The callbacks are copied, so the caller's struct need not outlive the array. A null pointer
  // gives all-null callbacks, and with them values are neither retained nor released.
  explicit Array(const CFArrayCallBacks* callBacks) : fCallBacks(callBacks ? *callBacks : CFArrayCallBacks{}) {}
  ~Array() override {
    for (const void* v : fValues) Release(v);
  }
  CFTypeID TypeID() const override { return ArrayTypeID(); }
  // The cast is unchecked, so the object must already be known to be an Array. Values are compared
  // in order with this array's equal callback; the other array's is not consulted.
  bool Equals(const Object& object) const override {
    const Array& other = static_cast<const Array&>(object);
    if (fValues.size() != other.fValues.size()) return false;
    for (size_t i = 0; i < fValues.size(); ++i)
      if (!Same(fValues[i], other.fValues[i])) return false;
    return true;
  }
  // Equal arrays have equal counts and so equal hashes, as hashing requires. Values cannot
  // contribute, since there is no hash callback and two different pointers may still compare
  // equal.
  CFHashCode Hash() const override { return CFHashCode(fValues.size()); }

  // Callers store the returned pointer, not their own, because a retain callback may give back a
  // different one.
  const void* Retain(const void* v) const { return fCallBacks.retain ? fCallBacks.retain(nullptr, v) : v; }
  void Release(const void* v) const {
    if (fCallBacks.release) fCallBacks.release(nullptr, v);
  }
  bool Same(const void* a, const void* b) const {
    return a == b || (fCallBacks.equal != nullptr && fCallBacks.equal(a, b));
  }
  // The range inside the array, or false.
  bool Inside(CFRange r) const {
    // Subtracting avoids overflow in location + length, and the location test before it keeps the
    // subtraction from wrapping. With 5 values, location 3 allows a length of 2 but not 3, and
    // location 5 allows only an empty range.
    return r.location >= 0 && r.length >= 0 && size_t(r.location) <= fValues.size() &&
           size_t(r.length) <= fValues.size() - size_t(r.location);
  }

  CFArrayCallBacks fCallBacks;
  std::vector<const void*> fValues;
};

Array* ArrayOf(CFArrayRef ref) { return static_cast<Array*>(const_cast<Object*>(vxo::cf::ObjectOf(ref))); }
// Goes through Object* first, so the reference holds the address of the base part, not merely that
// of the Array.
CFMutableArrayRef RefOf(Array* a) { return reinterpret_cast<CFMutableArrayRef>(static_cast<Object*>(a)); }

}  // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainType, ReleaseType, nullptr, EqualType};

CFTypeID CFArrayGetTypeID() { return ArrayTypeID(); }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
  auto* a = new Array(callBacks);
  // Null values give an empty array whatever the count says, and so does a negative count.
  for (CFIndex i = 0; values != nullptr && i < numValues; ++i) a->fValues.push_back(a->Retain(values[i]));
  return RefOf(a);
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef array) {
  return CFArrayCreateMutableCopy(allocator, 0, array);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
  auto* a = new Array(callBacks);
  // A capacity of 2^20 or more is not reserved, so a huge hint cannot force a huge allocation; the
  // vector grows as needed anyway.
  if (capacity > 0 && capacity < (CFIndex(1) << 20)) a->fValues.reserve(size_t(capacity));
  return RefOf(a);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef array) {
  const Array* source = ArrayOf(array);
  // Taking over the source's callbacks makes the copy retain and release its values by the same
  // rules.
  auto* a = new Array(&source->fCallBacks);
  for (const void* v : source->fValues) a->fValues.push_back(a->Retain(v));
  return RefOf(a);
}

CFIndex CFArrayGetCount(CFArrayRef array) { return array == nullptr ? 0 : CFIndex(ArrayOf(array)->fValues.size()); }

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  const Array* a = ArrayOf(array);
  if (index < 0 || size_t(index) >= a->fValues.size()) return nullptr;
  // The value is not retained for the caller, who must retain it to keep it beyond its time in the
  // array.
  return a->fValues[size_t(index)];
}

void CFArrayGetValues(CFArrayRef array, CFRange range, const void** values) {
  const Array* a = ArrayOf(array);
  if (!a->Inside(range)) return;
  // The caller's buffer needs room for range.length pointers. A range outside the array leaves it
  // untouched.
  for (CFIndex i = 0; i < range.length; ++i) values[i] = a->fValues[size_t(range.location + i)];
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value) {
  const Array* a = ArrayOf(array);
  if (!a->Inside(range)) return kCFNotFound;
  // The index returned counts from the start of the array, not of the range.
  for (CFIndex i = range.location; i < range.location + range.length; ++i)
    if (a->Same(a->fValues[size_t(i)], value)) return i;
  return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value) {
  return CFArrayGetFirstIndexOfValue(array, range, value) != kCFNotFound;
}

void CFArrayApplyFunction(CFArrayRef array, CFRange range, CFArrayApplierFunction applier, void* context) {
  const Array* a = ArrayOf(array);
  if (!a->Inside(range) || applier == nullptr) return;
  // The range is checked once, before the loop, so the applier must not remove values from this
  // array.
  for (CFIndex i = range.location; i < range.location + range.length; ++i) applier(a->fValues[size_t(i)], context);
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  Array* a = ArrayOf(array);
  a->fValues.push_back(a->Retain(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value) {
  Array* a = ArrayOf(array);
  // An index equal to the count is allowed and appends.
  if (index < 0 || size_t(index) > a->fValues.size()) return;
  a->fValues.insert(a->fValues.begin() + index, a->Retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value) {
  Array* a = ArrayOf(array);
  if (index < 0 || size_t(index) > a->fValues.size()) return;
  if (size_t(index) == a->fValues.size()) {
    a->fValues.push_back(a->Retain(value));
    return;
  }
  const void* old = a->fValues[size_t(index)];
  a->fValues[size_t(index)] = a->Retain(value);  // retain first: the value may be the old one
  a->Release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
  Array* a = ArrayOf(array);
  if (index < 0 || size_t(index) >= a->fValues.size()) return;
  const void* old = a->fValues[size_t(index)];
  // Erased before the release, because releasing may run code that looks at this array and must
  // not find the dead value there.
  a->fValues.erase(a->fValues.begin() + index);
  a->Release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
  Array* a = ArrayOf(array);
  // Swapping first means that the array is already empty while the release callbacks run.
  std::vector<const void*> old;
  old.swap(a->fValues);
  for (const void* v : old) a->Release(v);
}

void CFArrayAppendArray(CFMutableArrayRef array, CFArrayRef other, CFRange otherRange) {
  Array* a = ArrayOf(array);
  const Array* o = ArrayOf(other);
  if (!o->Inside(otherRange)) return;
  // Copied out first because both arguments may be the same array, where push_back could
  // reallocate the storage being read. The values are then retained with the receiving array's
  // callbacks.
  std::vector<const void*> values(o->fValues.begin() + otherRange.location,
                                  o->fValues.begin() + otherRange.location + otherRange.length);
  for (const void* v : values) a->fValues.push_back(a->Retain(v));
}
