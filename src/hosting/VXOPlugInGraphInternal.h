// What the plug-in graph's source files share (the graph itself, its
// analyses and compile, its host-side evaluation); not part of the
// graph's interface.
#pragma once

#include <mutex>
#include <string>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugIn.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

inline bool DumpEnabled() { return gCurrentLoggingLevel >= 5; }

inline std::string PluginName(VXOPlugIn* plugin) {
  char name[65];
  name[0] = '\0';
  if (plugin != nullptr) plugin->QueryPlugInName(name, sizeof name);
  return name;
}

}  // namespace
