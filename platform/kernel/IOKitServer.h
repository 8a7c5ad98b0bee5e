// What user space's IOKit (platform/iokit) asks of the kernel's registry
// and FireWire family, in plain values: entries by ID (name, class, parent,
// children, properties), the registered services, property changes through
// an entry's setProperties, the FireWire node of a nub, and FireWire user
// clients that open a device; and what it is told: a service was
// registered or terminated, a service sent a message. Plain values only, so
// that user space could ask over a connection from another process. Any
// thread; the observer is called on the thread of the change, with no
// kernel lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxo::sim {
class Bus;
}

namespace vxo::kernel::server {

typedef uint64_t EntryID;

// A property as it crosses: a string, or a number with its width in bits.
struct Value {
  enum Kind : uint8_t { kNone, kString, kNumber };
  Kind kind = kNone;
  std::string text;
  uint64_t number = 0;
  uint32_t bits = 0;
};

struct EntryInfo {
  std::string name, className;
  EntryID parent = 0;  // 0 for the root
  bool inactive = false;
};

// False for an ID that names no entry (any more).
bool GetEntryInfo(EntryID entry, EntryInfo* info);
std::vector<EntryID> Children(EntryID entry);
// Registered services that are not terminated, oldest first.
std::vector<EntryID> RegisteredServices();
// False when the entry or the property is missing, or is of another kind.
bool CopyProperty(EntryID entry, const std::string& key, Value* value);
// The entry's setProperties with a dictionary of that one key: its result
// (kIOReturnUnsupported for entries that take none, kIOReturnNotFound for
// a missing entry).
int32_t SetProperty(EntryID entry, const std::string& key, const Value& value);
// The GUID of the node of a FireWire device or unit entry, else 0.
uint64_t NodeOf(EntryID entry);

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void ServicePublished(EntryID service) = 0;
  virtual void ServiceTerminated(EntryID service) = 0;
  virtual void ServiceMessage(EntryID service, uint32_t messageType) = 0;
};
void SetObserver(Observer* observer);

// A user client of the device of a FireWire unit (or of the device itself);
// 0 when there is none.
uint64_t NewFireWireUserClient(EntryID nub);
// kIOReturnSuccess, kIOReturnExclusiveAccess while another client has the
// device open (or the session names none), kIOReturnNoDevice when it is gone.
int32_t FireWireUserClientOpen(uint64_t client, bool withSession, uint32_t session);
void FireWireUserClientClose(uint64_t client);
// The reference the client has the device open under; 0 when closed.
uint32_t FireWireUserClientSessionRef(uint64_t client);
void ReleaseFireWireUserClient(uint64_t client);

// The bus the kernel's FireWire controller follows (see IOFireWireController.h);
// giving the one it follows changes nothing.
void UseBus(std::shared_ptr<vxo::sim::Bus> bus);
std::shared_ptr<vxo::sim::Bus> CurrentBus();
constexpr uint64_t kDepartureGraceNanos = 3000000000ull;

// Waits until the kernel's timers that are due have run (for tests on the
// virtual clock, after they move it).
void SettleTimers();
// Moves the virtual clock on by nanos with the kernel's threads, which
// have done each period's work when it returns (KernelThread.h).
void StepThreads(uint64_t nanos);

}  // namespace vxo::kernel::server
