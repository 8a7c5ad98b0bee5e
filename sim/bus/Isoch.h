// The bus's isochronous side: the cycle clock (8000 cycles a second on the
// platform clock), 64 channels with bandwidth allocation, one talker and
// any number of listeners a channel, and the packets moved cycle by cycle.
// There is no clock thread: every cycle-time read first runs the cycles
// that have passed since the last one, each talker asked for its packet
// and each listener of that channel given it, in cycle order on every
// channel. Channels share nothing on the wire, so each runs its own cycles
// under a lock of its own: readers at the same time run different
// channels side by side, and a read returns once every channel has run
// the cycles it names. Isochronous packets are not traced. Any thread;
// talkers and listeners run on a reading thread, one cycle of their
// channel at a time, with no bus lock held, and must not block.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace vxo::sim {

constexpr uint32_t kIsochChannelCount = 64;
constexpr uint32_t kCyclesPerSecond = 8000;
constexpr uint64_t kNanosPerCycle = 125000;
constexpr uint32_t kCycleOffsetTicks = 3072;  // offset counts of one cycle
// Bytes a channel may carry per cycle at S400, in all.
constexpr uint32_t kIsochBandwidthBytes = 4915 * 4;
constexpr uint32_t kIsochTCode = 0xA;
// Largest data length of a packet on the wire.
constexpr uint32_t kIsochMaxPacketBytes = 4096;
// A run of missed cycles longer than this is dropped, not replayed.
constexpr uint64_t kIsochMaxCatchUpCycles = 8000;

// Cycle time: seconds (mod 128) in bits 31-25, cycle in bits 24-12,
// offset (0..3071) in bits 11-0.
uint32_t CycleTimeOfNanos(uint64_t nanos);
inline uint32_t CycleTimeSeconds(uint32_t t) { return t >> 25; }
inline uint32_t CycleTimeCycle(uint32_t t) { return (t >> 12) & 0x1FFF; }
inline uint32_t CycleTimeOffset(uint32_t t) { return t & 0xFFF; }
// The header quadlet of an isochronous packet.
inline uint32_t IsochHeader(uint32_t length, uint32_t tag, uint32_t channel, uint32_t sy) {
  return (length << 16) | ((tag & 3) << 14) | ((channel & 63) << 8) | (kIsochTCode << 4) | (sy & 15);
}

struct IsochPacketOut {
  uint8_t* data;      // room for capacity bytes
  uint32_t capacity;  // kIsochMaxPacketBytes
  uint32_t tag = 0, sy = 0;
  // The cycle's number since host time 0 (cycle time = its low bits): a
  // simulated node's clock runs on the same host time.
  uint64_t cycle = 0;
};
// Fills the payload of this cycle's packet and returns its length in bytes
// (a multiple of 4), or 0 to send nothing this cycle.
typedef std::function<uint32_t(uint32_t cycleTime, IsochPacketOut& out)> IsochTalker;
// header: the packet's header quadlet; payload length bytes (as on the wire).
typedef std::function<void(uint32_t cycleTime, uint32_t header, const uint8_t* payload, uint32_t length)>
    IsochListener;
typedef uint64_t IsochEndpointID;

constexpr uint32_t kIsochAnyChannel = 0xFFFFFFFF;
constexpr int32_t kIsochNoResources = int32_t(0xE00002BEu);
constexpr int32_t kIsochBadArgument = int32_t(0xE00002C2u);
constexpr int32_t kIsochExclusive = int32_t(0xE00002C5u);

class IsochBus {
 public:
  IsochBus();
  ~IsochBus();

  // The cycle time now, after running the cycles due: every cycle up to
  // the one it names has been run.
  uint32_t CycleTime();
  // Runs the cycles not run yet up to the one of host time nanos.
  void RunCycles(uint64_t nanos);

  // Reserves a channel and bytes per cycle: the channel asked, or with
  // kIsochAnyChannel the lowest free one of the mask (bit c = channel c).
  // 0 and *channel, or kIsochNoResources / kIsochBadArgument.
  int32_t AllocateChannel(uint32_t* channel, uint64_t allowed, uint32_t bytesPerCycle);
  void ReleaseChannel(uint32_t channel);
  bool ChannelAllocated(uint32_t channel) const;

  // A channel's one talker (kIsochExclusive when it has one) and its
  // listeners. Endpoints work on allocated and unallocated channels alike.
  int32_t SetTalker(uint32_t channel, IsochTalker talker, IsochEndpointID* id);
  IsochEndpointID AddListener(uint32_t channel, IsochListener listener);
  // Not called again once this returns (unless from inside a cycle).
  void RemoveEndpoint(IsochEndpointID id);

  // The total of cycles run since the bus began (tests and counters).
  uint64_t CyclesRun() const;
  // Cycles not replayed (gaps above kIsochMaxCatchUpCycles).
  uint64_t CyclesDropped() const;

 private:
  // One channel's endpoints and the cycles run on it.
  struct Lane {
    std::mutex run;                  // one runner of this channel's cycles at a time
    std::atomic<uint64_t> next{0};   // cycles below it have run (or were dropped)
    std::atomic<uint64_t> version{0};  // moves on with every change of its endpoints
    // fMutex held:
    IsochEndpointID talkerID = 0;
    IsochTalker talker;
    std::vector<std::pair<IsochEndpointID, IsochListener>> listeners;
    uint64_t startAt = 0;  // taken into use: its first cycle, the first not yet due then
    // The runner's copy (run held), taken again only when the endpoints
    // change, so that a running stream allocates nothing.
    uint64_t copied = ~uint64_t(0);
    IsochTalker cycleTalker;
    std::vector<IsochListener> cycleListeners;
    uint64_t cycleStartAt = 0;
    std::vector<uint8_t> packet;
  };
  // Runs the channel's cycles up to now (run held).
  void RunLane(uint32_t channel, uint64_t now, uint64_t dropBelow);
  void ChangedLocked(uint32_t channel);  // fMutex held

  mutable std::mutex fMutex;  // channels, endpoints, counters
  uint64_t fNextCycle = 0;    // absolute cycle index not yet due (0: not begun)
  bool fBegun = false;
  uint64_t fDropBelow = 0;    // cycles below it are not run (a gap too long to replay)
  uint64_t fCyclesRun = 0, fDropped = 0;
  uint32_t fUsedBandwidth = 0;
  uint32_t fChannelBytes[kIsochChannelCount] = {};
  uint64_t fAllocated = 0;
  uint64_t fBusy = 0;  // channels with an endpoint
  std::map<IsochEndpointID, uint32_t> fEndpoints;  // to their channel
  IsochEndpointID fNextID = 1;
  Lane fLanes[kIsochChannelCount];
};

}  // namespace vxo::sim
