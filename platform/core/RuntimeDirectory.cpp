/*
 * Picks a directory from the environment or a per-user name under /tmp, then checks its type,
 * owner and mode before handing out the path. Only the /tmp directory may be created here. On
 * refusal the caller's string is left untouched.
 */
#include "platform/core/RuntimeDirectory.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/core/SystemLog.h"

namespace vxo {
namespace {

bool Private(const std::string& path, bool mayCreate) {
  // An existing directory is no failure here; the checks below decide whether it will do.
  if (mayCreate && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat: a symbolic link planted in /tmp must not lead us elsewhere.
  if (lstat(path.c_str(), &st) != 0) return false;
  // Mask 077 covers group and others: 0700 passes, 0750 leaves 050 and fails.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

bool RuntimeDirectory(std::string* path) {
  static std::atomic<bool> said{false};
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  bool ok;
  if (xdg != nullptr && xdg[0] == '/') {
    dir = xdg;
    ok = Private(dir, false);
  } else {
    dir = "/tmp/vxo-" + std::to_string(geteuid());
    ok = Private(dir, true);
  }
  if (!ok) {
    if (!said.exchange(true))
      SystemLogWrite(LOG_WARNING, ("runtime directory " + dir + " is not a private directory of ours").c_str());
    return false;
  }
  *path = dir;
  return true;
}

}  // namespace vxo
