// The simulated FireWire bus: the Bus interface over simulated nodes held
// in this process. It answers configuration ROM reads itself, passes every
// other transaction to the node, traces each packet, injects errors, and
// moves nodes on and off the bus now or at a time of the platform clock
// (virtual in tests). Not a node: what a node does with a transaction is
// the node's (sim/box). Any thread; see Bus.h for the listener rules.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/bus/Bus.h"
#include "sim/bus/BusTrace.h"

namespace vxo::sim {

class SimBus;

// A device on the simulated bus.
class SimNode {
 public:
  virtual ~SimNode() = default;

  // Fixed for the node's life.
  virtual Guid NodeGuid() const = 0;
  virtual uint32_t TraceID() const = 0;       // the ID trace lines show
  virtual uint32_t MaxPacketSize() const = 0;  // bytes
  virtual std::vector<uint32_t> ConfigROM() const = 0;

  // Transactions that reach the node (everything but the configuration
  // ROM), words as host-order values of the wire quadlets; block tells a
  // block transaction from a quadlet one. Return kBusSuccess or a response
  // code (kBusResponseAddressError, kBusResponseTypeError, ...). Called
  // with no bus lock held, from the transaction's thread.
  virtual BusResult HandleRead(BusAddress address, uint32_t* words, uint32_t count, bool block) = 0;
  virtual BusResult HandleWrite(BusAddress address, const uint32_t* words, uint32_t count,
                                bool block) = 0;

  // The bus the node joins (null when it leaves it); no bus lock held.
  virtual void AttachedTo(SimBus* bus) { (void)bus; }
};

// Which transactions an injected error hits.
enum class InjectOn { kReads, kWrites, kBoth };

// Trace ID shown for a GUID the bus does not know.
constexpr uint32_t kUnknownNodeTraceID = 0xFFFFFFFF;

class SimBus final : public Bus {
 public:
  SimBus();
  ~SimBus() override;
  SimBus(const SimBus&) = delete;
  SimBus& operator=(const SimBus&) = delete;

  std::vector<Guid> Nodes() override;
  bool IsPresent(Guid guid) override;
  uint32_t Generation() override;
  uint32_t MaxPacketSize(Guid guid) override;
  BusResult CopyConfigROM(Guid guid, std::vector<uint32_t>* quadlets) override;
  BusResult ReadQuadlet(Guid guid, BusAddress address, uint32_t* value,
                        uint32_t generation = kCurrentGeneration) override;
  BusResult WriteQuadlet(Guid guid, BusAddress address, uint32_t value,
                         uint32_t generation = kCurrentGeneration) override;
  BusResult ReadBlock(Guid guid, BusAddress address, void* bytes, uint32_t length, uint32_t maxPacket = 0,
                      uint32_t generation = kCurrentGeneration) override;
  BusResult WriteBlock(Guid guid, BusAddress address, const void* bytes, uint32_t length,
                       uint32_t maxPacket = 0, uint32_t generation = kCurrentGeneration) override;
  void ResetBus() override;
  BusListenerID AddListener(BusListener listener) override;
  void RemoveListener(BusListenerID id) override;
  IsochBus& Isoch() override { return fIsoch; }

  // Plugs a node in; when present it arrives at once. Returns false (and
  // attaches nothing) when a node of that GUID is already attached.
  bool Attach(std::shared_ptr<SimNode> node, bool present = true);
  // Unplugs a node for good (departing first when present).
  void Detach(Guid guid);
  // Attached nodes, present or not, in attach order.
  std::vector<std::shared_ptr<SimNode>> AttachedNodes();
  std::shared_ptr<SimNode> AttachedNode(Guid guid);

  // The node arrives or departs now; no change (and no new generation)
  // when it already is so. Returns false for an unknown GUID.
  bool SetPresent(Guid guid, bool present);
  // The same at host time `when` of the platform clock: applied by the
  // first bus call from then on, or by the bus's timer thread.
  void SchedulePresence(Guid guid, bool present, uint64_t when);
  // Applies the scheduled changes whose time has come; every bus call
  // does this first and after its transaction.
  void RunDueEvents();

  // The node's next `count` transactions (packets) of the given kind fail
  // with `result` without reaching it; count 0 clears. Replaces an earlier
  // injection. Returns false for an unknown GUID.
  bool InjectError(Guid guid, BusResult result, uint32_t count, InjectOn on);

  // Starts (or, with an empty path, stops) the trace; false when the file
  // cannot be opened.
  bool SetTracePath(const std::string& path);

 private:
  struct Injection {
    BusResult result = kBusSuccess;
    uint32_t remaining = 0;
    InjectOn on = InjectOn::kBoth;
  };
  struct Entry {
    std::shared_ptr<SimNode> node;
    uint64_t attachOrder = 0;
    uint64_t arrivalOrder = 0;
    bool present = false;
    uint32_t traceID = 0;
    uint32_t maxPacket = 0;
    std::vector<uint32_t> rom;
    Injection injection;
  };
  struct Pending {
    Guid guid;
    bool present;
  };

  BusResult Packet(TraceOp op, Guid guid, BusAddress address, uint32_t* words, uint32_t count,
                   uint32_t generation);
  BusResult Block(TraceOp op, Guid guid, BusAddress address, uint8_t* bytes, uint32_t length,
                  uint32_t maxPacket, uint32_t generation);
  void ApplyPresenceLocked(Guid guid, bool present);
  void DeliverLocked(std::unique_lock<std::mutex>& lock);
  void TimerLoop();

  std::mutex fMutex;
  std::condition_variable_any fCV;  // timer wake-ups and end of deliveries
  std::map<Guid, Entry> fNodes;
  uint64_t fOrderCounter = 0;
  uint32_t fGeneration = 1;
  std::multimap<uint64_t, Pending> fPending;  // by due time, then by scheduling order
  std::deque<BusEvent> fEvents;               // applied, not yet delivered
  std::map<BusListenerID, std::shared_ptr<BusListener>> fListeners;
  BusListenerID fNextListener = 1;
  bool fDelivering = false;
  std::thread::id fDeliverer;
  bool fStopping = false;
  BusTrace fTrace;
  IsochBus fIsoch;
  std::thread fTimer;  // last: started once everything above exists
};

}  // namespace vxo::sim
