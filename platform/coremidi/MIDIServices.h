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
#pragma once

#include <cstddef>
#include <cstdint>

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

enum : OSStatus {
  kMIDIInvalidClient = -10830,
  kMIDIInvalidPort = -10831,
  kMIDIWrongEndpointType = -10832,
  kMIDIUnknownEndpoint = -10834,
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

// The bytes a packet list occupies (header and packets).
ByteCount MIDIPacketListSize(const MIDIPacketList* list);
