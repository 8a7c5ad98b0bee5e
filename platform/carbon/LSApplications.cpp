/*
 * Finds, registers and launches applications through a text file that is read afresh for each
 * look-up, with no cache in between. Registration checks the fields, then rewrites the file from
 * the parsed entries plus the new one; a program registers itself from its own executable path and
 * property list. A launch matches the bundle folder to an entry, starts the executable through two
 * forks and learns of a failed exec through a pipe.
 */
#include "platform/carbon/LSApplications.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/cf/CFBundle.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/core/SystemLog.h"
#include "platform/core/WholeFile.h"

extern char** environ;

namespace vxo::launch {
namespace {

constexpr OSStatus kWriteFailed = -36;  // ioErr
constexpr size_t kMaxRegistryBytes = 1 << 20;

std::atomic<int> gLaunches{0};
// Held over the whole read, change and write in RegisterApplication, so that two threads cannot
// both start from the same old list and lose an entry.
std::mutex gRegistryLock;

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset and HOME is tried instead. An empty result means that
  // there is no usable folder.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/VXOConsole";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share/VXOConsole";
}

bool FieldOK(const std::string& f, bool path) {
  if (f.empty() || (path && f[0] != '/')) return false;
  // The unsigned type lets UTF-8 bytes from 0x80 up pass; as negative chars they would fall below
  // 0x20. Tab and newline are refused with the other control characters, since they separate
  // fields and lines.
  for (unsigned char c : f)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string StringOf(CFStringRef s) {
  if (s == nullptr) return {};
  char buf[1024];
  // Text that does not fit in the buffer gives an empty string, which matches no entry because
  // registered identifiers are never empty.
  if (!CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8)) return {};
  return buf;
}

std::string PathOfURL(CFURLRef url) {
  UInt8 buf[PATH_MAX];
  if (url == nullptr || !CFURLGetFileSystemRepresentation(url, true, buf, sizeof buf)) return {};
  return reinterpret_cast<const char*>(buf);
}

// A regular file we may run.
bool Runnable(const std::string& path) {
  struct stat st;
  // Directories can pass the X_OK test as well, hence the check for a regular file. stat follows
  // links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ReadFile(const std::string& path, std::string* out) { return vxo::ReadWholeFile(path, kMaxRegistryBytes, out); }

}  // namespace

std::string RegistryPath() {
  std::string folder = DataFolder();
  return folder.empty() ? folder : folder + "/Applications";
}

bool ParseRegistry(const char* bytes, size_t size, std::vector<Application>* out) {
  out->clear();
  if (bytes == nullptr && size != 0) return false;
  if (size > kMaxRegistryBytes) return false;
  size_t pos = 0;
  while (pos < size) {
    const char* nl = static_cast<const char*>(std::memchr(bytes + pos, '\n', size - pos));
    // The last line may lack its newline; it then ends at size.
    size_t end = nl != nullptr ? size_t(nl - bytes) : size;
    std::string line(bytes + pos, end - pos);
    pos = nl != nullptr ? end + 1 : size;
    if (line.empty()) continue;
    Application app;
    size_t t1 = line.find('\t');
    // For "com.x", "/A" and "/A/x" joined by tabs, t1 is 5 and t2 is 8, so the bundle is the 2
    // characters from 6 and the executable starts at 9. A third tab makes the line malformed.
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos || line.find('\t', t2 + 1) != std::string::npos) return false;
    app.bundleID = line.substr(0, t1);
    app.bundle = line.substr(t1 + 1, t2 - t1 - 1);
    app.executable = line.substr(t2 + 1);
    // One bad line fails the whole parse, yet entries read before it remain in out; the caller has
    // to discard them.
    if (!FieldOK(app.bundleID, false) || !FieldOK(app.bundle, true) || !FieldOK(app.executable, true)) return false;
    out->push_back(std::move(app));
  }
  return true;
}

std::vector<Application> RegisteredApplications() {
  std::vector<Application> apps;
  std::string path = RegistryPath(), bytes;
  if (path.empty() || !ReadFile(path, &bytes)) return apps;
  if (!ParseRegistry(bytes.data(), bytes.size(), &apps)) {
    SystemLogWrite(LOG_WARNING, ("Launch Services: the application registry " + path + " is malformed and is ignored").c_str());
    apps.clear();
  }
  return apps;
}

OSStatus RegisterApplication(const Application& app) {
  // These are the parser's own rules. A field breaking them, once written, would make the entire
  // registry unreadable.
  if (!FieldOK(app.bundleID, false) || !FieldOK(app.bundle, true) || !FieldOK(app.executable, true))
    return paramErr;
  std::lock_guard<std::mutex> guard(gRegistryLock);
  const std::string folder = DataFolder();
  if (folder.empty()) return kWriteFailed;
  // Creates the folder level by level, as mkdir makes just one: "/a/b" yields "/a", then "/a/b".
  // The search starts at 1 to skip the leading slash, and existing levels are accepted.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string level = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return kWriteFailed;
    if (slash == std::string::npos) break;
  }
  std::vector<Application> apps = RegisteredApplications();
  std::string text;
  bool replaced = false;
  for (Application& a : apps) {
    if (a.bundleID == app.bundleID) {
      // Replacing in place keeps the order of the entries in the file.
      a = app;
      replaced = true;
    }
    text += a.bundleID + "\t" + a.bundle + "\t" + a.executable + "\n";
  }
  if (!replaced) text += app.bundleID + "\t" + app.bundle + "\t" + app.executable + "\n";
  if (!vxo::WriteWholeFile(RegistryPath(), text)) return kWriteFailed;
  return noErr;
}

bool ApplicationForExecutable(const std::string& path, Application* out) {
  char resolved[PATH_MAX];
  // Both paths are resolved before comparing, so links to the same file match. An entry whose
  // executable no longer exists cannot be resolved and is passed over.
  if (realpath(path.c_str(), resolved) == nullptr) return false;
  for (const Application& a : RegisteredApplications()) {
    char mine[PATH_MAX];
    if (realpath(a.executable.c_str(), mine) != nullptr && std::strcmp(mine, resolved) == 0) {
      if (out != nullptr) *out = a;
      return true;
    }
  }
  return false;
}

OSStatus RegisterMainBundle() {
  char exe[PATH_MAX];
  // readlink adds no terminator, so one byte is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return kLSApplicationNotFoundErr;
  exe[n] = 0;
  // .../X.app/Contents/Resources -> .../X.app
  std::string resources = vxo::cf::FindResourcesFolder(nullptr, exe);
  const std::string contents = resources.substr(0, resources.rfind('/'));
  const std::string bundle = contents.substr(0, contents.rfind('/'));
  std::string bytes;
  if (!ReadFile(contents + "/Info.plist", &bytes)) return kLSApplicationNotFoundErr;
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
  CFStringRef error = nullptr;
  CFPropertyListRef info = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable, &error);
  CFRelease(data);
  if (error != nullptr) CFRelease(error);
  if (info == nullptr) return kLSApplicationNotFoundErr;
  std::string id;
  // A property list's root need not be a dictionary, nor the identifier a string, so both types
  // are checked before the casts.
  if (CFGetTypeID(info) == CFDictionaryGetTypeID()) {
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(info), CFSTR("CFBundleIdentifier"));
    // The value belongs to info, so its text is copied out before info is released.
    if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) id = StringOf(static_cast<CFStringRef>(value));
  }
  CFRelease(info);
  if (id.empty()) return kLSApplicationNotFoundErr;
  return RegisterApplication(Application{id, bundle, exe});
}

int LaunchCount() { return gLaunches.load(); }

}  // namespace vxo::launch

OSStatus LSFindApplicationForInfo(OSType inCreator, CFStringRef inBundleID, CFStringRef inName, FSRef*,
                                  CFURLRef* outAppURL) {
  // Cleared first, so that the caller sees null on each failing path.
  if (outAppURL != nullptr) *outAppURL = nullptr;
  if (inBundleID == nullptr || inCreator != kLSUnknownCreator || inName != nullptr) return paramErr;
  const std::string id = vxo::launch::StringOf(inBundleID);
  for (const vxo::launch::Application& a : vxo::launch::RegisteredApplications()) {
    if (a.bundleID != id || !vxo::launch::Runnable(a.executable)) continue;
    if (outAppURL != nullptr)
      *outAppURL = CFURLCreateFromFileSystemRepresentation(
          kCFAllocatorDefault, reinterpret_cast<const UInt8*>(a.bundle.data()), CFIndex(a.bundle.size()), true);
    return noErr;
  }
  return kLSApplicationNotFoundErr;
}

OSStatus LSOpenFromURLSpec(const LSLaunchURLSpec* request, CFURLRef* outLaunchedURL) {
  if (outLaunchedURL != nullptr) *outLaunchedURL = nullptr;
  if (request == nullptr || request->appURL == nullptr) return paramErr;
  if (request->itemURLs != nullptr || request->passThruParams != nullptr) return paramErr;
  const std::string bundle = vxo::launch::PathOfURL(request->appURL);
  std::string executable;
  // The bundle path must equal the registered text; links are not resolved. The loop runs on after
  // a match, so the last runnable entry for a folder wins.
  for (const vxo::launch::Application& a : vxo::launch::RegisteredApplications())
    if (a.bundle == bundle && vxo::launch::Runnable(a.executable)) executable = a.executable;
  if (executable.empty()) return kLSApplicationNotFoundErr;

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls.
  const char* argv[] = {executable.c_str(), nullptr};
  int status[2];
  // Close-on-exec is what signals success: a working exec closes the child's write end without a
  // byte sent.
  if (pipe2(status, O_CLOEXEC) != 0) return kLSLaunchFailedErr;
  pid_t middle = fork();
  if (middle < 0) {
    close(status[0]);
    close(status[1]);
    return kLSLaunchFailedErr;
  }
  if (middle == 0) {
    // The middle process ends at once, so the program is nobody's child
    // to reap and no zombie stays in the process list.
    close(status[0]);
    // The new session is started by the middle process, so the program itself is not the session's
    // leader.
    setsid();
    pid_t child = fork();
    // The exit status tells the waiting parent whether the second fork worked.
    if (child != 0) _exit(child < 0 ? 1 : 0);
    // A blocked signal mask survives exec, so it is emptied to keep the caller's mask from the new
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      dup2(devnull, 0);
      // If descriptor 0 was closed, open may return 0 itself; closing it then would undo the
      // redirection.
      if (devnull != 0) close(devnull);
    }
    execve(argv[0], const_cast<char* const*>(argv), environ);
    int err = errno;
    ssize_t ignored = write(status[1], &err, sizeof err);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the caller, which exit would run
    // and flush a second time.
    _exit(127);
  }
  // The parent's own write end must be closed before reading, or the read would never reach end of
  // file.
  close(status[1]);
  int wstatus = 0;
  while (waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an errno arrives when it failed.
  int childErr = 0;
  ssize_t n;
  do {
    // Waits until the exec succeeds, giving 0 bytes, or fails, giving an errno such as ENOENT.
    n = read(status[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  close(status[0]);
  // A bad status from the middle process means that the second fork failed; received bytes mean
  // that the exec did.
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || n > 0) {
    SystemLogWrite(LOG_WARNING, ("Launch Services: " + executable + " could not be started (" +
                                 (n > 0 ? std::strerror(childErr) : "fork failed") + ")").c_str());
    return kLSLaunchFailedErr;
  }
  ++vxo::launch::gLaunches;
  if (outLaunchedURL != nullptr) {
    // The launched URL is the request's own object with an added reference, which the caller must
    // release.
    CFRetain(request->appURL);
    *outLaunchedURL = request->appURL;
  }
  return noErr;
}
