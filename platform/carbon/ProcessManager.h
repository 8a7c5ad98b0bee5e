// The Process Manager's process list: the processes of our own user id
// in our session (started with our runtime folder, XDG_RUNTIME_DIR, whose
// sockets our Apple events reach), walked in process-id order, each named by its serial number {0, pid}.
// An information dictionary carries "pid" and "CFBundleExecutable" and,
// for a process that runs an executable registered with Launch Services
// (LSApplications.h), its "CFBundleIdentifier". Ended processes (zombies
// included) are not in the list. Any thread.
// Results: noErr, paramErr, procNotFound (end of the list, or no such
// process).
#pragma once

#include <sys/types.h>

#include "platform/carbon/Processes.h"
#include "platform/cf/CFDictionary.h"

enum : UInt32 { kProcessDictionaryIncludeAllInformationMask = 0xFFFFFFFF };

// From {0, kNoProcess}, the first process; then the one after *psn.
OSErr GetNextProcess(ProcessSerialNumber* psn);
// A new dictionary (the caller releases it); null when the process is gone.
CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* psn, UInt32 infoToReturn);
OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid);

namespace vxo::process {
// Whether pid is a live process (not ended, not a zombie) of our user id
// in our session.
bool IsLiveProcessOfOurs(pid_t pid);
}  // namespace vxo::process
