// The driver's streaming under load, on the real clock: two TRV-8s, every
// channel both ways, a HAL client per device copying input to output, all
// cores kept busy by spinning threads, at 48 and 96 kHz. Prints the cycles
// missed at the boxes (stale slots and missing cycles), the streaming
// threads' wake-up lateness (median, 99.9 %, maximum) and policy, and
// their CPU time per bus cycle beside a memcpy of the same samples in the
// same run. Target: no missed cycle, lateness below the 2.5 ms padding.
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

#include "driver/VandorixAudioDriver.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/iokit/IOKitLib.h"
#include "platform/kernel/KernelThreadTiming.h"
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

// Nanoseconds a memcpy of one bus cycle's samples of every box takes.
double MemcpyPerCycle(size_t bytes) {
  std::vector<char> a(bytes, 1), b(bytes);
  const int rounds = 200000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) {
    std::memcpy(b.data(), a.data(), bytes);
    a[size_t(i) % bytes] = b[size_t(i * 7) % bytes];
  }
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
         rounds;
}

void Run(UInt32 rate, double seconds) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1,TRV-8:2", nullptr);
  VXOAudioDriverLoad();
  vxo::iokit::UseBus(machine.bus);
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
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); i++) {
    load.emplace_back([&stop] {
      volatile double x = 1;
      while (!stop) x = x * 1.0000001 + 1e-9;
    });
  }
  vxo::clock::SleepFor(UInt64(seconds * 1e9));
  stop = true;
  for (auto& t : load) t.join();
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
  UInt64 cpu = 0, cycles = UInt64((seconds + 0.5) * 8000);
  for (size_t i = 0; i < timings.size(); i++) {
    const auto& t = timings[i];
    cpu += t.cpuNanos;
    std::printf("  thread %zu: %llu wake-ups, late median %llu us, 99.9 %% %llu us, max %llu us, policy %s\n", i,
                (unsigned long long)t.wakeups, (unsigned long long)t.medianMicros, (unsigned long long)t.p999Micros,
                (unsigned long long)t.maxMicros, t.policy == 4 ? "SCHED_FIFO" : "normal");
  }
  const size_t channels = 20 + 20;  // each TRV-8's inputs and outputs
  const size_t bytes = machine.boxes.size() * channels * (rate / 8000) * 4;
  const double baseline = MemcpyPerCycle(bytes);
  const double perCycle = double(cpu) / double(cycles);
  std::printf("  threads' CPU per cycle %.0f ns; memcpy of the cycle's %zu bytes %.0f ns; ratio %.1f\n", perCycle,
              bytes, baseline, perCycle / std::max(baseline, 1.0));
  std::printf("  target: 0 stale, 0 missing, lateness max below 2500 us\n");
  AudioHardwareUnload();
  vxo::iokit::UseBus(nullptr);
  VXOAudioDriverUnload();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  for (UInt32 rate : {48000u, 96000u}) Run(rate, seconds > 0 ? seconds : 5.0);
  return 0;
}
