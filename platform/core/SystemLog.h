// The system log (syslog) as the system's code reaches it. Every line is
// also copied to standard error when VXO_LOG_STDERR is set to a non-empty
// value, since a machine without a syslog daemon drops the lines and tests
// read standard error. Any thread.
#pragma once

#include <syslog.h>

void SystemLogOpen(const char* identity, int options, int facility);
// Writes one line (without its newline) at the given priority.
void SystemLogWrite(int priority, const char* text);
