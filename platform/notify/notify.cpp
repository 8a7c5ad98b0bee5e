#include "platform/notify/notify.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/RuntimeDirectory.h"

namespace {

struct Registration {
  std::string path;
  int fd;
};

std::mutex gMutex;
std::map<int, Registration> gRegistrations;
int gNextToken = 1;

// The socket names of a notification name start with this; a hash keeps
// them short enough for a socket address whatever the name.
std::string Prefix(const char* name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char* p = name; *p != 0; ++p) h = (h ^ UInt8(*p)) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, "vxo-nt-%016llx.", static_cast<unsigned long long>(h));
  return text;
}

bool Address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool ValidName(const char* name) { return name != nullptr && name[0] != 0; }

// At the process's end its sockets go: a quit leaves none behind.
void RemoveAllAtExit() {
  std::unique_lock<std::mutex> lock(gMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;  // another thread in the middle of a change: it may still use them
  for (const auto& [token, r] : gRegistrations) unlink(r.path.c_str());
  gRegistrations.clear();
}

// Sockets of ours (the user's, named as ours) that no process reads any
// more, left by one that ended without its quit: removed, so that the
// folder does not fill. A socket nobody reads refuses a connection.
void RemoveStaleSockets(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, "vxo-nt-", 7) != 0) continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) continue;
    sockaddr_un addr;
    if (!Address(path, &addr)) continue;
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) break;
    if (connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED) {
      std::fprintf(stderr, "notify: removed the stale socket %s\n", path.c_str());
      unlink(path.c_str());
    }
    close(probe);
  }
  closedir(d);
}

}  // namespace

uint32_t notify_post(const char* name) {
  if (!ValidName(name)) return NOTIFY_STATUS_INVALID_NAME;
  std::string dir;
  if (!vxo::RuntimeDirectory(&dir)) return NOTIFY_STATUS_FAILED;
  const std::string prefix = Prefix(name);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return NOTIFY_STATUS_FAILED;
  const int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (out < 0) {
    closedir(d);
    return NOTIFY_STATUS_FAILED;
  }
  const size_t length = std::strlen(name);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const std::string path = dir + "/" + e->d_name;
    sockaddr_un addr;
    if (!Address(path, &addr)) continue;
    if (sendto(out, name, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 &&
        errno == ECONNREFUSED)
      unlink(path.c_str());  // nobody reads it any more: its process has ended
    // EAGAIN: the listener has notifications waiting already; one more adds nothing.
  }
  close(out);
  closedir(d);
  return NOTIFY_STATUS_OK;
}

uint32_t notify_register_mach_port(const char* name, mach_port_t* notify_port, int flags, int* out_token) {
  if (!ValidName(name)) return NOTIFY_STATUS_INVALID_NAME;
  if (notify_port == nullptr || out_token == nullptr) return NOTIFY_STATUS_FAILED;
  const bool reuse = (flags & NOTIFY_REUSE) != 0;
  int fd;
  if (reuse) {
    fd = *notify_port != MACH_PORT_NULL ? int(*notify_port) : -1;
    sockaddr_un bound;
    socklen_t size = sizeof bound;
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_DGRAM ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0 || bound.sun_family != AF_UNIX)
      return NOTIFY_STATUS_INVALID_PORT;
    if (size > sizeof(sa_family_t)) return NOTIFY_STATUS_INVALID_PORT;  // serves a registration already
  } else {
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return NOTIFY_STATUS_FAILED;
  }
  std::string dir;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gNextToken == 1) {
    std::atexit(RemoveAllAtExit);
    if (vxo::RuntimeDirectory(&dir)) RemoveStaleSockets(dir);
  }
  const int token = gNextToken++;
  const std::string path =
      vxo::RuntimeDirectory(&dir)
          ? dir + "/" + Prefix(name) + std::to_string(getpid()) + "." + std::to_string(token)
          : std::string();
  sockaddr_un addr;
  bool ok = !path.empty() && Address(path, &addr);
  if (ok) {
    unlink(path.c_str());  // left by an ended process that had our pid
    ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  if (!ok) {
    if (!reuse) close(fd);
    return NOTIFY_STATUS_FAILED;
  }
  gRegistrations[token] = Registration{path, fd};
  if (!reuse) *notify_port = mach_port_t(fd);
  *out_token = token;
  return NOTIFY_STATUS_OK;
}

uint32_t notify_cancel(int token) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gRegistrations.find(token);
  if (it == gRegistrations.end()) return NOTIFY_STATUS_INVALID_TOKEN;
  unlink(it->second.path.c_str());
  gRegistrations.erase(it);
  return NOTIFY_STATUS_OK;
}
