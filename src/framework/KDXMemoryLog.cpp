/*
 * Allocates handles and loads resources for the framework, and records each call while logging is
 * on. The toolbox call runs first in either case, so the switch changes only what is recorded. The
 * log file opens at the first logged event and is flushed after each line.
 */
#include "framework/KDXMemoryLog.h"

#include <cstdio>

#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"

namespace {

bool sLogging = false;
bool sOpenTried = false;
FILE* sLogFile = nullptr;

// The first logged event opens the log; a log that cannot be opened stays silent.
FILE* MemoryLog() {
  // The attempt is noted before its result is known, so a failed open is not repeated at each
  // event.
  if (!sOpenTried) {
    sOpenTried = true;
    sLogFile = std::fopen("Memory.log", "w");
  }
  return sLogFile;
}

}  // namespace

Handle xKDXNewHandle(Size size, const char* file, int line) {
  Handle h = NewHandle(size);
  if (sLogging) {
    if (FILE* f = MemoryLog()) {
      std::fprintf(f, "File '%s'; Line %d # %d byte handle (%p).\n", file, line, int(size),
                   static_cast<void*>(h));
      std::fflush(f);
    }
  }
  return h;
}

Handle xKDXGetResource(ResType type, ResID id, const char* file, int line) {
  Handle h = GetResource(type, id);
  if (sLogging) {
    OSErr err = ResError();  // the log must not hide the load's result
    if (FILE* f = MemoryLog()) {
      int size = h != nullptr ? int(GetHandleSize(h)) : 0;
      // The shifts print the type from its high byte down: 'MENU' comes out as M, E, N, U.
      std::fprintf(f, "File '%s'; Line %d # %d byte resource [%c%c%c%c #%d] (%p).\n", file, line, size,
                   char(type >> 24), char(type >> 16), char(type >> 8), char(type), int(id),
                   static_cast<void*>(h));
      std::fflush(f);
    }
    vxo::SetResError(err);
  }
  return h;
}

void xKDXLogEvent(const char* text, const char* file, int line) {
  if (!sLogging) return;
  if (FILE* f = MemoryLog()) {
    std::fprintf(f, "File '%s'; Line %d # %s\n", file, line, text);
    std::fflush(f);
  }
}

bool KDXMemoryLogging(bool on) {
  bool was = sLogging;
  sLogging = on;
  return was;
}
