// A developer's trace: logprint writes formatted text to "Tracking.log" in
// the current folder while kdxDoTrackLogging is on (off at start-up). The
// file is made for the user alone (mode 0600) and a symbolic link in its
// place is not followed: the trace then goes nowhere. Main thread.
#pragma once

extern bool kdxDoTrackLogging;

// The text as formatted, no newline added, flushed at once; nothing while
// the switch is off. The file is opened (emptied) on the first write.
void logprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
