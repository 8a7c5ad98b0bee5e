// Playback and capture through JACK on a loaded machine, on the real
// clock: a JACK server of the benchmark's own (jackd, dummy back end, 48
// kHz, 256-frame periods), one emulated TRV-8 whose device the bridge
// publishes, and a JACK client of the benchmark's that plays a ramp (one
// step a frame) into the box's first output and listens to the box's
// 1 kHz tone on its first capture port, while `stress-ng --cpu N` (when
// installed; else spinning threads) keeps every core it may run on busy.
// Prints what the box heard of the ramp (frames lost, replayed, silence
// inserted) and the breaks in the tone the client heard, and what each
// layer between them had to do: the server's xruns, the bridge's rings
// (its log lines), the HAL cycles' lateness, the driver's watchdog and
// late or unwritten output, the packets the box found stale. Target: none.
//   build/bin/bench_jack_stream [SECONDS]   (default 60)
#include <fcntl.h>
#include <jack/jack.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "platform/coreaudio/AudioHardwareJack.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOKitServer.h"
#include "platform/kernel/KernelThreadTiming.h"
#include "sim/box/Box.h"
#include "sim/box/BoxConfig.h"

extern char** environ;

namespace {

constexpr UInt32 kRate = 48000;
constexpr double kToneHz = 1000;
constexpr float kToneAmplitude = 0.5f;
const std::string kClient = "TRV-8/0P [1]";

pid_t Spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : 0;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The benchmark's client: the ramp out, the tone in, the tone's breaks
// counted (a sample off the sine's recurrence from the two before it).
struct Probe {
  jack_client_t* client = nullptr;
  jack_port_t* out = nullptr;
  jack_port_t* in = nullptr;
  std::atomic<bool> playing{false};
  uint32_t next = 1;  // the ramp's next step (0 is the box's silence)
  double c = 2 * std::cos(2 * M_PI * kToneHz / kRate);
  float x1 = 0, x2 = 0;
  bool heardTone = false;
  std::atomic<uint64_t> toneFrames{0}, toneBreaks{0};
  std::atomic<uint64_t> xruns{0}, missed{0};  // missed: frames of cycles run without the probe
  jack_nframes_t nextCycle = 0;
  bool cycleKnown = false;
  static int Xrun(void* arg) {
    static_cast<Probe*>(arg)->xruns++;
    return 0;
  }

  static int Process(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<Probe*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(p->out, frames));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p->in, frames));
    const jack_nframes_t at = jack_last_frame_time(p->client);
    if (p->cycleKnown && at != p->nextCycle && at - p->nextCycle < jack_nframes_t(1) << 20) p->missed += at - p->nextCycle;
    p->nextCycle = at + frames;
    p->cycleKnown = true;
    for (jack_nframes_t i = 0; i < frames; i++) {
      if (p->playing) {
        out[i] = float(p->next) / 8388608.0f;
        p->next = (p->next + 1) & 0x7FFFFF;
        if (p->next == 0) p->next = 1;
      } else {
        out[i] = 0;
      }
      const float x = in[i];
      if (p->heardTone) {
        p->toneFrames++;
        if (std::fabs(double(x) - (p->c * p->x1 - p->x2)) > 1e-3) p->toneBreaks++;
      } else if (x != 0 && p->x1 != 0) {
        p->heardTone = true;
      }
      p->x2 = p->x1;
      p->x1 = x;
    }
    return 0;
  }
};

using bench::Device;
using bench::Drivers;

// The HAL's cycles as a second procedure of the device sees them: how
// late each began after its input had come in (µs), touching no buffer.
struct CycleWatch {
  std::atomic<bool> on{false};
  std::vector<uint32_t> late;  // the I/O thread's while on
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* in,
                       AudioBufferList*, const AudioTimeStamp*, void* data) {
    auto* w = static_cast<CycleWatch*>(data);
    if (!w->on || now == nullptr || in == nullptr || input == nullptr || input->mNumberBuffers == 0) {
      return 0;
    }
    // Due once the cycle's input has come in.
    const uint64_t frames = input->mBuffers[0].mDataByteSize / sizeof(float) / std::max(1u, input->mBuffers[0].mNumberChannels);
    const uint64_t due = in->mHostTime + frames * 1000000000ull / kRate;
    if (w->late.size() < w->late.capacity()) w->late.push_back(uint32_t(now->mHostTime > due ? (now->mHostTime - due) / 1000 : 0));
    return 0;
  }
};

// CPUs this process may run on (taskset).
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// What the box heard of the ramp: steps of one are good; a larger step
// lost frames, a step back (or none) replayed some, zeros are silence.
struct RampCheck {
  uint64_t frames = 0, lost = 0, replayed = 0, inserted = 0;
  void Over(const std::vector<int32_t>& words) {
    size_t first = 0;
    while (first < words.size() && words[first] == 0) first++;
    size_t last = words.size();
    while (last > first && words[last - 1] == 0) last--;
    int64_t prev = -1;
    for (size_t i = first; i < last; i++) {
      const int64_t k = words[i] >> 8;
      frames++;
      if (k == 0) {
        inserted++;
        continue;
      }
      if (prev >= 0 && k != prev + 1 && !(prev == 0x7FFFFF && k == 1)) {
        if (k > prev + 1) {
          lost += uint64_t(k - prev - 1);
        } else {
          replayed += uint64_t(prev - k + 1);
        }
      }
      prev = k;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 60.0;
  setenv("VXO_LOG_STDERR", "1", 1);  // the bridge's lines beside the figures
  const std::string server = "vxo-bench-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  const pid_t jackd = Spawn({"jackd", "-n", server, "-d", "dummy", "-r", std::to_string(kRate), "-p", "256"}, true);
  if (jackd == 0) {
    std::fprintf(stderr, "no jackd\n");
    return 1;
  }
  Probe probe;
  for (int i = 0; i < 100 && probe.client == nullptr; i++) {
    probe.client = jack_client_open("vxo-bench", JackNoStartServer, nullptr);
    if (probe.client == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (probe.client == nullptr) {
    std::fprintf(stderr, "the JACK server did not start\n");
    End(jackd);
    return 1;
  }

  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  VXOAudioDriverLoad();
  vxo::kernel::server::UseBus(machine.bus);
  UInt32 size = 0;
  AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
  std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
  AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
  for (AudioDeviceID d : devices) {
    const AudioStreamBasicDescription f = {Float64(kRate), kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    AudioDeviceSetProperty(d, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof f, &f);
  }
  vxo::clock::SleepFor(500 * 1000000ull);  // the rate check follows
  auto& stream = machine.boxes[0]->Stream();
  stream.SetTone(0, float(kToneHz), kToneAmplitude);
  stream.KeepHeard(uint32_t((seconds + 10) * kRate));
  vxo::coreaudio::StartJackBridge();

  // The client's first ports, once published.
  std::string playback, capture;
  for (int i = 0; i < 200 && (playback.empty() || capture.empty()); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const char** ports = jack_get_ports(probe.client, nullptr, nullptr, 0);  // (a pattern is a regular expression)
    for (size_t p = 0; ports != nullptr && ports[p] != nullptr; p++) {
      const std::string name = ports[p];
      if (name.rfind(kClient + ":", 0) != 0) continue;
      if (playback.empty() && name.find(":playback ") != std::string::npos) playback = name;
      if (capture.empty() && name.find(":capture ") != std::string::npos) capture = name;
    }
    if (ports != nullptr) jack_free(ports);
  }
  if (playback.empty() || capture.empty()) {
    std::fprintf(stderr, "the box's client was not published\n");
    End(jackd);
    return 1;
  }
  probe.out = jack_port_register(probe.client, "ramp", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  probe.in = jack_port_register(probe.client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(probe.client, Probe::Process, &probe);
  jack_set_xrun_callback(probe.client, Probe::Xrun, &probe);
  jack_activate(probe.client);
  jack_connect(probe.client, "vxo-bench:ramp", playback.c_str());
  jack_connect(probe.client, capture.c_str(), "vxo-bench:tone");
  std::this_thread::sleep_for(std::chrono::seconds(1));

  CycleWatch watch;
  watch.late.reserve(size_t((seconds + 5) * kRate / 16));
  for (AudioDeviceID d : devices) {
    AudioDeviceAddIOProc(d, CycleWatch::Proc, &watch);
    AudioDeviceStart(d, CycleWatch::Proc);
  }

  // Every core busy.
  const unsigned cores = UsableCores();
  const pid_t stress = Spawn({"stress-ng", "--cpu", std::to_string(cores), "--quiet"}, true);
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  if (stress == 0) {
    for (unsigned i = 0; i < cores; i++) {
      spinners.emplace_back([&stop] {
        volatile double x = 1;
        while (!stop) x = x * 1.0000001 + 1e-9;
      });
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  probe.toneBreaks = 0;
  probe.toneFrames = 0;
  probe.xruns = 0;
  probe.missed = 0;
  const std::vector<Device*> drivers = Drivers();
  const VXOStreamCounters driverBefore = drivers.empty() ? VXOStreamCounters{} : drivers[0]->QueryStreamCounters();
  const vxo::sim::BoxStreamCounters boxBefore = stream.Counters();
  vxo::kernel::ClearKernelThreadTimings();
  watch.on = true;
  probe.playing = true;
  const jack_nframes_t serverFirst = jack_frame_time(probe.client);
  const auto wallFirst = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t(seconds * 1000)));
  const jack_nframes_t serverFrames = jack_frame_time(probe.client) - serverFirst;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFirst).count();
  probe.playing = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the ring's last frames reach the box
  watch.on = false;
  const uint64_t toneFrames = probe.toneFrames, toneBreaks = probe.toneBreaks, xruns = probe.xruns, probeMissed = probe.missed;
  const VXOStreamCounters driverAfter = drivers.empty() ? VXOStreamCounters{} : drivers[0]->QueryStreamCounters();
  const vxo::sim::BoxStreamCounters boxAfter = stream.Counters();
  End(stress);
  stop = true;
  for (auto& t : spinners) t.join();

  RampCheck ramp;
  ramp.Over(stream.Heard(0));
  jack_deactivate(probe.client);
  jack_client_close(probe.client);
  for (AudioDeviceID d : devices) {
    AudioDeviceStop(d, CycleWatch::Proc);
    AudioDeviceRemoveIOProc(d, CycleWatch::Proc);
  }
  vxo::coreaudio::StopJackBridge();  // its last counts go to the log; the engine's threads end
  std::printf("\n%.0f s at %u Hz through JACK (dummy, 256-frame periods), %u cores busy (%s)\n", seconds,
              unsigned(kRate), cores, stress != 0 ? "stress-ng" : "spinning threads");
  std::printf("  playback, the ramp at the box: %llu frames, %llu lost, %llu replayed, %llu of silence inserted\n",
              (unsigned long long)ramp.frames, (unsigned long long)ramp.lost, (unsigned long long)ramp.replayed,
              (unsigned long long)ramp.inserted);
  std::printf("  capture, the box's tone at the client: %llu frames, %llu breaks\n", (unsigned long long)toneFrames,
              (unsigned long long)toneBreaks);
  // A server whose cycles come late and are not made up runs slow against
  // the box: the bridge then leaves frames out, and counts them.
  std::printf("  the server's clock: %.1f frames a second of real time (the box's: %u)\n", serverFrames / wall,
              unsigned(kRate));
  if (!devices.empty()) {
    auto get = [&](bool input, AudioDevicePropertyID property) {
      UInt32 v = 0, bytes = sizeof v;
      AudioDeviceGetProperty(devices[0], 0, input, property, &bytes, &v);
      return unsigned(v);
    };
    std::printf("  the device: %u-frame buffer; output: safety offset %u, latency %u frames; input: %u, %u\n",
                get(false, kAudioDevicePropertyBufferFrameSize), get(false, kAudioDevicePropertySafetyOffset),
                get(false, kAudioDevicePropertyLatency), get(true, kAudioDevicePropertySafetyOffset),
                get(true, kAudioDevicePropertyLatency));
  }
  std::printf("  the server: %llu xruns, %llu frames of cycles run without the probe\n", (unsigned long long)xruns,
              (unsigned long long)probeMissed);
  std::vector<uint32_t> late = watch.late;
  std::sort(late.begin(), late.end());
  auto over = [&](uint32_t micros) { return late.end() - std::upper_bound(late.begin(), late.end(), micros); };
  if (!late.empty()) {
    std::printf("  the HAL's cycles: %zu, late median %u us, 99.9 %% %u us, max %u us; %lld over 5 ms, %lld over 10 ms\n",
                late.size(), late[late.size() / 2], late[std::min(late.size() - 1, late.size() * 999 / 1000)],
                late.back(), (long long)over(5000), (long long)over(10000));
  }
  std::printf("  the driver: %llu watchdog outputs, %llu frames written after their packets were sent, %llu frames "
              "sent unwritten, %u repacketised, %u underruns, %u late wake-ups\n",
              (unsigned long long)(driverAfter.watchdogOutputs - driverBefore.watchdogOutputs),
              (unsigned long long)(driverAfter.lateOutputFrames - driverBefore.lateOutputFrames),
              (unsigned long long)(driverAfter.unwrittenFramesSent - driverBefore.unwrittenFramesSent),
              unsigned(driverAfter.repacketised - driverBefore.repacketised),
              unsigned(driverAfter.underruns - driverBefore.underruns),
              unsigned(driverAfter.lateWakeups - driverBefore.lateWakeups));
  const std::vector<vxo::kernel::KernelThreadTiming> timings = vxo::kernel::EndedKernelThreadTimings();
  for (size_t i = 0; i < timings.size(); i++) {
    const auto& t = timings[i];
    std::printf("  kernel thread %zu: %llu wake-ups, late median %llu us, 99.9 %% %llu us, max %llu us\n", i,
                (unsigned long long)t.wakeups, (unsigned long long)t.medianMicros, (unsigned long long)t.p999Micros,
                (unsigned long long)t.maxMicros);
  }
  std::printf("  the box: %llu packets heard, %llu stale, %llu cycles missing\n",
              (unsigned long long)(boxAfter.packetsHeard - boxBefore.packetsHeard),
              (unsigned long long)(boxAfter.stalePackets - boxBefore.stalePackets),
              (unsigned long long)(boxAfter.missingCycles - boxBefore.missingCycles));
  std::printf("  target: 0 lost, 0 replayed, 0 inserted, 0 breaks\n");
  AudioHardwareUnload();
  vxo::kernel::server::UseBus(nullptr);
  VXOAudioDriverUnload();
  End(jackd);
  return 0;
}
