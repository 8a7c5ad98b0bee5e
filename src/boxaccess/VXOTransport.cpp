/*
 * Carries quadlet reads, quadlet writes and FCP frames between host-order callers and the
 * big-endian bus. The public wrappers take the lock, look the box up and pass its record to the
 * record-level functions, which do the byte swapping and call the device interface. While
 * fPacketLogging is set, writes and FCP frames go to the record's packet log and report success
 * without reaching the device, but reads still use the bus. A log is started by VXOEnableLogging,
 * completed by VXODisableLogging, and then fetched by size and pointer.
 */
#include "boxaccess/VXOTransport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "framework/KDXDebug.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

int printLog = 0;

namespace {

// Quad 0x100 becomes byte address 0x400, with the high address part 0.
FWAddress MemoryAddress(UInt32 quad) { return FWAddressMake(0, quad * 4); }

// A fresh buffer of the words in bus order.
UInt32* SwappedCopy(const UInt32* words, UInt32 count) {
  // Swapping into a copy leaves the caller's const words in host order. Null means no memory,
  // which both callers report as kVXOErrOutOfMemory.
  auto* copy = static_cast<UInt32*>(std::malloc(size_t(count) * 4));
  if (copy == nullptr) return nullptr;
  for (UInt32 i = 0; i < count; i++) copy[i] = EndianU32_NtoB(words[i]);
  return copy;
}

void PrintPacket(UInt32 counter, const UInt32* words, UInt32 count, UInt16 hi, UInt32 lo) {
  std::printf("--------------------------------------\n");
  // A non-zero high part marks an address outside box memory, shown as it is; a box memory address
  // is shown as its quad index.
  std::printf("Packet [%d] Addr: %.4x %.8x Len = %d\n", int(counter), unsigned(hi), unsigned(hi ? lo : lo / 4),
              int(count));
  for (UInt32 i = 0; i < count; i++) {
    std::printf("%.8x ", unsigned(words[i]));
    if (i % 8 == 7) std::printf("\n");
  }
  // A full last row has already ended its line, so only a partial one needs the newline.
  if (count % 8 != 0) std::printf("\n");
}

void AppendWords(VXODriverReference* record, const UInt32* words, UInt32 count) {
  // The old size is the offset at which the new words go. The handle is dereferenced only after
  // the resize, because growing it may move the block.
  Size old = GetHandleSize(record->fPacketLog);
  SetHandleSize(record->fPacketLog, old + Size(count) * 4);
  if (MemError() != noErr) return;
  std::memcpy(*record->fPacketLog + old, words, size_t(count) * 4);
}

}  // namespace

void LogPacket(VXODriverReference* record, const UInt32* words, UInt32 count, UInt16 addressHi, UInt32 addressLo) {
  if (record->fPacketLog == nullptr) record->fPacketLog = NewHandle(0);
  if (record->fPacketLog == nullptr) return;
  // Each packet is two header words and then its data in host order. One word written to quad 0x10
  // is logged as 0x00010000, 0x00000040, value: count 1 in the upper half, the address high part
  // in the lower half, then the byte address.
  const UInt32 header[2] = {UInt32(addressHi) | (count << kVXOLogCountShift), addressLo};
  AppendWords(record, header, 2);
  AppendWords(record, words, count);
  if (printLog) PrintPacket(record->fPacketCount, words, count, addressHi, addressLo);
  record->fPacketCount++;
}

// A failed read and a stored 0 look the same to the caller; the block read returns a result code
// that tells them apart.
UInt32 DoReadQuadFromMemorySync(VXODriverReference* record, UInt32 quad) {
  UInt32 wire = 0;
  IOReturn result = record->fDevice ? record->fDevice->ReadQuadlet(MemoryAddress(quad), &wire, false) : kIOReturnNotOpen;
  if (result != kIOReturnSuccess) {
    dprintf("Read Failed [%d]\n", int(result));
    return 0;
  }
  return EndianU32_BtoN(wire);
}

OSStatus DoReadBlockFromMemorySync(VXODriverReference* record, UInt32 quad, UInt32 count, UInt32* buffer) {
  if (count == 0 || buffer == nullptr) return kVXOErrInvalidParameter;
  if (record->fDevice == nullptr) return kVXOErrNoDevice;
  record->fDevice->SetMaxPacketSize(kVXOMaxPacketBytes);
  UInt32 size = count * 4;
  IOReturn result = record->fDevice->Read(MemoryAddress(quad), buffer, &size, false);
  // Offline reads are expected while a box leaves; only real failures are logged.
  if (result != kIOReturnSuccess && result != kVXOErrBoxOffline) {
    dprintf_level(0, "Read Block Failed from box: %d addr = 0x%.8x[%x]\n", int(record->fSerialNumber),
                  unsigned(quad), unsigned(result));
  }
  // The swap is done in place and also after a failed read, so the buffer means something only
  // when the result is 0.
  for (UInt32 i = 0; i < count; i++) buffer[i] = EndianU32_BtoN(buffer[i]);
  return result;
}

OSStatus DoWriteQuadToMemorySync(VXODriverReference* record, UInt32 quad, UInt32 value) {
  dprintf("Writing %d [0x%x] bytes (0x%x) to %d [0x%x]:\n", 4, 4, unsigned(value), int(quad), unsigned(quad));
  // Logging is tested before the device, so packets can be recorded for a record that has no open
  // device.
  if (record->fPacketLogging) {
    LogPacket(record, &value, 1, 0, quad * 4);
    return noErr;
  }
  if (record->fDevice == nullptr) return kVXOErrNoDevice;
  IOReturn result = record->fDevice->WriteQuadlet(MemoryAddress(quad), EndianU32_NtoB(value), false);
  if (result != kIOReturnSuccess) dprintf("Write Failed [%d]\n", int(result));
  return result;
}

OSStatus DoWriteQuadBlockToMemorySync(VXODriverReference* record, UInt32 quad, const UInt32* buffer, UInt32 count,
                                      UInt32 maxPacket) {
  if (count == 0 || buffer == nullptr) return kVXOErrInvalidParameter;
  // Brings the limit into 4 to 2048 and then down to whole quadlets, so 1023 becomes 1020. Raising
  // it to 4 first keeps the mask from producing 0.
  if (maxPacket < 4) maxPacket = 4;
  if (maxPacket > kVXOMaxPacketBytes) maxPacket = kVXOMaxPacketBytes;
  maxPacket &= ~3u;
  if (record->fPacketLogging) {
    LogPacket(record, buffer, count, 0, quad * 4);
    return noErr;
  }
  if (record->fDevice == nullptr) return kVXOErrNoDevice;
  UInt32* copy = SwappedCopy(buffer, count);
  if (copy == nullptr) return kVXOErrOutOfMemory;
  record->fDevice->SetMaxPacketSize(maxPacket);
  UInt32 size = count * 4;
  IOReturn result = record->fDevice->Write(MemoryAddress(quad), copy, &size, false, true);
  // The packet size is a setting of the device interface, so a smaller limit is put back to the
  // full size here and does not carry over to later transfers.
  if (maxPacket < kVXOMaxPacketBytes) record->fDevice->SetMaxPacketSize(kVXOMaxPacketBytes);
  if (result != kIOReturnSuccess && result != kVXOErrBoxOffline) {
    dprintf("While Writing %d [0x%x] bytes (0x%x) to %d [0x%x] with maxpacklen %d:\n", int(size), unsigned(size),
            unsigned(buffer[0]), int(quad), unsigned(quad), int(maxPacket));
    dprintf("Write Failed %x [%d]\n", unsigned(result), int(result));
  }
  return result;
}

OSStatus VXOSendFCPCommand(VXODriverReference* record, const UInt32* frame, UInt32 bytes) {
  // At least two words are needed because frame[1] is read just below. A length of 2050 fails here
  // as not a multiple of 4, while 2052 passes and is then rejected as too large. Both checks come
  // before logging, so a rejected frame is not recorded.
  if (frame == nullptr || bytes < 8 || (bytes & 3) != 0) return kVXOErrInvalidParameter;
  if (bytes > kVXOMaxFCPFrameBytes) return kVXOErrPacketTooLarge;
  dprintf("Sending FCP command %d len %d\n", int(frame[1]), int(bytes));
  if (record->fPacketLogging) {
    LogPacket(record, frame, bytes / 4, kVXOFCPAddressHi, kVXOFCPAddressLo);
    return noErr;
  }
  if (record->fDevice == nullptr) return kVXOErrNoDevice;
  UInt32* copy = SwappedCopy(frame, bytes / 4);
  if (copy == nullptr) return kVXOErrOutOfMemory;
  record->fDevice->SetMaxPacketSize(kVXOMaxPacketBytes);
  UInt32 size = bytes;
  return record->fDevice->Write(FWAddressMake(kVXOFCPAddressHi, kVXOFCPAddressLo), copy, &size, false, true);
}

Boolean DoQueryIsOnline(VXODriverReference* record) {
  return record->fDevice != nullptr && !record->fDevice->IsOffline();
}

UInt32 VXOReadQuadFromMemorySync(UInt32 box, UInt32 quad) {
  // The lock is taken before the lookup and held until the transfer returns, so the record is
  // found and used under the same lock. The wrappers below follow the same order.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? DoReadQuadFromMemorySync(r, quad) : 0;
}

OSStatus VXOReadBlockFromMemorySync(UInt32 box, UInt32 quad, UInt32 count, UInt32* buffer) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? DoReadBlockFromMemorySync(r, quad, count, buffer) : kVXOErrNoDevice;
}

OSStatus VXOWriteQuadToMemorySync(UInt32 box, UInt32 quad, UInt32 value) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? DoWriteQuadToMemorySync(r, quad, value) : kVXOErrNoDevice;
}

OSStatus VXOWriteQuadBlockToMemorySync(UInt32 box, UInt32 quad, const UInt32* buffer, UInt32 count) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? DoWriteQuadBlockToMemorySync(r, quad, buffer, count, kVXOMaxPacketBytes) : -1;
}

OSStatus VXOFCPCommand(UInt32 box, const UInt32* frame, UInt32 bytes) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? VXOSendFCPCommand(r, frame, bytes) : kVXOErrNoDevice;
}

OSStatus VXOSendTRV8SPICommand(UInt32 box, const UInt32* frame, UInt32 bytes) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return kVXOErrNoDevice;
  // A box without SPI support gives the same result as a missing box; only the debug message tells
  // them apart. Supported frames take the ordinary FCP path, including its length checks and
  // logging.
  if (!r->fCapabilities.spi) {
    dprintf_level(0, "VXOSendTRV8SPICommand: Error: Box firmware does not support SPI messages\n");
    return kVXOErrNoDevice;
  }
  return VXOSendFCPCommand(r, frame, bytes);
}

void VXOEnableLogging(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return;
  if (r->fPacketLog == nullptr) r->fPacketLog = NewHandle(0);
  if (r->fPacketLog == nullptr) return;
  // Enabling again discards the earlier log. Word 0 is reserved for the packet count, and the flag
  // is set last, so a failed allocation does not turn logging on here.
  SetHandleSize(r->fPacketLog, 0);
  const UInt32 placeholder = 0;
  AppendWords(r, &placeholder, 1);
  r->fPacketCount = 0;
  r->fPacketLogging = 1;
}

void VXODisableLogging(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return;
  r->fPacketLogging = 0;
  // Fills the reserved word, which holds 0 until now. After two single-quadlet writes the log has
  // 1 + 2 x 3 = 7 words and word 0 is 2. The size check covers a log whose reserved word could not
  // be added.
  if (r->fPacketLog && GetHandleSize(r->fPacketLog) >= 4) std::memcpy(*r->fPacketLog, &r->fPacketCount, 4);
}

UInt32 VXOQueryLogSize(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // Counts words, not bytes, and includes the leading count word and the packet headers.
  return r && r->fPacketLog ? UInt32(GetHandleSize(r->fPacketLog) / 4) : 0;
}

const UInt32* VXOQueryLogData(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // The pointer leads into the handle's block and outlives the lock taken here. Another logged
  // packet may move that block, so fetch size and pointer after VXODisableLogging.
  return r && r->fPacketLog ? reinterpret_cast<const UInt32*>(*r->fPacketLog) : nullptr;
}

VXOTransportContext::VXOTransportContext(CIOFireWireDeviceInterface* device) {
  // With a null device the reference keeps its null defaults. Otherwise the fields are copied and
  // owned stays 0.
  if (device) {
    fDevice.device = device->mDevice;
    fDevice.plugIn = device->mPlugIn;
    fDevice.sessionCapable = device->mSessionCapable;
    fDevice.newest = device->mNewest;
  }
}

VXOTransportContext::~VXOTransportContext() {
  // Stops before unconfiguring, and resets the channel buffers last whatever the state; these
  // steps only change the context's own fields.
  if (fStarted) StopIO();
  if (fConfigured) UnconfigureIO();
  UnconfigureChannelBuffers();
  // The reference is not owning (the record's device interface owns the
  // device), so there is nothing to release here.
}
