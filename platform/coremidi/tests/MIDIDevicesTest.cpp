// Devices and properties: a device's endpoints are listed, an external
// one's are not and only a connection names them; unique IDs find their
// objects; an entity with both endpoints loops back what is sent to it;
// disposing a device takes its endpoints out of the ports connected to
// them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "MIDICollector.h"
#include "platform/coremidi/MIDIServices.h"
#include "platform/coremidi/MIDITestDevices.h"

namespace {

using namespace vxo::coremidi;

std::string StringProperty(MIDIObjectRef o, CFStringRef property = kMIDIPropertyName) {
  CFStringRef s = nullptr;
  if (MIDIObjectGetStringProperty(o, property, &s) != noErr || s == nullptr) return "<none>";
  std::string text = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return text;
}

// Searches the machine's public lists only, so an endpoint can exist, and be found by its ID, and
// still give false here.
bool Listed(bool source, MIDIEndpointRef e) {
  const ItemCount n = source ? MIDIGetNumberOfSources() : MIDIGetNumberOfDestinations();
  for (ItemCount i = 0; i < n; ++i)
    if ((source ? MIDIGetSource(i) : MIDIGetDestination(i)) == e) return true;
  return false;
}

// Walks one device downwards (device, entity, endpoint) and back up again, then checks IDs,
// property errors and what is left after disposal. Steps share the variables entity, found and
// type, and several checks rely on the value an earlier step left in them.
TEST(MIDIDevices, EndpointsEntitiesDevicesAndTheirProperties) {
  const MIDIDeviceRef device = CreateTestDevice("Desk", false);
  const MIDIEntityRef a = AddTestEntity(device, "Port A", true, true);
  // The second entity has an empty name and a destination only, for the cases of no source and of
  // a name that is present but empty.
  const MIDIEntityRef b = AddTestEntity(device, "", false, true);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(MIDIDeviceGetNumberOfEntities(device), 2u);
  EXPECT_EQ(MIDIDeviceGetEntity(device, 1), b);
  // Two entities have the indexes 0 and 1; an index past the end gives 0.
  EXPECT_EQ(MIDIDeviceGetEntity(device, 2), 0u);
  EXPECT_EQ(MIDIEntityGetNumberOfSources(b), 0u);
  const MIDIEndpointRef source = MIDIEntityGetSource(a, 0), destination = MIDIEntityGetDestination(a, 0);
  EXPECT_TRUE(Listed(true, source));
  EXPECT_TRUE(Listed(false, destination));
  EXPECT_TRUE(Listed(false, MIDIEntityGetDestination(b, 0)));
  MIDIEntityRef entity = 0;
  MIDIDeviceRef owner = 0;
  EXPECT_EQ(MIDIEndpointGetEntity(source, &entity), noErr);
  EXPECT_EQ(entity, a);
  EXPECT_EQ(MIDIEntityGetDevice(entity, &owner), noErr);
  EXPECT_EQ(owner, device);
  EXPECT_EQ(StringProperty(device), "Desk");
  EXPECT_EQ(StringProperty(source), "Port A");
  EXPECT_EQ(StringProperty(MIDIEntityGetDestination(b, 0)), "");

  // Unique IDs: never 0, never shared, and they find their object.
  SInt32 idA = 0, idDevice = 0;
  ASSERT_EQ(MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &idA), noErr);
  ASSERT_EQ(MIDIObjectGetIntegerProperty(device, kMIDIPropertyUniqueID, &idDevice), noErr);
  EXPECT_NE(idA, 0);
  EXPECT_NE(idA, idDevice);
  MIDIObjectRef found = 0;
  // Starts as a value that is no expected answer, so the check below proves the call wrote it.
  MIDIObjectType type = 99;
  EXPECT_EQ(MIDIObjectFindByUniqueID(idA, &found, &type), noErr);
  EXPECT_EQ(found, source);
  EXPECT_EQ(type, kMIDIObjectType_Source);
  // The outputs still hold the source from the lookup before, so the next two checks show that a
  // failed lookup resets both of them.
  EXPECT_EQ(MIDIObjectFindByUniqueID(0, &found, &type), kMIDIObjectNotFound);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(type, kMIDIObjectType_Other);

  // Wrong types and unknown properties are told apart.
  SInt32 n = 0;
  CFDataRef data = nullptr;
  // The name exists but is a string, which is a wrong type. The connection was never set on this
  // source, which makes it an unknown property.
  EXPECT_EQ(MIDIObjectGetIntegerProperty(source, kMIDIPropertyName, &n), kMIDIWrongPropertyType);
  EXPECT_EQ(MIDIObjectGetDataProperty(source, kMIDIPropertyConnectionUniqueID, &data), kMIDIUnknownProperty);
  EXPECT_EQ(StringProperty(source, kMIDIPropertyUniqueID), "<none>");

  // A client's virtual endpoint belongs to no entity.
  MIDIClientRef client = 0;
  MIDIEndpointRef virtualSource = 0;
  ASSERT_EQ(MIDIClientCreate(nullptr, nullptr, nullptr, &client), noErr);
  ASSERT_EQ(MIDISourceCreate(client, nullptr, &virtualSource), noErr);
  // entity still holds the first entity from above; the 0 expected next shows that the failed call
  // clears it.
  EXPECT_EQ(MIDIEndpointGetEntity(virtualSource, &entity), kMIDIObjectNotFound);
  EXPECT_EQ(entity, 0u);
  MIDIClientDispose(client);

  // Only the device is disposed by name; the checks below show that its endpoints went with it.
  EXPECT_EQ(DisposeTestDevice(device), noErr);
  EXPECT_FALSE(Listed(true, source));
  EXPECT_EQ(MIDIObjectGetStringProperty(source, kMIDIPropertyName, nullptr), paramErr);
  EXPECT_EQ(StringProperty(source), "<none>");
  EXPECT_EQ(MIDIEndpointDispose(destination), kMIDIUnknownEndpoint);
}

// External endpoints keep their refs and unique IDs but stay out of the lists. The test reaches
// them through their entity, through the ID and through the connection property of a listed port.
TEST(MIDIDevices, ExternalEndpointsAreListedNowhereAndNamedByAConnection) {
  const MIDIDeviceRef synth = CreateTestDevice("Synth", true);
  const MIDIEntityRef e = AddTestEntity(synth, "Synth", true, true);
  const MIDIEndpointRef external = MIDIEntityGetSource(e, 0);
  EXPECT_FALSE(Listed(true, external));
  EXPECT_FALSE(Listed(false, MIDIEntityGetDestination(e, 0)));
  SInt32 id = 0;
  MIDIObjectGetIntegerProperty(external, kMIDIPropertyUniqueID, &id);
  MIDIObjectType type = 0;
  MIDIObjectRef found = 0;
  EXPECT_EQ(MIDIObjectFindByUniqueID(id, &found, &type), noErr);
  // The lookup tells an external source from a listed one by its type, although both are made by
  // the same call.
  EXPECT_EQ(type, kMIDIObjectType_ExternalSource);

  const MIDIDeviceRef interface = CreateTestDevice("Interface", false);
  const MIDIEndpointRef port = MIDIEntityGetSource(AddTestEntity(interface, "In 1", true, false), 0);
  // One endpoint and one whole device: a connection can name either, since both have a unique ID.
  const MIDIObjectRef cabled[2] = {external, synth};
  ASSERT_EQ(ConnectTestEndpoint(port, cabled, 2), noErr);
  CFDataRef data = nullptr;
  ASSERT_EQ(MIDIObjectGetDataProperty(port, kMIDIPropertyConnectionUniqueID, &data), noErr);
  SInt32 idSynth = 0;
  MIDIObjectGetIntegerProperty(synth, kMIDIPropertyUniqueID, &idSynth);
  // Written out by hand, four bytes for each ID with the high byte first and in the order of the
  // array, to check the byte layout independently of the helper's loop.
  const std::vector<UInt8> expected = {UInt8(UInt32(id) >> 24),      UInt8(UInt32(id) >> 16),
                                       UInt8(UInt32(id) >> 8),       UInt8(id),
                                       UInt8(UInt32(idSynth) >> 24), UInt8(UInt32(idSynth) >> 16),
                                       UInt8(UInt32(idSynth) >> 8),  UInt8(idSynth)};
  const UInt8* bytes = CFDataGetBytePtr(data);
  EXPECT_EQ(std::vector<UInt8>(bytes, bytes + CFDataGetLength(data)), expected);
  // The bytes were copied into a vector for the comparison above, so nothing reads them after this
  // release.
  CFRelease(data);
  // A count of 0 removes the property and does not store empty data, so the next read finds it
  // unknown.
  ASSERT_EQ(ConnectTestEndpoint(port, nullptr, 0), noErr);
  EXPECT_EQ(MIDIObjectGetDataProperty(port, kMIDIPropertyConnectionUniqueID, &data), kMIDIUnknownProperty);

  // An input port cannot listen to an external source.
  MIDIClientRef client = 0;
  MIDIPortRef in = 0;
  MIDIClientCreate(nullptr, nullptr, nullptr, &client);
  MIDIInputPortCreate(client, nullptr, [](const MIDIPacketList*, void*, void*) {}, nullptr, &in);
  // The source's ref is valid, but to a port an external endpoint counts as unknown.
  EXPECT_EQ(MIDIPortConnectSource(in, external, nullptr), kMIDIUnknownEndpoint);
  MIDIClientDispose(client);
  // Test devices are made without a client, so disposing the client does not take them along; each
  // is disposed by itself.
  DisposeTestDevice(synth);
  DisposeTestDevice(interface);
}

using miditest::Collector;

// Sends to the destination of an entity and listens on its source, then disposes the device while
// the client and its ports live on.
TEST(MIDIDevices, AnEntityWithBothEndpointsLoopsBackAndADisposedDeviceLeavesThePorts) {
  const MIDIDeviceRef device = CreateTestDevice("Loop", false);
  const MIDIEntityRef entity = AddTestEntity(device, "Cable", true, true);
  MIDIClientRef client = 0;
  MIDIPortRef in = 0, out = 0;
  // The input port keeps this object's address, so the client is disposed at the end of the test,
  // before the collector goes out of scope.
  Collector got;
  ASSERT_EQ(MIDIClientCreate(nullptr, nullptr, nullptr, &client), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, nullptr, Collector::Read, &got, &in), noErr);
  ASSERT_EQ(MIDIOutputPortCreate(client, nullptr, &out), noErr);
  // Connected before the send, because a list that arrives at a source without listeners is not
  // kept for later.
  ASSERT_EQ(MIDIPortConnectSource(in, MIDIEntityGetSource(entity, 0), nullptr), noErr);
  alignas(MIDIPacketList) UInt8 buffer[64];
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
  const UInt8 note[3] = {0x90, 0x3C, 0x40};
  // Init returns the place of the first packet, and the add fills it with the three bytes at time
  // 1.
  MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 1, 3, note);
  EXPECT_EQ(MIDISend(out, MIDIEntityGetDestination(entity, 0), list), noErr);
  // Waiting here also makes sure the note has arrived before the device is taken away.
  EXPECT_EQ(got.WaitFor(3), std::vector<UInt8>(note, note + 3));
  DisposeTestDevice(device);
  EXPECT_EQ(MIDIPortDisconnectSource(in, MIDIEntityGetSource(entity, 0)), kMIDIObjectNotFound);
  EXPECT_EQ(MIDISend(out, MIDIEntityGetDestination(entity, 0), list), kMIDIUnknownEndpoint);
  MIDIClientDispose(client);
}

}  // namespace
