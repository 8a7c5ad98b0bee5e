/*
 * Opens files in a folder private to the user and logs a line for each refusal. The folder's
 * parent is opened first; the leaf is then made, checked and opened relative to that descriptor,
 * and files are opened relative to the folder's own. Working from descriptors keeps the later
 * steps in the same folder even if a path is renamed meanwhile. Callers own the descriptor or
 * stream they get and must close it.
 */
#include "framework/KDXUserFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/SystemLog.h"

namespace {

void Refuse(const char* what, const std::string& path, const char* why) {
  std::string line = std::string(what) + " not written: " + path + " " + why;
  SystemLogWrite(LOG_ERR, line.c_str());
}

}  // namespace

std::string KDXUserFolderPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to /tmp, where the effective user id keeps
  // users apart, as in /tmp/dsp_doc-1000.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/dsp_doc";
  return "/tmp/dsp_doc-" + std::to_string(unsigned(geteuid()));
}

// The checks look at what the path itself names (no link is followed).
bool KDXCheckUserSubfolder(int parent, const char* name, const std::string& shown, const char* what) {
  // An entry that exists already is no failure here; the tests below decide whether it will do.
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    Refuse(what, shown, std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Refuse(what, shown, std::strerror(errno));
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    Refuse(what, shown, "is a link");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    Refuse(what, shown, "is not a folder");
    return false;
  }
  if (st.st_uid != geteuid()) {
    Refuse(what, shown, "belongs to another user");
    return false;
  }
  return true;
}

int KDXOpenUserFolder(const std::string& folder, const char* what) {
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) {
    Refuse(what, folder, "is not absolute");
    return -1;
  }
  // A slash at index 0 would leave an empty parent, so /dsp_doc takes / instead.
  const std::string parentPath = slash == 0 ? "/" : folder.substr(0, slash);
  const std::string leaf = folder.substr(slash + 1);
  int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    Refuse(what, parentPath, std::strerror(errno));
    return -1;
  }
  const bool ok = KDXCheckUserSubfolder(parent, leaf.c_str(), folder, what);
  // O_NOFOLLOW tests for a link again at the open itself, since the entry may have changed after
  // the check.
  int dir = ok ? openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  close(parent);
  if (ok && dir < 0) Refuse(what, folder, std::strerror(errno));
  // An existing folder of ours may have been made with a wider mode.
  if (dir >= 0 && fchmod(dir, 0700) != 0) {
    Refuse(what, folder, std::strerror(errno));
    close(dir);
    dir = -1;
  }
  return dir;
}

int KDXOpenUserFileAt(int folder, const char* name, bool append, const std::string& shown, const char* what) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = openat(folder, name, flags, 0600);
  if (fd < 0) Refuse(what, shown, std::strerror(errno));
  return fd;
}

FILE* KDXOpenUserFile(const char* name, bool append, const char* what) {
  const std::string folder = KDXUserFolderPath();
  int dir = KDXOpenUserFolder(folder, what);
  if (dir < 0) return nullptr;
  const std::string shown = folder + "/" + name;
  int fd = KDXOpenUserFileAt(dir, name, append, shown, what);
  close(dir);
  if (fd < 0) return nullptr;
  // The stream takes over the descriptor only when fdopen succeeds; on failure it is still ours to
  // close.
  FILE* file = fdopen(fd, append ? "a" : "w");
  if (file == nullptr) {
    Refuse(what, shown, std::strerror(errno));
    close(fd);
  }
  return file;
}
