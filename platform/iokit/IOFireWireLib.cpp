/*
 * Builds the user-space FireWire interface from reference-counted objects, each led by a pointer
 * to its function table. IOCreatePlugInInterfaceForService makes a PlugIn, querying that makes a
 * Device, and the Device makes Commands and configuration directories. A Command holds its Device
 * and a Device its PlugIn, so callers may release them in any order. The kernel's user client
 * decides who may open the box, while the transfers themselves go straight to the bus. A Device
 * must be open for quadlet transfers and for creating or submitting commands, but not for reading
 * the configuration directory or the bus generation.
 */
#include "platform/iokit/IOFireWireLib.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "sim/bus/Bus.h"
#include "platform/kernel/IOKitServer.h"
#include "sim/bus/ConfigROM.h"

namespace {

using vxo::sim::Bus;
using vxo::sim::BusAddress;
using vxo::sim::Guid;

// Works because vtbl is the first member of each object: a pointer to the object is then also the
// pointer to a table pointer that callers use as (*ref)->Call(ref). Keep vtbl first in each
// struct.
template <class T>
T* Self(void* ref) {
  return reinterpret_cast<T*>(ref);
}

struct PlugIn;

// Owns one reference each to its plug-in and service, and its user client if it has one;
// DeviceRelease gives them back. The count starts at 1 for the caller who queried it.
struct Device {
  const IOFireWireDeviceInterface* vtbl;
  std::atomic<ULONG> refs{1};
  PlugIn* plugIn = nullptr;
  io_service_t service = 0;
  Guid guid = 0;
  uint64_t userClient = 0;  // the kernel's user client of the box's device; 0 without one
  bool open = false;
  // Copied from the user client on opening; 0 while closed.
  IOFireWireSessionRef session = 0;
  CFRunLoopRef dispatcherLoop = nullptr;
};

// One transfer that can be submitted repeatedly, with its settings changed in between. The buffer
// belongs to the caller and must stay valid during Submit.
struct Command {
  const IOFireWireCommandInterface* vtbl;
  std::atomic<ULONG> refs{1};
  Device* device = nullptr;
  bool write = false;
  FWAddress address{};
  void* buffer = nullptr;
  UInt32 size = 0;
  UInt32 generation = 0;
  bool failOnReset = false;
  UInt32 maxPacket = 0;  // 0: the node's maximum
  UInt32 retries = 0;
  // Result of the last Submit; reads as success before the first one.
  IOReturn status = kIOReturnSuccess;
  IOFireWireLibCommandCallback callback = nullptr;
  void* refCon = nullptr;
};

// A parsed copy of the ROM with no tie to the device, so it can outlive the device and does not
// follow later changes.
struct ConfigDirectory {
  const IOFireWireConfigDirectoryInterface* vtbl;
  std::atomic<ULONG> refs{1};
  vxo::sim::ConfigROMInfo info;
};

struct PlugIn {
  const IOCFPlugInInterface* vtbl;
  std::atomic<ULONG> refs{1};
  io_service_t service = 0;
};

bool Is(REFIID iid, CFUUIDRef uuid) { return CFUUIDBytesEqual(iid, CFUUIDGetUUIDBytes(uuid)); }

// The bus and node of a device; null bus when the registry has none.
std::shared_ptr<Bus> BusOf(const Device&) { return vxo::iokit::CurrentBus(); }

// ---- commands

ULONG CommandAddRef(void* self) { return ++Self<Command>(self)->refs; }
// The device is released through its own table, and this may be the last reference that keeps the
// device and its plug-in alive. The count is held in a local because the command may be gone by
// the return.
ULONG CommandRelease(void* self) {
  Command* c = Self<Command>(self);
  ULONG n = --c->refs;
  if (n == 0) {
    (*reinterpret_cast<IOFireWireLibDeviceRef>(c->device))->Release(c->device);
    delete c;
  }
  return n;
}
// Answers only to the identifier of its own direction: a read command refuses the write
// identifier.
HRESULT CommandQuery(void* self, REFIID iid, LPVOID* ppv) {
  Command* c = Self<Command>(self);
  if (!ppv) return E_POINTER;
  if (Is(iid, c->write ? kIOFireWireWriteCommandInterfaceID : kIOFireWireReadCommandInterfaceID)) {
    CommandAddRef(self);
    *ppv = self;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
IOReturn CommandGetStatus(IOFireWireLibCommandRef self) { return Self<Command>(self)->status; }
// A null address leaves the earlier target in place.
void CommandSetTarget(IOFireWireLibCommandRef self, const FWAddress* address) {
  if (address) Self<Command>(self)->address = *address;
}
// Has an effect only on a command created with failOnReset, since no setter changes that flag.
void CommandSetGeneration(IOFireWireLibCommandRef self, UInt32 generation) {
  Self<Command>(self)->generation = generation;
}
void CommandSetCallback(IOFireWireLibCommandRef self, IOFireWireLibCommandCallback callback) {
  Self<Command>(self)->callback = callback;
}
void CommandSetRefCon(IOFireWireLibCommandRef self, void* refCon) { Self<Command>(self)->refCon = refCon; }
void CommandSetBuffer(IOFireWireLibCommandRef self, UInt32 size, void* buffer) {
  Command* c = Self<Command>(self);
  c->size = size;
  c->buffer = buffer;
}
void CommandGetBuffer(IOFireWireLibCommandRef self, UInt32* size, void** buffer) {
  Command* c = Self<Command>(self);
  if (size) *size = c->size;
  if (buffer) *buffer = c->buffer;
}
// Only whole quadlets: 512 is accepted, 510 is not. As 0 is refused too, a command cannot go back
// to the node's maximum once a limit is set.
IOReturn CommandSetMaxPacket(IOFireWireLibCommandRef self, IOByteCount maxBytes) {
  if (maxBytes == 0 || (maxBytes & 3) != 0) return kIOReturnBadArgument;
  Self<Command>(self)->maxPacket = maxBytes;
  return kIOReturnSuccess;
}
void CommandSetMaxRetryCount(IOFireWireLibCommandRef self, UInt32 count) { Self<Command>(self)->retries = count; }

// The checks set result instead of returning, so that a refused submission also reaches the status
// and the callback.
IOReturn CommandSubmit(IOFireWireLibCommandRef self) {
  Command* c = Self<Command>(self);
  IOReturn result;
  auto bus = BusOf(*c->device);
  if (!c->device->open) {
    result = kIOReturnNotOpen;
  } else if (!bus) {
    result = kIOReturnNoDevice;
  } else if (c->buffer == nullptr) {
    result = kIOReturnBadArgument;
  } else {
    BusAddress address{c->address.addressHi, c->address.addressLo};
    // Without failOnReset the stored generation is ignored, so a bus reset between creation and
    // submission does not make the command stale.
    UInt32 generation = c->failOnReset ? c->generation : vxo::sim::kCurrentGeneration;
    UInt32 attempts = 0;
    // The retry count comes on top of the first try: with retries at 2, attempts is compared as 0,
    // 1 and 2, which allows three transactions. They follow each other without a pause.
    for (;;) {
      result = c->write ? bus->WriteBlock(c->device->guid, address, c->buffer, c->size, c->maxPacket, generation)
                        : bus->ReadBlock(c->device->guid, address, c->buffer, c->size, c->maxPacket, generation);
      // Only a busy node is worth asking again.
      if (result != kIOFireWireResponseConflict || attempts++ >= c->retries) break;
    }
  }
  c->status = result;
  // Runs on the submitting thread. Nothing in the command is touched afterwards, so the callback
  // may release it.
  if (c->callback) c->callback(c->refCon, result);
  return result;
}

// Filled by position, so the order must match the interface struct. AddRef and Release have the
// same type, so swapping them would still compile.
const IOFireWireCommandInterface kCommandTable = {
    nullptr,          CommandQuery,        CommandAddRef,    CommandRelease,       1,
    0,                CommandGetStatus,    CommandSetTarget, CommandSetGeneration, CommandSetCallback,
    CommandSetRefCon, CommandSetBuffer,    CommandGetBuffer, CommandSetMaxPacket,  CommandSetMaxRetryCount,
    CommandSubmit,
};

// ---- configuration directory

ULONG DirAddRef(void* self) { return ++Self<ConfigDirectory>(self)->refs; }
ULONG DirRelease(void* self) {
  ConfigDirectory* d = Self<ConfigDirectory>(self);
  ULONG n = --d->refs;
  if (n == 0) delete d;
  return n;
}
HRESULT DirQuery(void* self, REFIID iid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  if (Is(iid, kIOFireWireConfigDirectoryInterfaceID)) {
    DirAddRef(self);
    *ppv = self;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
// The vendor comes from the ROM as a whole, the other two keys from its first unit; further units
// are not consulted. A ROM without units gives kIOReturnNotFound for those two and leaves *value
// alone.
IOReturn DirGetKeyValue(IOFireWireLibConfigDirectoryRef self, int key, UInt32* value) {
  ConfigDirectory* d = Self<ConfigDirectory>(self);
  if (!value) return kIOReturnBadArgument;
  switch (key) {
    case kConfigModuleVendorIdKey: *value = d->info.vendorID; return kIOReturnSuccess;
    case kConfigUnitSpecIdKey:
      if (d->info.units.empty()) break;
      *value = d->info.units[0].specID;
      return kIOReturnSuccess;
    case kConfigUnitSwVersionKey:
      if (d->info.units.empty()) break;
      *value = d->info.units[0].swVersion;
      return kIOReturnSuccess;
    default: break;
  }
  return kIOReturnNotFound;
}
const IOFireWireConfigDirectoryInterface kDirTable = {nullptr, DirQuery, DirAddRef, DirRelease, 1, 0, DirGetKeyValue};

// ---- device

void PlugInRetain(PlugIn* p);
void PlugInDrop(PlugIn* p);

ULONG DeviceAddRef(void* self) { return ++Self<Device>(self)->refs; }
// Undoes what PlugInQuery acquired. The plug-in may end here too, if this device held its last
// reference.
ULONG DeviceRelease(void* self) {
  Device* d = Self<Device>(self);
  ULONG n = --d->refs;
  if (n == 0) {
    if (d->userClient != 0) vxo::kernel::server::ReleaseFireWireUserClient(d->userClient);
    if (d->service) IOObjectRelease(d->service);
    PlugInDrop(d->plugIn);
    delete d;
  }
  return n;
}
// The three identifiers give the same object and table, so a client that asked for the basic one
// also finds OpenWithSessionRef in it.
HRESULT DeviceQuery(void* self, REFIID iid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  if (Is(iid, kIOFireWireDeviceInterfaceIDNewest) || Is(iid, kIOFireWireDeviceInterfaceIDSession) ||
      Is(iid, kIOFireWireDeviceInterfaceIDBasic)) {
    DeviceAddRef(self);
    *ppv = self;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
io_object_t DeviceGetDevice(IOFireWireLibDeviceRef self) { return Self<Device>(self)->service; }

// The kernel's user client opens the box's device: plainly while nobody
// has it open, or under the handle of the client that has.
IOReturn DeviceOpenCommon(Device* d, bool withSession, IOFireWireSessionRef session) {
  // Opens do not nest: a second open through the same interface is refused without asking the
  // kernel.
  if (d->open) return kIOReturnExclusiveAccess;
  auto bus = BusOf(*d);
  if (!bus || !bus->IsPresent(d->guid) || d->userClient == 0) return kIOReturnNoDevice;
  const IOReturn result = vxo::kernel::server::FireWireUserClientOpen(d->userClient, withSession, session);
  if (result != kIOReturnSuccess) return result;
  // Read back from the kernel, not taken from the argument, because a plain open has no reference
  // to pass in. It is set only after success, so a refused device stays closed and can try again.
  d->session = vxo::kernel::server::FireWireUserClientSessionRef(d->userClient);
  d->open = true;
  return kIOReturnSuccess;
}
IOReturn DeviceOpen(IOFireWireLibDeviceRef self) { return DeviceOpenCommon(Self<Device>(self), false, 0); }
IOReturn DeviceOpenWithSessionRef(IOFireWireLibDeviceRef self, IOFireWireSessionRef session) {
  return DeviceOpenCommon(Self<Device>(self), true, session);
}
// Commands made earlier survive the close; submitting them gives kIOReturnNotOpen until the device
// is opened again. On a closed device no kernel call is made.
void DeviceClose(IOFireWireLibDeviceRef self) {
  Device* d = Self<Device>(self);
  if (d->open) vxo::kernel::server::FireWireUserClientClose(d->userClient);
  d->open = false;
  d->session = 0;
}
Boolean DeviceIsOpen(IOFireWireLibDeviceRef self) { return Self<Device>(self)->open; }
IOFireWireSessionRef DeviceGetSessionRef(IOFireWireLibDeviceRef self) { return Self<Device>(self)->session; }
IOReturn DeviceAddDispatcher(IOFireWireLibDeviceRef self, CFRunLoopRef runLoop) {
  // Commands complete before Submit returns, so the dispatcher has nothing
  // to deliver; it is only remembered.
  Self<Device>(self)->dispatcherLoop = runLoop;
  return kIOReturnSuccess;
}
void DeviceRemoveDispatcher(IOFireWireLibDeviceRef self) { Self<Device>(self)->dispatcherLoop = nullptr; }
IOReturn DeviceGetBusGeneration(IOFireWireLibDeviceRef self, UInt32* generation) {
  auto bus = BusOf(*Self<Device>(self));
  if (!generation) return kIOReturnBadArgument;
  if (!bus) return kIOReturnNoDevice;
  *generation = bus->Generation();
  return kIOReturnSuccess;
}
// The object argument and the address's nodeID are ignored, as the transfer goes to the device's
// own GUID. The bus works with host-order values, callers with bus-order bytes: on a little-endian
// host a register holding 1 arrives as 0x01000000. A failed transfer stores 0.
IOReturn DeviceReadQuadlet(IOFireWireLibDeviceRef self, io_object_t, const FWAddress* address, UInt32* value,
                           Boolean failOnReset, UInt32 generation) {
  Device* d = Self<Device>(self);
  if (!address || !value) return kIOReturnBadArgument;
  if (!d->open) return kIOReturnNotOpen;
  auto bus = BusOf(*d);
  if (!bus) return kIOReturnNoDevice;
  uint32_t host = 0;
  IOReturn result = bus->ReadQuadlet(d->guid, BusAddress{address->addressHi, address->addressLo}, &host,
                                     failOnReset ? generation : vxo::sim::kCurrentGeneration);
  *value = result == kIOReturnSuccess ? EndianU32_NtoB(host) : 0;
  return result;
}
// The reverse of the read: on a little-endian host the caller passes 0x01000000 to write a 1.
IOReturn DeviceWriteQuadlet(IOFireWireLibDeviceRef self, io_object_t, const FWAddress* address, UInt32 value,
                            Boolean failOnReset, UInt32 generation) {
  Device* d = Self<Device>(self);
  if (!address) return kIOReturnBadArgument;
  if (!d->open) return kIOReturnNotOpen;
  auto bus = BusOf(*d);
  if (!bus) return kIOReturnNoDevice;
  return bus->WriteQuadlet(d->guid, BusAddress{address->addressHi, address->addressLo}, EndianU32_BtoN(value),
                           failOnReset ? generation : vxo::sim::kCurrentGeneration);
}
// Shared by both directions; write picks the identifier that iid must match. The address is
// copied, so the caller's may be temporary, but the buffer is only pointed to. Packet limit and
// retries keep their defaults, which means the node's maximum and a single try.
IOFireWireLibCommandRef DeviceCreateCommand(IOFireWireLibDeviceRef self, bool write, const FWAddress* address,
                                            void* buffer, UInt32 size, IOFireWireLibCommandCallback callback,
                                            Boolean failOnReset, UInt32 generation, void* refCon, REFIID iid) {
  Device* d = Self<Device>(self);
  if (!d->open || !address) return nullptr;
  if (!Is(iid, write ? kIOFireWireWriteCommandInterfaceID : kIOFireWireReadCommandInterfaceID)) return nullptr;
  auto* c = new Command;
  c->vtbl = &kCommandTable;
  c->device = d;
  // Keeps the device alive for as long as the command exists; CommandRelease drops it.
  DeviceAddRef(d);
  c->write = write;
  c->address = *address;
  c->buffer = buffer;
  c->size = size;
  c->callback = callback;
  c->failOnReset = failOnReset;
  c->generation = generation;
  c->refCon = refCon;
  return reinterpret_cast<IOFireWireLibCommandRef>(c);
}
IOFireWireLibCommandRef DeviceCreateRead(IOFireWireLibDeviceRef self, io_object_t, const FWAddress* address,
                                         void* buffer, UInt32 size, IOFireWireLibCommandCallback callback,
                                         Boolean failOnReset, UInt32 generation, void* refCon, REFIID iid) {
  return DeviceCreateCommand(self, false, address, buffer, size, callback, failOnReset, generation, refCon, iid);
}
IOFireWireLibCommandRef DeviceCreateWrite(IOFireWireLibDeviceRef self, io_object_t, const FWAddress* address,
                                          void* buffer, UInt32 size, IOFireWireLibCommandCallback callback,
                                          Boolean failOnReset, UInt32 generation, void* refCon, REFIID iid) {
  return DeviceCreateCommand(self, true, address, buffer, size, callback, failOnReset, generation, refCon, iid);
}
IOFireWireLibConfigDirectoryRef DeviceGetConfigDirectory(IOFireWireLibDeviceRef self, REFIID iid) {
  Device* d = Self<Device>(self);
  if (!Is(iid, kIOFireWireConfigDirectoryInterfaceID)) return nullptr;
  auto bus = BusOf(*d);
  std::vector<uint32_t> rom;
  // Made before the checks so that the parser can fill its info directly. Nobody else has seen it
  // yet on failure, so it is deleted outright.
  auto* dir = new ConfigDirectory;
  dir->vtbl = &kDirTable;
  if (!bus || bus->CopyConfigROM(d->guid, &rom) != vxo::sim::kBusSuccess ||
      !vxo::sim::ParseConfigROM(rom.data(), rom.size(), &dir->info)) {
    delete dir;
    return nullptr;
  }
  return reinterpret_cast<IOFireWireLibConfigDirectoryRef>(dir);
}

// Matched to IOFireWireDeviceInterface by position. The read and write creators have the same
// type, so the compiler would not notice them exchanged.
const IOFireWireDeviceInterface kDeviceTable = {
    nullptr,
    DeviceQuery,
    DeviceAddRef,
    DeviceRelease,
    1,
    0,
    DeviceGetDevice,
    DeviceOpen,
    DeviceOpenWithSessionRef,
    DeviceClose,
    DeviceIsOpen,
    DeviceGetSessionRef,
    DeviceAddDispatcher,
    DeviceRemoveDispatcher,
    DeviceGetBusGeneration,
    DeviceReadQuadlet,
    DeviceWriteQuadlet,
    DeviceCreateRead,
    DeviceCreateWrite,
    DeviceGetConfigDirectory,
};

// ---- plug-in

void PlugInRetain(PlugIn* p) { ++p->refs; }
// The count is shared by outside holders and by the devices made from this plug-in, so the service
// is let go only after the last of either.
void PlugInDrop(PlugIn* p) {
  if (--p->refs == 0) {
    IOObjectRelease(p->service);
    delete p;
  }
}
ULONG PlugInAddRef(void* self) { return ++Self<PlugIn>(self)->refs; }
ULONG PlugInRelease(void* self) {
  PlugIn* p = Self<PlugIn>(self);
  // Worked out before the drop, which may delete the plug-in.
  ULONG n = p->refs - 1;
  PlugInDrop(p);
  return n;
}
HRESULT PlugInQuery(void* self, REFIID iid, LPVOID* ppv) {
  PlugIn* p = Self<PlugIn>(self);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (Is(iid, kIOCFPlugInInterfaceID)) {
    PlugInAddRef(self);
    *ppv = self;
    return S_OK;
  }
  if (Is(iid, kIOFireWireDeviceInterfaceIDNewest) || Is(iid, kIOFireWireDeviceInterfaceIDSession) ||
      Is(iid, kIOFireWireDeviceInterfaceIDBasic)) {
    // Each query for a device makes a new one, with its own user client and open state, so two
    // devices from one plug-in compete for the box like separate clients.
    auto* d = new Device;
    d->vtbl = &kDeviceTable;
    d->plugIn = p;
    PlugInRetain(p);
    d->service = p->service;
    IOObjectRetain(d->service);
    d->guid = vxo::iokit::GuidOfService(p->service);
    // May be 0; the query still succeeds, and opening the device then gives kIOReturnNoDevice.
    d->userClient = vxo::kernel::server::NewFireWireUserClient(vxo::iokit::KernelEntryOfService(p->service));
    *ppv = d;
    return S_OK;
  }
  return E_NOINTERFACE;
}
const IOCFPlugInInterface kPlugInTable = {nullptr, PlugInQuery, PlugInAddRef, PlugInRelease, 1, 0};

}  // namespace

kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType, CFUUIDRef interfaceType,
                                                IOCFPlugInInterface*** theInterface, SInt32* theScore) {
  if (!theInterface) return kIOReturnBadArgument;
  *theInterface = nullptr;
  // Comes before the type check, so a service without a GUID is a bad argument whatever types are
  // asked for.
  if (vxo::iokit::GuidOfService(service) == 0) return kIOReturnBadArgument;
  // Compares pointers, not bytes. This holds for the identifier macros, which give one constant
  // object per UUID.
  if (pluginType != kIOFireWireLibTypeID || interfaceType != kIOCFPlugInInterfaceID) return kIOReturnUnsupported;
  // Taken last, so none of the refusals above has a reference to give back. PlugInDrop releases
  // it.
  if (IOObjectRetain(service) != kIOReturnSuccess) return kIOReturnBadArgument;
  auto* p = new PlugIn;
  p->vtbl = &kPlugInTable;
  p->service = service;
  if (theScore) *theScore = 0;
  *theInterface = reinterpret_cast<IOCFPlugInInterface**>(p);
  return kIOReturnSuccess;
}

// Drops one reference only: devices obtained from the plug-in keep working after this call.
kern_return_t IODestroyPlugInInterface(IOCFPlugInInterface** interface) {
  if (!interface) return kIOReturnBadArgument;
  (*interface)->Release(interface);
  return kIOReturnSuccess;
}
