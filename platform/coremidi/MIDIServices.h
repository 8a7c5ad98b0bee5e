// CoreMIDI inside this process: packet lists, clients, virtual sources and
// destinations, and the ports other clients reach them through.
// Packet lists are a list header followed by packets laid end to end in the
// caller's buffer, each a timestamp, a length and its bytes; their builders
// are pure functions, any thread.
// Endpoints: what is sent to a destination, and what a source reports as
// received, is copied and handed to the read procedures on the MIDI
// thread (one thread of this layer's own), one list at a time, in the
// order it was sent. Disposing an endpoint, port or client drops what is
// still queued for it and waits for a read procedure of it that is running
// (unless called from that procedure). Every call is safe on any thread.
// Devices: a device has entities, an entity a source and a destination or
// one of them; the endpoints of devices are the machine's ports (listed
// with the clients' virtual ones), those of external devices describe what
// is cabled to a port and are listed nowhere: an endpoint's connection
// property names them by unique ID. The machine's ports are the ALSA
// sequencer's, once StartSystemMIDI ran (MIDISystemPorts.h), and those a
// test makes (MIDITestDevices.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cf/CFData.h"
#include "platform/cf/CFString.h"
#include "platform/core/CoreTypes.h"

typedef UInt64 MIDITimeStamp;

// data is sized for the usual packet; a packet may hold more when the
// buffer has room (length says how many bytes follow).
struct MIDIPacket {
  MIDITimeStamp timeStamp;
  UInt16 length;
  UInt8 data[256];
};

struct MIDIPacketList {
  UInt32 numPackets;
  MIDIPacket packet[1];
};

// Empties the list and returns its first packet.
MIDIPacket* MIDIPacketListInit(MIDIPacketList* list);
// Appends nData bytes at time to the list of listSize bytes whose last
// packet is current (as MIDIPacketListInit or the last add returned): they
// join current when it has the same time and is not empty, else they start
// a new packet. Returns the packet holding them, or null when the list has
// no room (nothing added).
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, ByteCount listSize, MIDIPacket* current, MIDITimeStamp time,
                              ByteCount nData, const UInt8* data);
// The packet after packet (packets start on 4-byte boundaries).
MIDIPacket* MIDIPacketNext(const MIDIPacket* packet);

typedef unsigned long ItemCount;
typedef UInt32 MIDIObjectRef;
typedef MIDIObjectRef MIDIClientRef;
typedef MIDIObjectRef MIDIPortRef;
typedef MIDIObjectRef MIDIEndpointRef;
typedef MIDIObjectRef MIDIDeviceRef;
typedef MIDIObjectRef MIDIEntityRef;
typedef SInt32 MIDIUniqueID;

typedef SInt32 MIDIObjectType;
enum : MIDIObjectType {
  kMIDIObjectType_Other = -1,
  kMIDIObjectType_Device = 0,
  kMIDIObjectType_Entity = 1,
  kMIDIObjectType_Source = 2,
  kMIDIObjectType_Destination = 3,
  kMIDIObjectType_ExternalMask = 0x10,
  kMIDIObjectType_ExternalDevice = kMIDIObjectType_ExternalMask | kMIDIObjectType_Device,
  kMIDIObjectType_ExternalEntity = kMIDIObjectType_ExternalMask | kMIDIObjectType_Entity,
  kMIDIObjectType_ExternalSource = kMIDIObjectType_ExternalMask | kMIDIObjectType_Source,
  kMIDIObjectType_ExternalDestination = kMIDIObjectType_ExternalMask | kMIDIObjectType_Destination,
};

enum : OSStatus {
  kMIDIInvalidClient = -10830,
  kMIDIInvalidPort = -10831,
  kMIDIWrongEndpointType = -10832,
  kMIDIUnknownEndpoint = -10834,
  kMIDIUnknownProperty = -10835,
  kMIDIWrongPropertyType = -10836,
  kMIDIObjectNotFound = -10842,
};

// readProcRefCon is the destination's or input port's reference;
// srcConnRefCon the reference given when the port connected the source
// (null for a destination).
typedef void (*MIDIReadProc)(const MIDIPacketList* pktlist, void* readProcRefCon, void* srcConnRefCon);
// Notifications are not sent; the procedure is kept for the signature.
typedef void (*MIDINotifyProc)(const void* message, void* refCon);

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient);
// Disposes the client's ports and endpoints too.
OSStatus MIDIClientDispose(MIDIClientRef client);

// A destination other clients send to; readProc gets what they send.
OSStatus MIDIDestinationCreate(MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon,
                               MIDIEndpointRef* outDest);
// A source whose data the client reports with MIDIReceived.
OSStatus MIDISourceCreate(MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc);
OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist);
OSStatus MIDIEndpointDispose(MIDIEndpointRef endpoint);

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort);
OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort);
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);
OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist);
OSStatus MIDIPortDispose(MIDIPortRef port);

// The destinations and sources of every client, in creation order.
ItemCount MIDIGetNumberOfDestinations();
MIDIEndpointRef MIDIGetDestination(ItemCount index);
ItemCount MIDIGetNumberOfSources();
MIDIEndpointRef MIDIGetSource(ItemCount index);
// The object's name as a new string (the caller releases it).
OSStatus MIDIObjectGetName(MIDIObjectRef object, CFStringRef* outName);

// Properties every object has: its name (a string) and its unique ID (an
// integer, never 0, never shared). Endpoints may carry a connection (data:
// the unique IDs of what is cabled to them, big-endian 32-bit each).
extern const CFStringRef kMIDIPropertyName;
extern const CFStringRef kMIDIPropertyUniqueID;
extern const CFStringRef kMIDIPropertyConnectionUniqueID;
// New objects the caller releases. kMIDIUnknownProperty when the object
// has none of that name, kMIDIWrongPropertyType when it is of another type,
// kMIDIObjectNotFound for an object that does not exist.
OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, CFStringRef property, CFStringRef* outString);
OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, CFStringRef property, SInt32* outValue);
OSStatus MIDIObjectGetDataProperty(MIDIObjectRef object, CFStringRef property, CFDataRef* outData);
// Sets a data property (the unique ID cannot be set this way); null data
// removes it.
OSStatus MIDIObjectSetDataProperty(MIDIObjectRef object, CFStringRef property, CFDataRef data);
// The object of that unique ID and its type; kMIDIObjectNotFound (object
// 0, type kMIDIObjectType_Other) when none has it.
OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID id, MIDIObjectRef* outObject, MIDIObjectType* outType);

// An endpoint's entity (0 for a client's virtual endpoint), an entity's
// device; kMIDIObjectNotFound with 0 when there is none.
OSStatus MIDIEndpointGetEntity(MIDIEndpointRef endpoint, MIDIEntityRef* outEntity);
OSStatus MIDIEntityGetDevice(MIDIEntityRef entity, MIDIDeviceRef* outDevice);
ItemCount MIDIDeviceGetNumberOfEntities(MIDIDeviceRef device);
MIDIEntityRef MIDIDeviceGetEntity(MIDIDeviceRef device, ItemCount index);
ItemCount MIDIEntityGetNumberOfSources(MIDIEntityRef entity);
MIDIEndpointRef MIDIEntityGetSource(MIDIEntityRef entity, ItemCount index);
ItemCount MIDIEntityGetNumberOfDestinations(MIDIEntityRef entity);
MIDIEndpointRef MIDIEntityGetDestination(MIDIEntityRef entity, ItemCount index);

// The bytes a packet list occupies (header and packets).
ByteCount MIDIPacketListSize(const MIDIPacketList* list);
