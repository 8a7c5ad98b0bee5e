// The console's state files: the per-box files "VXOConsoleStatev2_%x"
// (one unit's record each) and the writers the console window's files
// ("VXO Console State", documents, box exports) go through. Every file is written
// whole to a temporary file beside it, synced and renamed over it, mode
// 0600, so that a failed write never truncates the only copy.
// Main thread only.
#pragma once

#include <cstddef>

#include "platform/carbon/Files.h"

class VXOSystemModel;

// Opens the file read-write as a POSIX descriptor, creating it (creator
// 'vCon', the given type) when missing, mode 0600: 0, or -43 when it
// cannot be opened, or the File Manager's error.
OSErr OpenOrCreateFileFD(FSSpec& spec, short& fd, UInt32 fileType, bool truncate);

// Replaces the file of spec by the bytes (type as given, creator 'vCon'):
// noErr, or the error with the old file as it was.
OSErr VXOReplaceFileSafely(const FSSpec& spec, OSType fileType, const void* bytes, size_t length);
