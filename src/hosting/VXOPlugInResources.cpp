#include "hosting/VXOPlugInResources.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/carbon/Resources.h"
#include "platform/cf/CFPreferences.h"

// A resource is named by its file name alone: a name that reaches into
// another folder is no resource of the bundle.
void VXOQueryPlugInImplementationPath(const char* fileName, char* buffer, int32_t length) {
  if (fileName == nullptr || fileName[0] == '\0' || std::strchr(fileName, '/') != nullptr) return;
  if (buffer == nullptr || length <= 0) return;
  std::filesystem::path path = std::filesystem::path(vxo::ApplicationResourcesFolder()) / fileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::string text = path.lexically_normal().string();
  if (text.size() >= size_t(length)) return;  // a path cut short would name another file
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

namespace {

VXOPreferenceState QueryStringPreference(CFStringRef key, char* buffer, int32_t length) {
  if (buffer != nullptr && length > 0) buffer[0] = '\0';
  CFPropertyListRef value = CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication);
  if (value == nullptr) return kVXOPreferenceAbsent;
  VXOPreferenceState state = kVXOPreferenceNotString;
  if (CFGetTypeID(value) == CFStringGetTypeID()) {
    state = kVXOPreferenceIsString;
    // A text too long for the buffer is given as none rather than cut short.
    if (buffer != nullptr && length > 0 &&
        !CFStringGetCString(static_cast<CFStringRef>(value), buffer, length, kCFStringEncodingUTF8))
      buffer[0] = '\0';
  }
  CFRelease(value);
  return state;
}

}  // namespace

VXOPreferenceState VXOQueryDoxSourcePreference(char* buffer, int32_t length) {
  return QueryStringPreference(CFSTR("DoxSource"), buffer, length);
}

VXOPreferenceState VXOQueryDoxTargetPreference(char* buffer, int32_t length) {
  return QueryStringPreference(CFSTR("DoxTarget"), buffer, length);
}
