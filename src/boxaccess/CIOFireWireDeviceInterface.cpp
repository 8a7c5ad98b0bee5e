/*
 * Wraps the IOKit plug-in calls for one FireWire service. InitWithService must succeed before
 * Open, since it sets the device pointer that the calls to the device test first. Read and Write
 * fill their command rings lazily: a slot's command is created on first use, then retargeted on
 * later rounds. Both share one offline flag, which NoteFailure sets and OfflineNow clears, so a
 * failed write also holds back reads. Quadlet calls use neither the rings nor the flag.
 */
#include "boxaccess/CIOFireWireDeviceInterface.h"

#include <cstdlib>
#include <cstring>

#include "boxaccess/VXODriverReference.h"
#include "framework/KDXDebug.h"
#include "platform/cf/CFNumber.h"
#include "platform/core/Clock.h"

namespace {

UInt32 WallSecond() { return UInt32(vxo::clock::WallSeconds()); }

}  // namespace

CIOFireWireDeviceInterface::CIOFireWireDeviceInterface() = default;

// Commands go before the buffers they may point at, and the device interface before the plug-in it
// was queried from. Each step tests its pointer or handle, so an object whose InitWithService
// failed halfway is cleaned up here too.
CIOFireWireDeviceInterface::~CIOFireWireDeviceInterface() {
  ReleaseCommands();
  for (void*& buffer : mWriteBuffers) {
    std::free(buffer);
    buffer = nullptr;
  }
  if (mDevice) (*mDevice)->Release(mDevice);
  if (mPlugIn) IODestroyPlugInInterface(mPlugIn);
  if (mIOService) IOObjectRelease(mIOService);
}

IOReturn CIOFireWireDeviceInterface::InitWithService(io_service_t service) {
  // This retain is the object's own reference, paired with the release in the destructor; the
  // caller's reference is left alone.
  if (IOObjectRetain(service) != kIOReturnSuccess) return kIOReturnBadArgument;
  mIOService = service;
  CFStringRef key = CFStringCreateWithCString(nullptr, "SessionID", kCFStringEncodingUTF8);
  if (CFTypeRef value = IORegistryEntryCreateCFProperty(service, key, nullptr, 0)) {
    // A missing or non-numeric property leaves mSessionID at 0.
    if (CFGetTypeID(value) == CFNumberGetTypeID()) CFNumberGetValue(CFNumberRef(value), kCFNumberSInt32Type, &mSessionID);
    CFRelease(value);
  }
  CFRelease(key);
  SInt32 score = 0;
  IOReturn result =
      IOCreatePlugInInterfaceForService(service, kIOFireWireLibTypeID, kIOCFPlugInInterfaceID, &mPlugIn, &score);
  if (result != kIOReturnSuccess) return result;
  LPVOID device = nullptr;
  // Interfaces are tried from newest to basic, and the first one offered wins. Only the first two
  // mark the device session capable, which GetSessionRef checks before it calls through the
  // interface.
  if ((*mPlugIn)->QueryInterface(mPlugIn, CFUUIDGetUUIDBytes(kIOFireWireDeviceInterfaceIDNewest), &device) == S_OK) {
    mSessionCapable = 1;
    mNewest = 1;
  } else if ((*mPlugIn)->QueryInterface(mPlugIn, CFUUIDGetUUIDBytes(kIOFireWireDeviceInterfaceIDSession), &device) ==
             S_OK) {
    mSessionCapable = 1;
  } else if ((*mPlugIn)->QueryInterface(mPlugIn, CFUUIDGetUUIDBytes(kIOFireWireDeviceInterfaceIDBasic), &device) !=
             S_OK) {
    // mPlugIn and mIOService stay set on this path and are released by the destructor.
    return kIOReturnUnsupported;
  }
  mDevice = static_cast<IOFireWireLibDeviceRef>(device);
  return result;
}

IOReturn CIOFireWireDeviceInterface::Open() {
  if (!mDevice) return kIOReturnNotOpen;
  IOReturn result = (*mDevice)->Open(mDevice);
  if (result != kIOReturnSuccess) {
    dprintf_level(0, "VXO Device Open err = %x\n", unsigned(result));
    // The driver holds the box: share it under the driver's session.
    result = (*mDevice)->OpenWithSessionRef(mDevice, mSessionID);
    if (result != kIOReturnSuccess) {
      // The session reference lets anyone share the box: it stays out of the log.
      dprintf_level(0, "VXO Device OpenWithSessionRef err = %x\n", unsigned(result));
      return result;
    }
  }
  dprintf_level(0, "Open Succeeded\n");
  dprintf_level(kKDXMostVerboseLoggingLevel, "Reg Session ref = %x Session ref = %x; mIOService = %x\n",
                unsigned(mSessionID), unsigned(GetSessionRef()), unsigned(mIOService));
  return kIOReturnSuccess;
}

IOFireWireSessionRef CIOFireWireDeviceInterface::GetSessionRef() {
  if (!mDevice || !mSessionCapable) {
    dprintf_level(0, "GetSessionRef not available\n");
    return 0;
  }
  return (*mDevice)->GetSessionRef(mDevice);
}

IOFireWireLibConfigDirectoryRef CIOFireWireDeviceInterface::GetConfigDirectory() {
  if (!mDevice) return nullptr;
  return (*mDevice)->GetConfigDirectory(mDevice, CFUUIDGetUUIDBytes(kIOFireWireConfigDirectoryInterfaceID));
}

IOReturn CIOFireWireDeviceInterface::AddCallbackDispatcherToRunLoop(CFRunLoopRef runLoop) {
  if (!mDevice) return kIOReturnNotOpen;
  return (*mDevice)->AddCallbackDispatcherToRunLoop(mDevice, runLoop);
}

void CIOFireWireDeviceInterface::RemoveCallbackDispatcherFromRunLoop() {
  if (mDevice) (*mDevice)->RemoveCallbackDispatcherFromRunLoop(mDevice);
}

bool CIOFireWireDeviceInterface::OfflineNow() {
  // A failure noted at second 10 drops transfers while the clock still reads 10 (10 - 10 = 0); at
  // 11 the difference is 1 and the bus is tried again. The subtraction is unsigned, so a clock set
  // back to 9 gives a huge difference and also ends the offline state.
  if (!mOffline) return false;
  // Whole seconds of the wall clock: offline until the second changes.
  if (WallSecond() - mOfflineSince < 1) return true;
  // Cleared only here, so IsOffline keeps returning true after the second has passed until the
  // next block transfer.
  mOffline = 0;
  return false;
}

void CIOFireWireDeviceInterface::NoteFailure(IOReturn result) {
  // Only these two results start an offline period; other errors are logged and the next transfer
  // is submitted as usual.
  if (result == kIOReturnTimeout || result == kIOFireWireBusReset) {
    mOffline = 1;
    mOfflineSince = WallSecond();
  } else {
    dprintf_level(0, "Submit failed -- Err: %d\n", int(result));
  }
}

IOReturn CIOFireWireDeviceInterface::Read(const FWAddress& address, void* buffer, UInt32* size, Boolean failOnReset) {
  if (OfflineNow()) {
    std::memset(buffer, 0, *size);
    return kVXOErrBoxOffline;
  }
  if (!mDevice) return kIOReturnNotOpen;
  // A reference into the ring, so a command created below is stored in its slot.
  IOFireWireLibCommandRef& command = mReadCommands[mReadSlot];
  if (command == nullptr) {
    command = (*mDevice)->CreateReadCommand(mDevice, mIOService, &address, buffer, *size, nullptr, failOnReset, 0,
                                            nullptr, CFUUIDGetUUIDBytes(kIOFireWireReadCommandInterfaceID));
    // The slot stays null and the index does not move, so the next read tries to create the same
    // command again.
    if (command == nullptr) return kIOReturnNoMemory;
    (*command)->SetMaxRetryCount(command, kRetryCount);
    IOReturn err = (*command)->SetMaxPacket(command, mMaxPacketSize);
    if (err != kIOReturnSuccess) dprintf_level(0, "SetMaxPacket failed -- Err: %d\n", int(err));
  } else {
    (*command)->SetBuffer(command, *size, buffer);
    (*command)->SetTarget(command, &address);
    (*command)->SetGeneration(command, 0);
  }
  IOReturn result = (*command)->Submit(command);
  if (result != kIOReturnSuccess) {
    // Zero-filled as when offline, so that a caller ignoring the result does not take old buffer
    // contents for data.
    std::memset(buffer, 0, *size);
    NoteFailure(result);
  }
  // Moves on after a failed submit too; slot 99 is followed by (99 + 1) % 100 = 0.
  mReadSlot = (mReadSlot + 1) % kRingSlots;
  return result;
}

IOReturn CIOFireWireDeviceInterface::Write(const FWAddress& address, void* buffer, UInt32* size, Boolean failOnReset,
                                           Boolean keepBuffer) {
  auto keep = [&] {
    // Frees the buffer kept by the write that used this slot one round earlier: the 101st
    // submitted write frees that of the first. It runs after the command has been given its new
    // buffer. Without keepBuffer the slot holds null, so the caller's buffer is never freed here.
    std::free(mWriteBuffers[mWriteSlot]);
    mWriteBuffers[mWriteSlot] = keepBuffer ? buffer : nullptr;
  };
  if (OfflineNow()) {
    if (keepBuffer) std::free(buffer);  // dropped: nobody needs it
    return kVXOErrBoxOffline;
  }
  if (!mDevice) {
    // With keepBuffer, ownership passes to Write on every path, so the early returns free the
    // buffer themselves; the caller must not touch it after any result.
    if (keepBuffer) std::free(buffer);
    return kIOReturnNotOpen;
  }
  IOFireWireLibCommandRef& command = mWriteCommands[mWriteSlot];
  if (command == nullptr) {
    command = (*mDevice)->CreateWriteCommand(mDevice, mIOService, &address, buffer, *size, nullptr, failOnReset, 0,
                                             nullptr, CFUUIDGetUUIDBytes(kIOFireWireWriteCommandInterfaceID));
    if (command == nullptr) {
      if (keepBuffer) std::free(buffer);
      return kIOReturnNoMemory;
    }
    (*command)->SetMaxRetryCount(command, kRetryCount);
  } else {
    (*command)->SetBuffer(command, *size, buffer);
    (*command)->SetTarget(command, &address);
    (*command)->SetGeneration(command, 0);
  }
  // Set for each write, so a reused command follows a later SetMaxPacketSize.
  IOReturn err = (*command)->SetMaxPacket(command, mMaxPacketSize);
  if (err != kIOReturnSuccess) dprintf_level(0, "SetMaxPacket failed -- Err: %d\n", int(err));
  IOReturn result = (*command)->Submit(command);
  if (result != kIOReturnSuccess) NoteFailure(result);
  keep();
  mWriteSlot = (mWriteSlot + 1) % kRingSlots;
  return result;
}

IOReturn CIOFireWireDeviceInterface::ReadQuadlet(const FWAddress& address, UInt32* value, Boolean failOnReset) {
  if (!mDevice) return kIOReturnNotOpen;
  // Fetched right before the request because FireWire node numbers hold only within one bus
  // generation.
  UInt32 generation = 0;
  (*mDevice)->GetBusGeneration(mDevice, &generation);
  return (*mDevice)->ReadQuadlet(mDevice, mIOService, &address, value, failOnReset, generation);
}

IOReturn CIOFireWireDeviceInterface::WriteQuadlet(const FWAddress& address, UInt32 value, Boolean failOnReset) {
  if (!mDevice) return kIOReturnNotOpen;
  UInt32 generation = 0;
  (*mDevice)->GetBusGeneration(mDevice, &generation);
  return (*mDevice)->WriteQuadlet(mDevice, mIOService, &address, value, failOnReset, generation);
}

void CIOFireWireDeviceInterface::ReleaseCommands() {
  for (UInt32 i = 0; i < kRingSlots; i++) {
    if (mReadCommands[i]) (*mReadCommands[i])->Release(mReadCommands[i]);
    if (mWriteCommands[i]) (*mWriteCommands[i])->Release(mWriteCommands[i]);
    // Nulling the slots lets Close and then the destructor both run this, and makes a later
    // transfer create fresh commands.
    mReadCommands[i] = nullptr;
    mWriteCommands[i] = nullptr;
  }
}

void CIOFireWireDeviceInterface::Close() {
  // Commands are released while the device is still open. Kept write buffers stay allocated until
  // their slot is reused or the object is destroyed.
  ReleaseCommands();
  if (mDevice) (*mDevice)->Close(mDevice);
}
