// Playback and capture through JACK on a loaded machine, on the real
// clock: a JACK server of the benchmark's own (jackd, dummy back end, 48
// kHz, 256-frame periods), one emulated TRV-8 whose device the bridge
// publishes, and a JACK client of the benchmark's that plays a ramp (one
// step a frame) into the box's first output and listens to the box's
// 1 kHz tone on its first capture port, while `stress-ng --cpu N` (when
// installed; else spinning threads) keeps every core busy. Prints what the
// box heard of the ramp (frames lost, replayed, silence inserted) and the
// breaks in the tone the client heard, beside the bridge's own counts
// (its log lines). Target: none of either.
//   build/bin/bench_jack_stream [SECONDS]   (default 60)
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/VandorixAudioDriver.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/AudioHardwareJack.h"
#include "platform/kernel/IOKitServer.h"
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

  static int Process(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<Probe*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(p->out, frames));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p->in, frames));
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
  jack_activate(probe.client);
  jack_connect(probe.client, "vxo-bench:ramp", playback.c_str());
  jack_connect(probe.client, capture.c_str(), "vxo-bench:tone");
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // Every core busy.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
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
  probe.playing = true;
  const jack_nframes_t serverFirst = jack_frame_time(probe.client);
  const auto wallFirst = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t(seconds * 1000)));
  const jack_nframes_t serverFrames = jack_frame_time(probe.client) - serverFirst;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFirst).count();
  probe.playing = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the ring's last frames reach the box
  const uint64_t toneFrames = probe.toneFrames, toneBreaks = probe.toneBreaks;
  End(stress);
  stop = true;
  for (auto& t : spinners) t.join();

  RampCheck ramp;
  ramp.Over(stream.Heard(0));
  jack_deactivate(probe.client);
  jack_client_close(probe.client);
  vxo::coreaudio::StopJackBridge();  // its last counts go to the log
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
  std::printf("  target: 0 lost, 0 replayed, 0 inserted, 0 breaks\n");
  AudioHardwareUnload();
  vxo::kernel::server::UseBus(nullptr);
  VXOAudioDriverUnload();
  End(jackd);
  return 0;
}
