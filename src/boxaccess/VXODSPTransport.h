// The DSP transport: the triggers that announce message blocks to the box
// DSP (package upload 29, +Kerno messages 30-36 and 41) and to the 7k card
// (38), and the uploads built on them: implementations, instances, run code
// and parameter packets for the box DSP (through the message queue) and for
// the 7k card (through its command block). It does not place anything in
// DSP memory; the hosts choose the addresses and prepare the packages.
// Public operations take the library lock for a whole upload; the record
// level ones expect it held. Results: 0, -2002 (firmware or DSP number),
// -2003 (no box), -2004 (no room in the queue), -2005 (no packetiser),
// -2006 (a 7k parameter packet too large, or a payload larger than the
// message queue), or the transport's error.
#pragma once

#include "boxaccess/VXOFCPCommands.h"

#include "boxaccess/VXODriverReference.h"

// The +Kerno message codes by the names this layer uses; the frames and
// their gates are the FCP command set's.
enum : UInt32 {
  kVXOKernoInstantiate = kVXOFCPKernoInstantiate,
  kVXOKernoLoadImplementation = kVXOFCPKernoLoadImplementation,
  kVXOKernoParameterPacket = kVXOFCPKernoParameters,
  kVXOKernoModifyRunCalls = kVXOFCPKernoRunCalls,
  kVXOKernoInstancePacket = kVXOFCPKernoInstancePacket,
};

// 7k command block: word 0 is the number of words after it, word 1 the
// command (a stream packet's own first word, 1).
enum : UInt32 {
  kVXO7kCommandPacket = 1,
  kVXO7kCommandModifyRunCalls = 2,
  kVXO7kCommandParameter = 3,
};

constexpr UInt32 kVXOMaxPacketWords = 18;      // packets of the packetiser
constexpr UInt32 kVXOMax7kParameterWords = 18;
constexpr UInt32 kVXOPackagePieceQuads = 64;    // pieces of a large package write
constexpr UInt64 kVXOPackagePiecePauseNanos = 250000;
constexpr UInt64 kVXOTriggerPauseNanos = 125000;
constexpr UInt32 kVXORunCallHigh = 0x06BE0400;  // + bits 23..16 of the run entry
constexpr UInt32 kVXORunCallHigh2 = 0x06BE0000;  // + bits 23..16 of the 16- and 256-sample entries

// The six call words for the entries a, a16, a256; the 7k card's low words
// carry the address in their high half.
void VXOMakeRunCallWords(UInt32 a, UInt32 a16, UInt32 a256, bool card, UInt32 words[6]);

// The triggers (VXOTriggerPackageMessageUploadProcessing, VXOTriggerPlusKernoMessage,
// VXOTrigger7kCommandMessage) and gDSPOffsets are the FCP command set's.

// A block of count quadlets from the box's message queue; 0 without the box.
UInt32 VXOAllocateNewMessageBlock(UInt32 box, UInt32 count);

// The longest instance package (quadlets) the box DSP can be sent: any
// length when the firmware takes instances in packets, else the message
// queue's size, as the package then goes in one block; 0 without the box.
UInt32 VXOQueryLargestInstancePackage(UInt32 box);

// Box DSP. count at most 508 for DSP 0, 511 for DSP 1 (the caller keeps it so).
OSStatus VXOSendPlugInParameterPacket(UInt32 box, UInt32 dsp, UInt32 parameter, UInt32 count, const UInt32* words);
OSStatus VXOLoad065Impementation(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 implementation,
                                 const UInt32* package, UInt32 packageLength, const UInt32* instance,
                                 UInt32 instanceLength);
OSStatus VXOInstantiate065PlugIn(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 instance,
                                 UInt32 implementation, const UInt32* package, UInt32 packageLength,
                                 const UInt32* instanceData, UInt32 instanceLength);
OSStatus VXOLoadRunCode(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 a, UInt32 a16, UInt32 a256,
                        const UInt32* package, UInt32 packageLength);
OSStatus VXODeinstantiate065PlugIn(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 instance);
OSStatus VXOUnload065Impementation(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 implementation);

// 7k card (dsp is the card's DSP, 0 or 1).
OSStatus VXOLoad36xImpementation(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 implementation,
                                 const UInt32* package, UInt32 unused1, UInt32 unused2, UInt32 unused3,
                                 bool translate);
OSStatus VXOInstantiate36xPlugIn(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 instance,
                                 UInt32 implementation, const UInt32* package);
OSStatus VXOLoad36xRunCode(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 a, UInt32 a16, UInt32 a256,
                           const UInt32* package);
OSStatus VXOSend36xPlugInParameterPacket(UInt32 box, UInt32 dsp, UInt32 instance, UInt32 commandAddress,
                                         UInt32 instanceAddress, UInt32 parameter, UInt32 count,
                                         const UInt32* words);
OSStatus VXODeinstantiate36xPlugIn(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 instance);
OSStatus VXOUnload36xImpementation(VXOConnection* connection, UInt32 box, UInt32 dsp, UInt32 implementation);
