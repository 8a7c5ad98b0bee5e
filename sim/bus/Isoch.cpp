#include "sim/bus/Isoch.h"

#include "platform/core/Clock.h"

namespace vxo::sim {

uint32_t CycleTimeOfNanos(uint64_t nanos) {
  const uint64_t cycles = nanos / kNanosPerCycle;
  const uint32_t seconds = uint32_t((cycles / kCyclesPerSecond) & 0x7F);
  const uint32_t cycle = uint32_t(cycles % kCyclesPerSecond);
  const uint32_t offset = uint32_t((nanos % kNanosPerCycle) * kCycleOffsetTicks / kNanosPerCycle);
  return (seconds << 25) | (cycle << 12) | offset;
}

IsochBus::IsochBus() : fPacket(kIsochMaxPacketBytes) {}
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
  std::unique_lock<std::recursive_mutex> run(fRun);
  if (fRunner == std::this_thread::get_id()) return;  // a talker or listener reading the time
  const uint64_t now = nanos / kNanosPerCycle;
  if (!fBegun) {
    fBegun = true;
    fNextCycle = now + 1;
    return;
  }
  if (now < fNextCycle) return;
  uint64_t first = fNextCycle;
  if (now - first + 1 > kIsochMaxCatchUpCycles) {
    const uint64_t skip = now - first + 1 - kIsochMaxCatchUpCycles;
    first += skip;
    std::lock_guard<std::mutex> lock(fMutex);
    fDropped += skip;
  }
  fRunner = std::this_thread::get_id();
  for (uint64_t c = first; c <= now; c++) RunOneCycle(c, fPacket);
  fRunner = std::thread::id();
  fNextCycle = now + 1;
}

void IsochBus::RunOneCycle(uint64_t cycle, std::vector<uint8_t>& packet) {
  const uint32_t cycleTime = CycleTimeOfNanos(cycle * kNanosPerCycle);
  // Endpoints are copied out so that callbacks may add or remove others.
  std::vector<std::pair<uint32_t, IsochTalker>>& talkers = fCycleTalkers;
  std::vector<std::pair<uint32_t, IsochListener>>& listeners = fCycleListeners;
  talkers.clear();
  listeners.clear();
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCyclesRun++;
    for (auto& [id, e] : fEndpoints) {
      if (e.talker) {
        talkers.emplace_back(e.channel, e.talk);
      } else {
        listeners.emplace_back(e.channel, e.listen);
      }
    }
  }
  for (auto& [channel, talk] : talkers) {
    IsochPacketOut out{packet.data(), uint32_t(packet.size())};
    out.cycle = cycle;
    uint32_t length = talk(cycleTime, out);
    if (length == 0) continue;
    if (length > out.capacity) length = out.capacity;
    length &= ~3u;
    const uint32_t header = IsochHeader(length, out.tag, channel, out.sy);
    for (auto& [heard, listen] : listeners) {
      if (heard == channel) listen(cycleTime, header, packet.data(), length);
    }
  }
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
  for (auto& [other, e] : fEndpoints) {
    if (e.talker && e.channel == channel) return kIsochExclusive;
  }
  const IsochEndpointID made = fNextID++;
  fEndpoints[made] = Endpoint{channel, true, std::move(talker), {}};
  if (id != nullptr) *id = made;
  return 0;
}

IsochEndpointID IsochBus::AddListener(uint32_t channel, IsochListener listener) {
  if (channel >= kIsochChannelCount || !listener) return 0;
  std::lock_guard<std::mutex> lock(fMutex);
  const IsochEndpointID made = fNextID++;
  fEndpoints[made] = Endpoint{channel, false, {}, std::move(listener)};
  return made;
}

void IsochBus::RemoveEndpoint(IsochEndpointID id) {
  std::lock_guard<std::recursive_mutex> run(fRun);  // waits for a cycle in progress elsewhere
  std::lock_guard<std::mutex> lock(fMutex);
  fEndpoints.erase(id);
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
