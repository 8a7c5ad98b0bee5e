#include "driver/VXODriverLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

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
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  IOLog("%s", text.c_str());
}
