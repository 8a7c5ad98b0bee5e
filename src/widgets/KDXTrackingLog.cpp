#include "widgets/KDXTrackingLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

bool kdxDoTrackLogging = false;

namespace {

FILE* sTrackingLog = nullptr;

// Opened without following a link, so that a link planted under the name
// cannot turn the trace into a write to another file.
FILE* OpenTrackingLog() {
  const int fd = open("Tracking.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) close(fd);
  return f;
}

}  // namespace

void logprint(const char* format, ...) {
  if (!kdxDoTrackLogging) return;
  if (sTrackingLog == nullptr) sTrackingLog = OpenTrackingLog();
  if (sTrackingLog == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(sTrackingLog, format, args);
  va_end(args);
  std::fflush(sTrackingLog);
}
