#include "shell/VXODeveloperDocumentation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXOPlugInType.h"
#include "platform/core/SystemLog.h"

namespace {

VXODumpDocumentationProc gPageWriter = nullptr;
VXODumpDocumentationIndexProc gIndexWriter = nullptr;

void Refuse(const std::string& path, const char* why) {
  std::string line = "Developer documentation not written: " + path + " " + why;
  SystemLogWrite(LOG_ERR, line.c_str());
}

// A folder of the user's own, made when missing: whether it is safe to
// write in. The checks look at what the path itself names (no link is
// followed), so a link planted in a shared folder cannot redirect us.
bool CheckedFolder(int parent, const char* name, const std::string& shown) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    Refuse(shown, std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Refuse(shown, std::strerror(errno));
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    Refuse(shown, "is a link");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    Refuse(shown, "is not a folder");
    return false;
  }
  if (st.st_uid != geteuid()) {
    Refuse(shown, "belongs to another user");
    return false;
  }
  return true;
}

void FourChars(OSType signature, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = char((signature >> (24 - 8 * i)) & 0xFF);
  out[4] = '\0';
}

}  // namespace

void VXOSetDocumentationWriters(VXODumpDocumentationProc page, VXODumpDocumentationIndexProc index) {
  gPageWriter = page;
  gIndexWriter = index;
}

std::string VXODeveloperDocumentationFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/dsp_doc";
  return "/tmp/dsp_doc-" + std::to_string(unsigned(geteuid()));
}

VXODocumentationResult VXOWriteDeveloperDocumentation(VXOPlugInEnvironment* environment) {
  char source[512];
  if (VXOQueryDoxSourcePreference(source, sizeof source) == kVXOPreferenceAbsent) return kVXODocumentationNotAsked;

  const std::string folder = VXODeveloperDocumentationFolder();
  const size_t slash = folder.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : folder.substr(0, slash);
  const std::string leaf = folder.substr(slash + 1);
  int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    Refuse(parentPath, std::strerror(errno));
    return kVXODocumentationRefused;
  }
  bool ok = CheckedFolder(parent, leaf.c_str(), folder);
  int dir = ok ? openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  close(parent);
  if (ok && dir < 0) {
    Refuse(folder, std::strerror(errno));
    ok = false;
  }
  // An existing folder of ours may have been made with a wider mode.
  if (ok && fchmod(dir, 0700) != 0) {
    Refuse(folder, std::strerror(errno));
    ok = false;
  }
  if (ok) ok = CheckedFolder(dir, "DOX", folder + "/DOX");
  int listFd = -1;
  if (ok) {
    listFd = openat(dir, "seealsolist", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (listFd < 0) {
      Refuse(folder + "/seealsolist", std::strerror(errno));
      ok = false;
    }
  }
  if (dir >= 0) close(dir);
  if (!ok) return kVXODocumentationRefused;
  FILE* list = fdopen(listFd, "w");
  if (list == nullptr) {
    close(listFd);
    Refuse(folder + "/seealsolist", std::strerror(errno));
    return kVXODocumentationRefused;
  }

  for (int32_t i = 0; environment != nullptr; ++i) {
    VXOPlugInType* type = environment->QueryNthPlugInType(i);
    if (type == nullptr) break;
    char manufacturer[5], signature[5], name[128];
    FourChars(type->QueryManufacturerSignature(), manufacturer);
    FourChars(type->QueryPlugInTypeSignature(), signature);
    name[0] = '\0';
    type->QueryPlugInCompleteName(name, sizeof name);
    name[sizeof name - 1] = '\0';
    std::fprintf(list, "@SeeAlso(%.4s,%.4s) /* %s */\n", manufacturer, signature, name);
    if (gPageWriter != nullptr) gPageWriter(type, folder.c_str());
  }
  std::fclose(list);
  if (gIndexWriter != nullptr) gIndexWriter(folder.c_str());
  return kVXODocumentationWritten;
}
