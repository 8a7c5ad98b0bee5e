// The console's state files: "VXO Console State" (the whole-console
// stream, written at quit and read at start-up) and the per-box files
// "VXOConsoleStatev2_%x" (one unit's record each). Every file is written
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

// The console state into the file as the quit writes it (the records, then
// a text archive); the model is marked clean only when the file is in
// place. noErr or the error.
OSErr VXOWriteModelStateFile(VXOSystemModel& model, const FSSpec& spec);
// Reads a console state file into the model (the boxes brought in line):
// 0 done, the file's error, or 1 for a malformed state (nothing changed).
SInt16 VXOReadModelStateFile(VXOSystemModel& model, const FSSpec& spec);
