// The driver's streaming under load, on the real clock: two TRV-8s, every
// channel both ways, a HAL client per device copying input to output, all
// cores kept busy by spinning threads, at 48 and 96 kHz. Prints the cycles
// missed at the boxes (stale slots and missing cycles), the driver's
// counts of what went wrong (underruns, late wake-ups, sequence breaks,
// queue overruns, malformed packets), the streaming threads' wake-up
// lateness (median, 99.9 %, maximum) and policy, and their CPU time per
// bus cycle, each beside the floor's measured in the same run under the
// same load: bare real-time threads that wake as often (an input and an
// output thread a box, every 1.25 ms) and convert the same samples.
// Target: no missed cycle, lateness below the 2.5 ms padding.
//   build/bin/bench_driver_stream [SECONDS]   (default 5; 600 for a soak)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchDrivers.h"
#include "driver/VandorixAudioDevice.h"
#include "driver/VandorixAudioDriver.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOAudioConversion.h"
#include "platform/kernel/IOKitServer.h"
#include "platform/kernel/KernelThreadTiming.h"
#include "platform/kernel/RealTime.h"
#include "sim/box/BoxConfig.h"

namespace {

OSStatus Copy(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
              AudioBufferList* out, const AudioTimeStamp*, void*) {
  if (in == nullptr || out == nullptr) return 0;
  for (UInt32 b = 0; b < out->mNumberBuffers && b < in->mNumberBuffers; b++) {
    std::memcpy(out->mBuffers[b].mData, in->mBuffers[b].mData,
                std::min(out->mBuffers[b].mDataByteSize, in->mBuffers[b].mDataByteSize));
  }
  return 0;
}

using bench::Device;
using bench::Drivers;

// The floor: bare real-time threads doing what the driver's streaming
// threads do, without the driver: one for each box's input and one for
// its output, each waking every 1.25 ms (the driver's period) and
// converting that period's samples of the box's 20 channels (big-endian
// words to floats, or floats to words). Their wake-up lateness (µs:
// median, 99.9 %, maximum) and CPU time.
struct Floor {
  std::atomic<bool> stop{false};
  std::vector<std::vector<uint64_t>> late;
  std::vector<uint64_t> cpu;
  std::vector<integer_t> policy;
  std::vector<std::thread> threads;
  void Start(size_t boxes, UInt32 rate) {
    const size_t n = 2 * boxes;
    late.assign(n, {});
    cpu.assign(n, 0);
    policy.assign(n, 0);
    const size_t samples = size_t(20) * rate * 1250000 / 1000000000;
    for (size_t i = 0; i < n; i++) {
      late[i].reserve(1 << 20);
      threads.emplace_back([this, i, samples] {
        policy[i] = vxo::kernel::RequestRealTime(1250000, 312500, 1250000);
        std::vector<float> floats(samples, 0.25f);
        std::vector<uint32_t> words(samples, 0x00123456);
        const bool input = i % 2 == 0;
        while (!stop) {
          const uint64_t due = vxo::clock::Now() + 1250000;
          vxo::clock::SleepUntil(due);
          if (late[i].size() < late[i].capacity()) late[i].push_back((vxo::clock::Now() - due) / 1000);
          if (input) {
            vxo::kernel::ConvertSwappedInt32ToFloat32(words.data(), floats.data(), samples);
          } else {
            vxo::kernel::ConvertFloat32ToSwappedInt32(floats.data(), words.data(), samples);
          }
        }
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpu[i] = uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
      });
    }
  }
  // Stops the threads; their CPU time in all.
  uint64_t Print() {
    stop = true;
    for (auto& t : threads) t.join();
    uint64_t total = 0;
    for (size_t i = 0; i < late.size(); i++) {
      std::vector<uint64_t>& l = late[i];
      total += cpu[i];
      std::sort(l.begin(), l.end());
      if (l.empty()) continue;
      std::printf("  floor thread %zu (%s, bare): %zu wake-ups, late median %llu us, 99.9 %% %llu us, max %llu us, "
                  "policy %s\n",
                  i, i % 2 == 0 ? "input" : "output", l.size(), (unsigned long long)l[l.size() / 2],
                  (unsigned long long)l[std::min(l.size() - 1, l.size() * 999 / 1000)], (unsigned long long)l.back(),
                  policy[i] == POLICY_FIFO ? "SCHED_FIFO" : "normal");
    }
    return total;
  }
};

void Run(UInt32 rate, double seconds) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1,TRV-8:2", nullptr);
  VXOAudioDriverLoad();
  vxo::kernel::server::UseBus(machine.bus);
  UInt32 size = 0;
  AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
  std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
  AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
  vxo::kernel::ClearKernelThreadTimings();
  for (AudioDeviceID d : devices) {
    const AudioStreamBasicDescription f = {Float64(rate), kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    AudioDeviceSetProperty(d, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof f, &f);
  }
  vxo::clock::SleepFor(500 * 1000000ull);  // the rate check follows
  std::vector<vxo::sim::BoxStreamCounters> before;
  for (AudioDeviceID d : devices) {
    AudioDeviceAddIOProc(d, Copy, nullptr);
    AudioDeviceStart(d, Copy);
  }
  vxo::clock::SleepFor(500 * 1000000ull);  // streaming settles
  for (auto& box : machine.boxes) before.push_back(box->Stream().Counters());
  std::vector<VXOStreamCounters> driverBefore;
  for (Device* d : Drivers()) driverBefore.push_back(d->QueryStreamCounters());
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); i++) {
    load.emplace_back([&stop] {
      volatile double x = 1;
      while (!stop) x = x * 1.0000001 + 1e-9;
    });
  }
  Floor floor;
  floor.Start(machine.boxes.size(), rate);
  vxo::clock::SleepFor(UInt64(seconds * 1e9));
  stop = true;
  for (auto& t : load) t.join();
  VXOStreamCounters bad;
  const std::vector<Device*> drivers = Drivers();
  for (size_t i = 0; i < drivers.size() && i < driverBefore.size(); i++) {
    const VXOStreamCounters c = drivers[i]->QueryStreamCounters();
    bad.underruns += c.underruns - driverBefore[i].underruns;
    bad.lateWakeups += c.lateWakeups - driverBefore[i].lateWakeups;
    bad.sequenceMismatches += c.sequenceMismatches - driverBefore[i].sequenceMismatches;
    bad.queueOverruns += c.queueOverruns - driverBefore[i].queueOverruns;
    bad.malformedPackets += c.malformedPackets - driverBefore[i].malformedPackets;
  }
  UInt64 stale = 0, missing = 0, heard = 0;
  for (size_t i = 0; i < machine.boxes.size(); i++) {
    const vxo::sim::BoxStreamCounters c = machine.boxes[i]->Stream().Counters();
    stale += c.stalePackets - before[i].stalePackets;
    missing += c.missingCycles - before[i].missingCycles;
    heard += c.packetsHeard - before[i].packetsHeard;
  }
  for (AudioDeviceID d : devices) {
    AudioDeviceStop(d, Copy);
    AudioDeviceRemoveIOProc(d, Copy);
  }
  const std::vector<vxo::kernel::KernelThreadTiming> timings = vxo::kernel::EndedKernelThreadTimings();
  std::printf("%u Hz, %.0f s, %zu boxes: %llu packets heard, %llu stale, %llu cycles missing\n", unsigned(rate),
              seconds, machine.boxes.size(), (unsigned long long)heard, (unsigned long long)stale,
              (unsigned long long)missing);
  std::printf("  driver: %u underruns, %u late wake-ups, %u sequence breaks, %u queue overruns, %u malformed\n",
              unsigned(bad.underruns), unsigned(bad.lateWakeups), unsigned(bad.sequenceMismatches),
              unsigned(bad.queueOverruns), unsigned(bad.malformedPackets));
  UInt64 cpu = 0, cycles = UInt64((seconds + 0.5) * 8000);
  for (size_t i = 0; i < timings.size(); i++) {
    const auto& t = timings[i];
    cpu += t.cpuNanos;
    std::printf("  thread %zu: %llu wake-ups, late median %llu us, 99.9 %% %llu us, max %llu us, policy %s\n", i,
                (unsigned long long)t.wakeups, (unsigned long long)t.medianMicros, (unsigned long long)t.p999Micros,
                (unsigned long long)t.maxMicros, t.policy == 4 ? "SCHED_FIFO" : "normal");
  }
  const uint64_t floorCPU = floor.Print();
  const double perCycle = double(cpu) / double(cycles), floorPerCycle = double(floorCPU) / double(cycles);
  std::printf("  threads' CPU per bus cycle %.0f ns; the floor's (same wake-ups, same conversion) %.0f ns; ratio %.1f\n",
              perCycle, floorPerCycle, perCycle / std::max(floorPerCycle, 1.0));
  std::printf("  target: 0 stale, 0 missing, lateness max below 2500 us\n");
  AudioHardwareUnload();
  vxo::kernel::server::UseBus(nullptr);
  VXOAudioDriverUnload();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  for (UInt32 rate : {48000u, 96000u}) Run(rate, seconds > 0 ? seconds : 5.0);
  return 0;
}
