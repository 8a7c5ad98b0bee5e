#include "platform/cf/CFBundle.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

struct VXOCFBundle {
  int unused = 0;
};

namespace {

// One path component or a relative path of them, none of them "..".
bool IsContained(const std::string& part) {
  if (part.empty()) return true;
  if (part[0] == '/') return false;
  for (const auto& piece : std::filesystem::path(part))
    if (piece == "..") return false;
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CFURLRef URLOfPath(const std::string& path, bool directory) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), directory);
}

}  // namespace

namespace vxo::cf {
const std::string& MainBundleResourcesFolder() {
  static const std::string folder = [] {
    const char* env = std::getenv("VXO_RESOURCES");
    if (env != nullptr && env[0] != '\0') return std::string(env);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::filesystem::path program(n > 0 ? std::string(exe, size_t(n)) : std::string());
    return (program.parent_path() / ".." / "VXOConsole.app" / "Contents" / "Resources").lexically_normal().string();
  }();
  return folder;
}
}  // namespace vxo::cf

CFBundleRef CFBundleGetMainBundle() {
  static VXOCFBundle main;
  return &main;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  if (bundle == nullptr || resourceName == nullptr) return nullptr;
  const std::string name = vxo::cf::UTF8Of(resourceName);
  const std::string type = resourceType != nullptr ? vxo::cf::UTF8Of(resourceType) : std::string();
  const std::string sub = subDirName != nullptr ? vxo::cf::UTF8Of(subDirName) : std::string();
  if (name.empty() || !IsContained(name) || !IsContained(sub) || type.find('/') != std::string::npos) return nullptr;
  std::string path = vxo::cf::MainBundleResourcesFolder();
  if (!sub.empty()) path += "/" + sub;
  path += "/" + name;
  if (!type.empty()) path += "." + type;
  if (!IsFile(path)) return nullptr;
  return URLOfPath(path, false);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  if (bundle == nullptr) return nullptr;
  return URLOfPath(vxo::cf::MainBundleResourcesFolder(), true);
}
