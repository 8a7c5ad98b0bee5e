/*
 * Carries transactions to attached nodes and keeps track of which are present, the bus generation
 * and the events owed to listeners. Block transfers are cut up in Block, and their packets, like
 * quadlet transactions, go through Packet, which picks under fMutex between a bus answer and the
 * node's handler. Presence changes and resets raise the generation and queue an event under the
 * same lock, and DeliverLocked hands the queue out. Scheduled changes wait in fPending until
 * RunDueEvents applies them, called from transactions, queries or the timer thread. Node handlers
 * and listeners run with fMutex released, so they can call back into the bus.
 */
#include "sim/bus/SimBus.h"

#include <algorithm>

#include "platform/core/ByteOrder.h"
#include "platform/core/Clock.h"

namespace vxo::sim {
namespace {

uint64_t Linear(BusAddress a) { return (uint64_t(a.hi) << 32) | a.lo; }
// Inverse of Linear for 48-bit values; higher bits are dropped by the narrowing to uint16_t.
BusAddress FromLinear(uint64_t v) { return BusAddress{uint16_t(v >> 32), uint32_t(v)}; }

bool IsROMAddress(BusAddress a) {
  return a.hi == kCSRHigh && a.lo >= kCSRConfigROMBase && a.lo < kCSRConfigROMBase + kCSRConfigROMBytes;
}

BusResult ReadROM(const std::vector<uint32_t>& rom, BusAddress a, uint32_t* words, uint32_t count) {
  // Relies on IsROMAddress having accepted the address, since a lower a.lo would wrap the
  // subtraction.
  uint32_t offset = a.lo - kCSRConfigROMBase;
  if (offset % 4 != 0) return kBusResponseAddressError;
  size_t first = offset / 4;
  // Tests first before subtracting, so the difference cannot wrap, and first + count is never
  // formed where it could overflow. For a 10-quadlet ROM, first 8 allows count 2 but not 3.
  if (first > rom.size() || count > rom.size() - first) return kBusResponseAddressError;
  std::copy(rom.begin() + first, rom.begin() + first + count, words);
  return kBusSuccess;
}

bool Hits(InjectOn on, bool isRead) {
  // For kWrites the inner test is false, so it matches exactly when isRead is false.
  return on == InjectOn::kBoth || (on == InjectOn::kReads) == isRead;
}

}  // namespace

SimBus::SimBus() : fTimer([this] { TimerLoop(); }) {}

SimBus::~SimBus() {
  std::vector<std::shared_ptr<SimNode>> nodes;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    // Set under the lock so the timer thread cannot miss it between testing its wait condition and
    // going to sleep.
    fStopping = true;
    for (auto& [guid, entry] : fNodes) nodes.push_back(entry.node);
  }
  fCV.notify_all();
  // Joined without fMutex, which TimerLoop must take again to see fStopping and leave. Nodes are
  // told afterwards, when the timer can no longer deliver events.
  fTimer.join();
  for (auto& node : nodes) node->AttachedTo(nullptr);
}

// --- Nodes and presence -------------------------------------------------

bool SimBus::Attach(std::shared_ptr<SimNode> node, bool present) {
  if (!node) return false;
  Guid guid = node->NodeGuid();
  Entry entry;  // the node's fixed facts, asked before the lock is taken
  entry.node = node;
  entry.traceID = node->TraceID();
  entry.maxPacket = node->MaxPacketSize();
  entry.rom = node->ConfigROM();
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fNodes.count(guid) != 0) return false;
    entry.attachOrder = ++fOrderCounter;
    fNodes.emplace(guid, std::move(entry));
  }
  // Comes before the arrival, so the node knows its bus by the time listeners hear of it and start
  // sending transactions.
  node->AttachedTo(this);
  if (present) SetPresent(guid, true);
  return true;
}

void SimBus::Detach(Guid guid) {
  std::shared_ptr<SimNode> node;
  {
    std::unique_lock<std::mutex> lock(fMutex);
    auto it = fNodes.find(guid);
    if (it == fNodes.end()) return;
    // Must precede the erase, because ApplyPresenceLocked looks the GUID up in fNodes and would
    // otherwise queue no departure.
    ApplyPresenceLocked(guid, false);
    node = it->second.node;
    fNodes.erase(it);
    // Drops the node's scheduled changes, so they cannot act on a node attached later under the
    // same GUID.
    for (auto p = fPending.begin(); p != fPending.end();) {
      p = p->second.guid == guid ? fPending.erase(p) : std::next(p);
    }
    // Releases the lock while listeners run, so the iterators above must not be used past this
    // point.
    DeliverLocked(lock);
  }
  node->AttachedTo(nullptr);
}

std::vector<std::shared_ptr<SimNode>> SimBus::AttachedNodes() {
  std::lock_guard<std::mutex> lock(fMutex);
  std::vector<const Entry*> entries;
  for (auto& [guid, entry] : fNodes) entries.push_back(&entry);
  // fNodes is ordered by GUID, so attach order has to be restored by sorting.
  std::sort(entries.begin(), entries.end(),
            [](const Entry* a, const Entry* b) { return a->attachOrder < b->attachOrder; });
  std::vector<std::shared_ptr<SimNode>> nodes;
  for (const Entry* e : entries) nodes.push_back(e->node);
  return nodes;
}

std::shared_ptr<SimNode> SimBus::AttachedNode(Guid guid) {
  std::lock_guard<std::mutex> lock(fMutex);
  auto it = fNodes.find(guid);
  return it == fNodes.end() ? nullptr : it->second.node;
}

bool SimBus::SetPresent(Guid guid, bool present) {
  std::unique_lock<std::mutex> lock(fMutex);
  if (fNodes.count(guid) == 0) return false;
  ApplyPresenceLocked(guid, present);
  DeliverLocked(lock);
  return true;
}

// The GUID is not checked here; a change for a node not attached when it falls due is ignored by
// ApplyPresenceLocked.
void SimBus::SchedulePresence(Guid guid, bool present, uint64_t when) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fPending.emplace(when, Pending{guid, present});
  }
  fCV.notify_all();
}

void SimBus::RunDueEvents() {
  std::unique_lock<std::mutex> lock(fMutex);
  if (!fPending.empty()) {
    // Read once, so a clock that moves on during the loop does not extend it. All due changes are
    // applied before any is delivered: with a departure due at 100 and an arrival at 300, a call
    // at 350 queues both, and the node is already present again when listeners hear of the
    // departure.
    uint64_t now = clock::Now();
    while (!fPending.empty() && fPending.begin()->first <= now) {
      Pending p = fPending.begin()->second;
      fPending.erase(fPending.begin());
      ApplyPresenceLocked(p.guid, p.present);
    }
  }
  DeliverLocked(lock);
}

void SimBus::ApplyPresenceLocked(Guid guid, bool present) {
  auto it = fNodes.find(guid);
  if (it == fNodes.end() || it->second.present == present) return;
  it->second.present = present;
  // A returning node gets a fresh number and so moves to the end of Nodes().
  if (present) it->second.arrivalOrder = ++fOrderCounter;
  ++fGeneration;
  fEvents.push_back(BusEvent{present ? BusEvent::kArrived : BusEvent::kDeparted, guid, fGeneration});
}

void SimBus::ResetBus() {
  // Changes already due get their generations before the reset takes its own.
  RunDueEvents();
  std::unique_lock<std::mutex> lock(fMutex);
  ++fGeneration;
  fEvents.push_back(BusEvent{BusEvent::kReset, 0, fGeneration});
  DeliverLocked(lock);
}

// One thread delivers at a time; a thread that finds another delivering
// leaves its events to it rather than wait, so that a listener blocked on
// a lock that this thread holds cannot deadlock the two.
void SimBus::DeliverLocked(std::unique_lock<std::mutex>& lock) {
  // Also covers a listener that calls back into the bus: its new events stay queued for the loop
  // already running further up the stack, which keeps delivery in generation order.
  if (fDelivering || fEvents.empty()) return;
  fDelivering = true;
  fDeliverer = std::this_thread::get_id();
  while (!fEvents.empty()) {
    BusEvent event = fEvents.front();
    fEvents.pop_front();
    // Copied for each event because the map may change while the lock is released. The shared
    // pointers keep a callable alive even if it is removed during its own call, and a listener
    // added meanwhile hears from the next event on.
    std::vector<std::pair<BusListenerID, std::shared_ptr<BusListener>>> listeners(fListeners.begin(),
                                                                                 fListeners.end());
    for (auto& [id, listener] : listeners) {
      if (fListeners.count(id) == 0) continue;  // removed by an earlier listener
      lock.unlock();
      (*listener)(event);
      lock.lock();
    }
  }
  fDelivering = false;
  fDeliverer = std::thread::id();
  fCV.notify_all();
}

BusListenerID SimBus::AddListener(BusListener listener) {
  std::lock_guard<std::mutex> lock(fMutex);
  BusListenerID id = fNextListener++;
  fListeners.emplace(id, std::make_shared<BusListener>(std::move(listener)));
  return id;
}

// Once this returns on a thread that is not delivering, the listener is not running and will not
// be called again. It waits for the whole delivery to end, so the caller must not hold a lock that
// a listener needs. The delivering thread skips the wait, as it would be waiting for itself.
void SimBus::RemoveListener(BusListenerID id) {
  std::unique_lock<std::mutex> lock(fMutex);
  fListeners.erase(id);
  while (fDelivering && fDeliverer != std::this_thread::get_id()) fCV.wait(lock);
}

void SimBus::TimerLoop() {
  std::unique_lock<std::mutex> lock(fMutex);
  while (!fStopping) {
    if (fPending.empty()) {
      fCV.wait(lock, [this] { return fStopping || !fPending.empty(); });
      continue;
    }
    uint64_t due = fPending.begin()->first;
    // Wakes early only to stop or when something is scheduled before due. If another call has
    // applied the change meanwhile, the RunDueEvents below simply finds nothing to do.
    clock::WaitUntil(fCV, lock, due, [this, due] {
      return fStopping || (!fPending.empty() && fPending.begin()->first < due);
    });
    if (fStopping) break;
    // RunDueEvents takes fMutex itself, and the mutex is not recursive.
    lock.unlock();
    RunDueEvents();
    lock.lock();
  }
}

// --- Queries ------------------------------------------------------------

std::vector<Guid> SimBus::Nodes() {
  RunDueEvents();
  std::lock_guard<std::mutex> lock(fMutex);
  std::vector<std::pair<uint64_t, Guid>> present;
  for (auto& [guid, entry] : fNodes) {
    if (entry.present) present.emplace_back(entry.arrivalOrder, guid);
  }
  std::sort(present.begin(), present.end());
  std::vector<Guid> guids;
  for (auto& p : present) guids.push_back(p.second);
  return guids;
}

bool SimBus::IsPresent(Guid guid) {
  RunDueEvents();
  std::lock_guard<std::mutex> lock(fMutex);
  auto it = fNodes.find(guid);
  return it != fNodes.end() && it->second.present;
}

uint32_t SimBus::Generation() {
  RunDueEvents();
  std::lock_guard<std::mutex> lock(fMutex);
  return fGeneration;
}

uint32_t SimBus::MaxPacketSize(Guid guid) {
  RunDueEvents();
  std::lock_guard<std::mutex> lock(fMutex);
  auto it = fNodes.find(guid);
  return it != fNodes.end() && it->second.present ? it->second.maxPacket : 0;
}

// Reads the stored copy without going through Packet, so it is neither traced nor subject to
// injected errors. The output is cleared on failure too.
BusResult SimBus::CopyConfigROM(Guid guid, std::vector<uint32_t>* quadlets) {
  RunDueEvents();
  std::lock_guard<std::mutex> lock(fMutex);
  quadlets->clear();
  auto it = fNodes.find(guid);
  if (it == fNodes.end()) return kBusNoDevice;
  if (!it->second.present) return kBusTimeout;
  *quadlets = it->second.rom;
  return kBusSuccess;
}

bool SimBus::InjectError(Guid guid, BusResult result, uint32_t count, InjectOn on) {
  std::lock_guard<std::mutex> lock(fMutex);
  auto it = fNodes.find(guid);
  if (it == fNodes.end()) return false;
  it->second.injection = Injection{result, count, on};
  return true;
}

bool SimBus::SetTracePath(const std::string& path) { return fTrace.SetPath(path); }

// --- Transactions -------------------------------------------------------

BusResult SimBus::Packet(TraceOp op, Guid guid, BusAddress address, uint32_t* words, uint32_t count,
                         uint32_t generation) {
  bool isRead = op == TraceOp::kReadQuadlet || op == TraceOp::kReadBlock;
  bool block = op == TraceOp::kReadBlock || op == TraceOp::kWriteBlock;
  std::shared_ptr<SimNode> node;
  uint32_t traceID = kUnknownNodeTraceID;
  BusResult result = kBusSuccess;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    auto it = fNodes.find(guid);
    if (it == fNodes.end()) {
      result = kBusNoDevice;
    } else {
      Entry& e = it->second;
      traceID = e.traceID;
      // The order of these checks decides the result: a stale generation gives kBusReset even when
      // the node is away, and an injected error is used up only by a packet that passes both
      // earlier checks. Injection precedes the ROM test, so ROM reads can be made to fail as well.
      if (generation != kCurrentGeneration && generation != fGeneration) {
        result = kBusReset;
      } else if (!e.present) {
        result = kBusTimeout;
      } else if (e.injection.remaining > 0 && Hits(e.injection.on, isRead)) {
        --e.injection.remaining;
        result = e.injection.result;
      } else if (IsROMAddress(address)) {
        result = isRead ? ReadROM(e.rom, address, words, count) : kBusResponseAddressError;
      } else {
        // The copied pointer keeps the node alive if it is detached while its handler runs
        // unlocked.
        node = e.node;
      }
    }
  }
  if (node) {
    result = isRead ? node->HandleRead(address, words, count, block)
                    : node->HandleWrite(address, words, count, block);
  }
  bool failedRead = isRead && result != kBusSuccess;
  // Clears whatever a handler may have stored before failing, so a failed read yields zeros.
  if (failedRead) std::fill(words, words + count, 0u);
  fTrace.Write(op, traceID, address, failedRead ? nullptr : words, count, result);
  return result;
}

BusResult SimBus::ReadQuadlet(Guid guid, BusAddress address, uint32_t* value, uint32_t generation) {
  RunDueEvents();
  BusResult result = Packet(TraceOp::kReadQuadlet, guid, address, value, 1, generation);
  // Applies and delivers changes that fell due during the transaction before the caller sees its
  // result.
  RunDueEvents();
  return result;
}

BusResult SimBus::WriteQuadlet(Guid guid, BusAddress address, uint32_t value, uint32_t generation) {
  RunDueEvents();
  BusResult result = Packet(TraceOp::kWriteQuadlet, guid, address, &value, 1, generation);
  RunDueEvents();
  return result;
}

BusResult SimBus::Block(TraceOp op, Guid guid, BusAddress address, uint8_t* bytes, uint32_t length,
                        uint32_t maxPacket, uint32_t generation) {
  bool isRead = op == TraceOp::kReadBlock;
  if (length == 0 || length % 4 != 0 || maxPacket % 4 != 0) {
    if (isRead) std::fill(bytes, bytes + length, uint8_t(0));
    return kBusBadArgument;
  }
  RunDueEvents();
  // The node's own maximum even while it is away, so that a node arriving
  // during the transfer still gets whole packets; an unknown node's first
  // packet fails anyway.
  uint32_t packet = length;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    auto it = fNodes.find(guid);
    // Rounds down to whole quadlets but never below 4, as a packet of 0 would keep the loop below
    // from advancing. A maximum of 10 becomes 8, and 3 becomes 4.
    if (it != fNodes.end()) packet = std::max(4u, it->second.maxPacket & ~3u);
  }
  if (maxPacket != 0) packet = std::min(packet, maxPacket);
  std::vector<uint32_t> words(packet / 4);
  BusResult result = kBusSuccess;
  uint32_t done = 0;
  while (done < length) {
    uint32_t bytesNow = std::min(packet, length - done);
    uint32_t count = bytesNow / 4;
    if (!isRead) {
      for (uint32_t i = 0; i < count; ++i) words[i] = LoadBE32(bytes + done + 4 * i);
    }
    // Adding in linear form carries from lo into hi: offset 4 from {0, 0xFFFFFFFC} gives {1, 0}. A
    // caller's explicit generation is checked for each packet, so a change midway ends the
    // transfer with kBusReset.
    result = Packet(op, guid, FromLinear(Linear(address) + done), words.data(), count, generation);
    if (result != kBusSuccess) break;
    if (isRead) {
      for (uint32_t i = 0; i < count; ++i) StoreBE32(bytes + done + 4 * i, words[i]);
    }
    done += bytesNow;
  }
  // Packets already read keep their data. If the second 8-byte packet of a 16-byte read fails,
  // bytes 0 to 7 stay and 8 to 15 become zero.
  if (isRead && result != kBusSuccess) std::fill(bytes + done, bytes + length, uint8_t(0));
  RunDueEvents();
  return result;
}

BusResult SimBus::ReadBlock(Guid guid, BusAddress address, void* bytes, uint32_t length,
                            uint32_t maxPacket, uint32_t generation) {
  return Block(TraceOp::kReadBlock, guid, address, static_cast<uint8_t*>(bytes), length, maxPacket,
               generation);
}

BusResult SimBus::WriteBlock(Guid guid, BusAddress address, const void* bytes, uint32_t length,
                             uint32_t maxPacket, uint32_t generation) {
  // Block only reads from the bytes of a write.
  return Block(TraceOp::kWriteBlock, guid, address,
               const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes)), length, maxPacket, generation);
}

}  // namespace vxo::sim
