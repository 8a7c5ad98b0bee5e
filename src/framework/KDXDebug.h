// Debug logging and assertions of the console.
//
// Three channels: levelled messages to the system log (with an optional
// time-stamped copy in a tee file), fatal assertions that show alert 136
// and end the program with status 1, and secondary assertion and trace
// lines that go only to "Assertions.log" while assertion logging is on.
// Any thread. A thread that must never wait (an audio I/O thread, marked
// by KDXLogWithoutWaiting) hands its lines to a logger thread through a
// lock-free queue (a full queue drops the line; a line is cut at 480
// bytes); other threads write theirs at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/core/CoreTypes.h"

struct FSSpec;

extern uint32_t gCurrentLoggingLevel;     // level of dprintf_level and dprintf
extern uint32_t gVXOCurrentLoggingLevel;  // level of VXO_dprintf_level
extern const char* gLogName;              // system-log identity of VXO_dprintf_level
extern bool kdxDoAssertionLogging;        // secondary assertions reach "Assertions.log"

// The finest level; dprintf writes only when the level is exactly this.
constexpr uint32_t kKDXMostVerboseLoggingLevel = 5;
// The alert that shows a failed fatal assertion.
constexpr SInt16 kKDXAssertionAlertID = 136;

void dprintf_level(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VXO_dprintf_level(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Marks the calling thread as one that never waits for the log (on) or
// back (off). setCurrentThreadPreemption marks the real-time threads.
void KDXLogWithoutWaiting(bool on);
// Waits until every line queued so far is written (main and other threads
// that may wait).
void KDXFlushLog();

// Opens (replacing) the tee file at a POSIX path; a file that cannot be
// opened is ignored. KDXUnTeeLog closes it.
void KDXTeeLogPath(const char* path);
// The same for an FSSpec: its folder's POSIX path, a slash and
// its name. An FSSpec of an unknown folder is ignored.
void KDXTeeLogFSSpec(const FSSpec* file);
void KDXUnTeeLog();

int _checkAssert();
// Formats the failure text, logs it when assertion logging is on and shows
// alert 136. The caller ends the program.
void failprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one line to the assertion log when assertion logging is on.
void dprint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The length-prefixed text of the last failed assertion (255 characters at most).
const unsigned char* KDXLastFailureText();

// Assertion sites. The file is named without folders or extension.
[[noreturn]] void KDXFailAssertion(const char* condition, const char* message, int line, const char* file);
void KDXSecondaryAssertionFailed(const char* condition, const char* message, int line, const char* file);

#define KDXAssert(cond, message)                                         \
  do {                                                                   \
    if (_checkAssert() && !(cond)) KDXFailAssertion(#cond, message, __LINE__, __FILE__); \
  } while (0)

// Fatal, with the condition text given apart from the expression.
#define KDXAssertText(cond, text, message)                               \
  do {                                                                   \
    if (_checkAssert() && !(cond)) KDXFailAssertion(text, message, __LINE__, __FILE__); \
  } while (0)

#define KDXSecondaryAssert(cond, message)                                \
  do {                                                                   \
    if (_checkAssert() && !(cond))                                       \
      KDXSecondaryAssertionFailed(#cond, message, __LINE__, __FILE__);   \
  } while (0)

#define KDXSecondaryAssertText(cond, text, message)                      \
  do {                                                                   \
    if (_checkAssert() && !(cond))                                       \
      KDXSecondaryAssertionFailed(text, message, __LINE__, __FILE__);    \
  } while (0)

// A trace line: a secondary assertion whose condition text is "0".
#define KDXTrace(message)                                                \
  do {                                                                   \
    if (_checkAssert()) KDXSecondaryAssertionFailed("0", message, __LINE__, __FILE__); \
  } while (0)
