/*
 * Looks up one key by finding, reading and parsing the defaults file, then handing out a retained
 * value. The parsed list lives only for the length of the call; the one thing remembered is the
 * last refusal logged, guarded by a mutex. Failures end in null, and only a file of the wrong kind
 * or known to be too large is logged.
 */
#include "platform/cf/CFPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/core/SystemLog.h"

namespace {
constexpr long kMostBytes = 1 << 20;  // user defaults are a handful of switches

// Logs each refusal once: the file is read again at every look-up.
void LogRefusal(const std::string& path, const char* why) {
  static std::mutex lock;
  static std::string last;
  const std::string line = "User defaults: " + path + " " + why + "; not read";
  std::lock_guard<std::mutex> guard(lock);
  // Only the latest line is remembered, so a different refusal in between lets an earlier one be
  // logged again.
  if (line == last) return;
  last = line;
  SystemLogWrite(LOG_WARNING, line.c_str());
}

// A regular file of at most kMostBytes, opened without blocking: a FIFO
// would hold start-up for ever, a device would never end.
bool ReadFile(const std::string& path, std::vector<UInt8>& bytes) {
  bytes.clear();
  // O_NOCTTY keeps a terminal at this path from becoming the controlling one. The checks below use
  // the open descriptor, so they describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;  // most often there is none
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    LogRefusal(path, "is not a regular file");
    return false;
  }
  if (st.st_size > kMostBytes) {
    ::close(fd);
    LogRefusal(path, "is larger than 1 MiB");
    return false;
  }
  UInt8 chunk[4096];
  // On false, bytes may hold the part read so far, so callers must not use it. An empty file gives
  // true with no bytes.
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (bytes.size() + size_t(n) > size_t(kMostBytes)) {  // grew since the fstat
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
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
    // HOME is consulted only when the first variable is unset or not absolute; without an absolute
    // path there is no file to name.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    base = std::string(home) + "/.config";
  }
  return base + "/VXOConsole/UserDefaults.plist";
}

}  // namespace vxo::cf

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID) {
  // The domain is compared by its text, so any string with the same characters is accepted.
  if (key == nullptr || applicationID == nullptr ||
      CFStringCompare(applicationID, vxo::cf::CurrentApplicationDomain(), 0) != kCFCompareEqualTo)
    return nullptr;
  const std::string path = vxo::cf::UserDefaultsPath();
  std::vector<UInt8> bytes;
  if (path.empty() || !ReadFile(path, bytes) || bytes.empty()) return nullptr;
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CFStringRef error = nullptr;
  // Only XML is parsed here. The reason for a failure is released unread, so a malformed file
  // looks the same to the caller as a missing key.
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error);
  CFRelease(data);
  if (error != nullptr) CFRelease(error);
  if (list == nullptr) return nullptr;
  CFPropertyListRef value = nullptr;
  if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
    value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), key);
    // The dictionary owns the value, so it needs its own reference before the list is released.
    if (value != nullptr) CFRetain(value);
  }
  CFRelease(list);
  return value;
}
