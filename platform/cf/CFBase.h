// Core Foundation stand-in, the object base: every CF type is a subclass
// of vxo::cf::Object with an atomic retain count. CFRetain and CFRelease
// may be called from any thread; the types built on this say their own
// threading rules.
#pragma once

#include <atomic>

#include "platform/core/CoreTypes.h"

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef long CFIndex;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef const struct VXOCFAllocator* CFAllocatorRef;

// Allocators are accepted and ignored: every object lives on the C heap.
#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
#define kCFAllocatorSystemDefault ((CFAllocatorRef) nullptr)
#define kCFAllocatorMalloc ((CFAllocatorRef) nullptr)
extern const CFAllocatorRef kCFAllocatorNull;  // "do not free the bytes"

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

typedef CFIndex CFComparisonResult;
enum : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };
enum : CFIndex { kCFNotFound = -1 };

namespace vxo::cf {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual CFTypeID TypeID() const = 0;
  // Value equality between two objects of the same type id; identity by default.
  virtual bool Equals(const Object& other) const { return this == &other; }
  virtual CFHashCode Hash() const { return CFHashCode(reinterpret_cast<uintptr_t>(this)); }

  std::atomic<CFIndex> retainCount{1};
};

// Hands out one type id per registered type name (ids start at 1).
CFTypeID RegisterType(const char* name);
// The name a type id was registered with, or "" when unknown.
const char* TypeName(CFTypeID id);

inline const Object* ObjectOf(CFTypeRef ref) { return static_cast<const Object*>(ref); }

}  // namespace vxo::cf

CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);
