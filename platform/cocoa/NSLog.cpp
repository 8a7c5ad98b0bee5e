/*
 * Formats a line, hands it to the system log and keeps a copy in a list under a lock, so threads
 * may log while another reads or clears it.
 */
#include "platform/cocoa/NSLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/core/SystemLog.h"

namespace {
std::mutex gLock;
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

void NSLog(const char* format, ...) {
  // A longer text is cut at 2047 bytes, leaving room for the final zero.
  char text[2048];
  va_list args;
  va_start(args, format);
  if (format != nullptr)
    std::vsnprintf(text, sizeof text, format, args);
  else
    text[0] = '\0';
  va_end(args);
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  SystemLogWrite(LOG_NOTICE, line.c_str());
  std::lock_guard<std::mutex> hold(gLock);
  Lines().push_back(line);
}

namespace vxo::cocoa {
std::vector<std::string> LoggedLines() {
  std::lock_guard<std::mutex> hold(gLock);
  return Lines();
}
void ForgetLoggedLines() {
  std::lock_guard<std::mutex> hold(gLock);
  Lines().clear();
}
}  // namespace vxo::cocoa
