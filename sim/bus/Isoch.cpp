#include "sim/bus/Isoch.h"

#include <algorithm>

#include "platform/core/Clock.h"

namespace vxo::sim {

uint32_t CycleTimeOfNanos(uint64_t nanos) {
  const uint64_t cycles = nanos / kNanosPerCycle;
  const uint32_t seconds = uint32_t((cycles / kCyclesPerSecond) & 0x7F);
  const uint32_t cycle = uint32_t(cycles % kCyclesPerSecond);
  const uint32_t offset = uint32_t((nanos % kNanosPerCycle) * kCycleOffsetTicks / kNanosPerCycle);
  return (seconds << 25) | (cycle << 12) | offset;
}

namespace {
// The bus whose cycle this thread runs now (a talker or listener reading
// the time runs nothing).
thread_local const IsochBus* tRunning = nullptr;
// Readers start at different channels, so that readers at one time take
// different ones instead of queueing behind the same.
std::atomic<uint32_t> gReaders{0};
thread_local const uint32_t tFirstLane = (gReaders.fetch_add(1) * 37) % kIsochChannelCount;
}  // namespace

IsochBus::IsochBus() {
  for (Lane& lane : fLanes) lane.packet.resize(kIsochMaxPacketBytes);
}
IsochBus::~IsochBus() = default;

uint32_t IsochBus::CycleTime() {
  // The time the cycles were run to, not a later one: a reader takes every
  // cycle up to the one it is told as sent (a later time, read after a
  // long catch-up, would name a cycle whose packet has not gone yet).
  const uint64_t nanos = clock::Now();
  RunCycles(nanos);
  return CycleTimeOfNanos(nanos);
}

void IsochBus::RunCycles(uint64_t nanos) {
  if (tRunning == this) return;  // a talker or listener reading the time
  const uint64_t now = nanos / kNanosPerCycle;
  uint64_t busy, dropBelow;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fBegun) {
      fBegun = true;
      fNextCycle = now + 1;
      fDropBelow = now + 1;
      return;
    }
    if (now >= fNextCycle) {
      uint64_t first = fNextCycle;
      if (now - first + 1 > kIsochMaxCatchUpCycles) {
        const uint64_t skip = now - first + 1 - kIsochMaxCatchUpCycles;
        first += skip;
        fDropped += skip;
        fDropBelow = first;
      }
      fCyclesRun += now - first + 1;
      fNextCycle = now + 1;
    }
    busy = fBusy;
    dropBelow = fDropBelow;
  }
  // First the channels no other reader is running; then, waiting, those
  // whose runner may have been given an earlier time.
  uint64_t left = busy;
  for (int pass = 0; pass < 2 && left != 0; pass++) {
    for (uint32_t k = 0; k < kIsochChannelCount; k++) {
      const uint32_t c = (tFirstLane + k) % kIsochChannelCount;
      const uint64_t bit = uint64_t(1) << c;
      if ((left & bit) == 0) continue;
      Lane& lane = fLanes[c];
      if (lane.next.load(std::memory_order_acquire) > now) {
        left &= ~bit;
        continue;
      }
      std::unique_lock<std::mutex> run(lane.run, std::defer_lock);
      if (pass == 0) {
        if (!run.try_lock()) continue;
      } else {
        run.lock();
      }
      RunLane(c, now, dropBelow);
      left &= ~bit;
    }
  }
}

void IsochBus::RunLane(uint32_t channel, uint64_t now, uint64_t dropBelow) {
  Lane& lane = fLanes[channel];
  const uint64_t next = lane.next.load(std::memory_order_relaxed);
  if (next > now) return;
  const IsochBus* outer = tRunning;
  tRunning = this;
  for (uint64_t cycle = std::max(next, dropBelow); cycle <= now; cycle++) {
    // Endpoints are copied out so that callbacks may add or remove others.
    if (lane.version.load(std::memory_order_acquire) != lane.copied) {
      std::lock_guard<std::mutex> lock(fMutex);
      lane.copied = lane.version.load(std::memory_order_relaxed);
      lane.cycleTalker = lane.talker;
      lane.cycleListeners.clear();
      for (auto& [id, listen] : lane.listeners) lane.cycleListeners.push_back(listen);
      lane.cycleStartAt = lane.startAt;
    }
    if (cycle < lane.cycleStartAt || !lane.cycleTalker) continue;
    IsochPacketOut out{lane.packet.data(), uint32_t(lane.packet.size())};
    out.cycle = cycle;
    const uint32_t cycleTime = CycleTimeOfNanos(cycle * kNanosPerCycle);
    uint32_t length = lane.cycleTalker(cycleTime, out);
    if (length == 0) continue;
    if (length > out.capacity) length = out.capacity;
    length &= ~3u;
    const uint32_t header = IsochHeader(length, out.tag, channel, out.sy);
    for (auto& listen : lane.cycleListeners) listen(cycleTime, header, lane.packet.data(), length);
  }
  lane.next.store(now + 1, std::memory_order_release);
  tRunning = outer;
}

void IsochBus::ChangedLocked(uint32_t channel) {
  Lane& lane = fLanes[channel];
  const uint64_t bit = uint64_t(1) << channel;
  const bool busy = lane.talker || !lane.listeners.empty();
  // A channel that comes into use hears from the first cycle not yet due,
  // not the ones it sat idle through.
  if (busy && (fBusy & bit) == 0) lane.startAt = fNextCycle;
  fBusy = busy ? fBusy | bit : fBusy & ~bit;
  lane.version.fetch_add(1, std::memory_order_release);
}

int32_t IsochBus::AllocateChannel(uint32_t* channel, uint64_t allowed, uint32_t bytesPerCycle) {
  if (channel == nullptr) return kIsochBadArgument;
  std::lock_guard<std::mutex> lock(fMutex);
  if (bytesPerCycle > kIsochBandwidthBytes - fUsedBandwidth) return kIsochNoResources;
  uint32_t pick = *channel;
  if (pick == kIsochAnyChannel) {
    for (pick = 0; pick < kIsochChannelCount; pick++) {
      if ((allowed >> pick & 1) != 0 && (fAllocated >> pick & 1) == 0) break;
    }
    if (pick == kIsochChannelCount) return kIsochNoResources;
  } else if (pick >= kIsochChannelCount) {
    return kIsochBadArgument;
  } else if ((fAllocated >> pick & 1) != 0) {
    return kIsochNoResources;
  }
  fAllocated |= uint64_t(1) << pick;
  fChannelBytes[pick] = bytesPerCycle;
  fUsedBandwidth += bytesPerCycle;
  *channel = pick;
  return 0;
}

void IsochBus::ReleaseChannel(uint32_t channel) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (channel >= kIsochChannelCount || (fAllocated >> channel & 1) == 0) return;
  fAllocated &= ~(uint64_t(1) << channel);
  fUsedBandwidth -= fChannelBytes[channel];
  fChannelBytes[channel] = 0;
}

bool IsochBus::ChannelAllocated(uint32_t channel) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return channel < kIsochChannelCount && (fAllocated >> channel & 1) != 0;
}

int32_t IsochBus::SetTalker(uint32_t channel, IsochTalker talker, IsochEndpointID* id) {
  if (channel >= kIsochChannelCount || !talker) return kIsochBadArgument;
  std::lock_guard<std::mutex> lock(fMutex);
  Lane& lane = fLanes[channel];
  if (lane.talker) return kIsochExclusive;
  const IsochEndpointID made = fNextID++;
  lane.talkerID = made;
  lane.talker = std::move(talker);
  fEndpoints[made] = channel;
  ChangedLocked(channel);
  if (id != nullptr) *id = made;
  return 0;
}

IsochEndpointID IsochBus::AddListener(uint32_t channel, IsochListener listener) {
  if (channel >= kIsochChannelCount || !listener) return 0;
  std::lock_guard<std::mutex> lock(fMutex);
  const IsochEndpointID made = fNextID++;
  fLanes[channel].listeners.emplace_back(made, std::move(listener));
  fEndpoints[made] = channel;
  ChangedLocked(channel);
  return made;
}

void IsochBus::RemoveEndpoint(IsochEndpointID id) {
  uint32_t channel;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    auto it = fEndpoints.find(id);
    if (it == fEndpoints.end()) return;
    channel = it->second;
    fEndpoints.erase(it);
    Lane& lane = fLanes[channel];
    if (lane.talkerID == id) {
      lane.talkerID = 0;
      lane.talker = nullptr;
    }
    std::erase_if(lane.listeners, [id](const auto& l) { return l.first == id; });
    ChangedLocked(channel);
  }
  // A cycle of that channel in progress elsewhere ends first (from inside
  // a cycle nothing is waited for: the caller's own may be the one).
  if (tRunning != this) std::lock_guard<std::mutex> run(fLanes[channel].run);
}

uint64_t IsochBus::CyclesRun() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fCyclesRun;
}

uint64_t IsochBus::CyclesDropped() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDropped;
}

}  // namespace vxo::sim
