// The scheduling of the recorder's threads (KDXUtilities.h) and the stream
// usage of its engines' I/O procedures, in a file of its own: the kernel's
// thread types there and the box headers' cannot meet in one translation
// unit. Any thread.
#pragma once

#include <thread>

#include "platform/coreaudio/AudioHardware.h"

// On: the calling thread runs real time (its log lines never wait); off:
// back to time sharing.
void KDXRecordThreadRealTime(bool on);
// The disk thread's fixed priority of 63.
void KDXRecordSetDiskThreadPriority(std::thread& thread);

// Switches every stream of one side of the device on or off for the I/O
// procedure (its 'slay' says how many there are); the property's result.
OSStatus KDXSetIOProcStreamUsage(AudioDeviceID device, AudioDeviceIOProc proc, Boolean input, bool on);
