#include "driver/VXODriverLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/kernel/IOLib.h"

std::atomic<SInt32> com_quorva_driver_VXOgLoggingLevelImpl{0};

void com_quorva_driver_VXOdlogImpl_10_6(SInt32 level, const char* format, ...) {
  if (level > com_quorva_driver_VXOgLoggingLevelImpl.load()) return;
  char buffer[1024];  // longer messages are cut
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  IOLog("%s", buffer);
}

void com_quorva_driver_VXOdprintfImpl_10_6(const char* format, ...) {
  if (com_quorva_driver_VXOgLoggingLevelImpl.load() < kVXODriverVerboseLevel) return;
  va_list args;
  va_start(args, format);
  IOLogv(format, args);
  va_end(args);
}
