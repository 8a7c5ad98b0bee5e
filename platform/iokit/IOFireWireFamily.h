// The kernel side of the FireWire family, as the audio driver uses it: the
// units on the bus now and as they arrive, quadlet reads, block writes and
// FCP commands to a unit, and the driver's properties on the unit's
// registry entry. Units are named by their 64-bit GUID. It follows the bus
// the registry follows (IOKitLib.h), so the driver and the console reach
// the same boxes. Not the user-space device interface (IOFireWireLib.h).
// Any thread; arrival handlers run on the thread that noticed the arrival,
// one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/iokit/IOKitLib.h"

typedef uint64_t IOFireWireUnitGUID;
typedef std::function<void(IOFireWireUnitGUID unit)> IOFireWireArrivalHandler;
typedef uint64_t IOFireWireArrivalHandlerID;

// The units on the bus now, in arrival order.
std::vector<IOFireWireUnitGUID> IOFireWireFamilyUnits();
// handler is called for every unit that joins the bus from now on (a unit
// that comes back counts again); 0 when there is no bus. Removing waits for
// a call in progress on another thread, so do not remove while holding a
// lock that the handler takes.
IOFireWireArrivalHandlerID IOFireWireFamilyAddArrivalHandler(IOFireWireArrivalHandler handler);
void IOFireWireFamilyRemoveArrivalHandler(IOFireWireArrivalHandlerID id);

// Unit memory by quadlet index (byte address = index x 4); words in host
// order, big-endian on the bus. kIOReturnSuccess or the bus's error; a
// failed read leaves 0.
IOReturn IOFireWireUnitReadQuadlet(IOFireWireUnitGUID unit, UInt32 quad, UInt32* value);
IOReturn IOFireWireUnitWriteBlock(IOFireWireUnitGUID unit, UInt32 quad, const UInt32* words, UInt32 count);
// One FCP command frame (host-order words) to the unit's FCP command register.
IOReturn IOFireWireUnitSendFCP(IOFireWireUnitGUID unit, const UInt32* words, UInt32 count);
// Sets a string property on the unit's registry entry; false when the unit
// has no entry.
bool IOFireWireUnitSetStringProperty(IOFireWireUnitGUID unit, const char* key, const char* value);
