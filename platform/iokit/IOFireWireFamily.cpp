/*
 * Gives a driver access to the units of the simulated bus: listing, arrival notices, quadlet
 * reads, block writes, FCP commands and registry properties. The bus calls look up the current bus
 * anew each time, so none of them holds a connection between calls. Arrival handlers are the one
 * lasting state: a table keyed by ID, guarded by a mutex, that remembers which bus each listener
 * was added to. Outgoing words are put in bus byte order before they are written.
 */
#include "platform/iokit/IOFireWireFamily.h"

#include <map>
#include <memory>
#include <mutex>

#include "sim/bus/Bus.h"

namespace {

// Keeps the bus alive and makes removal go to the bus the listener was added to, even if another
// one has become current since.
struct Registration {
  std::shared_ptr<vxo::sim::Bus> bus;
  vxo::sim::BusListenerID listener;
};

// Allocated once and never destroyed, like the table below, so that handlers can still be removed
// while statics are being torn down at exit.
std::mutex& HandlersMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<IOFireWireArrivalHandlerID, Registration>& Handlers() {
  static auto* handlers = new std::map<IOFireWireArrivalHandlerID, Registration>;
  return *handlers;
}
// Guarded by HandlersMutex. Starts at 1 because 0 means that registration failed.
IOFireWireArrivalHandlerID gNextHandler = 1;

// Shifting instead of copying gives the same bytes on any host: 0x11223344 becomes 11 22 33 44.
std::vector<UInt8> BigEndianBytes(const UInt32* words, UInt32 count) {
  std::vector<UInt8> bytes(size_t(count) * 4);
  for (UInt32 i = 0; i < count; ++i) {
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = UInt8(words[i] >> (24 - 8 * b));
  }
  return bytes;
}

}  // namespace

std::vector<IOFireWireUnitGUID> IOFireWireFamilyUnits() {
  std::shared_ptr<vxo::sim::Bus> bus = vxo::iokit::CurrentBus();
  if (!bus) return {};
  std::vector<IOFireWireUnitGUID> units;
  for (vxo::sim::Guid guid : bus->Nodes()) units.push_back(guid);
  return units;
}

IOFireWireArrivalHandlerID IOFireWireFamilyAddArrivalHandler(IOFireWireArrivalHandler handler) {
  std::shared_ptr<vxo::sim::Bus> bus = vxo::iokit::CurrentBus();
  if (!bus || !handler) return 0;
  // Added before the mutex is taken, so the bus is never called under it. The handler can
  // therefore run before the caller has its ID.
  const vxo::sim::BusListenerID listener = bus->AddListener([handler](const vxo::sim::BusEvent& event) {
    if (event.kind == vxo::sim::BusEvent::kArrived) handler(event.guid);
  });
  std::lock_guard lock(HandlersMutex());
  const IOFireWireArrivalHandlerID id = gNextHandler++;
  Handlers()[id] = {bus, listener};
  return id;
}

// The entry is erased under the lock, so of two threads removing the same ID just one reaches the
// bus; an unknown ID is ignored.
void IOFireWireFamilyRemoveArrivalHandler(IOFireWireArrivalHandlerID id) {
  Registration r;
  {
    std::lock_guard lock(HandlersMutex());
    auto it = Handlers().find(id);
    if (it == Handlers().end()) return;
    r = it->second;
    Handlers().erase(it);
  }
  r.bus->RemoveListener(r.listener);  // outside the lock: it waits for a call in progress
}

IOReturn IOFireWireUnitReadQuadlet(IOFireWireUnitGUID unit, UInt32 quad, UInt32* value) {
  *value = 0;
  std::shared_ptr<vxo::sim::Bus> bus = vxo::iokit::CurrentBus();
  if (!bus) return kIOReturnNotOpen;
  uint32_t v = 0;
  // Quadlet 3 is read at byte address 12. The byte offset is 32 bits wide, so the index must stay
  // below 0x40000000.
  const vxo::sim::BusResult result = bus->ReadQuadlet(unit, {0, quad * 4}, &v);
  if (result == vxo::sim::kBusSuccess) *value = v;
  return IOReturn(result);
}

IOReturn IOFireWireUnitWriteBlock(IOFireWireUnitGUID unit, UInt32 quad, const UInt32* words, UInt32 count) {
  std::shared_ptr<vxo::sim::Bus> bus = vxo::iokit::CurrentBus();
  if (!bus) return kIOReturnNotOpen;
  const std::vector<UInt8> bytes = BigEndianBytes(words, count);
  return IOReturn(bus->WriteBlock(unit, {0, quad * 4}, bytes.data(), UInt32(bytes.size())));
}

IOReturn IOFireWireUnitSendFCP(IOFireWireUnitGUID unit, const UInt32* words, UInt32 count) {
  std::shared_ptr<vxo::sim::Bus> bus = vxo::iokit::CurrentBus();
  if (!bus) return kIOReturnNotOpen;
  const std::vector<UInt8> bytes = BigEndianBytes(words, count);
  return IOReturn(bus->WriteBlock(unit, {vxo::sim::kCSRHigh, vxo::sim::kCSRFCPCommand}, bytes.data(),
                                  UInt32(bytes.size())));
}

bool IOFireWireUnitSetStringProperty(IOFireWireUnitGUID unit, const char* key, const char* value) {
  io_iterator_t it = 0;
  // The call consumes the matching dictionary, so it is not released here.
  if (IOServiceGetMatchingServices(0, IOServiceMatching("IOFireWireUnit"), &it) != kIOReturnSuccess) return false;
  bool done = false;
  // Runs to the end even after a match, because each service the iterator hands out has to be
  // released.
  while (io_service_t s = IOIteratorNext(it)) {
    if (!done && vxo::iokit::GuidOfService(s) == unit) {
      CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
      CFStringRef v = CFStringCreateWithCString(nullptr, value, kCFStringEncodingUTF8);
      done = IORegistryEntrySetCFProperty(s, k, v) == kIOReturnSuccess;
      CFRelease(k);
      CFRelease(v);
    }
    IOObjectRelease(s);
  }
  IOObjectRelease(it);
  return done;
}
