/*
 * Keeps a locked list of type names whose positions give the type ids, and runs the plain C calls
 * on CF objects. Those calls turn the reference into an Object, then use its atomic count or its
 * virtual methods. Null is accepted: retain returns it, and its count, type id and hash are 0.
 */
#include "platform/cf/CFBase.h"

#include <mutex>
#include <string>
#include <vector>

const CFAllocatorRef kCFAllocatorNull = reinterpret_cast<CFAllocatorRef>(uintptr_t(1));

namespace vxo::cf {
namespace {
std::mutex gTypesLock;
std::vector<std::string>& TypeNames() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

CFTypeID RegisterType(const char* name) {
  std::lock_guard<std::mutex> guard(gTypesLock);
  TypeNames().emplace_back(name);
  // The size after the push is the id, so 0 stays free for null.
  return CFTypeID(TypeNames().size());
}

const char* TypeName(CFTypeID id) {
  std::lock_guard<std::mutex> guard(gTypesLock);
  if (id == 0 || id > TypeNames().size()) return "";
  return TypeNames()[id - 1].c_str();
}

}  // namespace vxo::cf

CFTypeRef CFRetain(CFTypeRef cf) {
  if (cf != nullptr) const_cast<vxo::cf::Object*>(vxo::cf::ObjectOf(cf))->retainCount.fetch_add(1);
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (cf == nullptr) return;
  auto* object = const_cast<vxo::cf::Object*>(vxo::cf::ObjectOf(cf));
  // fetch_sub returns the count before the drop, so only the call that took it from 1 to 0
  // deletes.
  if (object->retainCount.fetch_sub(1) == 1) delete object;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  return cf == nullptr ? 0 : vxo::cf::ObjectOf(cf)->retainCount.load();
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf == nullptr ? 0 : vxo::cf::ObjectOf(cf)->TypeID(); }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  const vxo::cf::Object* x = vxo::cf::ObjectOf(a);
  const vxo::cf::Object* y = vxo::cf::ObjectOf(b);
  // Ids are compared first because overrides such as CFData's cast the other object unchecked.
  return x->TypeID() == y->TypeID() && x->Equals(*y);
}

CFHashCode CFHash(CFTypeRef cf) { return cf == nullptr ? 0 : vxo::cf::ObjectOf(cf)->Hash(); }
