/*
 * Builds and removes device trees in the one shared server: a device first, then its entities,
 * then their endpoints, each child holding the ref of its parent. The calls that make or dispose
 * objects hold the server's mutex throughout their lookup and change. Setting a connection takes
 * no lock here and goes through the public property calls.
 */
#include "platform/coremidi/MIDITestDevices.h"

#include <vector>

#include "platform/coremidi/MIDIServer.h"

namespace vxo::coremidi {

MIDIDeviceRef CreateTestDevice(const char* name, bool external) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object o{Kind::kDevice};
  o.name = name != nullptr ? name : "";
  o.external = external;
  return s.Add(std::move(o));
}

MIDIEntityRef AddTestEntity(MIDIDeviceRef device, const char* name, bool source, bool destination) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  const Object* d = s.Find(device, Kind::kDevice);
  if (d == nullptr) return 0;
  Object entity{Kind::kEntity};
  entity.name = name != nullptr ? name : "";
  entity.parent = device;
  entity.external = d->external;
  // Passed as a copy, since the endpoints below still read the entity's name and external flag.
  const MIDIEntityRef ref = s.Add(entity);
  for (Kind kind : {Kind::kSource, Kind::kDestination}) {
    if (!(kind == Kind::kSource ? source : destination)) continue;
    Object endpoint{kind};
    endpoint.name = entity.name;
    endpoint.parent = ref;
    endpoint.external = entity.external;
    s.Add(std::move(endpoint));
  }
  return ref;
}

OSStatus DisposeTestDevice(MIDIDeviceRef device) {
  Server& s = TheServer();
  std::unique_lock lock(s.fMutex);
  if (s.Find(device, Kind::kDevice) == nullptr) return kMIDIObjectNotFound;
  // Remove is handed the lock itself, hence the unique_lock.
  s.Remove(lock, {device});
  return noErr;
}

OSStatus ConnectTestEndpoint(MIDIEndpointRef endpoint, const MIDIObjectRef* objects, ItemCount count) {
  if (count == 0) return MIDIObjectSetDataProperty(endpoint, kMIDIPropertyConnectionUniqueID, nullptr);
  std::vector<UInt8> ids;
  for (ItemCount i = 0; i < count; ++i) {
    SInt32 id = 0;
    // A failed lookup returns before the property is set, so an earlier connection stays.
    if (OSStatus err = MIDIObjectGetIntegerProperty(objects[i], kMIDIPropertyUniqueID, &id); err != noErr) return err;
    // High byte first: 0x01020304 gives 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) ids.push_back(UInt8(UInt32(id) >> shift));
  }
  CFDataRef data = CFDataCreate(nullptr, ids.data(), CFIndex(ids.size()));
  const OSStatus err = MIDIObjectSetDataProperty(endpoint, kMIDIPropertyConnectionUniqueID, data);
  CFRelease(data);
  return err;
}

}  // namespace vxo::coremidi
