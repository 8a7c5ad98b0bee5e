// Devices made by a test, as a driver would publish them: a device with
// entities, each entity with a source, a destination or both. A device's
// endpoints are listed among the machine's sources and destinations, and
// an entity with both is a loopback cable: what is sent to its destination
// comes back in at its source. An external device describes equipment
// cabled to a port: its endpoints are listed nowhere, take no connections
// and swallow what is sent to them; a connection property names them.
// Any thread.
#pragma once

#include "platform/coremidi/MIDIServices.h"

namespace vxo::coremidi {

// 0 when it cannot be made (a null name is the empty name).
MIDIDeviceRef CreateTestDevice(const char* name, bool external);
// The entity, or 0 for a device that does not exist.
MIDIEntityRef AddTestEntity(MIDIDeviceRef device, const char* name, bool source, bool destination);
// Disposes the device with its entities and endpoints.
OSStatus DisposeTestDevice(MIDIDeviceRef device);
// Sets an endpoint's connection property to the unique IDs of the objects
// given (big-endian 32-bit each); no objects removes it.
OSStatus ConnectTestEndpoint(MIDIEndpointRef endpoint, const MIDIObjectRef* objects, ItemCount count);

}  // namespace vxo::coremidi
