#include "platform/core/SystemLog.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool CopyToStderr() {
  static const bool copy = [] {
    const char* v = std::getenv("VXO_LOG_STDERR");
    return v != nullptr && v[0] != '\0';
  }();
  return copy;
}
}  // namespace

void SystemLogOpen(const char* identity, int options, int facility) {
  openlog(identity, options, facility);
}

void SystemLogWrite(int priority, const char* text) {
  syslog(priority, "%s", text);
  if (CopyToStderr()) {
    // One write per line keeps lines from different threads whole.
    std::fprintf(stderr, "%s\n", text);
  }
}
