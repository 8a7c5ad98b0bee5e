// Process Manager stand-in, the part the window layer names: process
// serial numbers ({0, pid}), the current and the front process, and
// bringing a process to the front. The front process is a record in the
// user's runtime folder ("vxo-front-process": the pid, written whole or
// not at all), shared by our programs: SetFrontProcess writes it, and so
// does this program when the desktop takes the input focus or a click
// lands on one of its windows. Without a record (or when its process has
// ended) this program is front while the desktop has the focus; else some
// other program's process, equal to none of ours, is. As this program
// becomes or stops being the front process (as any of these calls finds)
// it posts 'appl' kind 1 or 2 to its main queue. Main thread. Results: noErr, paramErr (null argument).
#pragma once

#include <string>

#include "platform/core/CoreTypes.h"

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

OSErr SetFrontProcess(const ProcessSerialNumber* psn);
OSErr GetCurrentProcess(ProcessSerialNumber* psn);
OSErr GetFrontProcess(ProcessSerialNumber* psn);
// *result: whether the two name the same process ({0, kCurrentProcess}
// is this one).
OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result);

namespace vxo::carbon {
// How many times SetFrontProcess was asked for (tests).
int FrontProcessRequests();
// This program comes to the front (a click on one of its windows).
void BringThisProcessToFront();
// The record's path in the runtime folder; empty when the folder is not ours.
std::string FrontProcessRecordPath();
// The pid a record's bytes hold (decimal, an optional newline); false for
// anything else.
bool ParseFrontProcessRecord(const char* bytes, size_t size, int* pid);
}  // namespace vxo::carbon
