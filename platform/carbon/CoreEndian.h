// Core Endian stand-in: byte-order flippers registered per data domain and
// type. The Resource Manager runs the flipper of a resource's type on the
// big-endian data as it loads it. Flippers are installed on the main thread.
// Results: noErr, paramErr (no procedure), handlerNotFoundErr (no flipper).
#pragma once

#include "platform/core/CoreTypes.h"


// dataPtr holds dataSize bytes; currentlyNative is false when they are in
// big-endian order (a resource being loaded). A flipper answers noErr.
typedef OSStatus (*CoreEndianFlipProc)(OSType dataDomain, OSType dataType, SInt16 id, void* dataPtr,
                                       ByteCount dataSize, Boolean currentlyNative, void* refcon);

enum : OSType { kCoreEndianResourceManagerDomain = 'rsrc' };
enum : OSStatus { handlerNotFoundErr = -1856 };

// Installs (or replaces) the flipper of one type in one domain.
OSStatus CoreEndianInstallFlipper(OSType dataDomain, OSType dataType, CoreEndianFlipProc proc, void* refcon);
// Runs the installed flipper; handlerNotFoundErr when there is none.
OSStatus CoreEndianFlipData(OSType dataDomain, OSType dataType, SInt16 id, void* data, ByteCount dataSize,
                            Boolean currentlyNative);
