// The scheduling of the recorder's threads (KDXUtilities.h), in a file of
// its own: the kernel's thread types there and the box headers' cannot
// meet in one translation unit. Any thread.
#pragma once

#include <thread>

// On: the calling thread runs real time (its log lines never wait); off:
// back to time sharing.
void KDXRecordThreadRealTime(bool on);
// The disk thread's fixed priority of 63.
void KDXRecordSetDiskThreadPriority(std::thread& thread);
