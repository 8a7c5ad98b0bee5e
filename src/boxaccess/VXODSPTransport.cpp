/*
 * Carries DSP code, instance data and parameters from the host to a box, either to its own DSP or
 * to the DSPs of a 7k card. Box payloads are written to a block taken from the record's message
 * queue and then announced by a trigger; card payloads go to one fixed command address, each
 * followed by its own trigger. Larger loads run in stages, package first and then the instance
 * data or run calls that depend on it, and the first error ends the sequence. Public calls that
 * touch a box take the library lock before looking up its record and keep it to the end, pauses
 * included.
 */
#include "boxaccess/VXODSPTransport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "boxaccess/VXO065MessageQueue.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "boxaccess/VXOSHARCPacketizerState.h"
#include "platform/core/Clock.h"

namespace {

// A block of the record's message queue; 0 when there is none.
UInt32 NewBlock(VXODriverReference* r, UInt32 count) {
  // Callers treat 0 as failure, so it must never be used as a write address.
  return r->fMessageQueue ? r->fMessageQueue->NewMessageBlock(count) : 0;
}

// Whether a payload of count quadlets fits the message queue whole.
bool FitsQueue(const VXODriverReference* r, UInt32 count) {
  // A missing queue counts as fitting, so the failure shows up at the allocation as
  // kVXOErrInvalidParameter and not as a payload that is too large.
  return r->fMessageQueue == nullptr || count <= r->fMessageQueue->Size();
}

// A block of count words with the words written into it; its address in
// *block. A payload larger than the queue cannot be sent at all.
OSStatus WriteBlock(VXODriverReference* r, const UInt32* words, UInt32 count, UInt32* block) {
  // The size is tested before allocating, which keeps a payload that can never fit apart from a
  // queue that has no block to give: kVXOErrPacketTooLarge against kVXOErrInvalidParameter. On the
  // first of these *block is left as the caller set it.
  if (!FitsQueue(r, count)) return kVXOErrPacketTooLarge;
  *block = NewBlock(r, count);
  if (*block == 0) return kVXOErrInvalidParameter;
  return DoWriteQuadBlockToMemorySync(r, *block, words, count, kVXOMaxPacketBytes);
}

// The package in pieces of 64 quadlets with a pause after each full piece,
// so that a box without packet uploads keeps up.
OSStatus WritePackageInPieces(VXODriverReference* r, UInt32 block, const UInt32* package, UInt32 length) {
  // A length of 150 goes out as 64, 64 and 22 quadlets with two pauses. A length of 128 also
  // pauses twice, the second time after the last piece and so before the trigger. A length of 0
  // writes nothing and succeeds.
  for (UInt32 done = 0; done < length;) {
    UInt32 n = std::min(kVXOPackagePieceQuads, length - done);
    // Block addresses count quadlets, not bytes, so the same offset serves the target and the
    // source.
    OSStatus err = DoWriteQuadBlockToMemorySync(r, block + done, package + done, n, kVXOMaxPacketBytes);
    if (err != 0) return err;
    done += n;
    if (n == kVXOPackagePieceQuads) vxo::clock::SleepFor(kVXOPackagePiecePauseNanos);
  }
  return 0;
}

// The package as one block and its upload trigger.
OSStatus UploadPackage(VXODriverReference* r, UInt32 dsp, const UInt32* package, UInt32 length, bool pieces) {
  // Shared by the box DSP uploads. With pieces false the whole package goes in a single write
  // call; either way it occupies one block, so it must fit the queue whole.
  if (!FitsQueue(r, length)) return kVXOErrPacketTooLarge;
  UInt32 block = NewBlock(r, length);
  // One error stands for two cases: no block was to be had, or the caller passed no package.
  if (block == 0 || package == nullptr) return kVXOErrInvalidParameter;
  dprintf_level(3, "VXOLoad065Impementation: sending package len %d to address %x", int(length), unsigned(block));
  OSStatus err = pieces ? WritePackageInPieces(r, block, package, length)
                        : DoWriteQuadBlockToMemorySync(r, block, package, length, kVXOMaxPacketBytes);
  // The trigger tells the DSP to process the block, so it may follow only a write that succeeded
  // completely.
  if (err != 0) return err;
  return VXOTriggerPackageMessageUploadProcessing(r, dsp, block);
}

// Packets of the packetiser, each in its own block, announced with 41 (the
// address given is one past the packet's length word).
OSStatus StreamInstancePackets(VXODriverReference* r, UInt32 dsp, VXOSHARCPacketizerState* packetiser) {
  // One buffer serves all packets, since each is written to its block before the next is fetched.
  UInt32 packet[kVXOMaxPacketWords];
  OSStatus result = 0;
  for (;;) {
    SInt32 n = VXONextPackagePacket(packetiser, packet, SInt32(kVXOMaxPacketWords));
    if (n <= 0) break;
    UInt32 block = 0;
    OSStatus err = WriteBlock(r, packet, UInt32(n), &block);
    if (err != 0) {
      VXO_dprintf_level(0, "got Error %d (%x) sending packet\n", int(err), unsigned(err));
      result = err;
      break;
    }
    // Each packet is announced before the next is produced. For a block at 0x100 the message
    // carries 0x101.
    err = VXOTriggerPlusKernoMessage(r, dsp, kVXOKernoInstancePacket, block + 1);
    if (err != 0) {
      VXO_dprintf_level(0, "got Error %d (%x) triggering command\n", int(err), unsigned(err));
      result = err;
      break;
    }
  }
  // The loop is left by break and not by return, so that success and both error paths come through
  // this disposal. The caller must not use the packetiser afterwards.
  VXODisposePacketizerState(packetiser);
  return result;
}

// The 7k card's command block, then its trigger.
OSStatus Send7kCommand(VXODriverReference* r, UInt32 dsp, const UInt32* words, UInt32 count) {
  // Without a card that takes commands there is no command block: refuse
  // before writing, as the trigger would, instead of writing at quad 0.
  if (!r->fCapabilities.sevenKMessaging || dsp >= 2) return VXOTrigger7kCommandMessage(r, dsp);
  // Address 0 means the record has no command block, even if the capability flag is set; writing
  // on would hit quad 0.
  if (r->f7kCommandAddress == 0) return kVXOErrInvalidFirmwareCommand;
  // All commands go to this same address, so each must be triggered before the next one overwrites
  // it.
  OSStatus err = DoWriteQuadBlockToMemorySync(r, r->f7kCommandAddress, words, count, kVXOMaxPacketBytes);
  if (err != 0) {
    VXO_dprintf_level(0, "got Error %d (%x) sending packet\n", int(err), unsigned(err));
    return err;
  }
  err = VXOTrigger7kCommandMessage(r, dsp);
  if (err != 0) VXO_dprintf_level(0, "got Error %d (%x) triggering command\n", int(err), unsigned(err));
  return err;
}

// Every packet as {length, words} at the card's command address. The
// packetiser is disposed of on every path (the error paths too, where the
// upload is abandoned).
OSStatus StreamPackets(VXODriverReference* r, UInt32 dsp, VXOSHARCPacketizerState* packetiser) {
  UInt32 command[kVXOMaxPacketWords + 1];
  OSStatus result = 0;
  for (;;) {
    // The packet lands one word in, leaving word 0 for its length. With the full 18 words,
    // command[0] becomes 18 and 19 words are sent, which is exactly the size of the buffer.
    SInt32 n = VXONextPackagePacket(packetiser, command + 1, SInt32(kVXOMaxPacketWords));
    if (n <= 0) break;
    command[0] = UInt32(n);
    result = Send7kCommand(r, dsp, command, UInt32(n) + 1);
    // A failed command ends the upload, as the later packets are of no use without it. Packets
    // already sent are not withdrawn.
    if (result != 0) break;
  }
  VXODisposePacketizerState(packetiser);
  return result;
}

}  // namespace

// Each entry is split into a low word with bits 15..0 and a high word with bits 23..16 added to a
// constant; bits 31..24 are dropped. For a = 0x123456 the box form is 0x3456 and 0x06BE0412, while
// the card form has 0x34560000 as its low word and the same high word. Only the first entry uses
// kVXORunCallHigh.
void VXOMakeRunCallWords(UInt32 a, UInt32 a16, UInt32 a256, bool card, UInt32 words[6]) {
  auto low = [card](UInt32 x) { return card ? x << 16 : x & 0xFFFF; };
  words[0] = low(a);
  words[1] = ((a >> 16) & 0xFF) + kVXORunCallHigh;
  words[2] = low(a16);
  words[3] = ((a16 >> 16) & 0xFF) + kVXORunCallHigh2;
  words[4] = low(a256);
  words[5] = ((a256 >> 16) & 0xFF) + kVXORunCallHigh2;
}

// --- Box DSP -----------------------------------------------------------

UInt32 VXOAllocateNewMessageBlock(UInt32 box, UInt32 count) {
  // The lock comes before the lookup so that the record stays valid while it is used. The lookup
  // takes it again, which the recursive mutex permits.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? NewBlock(r, count) : 0;
}

UInt32 VXOQueryLargestInstancePackage(UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return 0;
  // A box without a queue also reports no limit, in line with FitsQueue; a one-block upload to it
  // then fails for want of a block.
  if (r->fCapabilities.instancePackets || r->fMessageQueue == nullptr) return UINT32_MAX;
  return r->fMessageQueue->Size();
}

OSStatus VXOSendPlugInParameterPacket(UInt32 box, UInt32 dsp, UInt32 parameter, UInt32 count, const UInt32* words) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // A DSP number above 1 gets the same answer as a missing box.
  if (r == nullptr || dsp >= 2) return kVXOErrNoDevice;
  if (count > 0 && words == nullptr) return kVXOErrInvalidParameter;
  // DSP 0 has its own route, which takes the parameter number and the words separately and uses no
  // block from here.
  if (dsp == 0) return VXODoSendPlugInParameterPacket(r, 0, parameter, count, words);
  // For DSP 1 the parameter number becomes the first word of the block, so 3 words make a block of
  // 4 and the 511 allowed make 512. With count 0 the block holds the number alone, and words may
  // be null.
  std::vector<UInt32> staging = {parameter};
  staging.insert(staging.end(), words, words + count);
  UInt32 block = 0;
  OSStatus err = WriteBlock(r, staging.data(), UInt32(staging.size()), &block);
  if (err != 0) return err;
  dprintf_level(4, "VXOSendPlugInParameterPacket: initiating packet processing");
  return VXOTriggerPlusKernoMessage(r, 1, kVXOKernoParameterPacket, block);
}

OSStatus VXOLoad065Impementation(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 implementation,
                                 const UInt32* package, UInt32 packageLength, const UInt32* instance,
                                 UInt32 instanceLength) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOLoad065Impementation: bn: %d dsp: %d imp: %d", int(box), int(dsp), int(implementation));
  OSStatus err = UploadPackage(r, dsp, package, packageLength, false);
  if (err != 0) return err;
  UInt32 block = 0;
  // By now the package has been sent and triggered, so an error from here on reports a
  // half-finished load and does not undo the first stage.
  if (instance == nullptr) return kVXOErrInvalidParameter;
  err = WriteBlock(r, instance, instanceLength, &block);
  dprintf_level(3, "VXOLoad065Impementation: sending instance len %d to address %x", int(instanceLength),
                unsigned(block));
  if (err != 0) return err;
  dprintf_level(3, "VXOLoad065Impementation: initiating implmentation processing");
  // This second trigger names the instance block; the package block was announced by its own
  // trigger inside UploadPackage.
  return VXOTriggerPlusKernoMessage(r, dsp, kVXOKernoLoadImplementation, block);
}

OSStatus VXOInstantiate065PlugIn(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 instance, UInt32,
                                 const UInt32* package, UInt32 packageLength, const UInt32* instanceData,
                                 UInt32 instanceLength) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOInstantiate065PlugIn: bn: %d dsp: %d instance: %d", int(box), int(dsp), int(instance));
  OSStatus err = 0;
  // Firmware that takes packets gets the package in small blocks, so its length is not bound by
  // the queue size. Other firmware needs it in one block, written in pieces with pauses.
  if (r->fCapabilities.instancePackets) {
    // The packetiser gets only the package pointer; packageLength matters just for the one-block
    // path below.
    VXOSHARCPacketizerState* packetiser = VXOSHARCCreateInstanceUploadPacketizer(package);
    if (packetiser == nullptr) return kVXOErrOutOfMemory;
    err = StreamInstancePackets(r, dsp, packetiser);
  } else {
    err = UploadPackage(r, dsp, package, packageLength, true);
  }
  if (err != 0) return err;
  // The instance data is sent as one block on both paths, so it must fit the queue even where the
  // package went in packets.
  if (instanceData == nullptr) return kVXOErrInvalidParameter;
  UInt32 block = 0;
  err = WriteBlock(r, instanceData, instanceLength, &block);
  // Logged before the error is looked at; address 0 here means that no block was obtained.
  dprintf_level(3, "VXOLoad065Impementation: sending instance len %d to address %x", int(instanceLength),
                unsigned(block));
  if (err != 0) return err;
  dprintf_level(3, "VXOLoad065Impementation: initiating instance processing");
  return VXOTriggerPlusKernoMessage(r, dsp, kVXOKernoInstantiate, block);
}

OSStatus VXOLoadRunCode(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 a, UInt32 a16, UInt32 a256,
                        const UInt32* package, UInt32 packageLength) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOLoadRunCode: bn: %d dsp: %d addr: %x addr16: %x addr256: %x", int(box), int(dsp),
                unsigned(a), unsigned(a16), unsigned(a256));
  // The new code goes first and the run calls are changed last. If the upload fails, the calls
  // stay as they were and do not name entries whose code never arrived.
  OSStatus err = UploadPackage(r, dsp, package, packageLength, false);
  if (err != 0) return err;
  UInt32 calls[6];
  VXOMakeRunCallWords(a, a16, a256, false, calls);
  UInt32 block = 0;
  // WriteBlock copies the six words out of the local array to the box before the trigger names
  // their block.
  err = WriteBlock(r, calls, 6, &block);
  dprintf_level(3, "VXOLoad065Impementation: sending new run call len %d to address %x", 6, unsigned(block));
  if (err != 0) return err;
  dprintf_level(3, "VXOLoad065Impementation: initiating call modify processing");
  return VXOTriggerPlusKernoMessage(r, dsp, kVXOKernoModifyRunCalls, block);
}

// Nothing is sent: the DSP forgets an instance when the run calls no longer
// name it. The result tells whether the box is there to forget it.
OSStatus VXODeinstantiate065PlugIn(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 instance) {
  VXODriverLock lock;
  dprintf_level(4, "VXODeInstantiate065PlugIn: bn: %d dsp: %d instance: %d", int(box), int(dsp), int(instance));
  return VXOQueryNthVXOUnit(box) != nullptr ? OSStatus(noErr) : OSStatus(kVXOErrNoDevice);
}

OSStatus VXOUnload065Impementation(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 implementation) {
  VXODriverLock lock;
  dprintf_level(4, "VXOUnload065Impementation: bn: %d dsp: %d imp: %d", int(box), int(dsp), int(implementation));
  // As with deinstantiation, no message goes out; the result only says whether the box is present.
  return VXOQueryNthVXOUnit(box) != nullptr ? OSStatus(noErr) : OSStatus(kVXOErrNoDevice);
}

// --- 7k card -----------------------------------------------------------

OSStatus VXOLoad36xImpementation(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 implementation,
                                 const UInt32* package, UInt32, UInt32, UInt32, bool translate) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOLoad36xImpementation: bn: %d dsp: %d imp: %d", int(box), int(dsp), int(implementation));
  // The lengths passed in are ignored: the packetiser works from the package pointer alone, with
  // translate handed through.
  VXOSHARCPacketizerState* packetiser = VXOSHARCCreateUploadPacketizer(package, translate);
  if (packetiser == nullptr) return kVXOErrOutOfMemory;
  // StreamPackets takes over the packetiser and disposes of it, so no cleanup is needed here on
  // failure. The DSP number is checked there too, by way of Send7kCommand.
  return StreamPackets(r, dsp, packetiser);
}

OSStatus VXOInstantiate36xPlugIn(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 instance, UInt32,
                                 const UInt32* package) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOInstantiate36xPlugIn: bn: %d dsp: %d instance: %d", int(box), int(dsp), int(instance));
  // Uses the instance form of the packetiser, but the packets travel to the card's command address
  // like those of an implementation.
  VXOSHARCPacketizerState* packetiser = VXOSHARCCreateInstanceUploadPacketizer(package);
  if (packetiser == nullptr) return kVXOErrOutOfMemory;
  return StreamPackets(r, dsp, packetiser);
}

OSStatus VXOLoad36xRunCode(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 a, UInt32 a16, UInt32 a256,
                           const UInt32* package) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOLoadRunCode: bn: %d dsp: %d addr: %x addr16: %x addr256: %x", int(box), int(dsp),
                unsigned(a), unsigned(a16), unsigned(a256));
  VXOSHARCPacketizerState* packetiser = VXOSHARCCreateUploadPacketizer(package, true);
  if (packetiser == nullptr) return kVXOErrOutOfMemory;
  OSStatus err = StreamPackets(r, dsp, packetiser);
  // Without the complete code on the card the old run calls must stay in force, so the modify
  // command is not sent.
  if (err != 0) return err;
  // Word 0 is 8 because nine words are sent and it does not count itself. The six call words fill
  // places 3 to 8.
  UInt32 command[9] = {8, kVXO7kCommandModifyRunCalls, 0};
  VXOMakeRunCallWords(a, a16, a256, true, command + 3);
  return Send7kCommand(r, dsp, command, 9);
}

OSStatus VXOSend36xPlugInParameterPacket(UInt32 box, UInt32 dsp, UInt32 instance, UInt32 commandAddress,
                                         UInt32 instanceAddress, UInt32 parameter, UInt32 count,
                                         const UInt32* words) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  dprintf_level(4, "VXOSendPlugInParameterPacket: bn: %d dsp: %d instance: %d cmdAddr: %x instanceAddr: %x",
                int(box), int(dsp), int(instance), unsigned(commandAddress), unsigned(instanceAddress));
  // Checked before the command is built. At the limit of 18 the command is 23 words: five of
  // header and 18 of data.
  if (count > kVXOMax7kParameterWords) {
    VXO_dprintf_level(0, "Packet too large to be sent to 7k Card (Instance: %d, PacketSize: %d)...", int(instance),
                      int(count));
    return kVXOErrPacketTooLarge;
  }
  if (count > 0 && words == nullptr) return kVXOErrInvalidParameter;
  // The count covers the command code, the two addresses and the parameter number, hence the 4.
  // With 2 data words, word 0 is 6 and 7 words are sent.
  std::vector<UInt32> command = {count + 4, kVXO7kCommandParameter, commandAddress, instanceAddress, parameter};
  command.insert(command.end(), words, words + count);
  return Send7kCommand(r, dsp, command.data(), UInt32(command.size()));
}

// Unlike the box DSP version this neither takes the lock nor looks up the box, so it returns 0
// even when the box is gone.
OSStatus VXODeinstantiate36xPlugIn(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 instance) {
  dprintf_level(4, "VXODeInstantiate36xPlugIn: bn: %d dsp: %d instance: %d", int(box), int(dsp), int(instance));
  return 0;
}

// Also succeeds whether or not the box exists, and changes nothing on the card.
OSStatus VXOUnload36xImpementation(VXOConnection*, UInt32 box, UInt32 dsp, UInt32 implementation) {
  dprintf_level(4, "VXOUnload36xImpementation: bn: %d dsp: %d imp: %d", int(box), int(dsp), int(implementation));
  return 0;
}
