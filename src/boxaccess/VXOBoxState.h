// The box's console state: the state block in the box state queue and the
// five-quad state information block at quad 0xD024 that describes it, so
// that a console attaching later can tell whether the box's state is newer
// than its own and read it back. Not the stand-alone state in flash (see
// VXOFlashFileSystem.h). Any thread; each call takes the library lock.
// Results: 0, kVXOErrNoDevice without the box, kVXOErrInvalidParameter for
// a block that has no 'snap' signature, kVXOErrOutOfMemory for a block that
// does not fit the caller's buffer (or the queue), or the transport's error.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "platform/core/CoreTypes.h"

struct VXODriverReference;

constexpr UInt32 kVXOStateInfoQuads = 5;
constexpr UInt32 kVXOStateSignature = 'snap';
constexpr UInt32 kVXOStatePieceQuads = 4;

// The block goes where it does not overlap the block the information block
// describes, and the information block is written last: a push that fails
// part-way leaves the previous block whole and described. When no place in
// the queue is clear of it, the information block is withdrawn first, so
// that a failed push leaves no block rather than a broken one.
OSStatus VXOWriteBoxStateBlock(UInt32 box, UInt32 stampLow, UInt32 stampHigh, UInt32 length, const UInt32* data);
// *length: the buffer's quads in, the block's out.
OSStatus VXOReadBoxStateBlock(UInt32 box, UInt32* length, UInt32* buffer);
OSStatus VXOGetBoxStateInfo(UInt32 box, UInt32* length, UInt64* stamp);
// Reads the box's information block into the record's note of the block
// it describes (none without 'snap' or when the read fails). At attach;
// the caller holds the lock.
void VXONoteBoxStateBlock(VXODriverReference* record);
