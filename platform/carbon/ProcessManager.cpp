/*
 * Lists and describes processes by reading Linux's /proc. GetNextProcess and GetProcessPID accept
 * a process through the same test, IsLiveProcessOfOurs, and ProcessInformationCopyDictionary goes
 * through GetProcessPID. No state is kept between calls: the serial number the caller passes back
 * is the position of the walk. A process may end just after the test, so a later read can still
 * fail.
 */
#include "platform/carbon/ProcessManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/carbon/DescTypes.h"
#include "platform/carbon/LSApplications.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"

namespace vxo::process {
namespace {

// The state letter of /proc/PID/stat: after the last ')' of the name.
char StateOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  // The name may itself hold spaces and parentheses, so the search runs from the end: in "42 (a)
  // b) S 1" it finds the state S. The pointer hides the function close, which is why the
  // descriptor is closed above.
  const char* close = std::strrchr(buf, ')');
  if (close == nullptr || close[1] != ' ' || close[2] == 0) return 0;
  return close[2];
}

std::string ExecutableOf(pid_t pid) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/%d/exe", int(pid));
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  // readlink adds no zero byte; the call above left room for this one.
  target[n] = 0;
  return target;
}

// The runtime folder a process was started with ("" for the default).
std::string RuntimeFolderOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/environ", int(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  // "?" cannot equal a result of OurRuntimeFolder, which is empty or starts with '/', so an
  // unreadable process counts as outside the session.
  if (fd < 0) return "?";
  std::string env;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 && env.size() < (1u << 20);) env.append(buf, size_t(n));
  close(fd);
  static const std::string key = "XDG_RUNTIME_DIR=";
  for (size_t at = 0; at < env.size();) {
    size_t end = env.find('\0', at);
    if (end == std::string::npos) end = env.size();
    // Entries are separated by zero bytes. Comparing at the start of an entry keeps a longer name
    // that ends in the same letters from matching.
    if (env.compare(at, key.size(), key) == 0) {
      std::string v = env.substr(at + key.size(), end - at - key.size());
      // A relative or empty value counts as unset, by the same rule as in OurRuntimeFolder, so the
      // two results can be compared directly.
      return !v.empty() && v[0] == '/' ? v : "";
    }
    at = end + 1;
  }
  return "";
}

std::string OurRuntimeFolder() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  return v != nullptr && v[0] == '/' ? v : "";
}

}  // namespace

bool IsLiveProcessOfOurs(pid_t pid) {
  if (pid <= 0) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d", int(pid));
  struct stat st;
  if (stat(path, &st) != 0 || st.st_uid != getuid()) return false;
  char state = StateOf(pid);
  // 0 means that the state could not be read, for instance because the process has just gone; it
  // is treated as ended.
  if (state == 0 || state == 'Z' || state == 'X') return false;
  // One user may run several sessions side by side (each with its own
  // runtime folder, where its programs' sockets are); a process of another
  // session is not one this session can reach.
  return pid == getpid() || RuntimeFolderOf(pid) == OurRuntimeFolder();
}

}  // namespace vxo::process

OSErr GetNextProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr || psn->highLongOfPSN != 0) return paramErr;
  const long after = psn->lowLongOfPSN;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return procNotFound;
  long next = -1;
  while (dirent* e = readdir(dir)) {
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    // Keeps the smallest live id above after, whatever order readdir gives: after 100, the entries
    // 250, 120, 300 lead to 120. Names such as "self" fail the number test, and the cheap
    // comparisons spare needless reads of /proc.
    if (*end != 0 || pid <= after || pid > INT_MAX || (next >= 0 && pid >= next)) continue;
    if (vxo::process::IsLiveProcessOfOurs(pid_t(pid))) next = pid;
  }
  closedir(dir);
  if (next < 0) return procNotFound;
  psn->lowLongOfPSN = UInt32(next);
  return noErr;
}

OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid) {
  if (psn == nullptr || pid == nullptr || psn->highLongOfPSN != 0) return paramErr;
  pid_t p = psn->lowLongOfPSN == kCurrentProcess ? getpid() : pid_t(psn->lowLongOfPSN);
  if (!vxo::process::IsLiveProcessOfOurs(p)) return procNotFound;
  *pid = p;
  return noErr;
}

CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* psn, UInt32) {
  pid_t pid;
  if (GetProcessPID(psn, &pid) != noErr) return nullptr;
  const std::string exe = vxo::process::ExecutableOf(pid);
  if (exe.empty()) return nullptr;
  CFMutableDictionaryRef info =
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // Takes over the caller's reference to value: the dictionary retains what it stores, so both key
  // and value are released here.
  auto put = [&](const char* key, CFTypeRef value) {
    CFStringRef k = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFDictionarySetValue(info, k, value);
    CFRelease(k);
    CFRelease(value);
  };
  SInt32 pid32 = pid;
  put("pid", CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &pid32));
  put("CFBundleExecutable", CFStringCreateWithCString(kCFAllocatorDefault, exe.c_str(), kCFStringEncodingUTF8));
  vxo::launch::Application app;
  // A process whose executable is not found there still gets a dictionary, without this key.
  if (vxo::launch::ApplicationForExecutable(exe, &app))
    put("CFBundleIdentifier", CFStringCreateWithCString(kCFAllocatorDefault, app.bundleID.c_str(), kCFStringEncodingUTF8));
  return info;
}
