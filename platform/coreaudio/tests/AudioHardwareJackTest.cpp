// The devices as JACK clients, beside a JACK server of the test's own
// (jackd with its dummy back end): a device at the server's rate appears
// with a port a channel; a JACK client hears the device's input and what
// it plays reaches the device's output; a device at another rate stays
// unpublished. Real clock: JACK runs on its own time.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/AudioHardwareJack.h"
#include "tests/support/VXOTestSupport.h"

extern char** environ;

namespace {

// Two inputs playing 0.25 and -0.5; what the device is given to play is kept.
// (The second box names both its inputs alike; its rate can change.)
class JackBackend : public vxo::coreaudio::DeviceBackend {
 public:
  explicit JackBackend(double rate, bool sameNames = false)
      : fName("Test Box " + std::to_string(int(rate))), fSameNames(sameNames), fRate(rate) {}
  std::string UID() const override { return "jack-test:" + fName; }
  std::string Name() const override { return fName; }
  UInt32 Channels(Boolean) const override { return 2; }
  std::string ChannelName(Boolean isInput, UInt32 channel) const override {
    return (isInput ? "In " : "Out ") + std::to_string(fSameNames ? 1 : channel);
  }
  std::vector<AudioValueRange> NominalRates() const override { return {{44100, 44100}, {48000, 48000}}; }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    *f = fFormat;
    f->mSampleRate = fRate;
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription&) override { return 0; }
  OSStatus GetClockSource(UInt32* s) override {
    *s = 0;
    return 0;
  }
  OSStatus SetClockSource(UInt32) override { return 0; }
  void ReadInput(UInt64, UInt32 frames, Float32* const* channels, UInt32 count) override {
    for (UInt32 c = 0; c < count; c++)
      for (UInt32 i = 0; i < frames; i++) channels[c][i] = c == 0 ? 0.25f : -0.5f;
  }
  void WriteOutput(UInt64, UInt32 frames, const Float32* const* channels, UInt32 count) override {
    for (UInt32 i = 0; count > 1 && i < frames; i++) {
      if (channels[1][i] == 0.125f) played++;
    }
  }
  std::atomic<long> played{0};
  const std::string fName;
  const bool fSameNames;
  std::atomic<double> fRate;
  AudioStreamBasicDescription fFormat = {48000, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
};

struct Probe {
  jack_port_t* in = nullptr;
  jack_port_t* out = nullptr;
  std::atomic<long> heard{0};
  static int Process(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<Probe*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p->in, frames));
    auto* out = static_cast<float*>(jack_port_get_buffer(p->out, frames));
    for (jack_nframes_t i = 0; i < frames; i++) {
      if (in[i] == -0.5f) p->heard++;
      out[i] = 0.125f;
    }
    return 0;
  }
};

TEST(JackBridge, ADeviceAtTheServersRateIsAClientWithAPortAChannel) {
  vxo::test::TempFolder folder{"jack"};
  const std::string server = "vxo-test-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  const char* args[] = {"jackd", "-n", server.c_str(), "-r", "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
  pid_t jackd = 0;
  ASSERT_EQ(posix_spawnp(&jackd, "jackd", nullptr, nullptr, const_cast<char**>(args), environ), 0);
  // Stopped by a terminate on every way out (a killed server stays in
  // JACK's shared registry), and killed only when it does not end: a test
  // left waiting for it would keep it holding JACK's shared state.
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      bool ended = false;
      for (vxo::test::Patience p; p.Left() && !ended;) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      unsetenv("JACK_DEFAULT_SERVER");
    }
  } stop{jackd};
  jack_client_t* probe = nullptr;
  for (vxo::test::Patience p; p.Left() && probe == nullptr;) {
    probe = jack_client_open("probe", JackNoStartServer, nullptr);
    if (probe == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The server itself may not come up on a machine under heavy load.
  if (probe == nullptr) GTEST_SKIP() << "the JACK server did not start";
  auto good = std::make_shared<JackBackend>(48000);
  auto other = std::make_shared<JackBackend>(44100, true);
  const AudioDeviceID a = vxo::coreaudio::PublishDevice(good);
  const AudioDeviceID b = vxo::coreaudio::PublishDevice(other);
  vxo::coreaudio::StartJackBridge();
  const std::string capture = "Test Box 48000:capture In 2", playback = "Test Box 48000:playback Out 2";
  for (vxo::test::Patience p; p.Left() && jack_port_by_name(probe, playback.c_str()) == nullptr;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(jack_port_by_name(probe, capture.c_str()), nullptr);
  EXPECT_NE(jack_port_by_name(probe, "Test Box 48000:capture In 1"), nullptr);
  EXPECT_EQ(jack_port_by_name(probe, "Test Box 44100:capture In 1"), nullptr);  // not at the server's rate
  Probe ports;
  ports.in = jack_port_register(probe, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  ports.out = jack_port_register(probe, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(probe, Probe::Process, &ports);
  ASSERT_EQ(jack_activate(probe), 0);
  EXPECT_EQ(jack_connect(probe, capture.c_str(), "probe:in"), 0);
  EXPECT_EQ(jack_connect(probe, "probe:out", playback.c_str()), 0);
  for (vxo::test::Patience p; p.Left() && (ports.heard < 48000 || good->played < 48000);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(ports.heard.load(), 48000);
  EXPECT_GE(good->played.load(), 48000);

  // The devices follow their rates: the first, now at 44.1 kHz, is
  // unpublished; the second, now at the server's rate, is published, with
  // a port for each of its like-named inputs.
  auto present = [&](const char* name) { return jack_port_by_name(probe, name) != nullptr; };
  good->fRate = 44100;
  vxo::coreaudio::NotifyPropertyChanged(a, 0, true, kAudioDevicePropertyStreamFormat);
  other->fRate = 48000;
  vxo::coreaudio::NotifyPropertyChanged(b, 0, true, kAudioDevicePropertyStreamFormat);
  for (vxo::test::Patience p; p.Left() && (present(capture.c_str()) || !present("Test Box 44100:capture In 1 (2)"));) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(present(capture.c_str()));
  EXPECT_TRUE(present("Test Box 44100:capture In 1"));
  EXPECT_TRUE(present("Test Box 44100:capture In 1 (2)"));
  EXPECT_TRUE(present("Test Box 44100:playback Out 1 (2)"));
  // Back at the server's rate, the first is published again.
  good->fRate = 48000;
  vxo::coreaudio::NotifyPropertyChanged(a, 0, true, kAudioDevicePropertyStreamFormat);
  for (vxo::test::Patience p; p.Left() && !present(capture.c_str());) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(present(capture.c_str()));
  jack_deactivate(probe);
  jack_client_close(probe);
  vxo::coreaudio::StopJackBridge();
  vxo::coreaudio::WithdrawDevice(a);
  vxo::coreaudio::WithdrawDevice(b);
}

}  // namespace
