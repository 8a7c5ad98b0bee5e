/*
 * Checks a URL, records its text and, on a desktop, spawns xdg-open for it. LSOpenCFURLRef asks
 * Openable first, so a refused URL is logged and never reaches the record that OpenedURLs copies
 * and ForgetOpenedURLs clears. That record is one static vector without a lock, and a URL stays in
 * it even when the spawn then fails.
 */
#include "platform/carbon/LaunchServices.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/carbon/Resources.h"
#include "platform/core/SystemLog.h"

extern char** environ;

namespace {

std::vector<std::string>& Opened() {
  static auto* v = new std::vector<std::string>;
  return *v;
}

bool OnADesktop() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* mode = std::getenv("VXO_DISPLAY");
  // Tested first, so headless wins even when DISPLAY is set; a display variable that is set but
  // empty counts as none.
  if (mode != nullptr && std::strcmp(mode, "headless") == 0) return false;
  return (display != nullptr && display[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// A file of our own bundle: its real path lies inside the resources folder.
bool IsBundleFile(CFURLRef url) {
  char path[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return false;
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
  const std::filesystem::path folder = std::filesystem::canonical(vxo::ApplicationResourcesFolder(), ec);
  if (ec) return false;
  // Both paths are canonical, so links and ".." are already resolved. The added slash keeps out a
  // sibling: with the folder /a/res, the file /a/res2/x does not start with /a/res/.
  const std::string f = file.string(), d = folder.string() + "/";
  return f.compare(0, d.size(), d) == 0;
}

bool Openable(CFURLRef url, const std::string& text) {
  if (text.rfind("https://", 0) == 0) return text.size() > 8;
  if (text.rfind("file:", 0) == 0) return IsBundleFile(url);
  return false;
}

}  // namespace

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL) {
  // Cleared before any check, so the failing returns leave null.
  if (outLaunchedURL) *outLaunchedURL = nullptr;
  if (inURL == nullptr) return paramErr;
  const std::string text = vxo::cf::UTF8Of(CFURLGetString(inURL));
  if (!Openable(inURL, text)) {
    SystemLogWrite(LOG_WARNING, ("Launch Services: not opening \"" + text + "\"").c_str());
    return kLSApplicationNotFoundErr;
  }
  Opened().push_back(text);
  if (OnADesktop()) {
    // One argument, no shell: the URL cannot be read as anything but a URL.
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(text.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
      SystemLogWrite(LOG_WARNING, "Launch Services: cannot start xdg-open");
      return kLSApplicationNotFoundErr;
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // no zombie left behind
  }
  if (outLaunchedURL) *outLaunchedURL = static_cast<CFURLRef>(CFRetain(inURL));
  return noErr;
}

namespace vxo::launch {
std::vector<std::string> OpenedURLs() { return Opened(); }
void ForgetOpenedURLs() { Opened().clear(); }
}  // namespace vxo::launch
