#include "platform/cf/CFURL.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vxo::cf::Object;

CFTypeID URLTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFURL");
  return id;
}

class URL : public Object {
 public:
  CFTypeID TypeID() const override { return URLTypeID(); }
  bool Equals(const Object& other) const override { return fPath == static_cast<const URL&>(other).fPath; }
  CFHashCode Hash() const override { return std::hash<std::string>()(fPath); }
  std::string fPath;
};

const URL* URLOf(CFURLRef ref) {
  const Object* o = vxo::cf::ObjectOf(ref);
  return o != nullptr && o->TypeID() == URLTypeID() ? static_cast<const URL*>(o) : nullptr;
}

}  // namespace

CFTypeID CFURLGetTypeID() { return URLTypeID(); }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex length, Boolean) {
  if (buffer == nullptr || length <= 0) return nullptr;
  auto* u = new URL;
  u->fPath.assign(reinterpret_cast<const char*>(buffer), size_t(length));
  if (u->fPath.find('\0') != std::string::npos) u->fPath.resize(u->fPath.find('\0'));
  return reinterpret_cast<CFURLRef>(static_cast<Object*>(u));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxLength) {
  const URL* u = URLOf(url);
  if (u == nullptr || buffer == nullptr || maxLength <= 0 || u->fPath.size() + 1 > size_t(maxLength)) return false;
  std::memcpy(buffer, u->fPath.c_str(), u->fPath.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFIndex) {
  const URL* u = URLOf(url);
  if (u == nullptr) return nullptr;
  return CFStringCreateWithCString(nullptr, u->fPath.c_str(), kCFStringEncodingUTF8);
}

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef* resourceData,
                                                 const void** properties, const void*, SInt32* errorCode) {
  if (properties != nullptr) *properties = nullptr;
  if (resourceData != nullptr) *resourceData = nullptr;
  auto fail = [errorCode](SInt32 code) {
    if (errorCode != nullptr) *errorCode = code;
    return false;
  };
  const URL* u = URLOf(url);
  if (u == nullptr) return fail(kCFURLUnknownError);
  FILE* f = std::fopen(u->fPath.c_str(), "rb");
  if (f == nullptr) return fail(kCFURLResourceNotFoundError);
  std::vector<UInt8> bytes;
  UInt8 chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes.size() + n > kCFURLMaxResourceBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  const bool failed = std::ferror(f) != 0 || tooLarge;
  std::fclose(f);
  if (failed) return fail(kCFURLUnknownError);
  if (resourceData != nullptr) *resourceData = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  if (errorCode != nullptr) *errorCode = 0;
  return true;
}

namespace vxo::cf {
std::string PathOf(CFURLRef url) {
  const URL* u = URLOf(url);
  return u != nullptr ? u->fPath : std::string();
}
}  // namespace vxo::cf
