// NSLog as the system's code calls it: one formatted line to the system
// log (and standard error with VXO_LOG_STDERR). The lines are also kept,
// oldest first, for tests to read. Any thread.
#pragma once

#include <string>
#include <vector>

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace vxo::cocoa {
std::vector<std::string> LoggedLines();
void ForgetLoggedLines();
}  // namespace vxo::cocoa
