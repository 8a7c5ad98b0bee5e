#include "hosting/VXOPlugInResources.h"

// Filled in when the application bundle and its platform preferences are
// reachable from here: the bundle's resource lookup and the "DoxSource" value.

void VXOQueryPlugInImplementationPath(const char*, char*, int32_t) {}

VXOPreferenceState VXOQueryDoxSourcePreference(char* buffer, int32_t length) {
  if (buffer != nullptr && length > 0) buffer[0] = '\0';
  return kVXOPreferenceAbsent;
}
