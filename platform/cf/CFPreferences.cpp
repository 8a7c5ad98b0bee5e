#include "platform/cf/CFPreferences.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPropertyList.h"

namespace {
constexpr long kMostBytes = 1 << 20;  // user defaults are a handful of switches

bool ReadFile(const std::string& path, std::vector<UInt8>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  UInt8 chunk[4096];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes.size() + n > size_t(kMostBytes)) {
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}
}  // namespace

namespace vxo::cf {

CFStringRef CurrentApplicationDomain() { return CFSTR("kCFPreferencesCurrentApplication"); }

std::string UserDefaultsPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {  // relative values are ignored
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    base = std::string(home) + "/.config";
  }
  return base + "/VXOConsole/UserDefaults.plist";
}

}  // namespace vxo::cf

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID) {
  if (key == nullptr || applicationID == nullptr ||
      CFStringCompare(applicationID, vxo::cf::CurrentApplicationDomain(), 0) != kCFCompareEqualTo)
    return nullptr;
  const std::string path = vxo::cf::UserDefaultsPath();
  std::vector<UInt8> bytes;
  if (path.empty() || !ReadFile(path, bytes) || bytes.empty()) return nullptr;
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CFStringRef error = nullptr;
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error);
  CFRelease(data);
  if (error != nullptr) CFRelease(error);
  if (list == nullptr) return nullptr;
  CFPropertyListRef value = nullptr;
  if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
    value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), key);
    if (value != nullptr) CFRetain(value);
  }
  CFRelease(list);
  return value;
}
