// The driver's streams with emulated boxes over the simulated bus, on the
// virtual clock: a HAL client records the box's inputs and plays to its
// outputs; what reached the box is read from the box's listening side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "driver/VandorixAudioDriver.h"
#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/iokit/IOKitLib.h"
#include "platform/kernel/IOKitServer.h"
#include "sim/box/BoxConfig.h"
#include "tests/support/VXOTestSupport.h"

namespace {

constexpr UInt64 kMillis = 1000000ull;

// What one client's I/O procedure saw and played.
struct Client {
  std::mutex mutex;
  std::vector<std::vector<float>> input;  // per channel, from firstFrame on
  SInt64 firstFrame = -1;
  std::vector<float> play;  // per output channel, a constant
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inTime,
                       AudioBufferList* out, const AudioTimeStamp*, void* data) {
    auto* c = static_cast<Client*>(data);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (in != nullptr) {
      if (c->firstFrame < 0) c->firstFrame = SInt64(inTime->mSampleTime);
      c->input.resize(in->mNumberBuffers);
      for (UInt32 b = 0; b < in->mNumberBuffers; b++) {
        const auto* s = static_cast<const float*>(in->mBuffers[b].mData);
        c->input[b].insert(c->input[b].end(), s, s + in->mBuffers[b].mDataByteSize / 4);
      }
    }
    if (out != nullptr) {
      for (UInt32 b = 0; b < out->mNumberBuffers && b < c->play.size(); b++) {
        auto* s = static_cast<float*>(out->mBuffers[b].mData);
        for (UInt32 i = 0; i < out->mBuffers[b].mDataByteSize / 4; i++) s[i] = c->play[b];
      }
    }
    return 0;
  }
};

class StreamingTest : public testing::Test {
 protected:
  void SetUp() override { vxo::clock::UseVirtualClock(true); }
  void TearDown() override {
    AudioHardwareUnload();
    vxo::iokit::UseBus(nullptr);
    VXOAudioDriverUnload();
    vxo::clock::UseVirtualClock(false);
  }
  void Start(const std::string& boxes) {
    machine = vxo::sim::BuildSimMachine(boxes.c_str(), nullptr);
    ASSERT_TRUE(machine.error.empty()) << machine.error;
    VXOAudioDriverLoad();
    vxo::iokit::UseBus(machine.bus);
  }
  AudioDeviceID Device(size_t index) {
    UInt32 size = 0;
    AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
    std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
    AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
    return index < devices.size() ? devices[index] : 0;
  }
  static OSStatus SetRate(AudioDeviceID d, Float64 rate) {
    const AudioStreamBasicDescription f = {rate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return AudioDeviceSetProperty(d, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof f, &f);
  }
  // Runs the clock on in steps, with the HAL's cycles that come due: each
  // period of the streaming threads done (step by step), or the clock moved
  // at once and each thread following with one late period (a jump).
  void Run(UInt64 nanos, UInt64 step, bool jumps) {
    for (UInt64 t = 0; t < nanos; t += step) {
      if (jumps) {
        vxo::clock::Advance(step);
        vxo::kernel::server::StepThreads(0);
      } else {
        vxo::kernel::server::StepThreads(step);
      }
      vxo::kernel::server::SettleTimers();
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
    }
  }

  vxo::sim::SimMachine machine;
};

// The box's tone: input c (from 1) at c x hz, amplitude 10^(-6/20), a
// 24-bit step.
double Tone(UInt32 c, double hz, UInt64 frame, double rate) {
  const double amplitude = std::pow(10.0, -6.0 / 20.0);
  const UInt64 r = UInt64(rate);
  const double cycles = double(((frame % r) * UInt64(c * hz)) % r) / rate;
  return std::nearbyint(std::sin(2 * M_PI * cycles) * amplitude * 8388608.0) / 8388608.0;
}

struct StreamCase {
  UInt32 bufferFrames;
  UInt64 step;
  bool jumps;
};

class HALStreamingTest : public StreamingTest, public testing::WithParamInterface<StreamCase> {};

// Small buffers write behind the watchdog's packets (they are built again);
// large jumps of the clock leave the threads behind the HAL's cycles.
INSTANTIATE_TEST_SUITE_P(Buffers, HALStreamingTest,
                         testing::Values(StreamCase{512, 5 * kMillis, false}, StreamCase{64, 5 * kMillis, false},
                                         StreamCase{1024, 100 * kMillis, true}));

TEST_P(HALStreamingTest, AHALClientRecordsTheBoxsToneAndPlaysToItsOutputs) {
  const StreamCase& c = GetParam();
  Start("TRV-8:1234:tone=1000/-6");
  const AudioDeviceID device = Device(0);
  ASSERT_NE(device, 0u);
  ASSERT_EQ(SetRate(device, 48000), 0);
  Client client;
  client.play = {0.5f, 1.5f, -1.5f};
  machine.boxes[0]->Stream().KeepHeard(48000 * 4);
  UInt32 frames = c.bufferFrames;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames), 0);
  ASSERT_EQ(AudioDeviceAddIOProc(device, Client::Proc, &client), 0);
  ASSERT_EQ(AudioDeviceStart(device, Client::Proc), 0);
  Run(1500 * kMillis, c.step, c.jumps);
  const vxo::sim::BoxStreamCounters counters = machine.boxes[0]->Stream().Counters();
  AudioDeviceStop(device, Client::Proc);
  // Stopping sends the box back to its own channels.
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().talkChannel, 0u);
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().listenChannel, 1u);
  std::lock_guard<std::mutex> lock(client.mutex);
  ASSERT_GE(client.input.size(), 16u);
  // The last second of every channel, sample by sample.
  for (UInt32 c = 0; c < 16; c++) {
    const auto& in = client.input[c];
    ASSERT_GE(in.size(), 48000u);
    long bad = 0;
    for (size_t i = in.size() - 48000; i < in.size(); i++) {
      if (std::fabs(in[i] - Tone(c + 1, 1000, UInt64(client.firstFrame) + i, 48000)) > 1.5 / 8388608.0) bad++;
    }
    EXPECT_EQ(bad, 0) << "input " << c + 1;
  }
  // After a jump the bus sends at once what the HAL could not yet have
  // written: those slots go out stale.
  if (!c.jumps) { EXPECT_EQ(counters.q0, 0x0AC4A201u) << counters.packetsHeard << " heard, " << counters.stalePackets << " stale, q1 " << counters.q1 << " q2 " << counters.q2; }
  EXPECT_GT(counters.talkChannel, 1u);
  EXPECT_GT(counters.listenChannel, 1u);
  EXPECT_EQ(counters.missingCycles, 0u);
  if (!c.jumps) { EXPECT_LT(counters.stalePackets, 8000u); }  // the first ones, before the HAL's output
  auto contains = [&](UInt32 output, UInt32 word) {
    const std::vector<int32_t> heard = machine.boxes[0]->Stream().Heard(output);
    return std::count(heard.begin(), heard.end(), int32_t(word)) > 1000;
  };
  EXPECT_TRUE(contains(0, 0x40000000u));
  EXPECT_TRUE(contains(1, 0x7FFFFFFFu));
  EXPECT_TRUE(contains(2, 0x80000000u));
}

}  // namespace

namespace {

UInt32 DeviceCount() {
  UInt32 size = 0;
  AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
  return size / sizeof(AudioDeviceID);
}

TEST_F(StreamingTest, ARepluggedBoxStreamsAgainOnANewDevice) {
  Start("TRV-8:1234:tone=1000/-6");
  const AudioDeviceID first = Device(0);
  ASSERT_NE(first, 0u);
  ASSERT_EQ(SetRate(first, 48000), 0);
  Client before;
  ASSERT_EQ(AudioDeviceAddIOProc(first, Client::Proc, &before), 0);
  ASSERT_EQ(AudioDeviceStart(first, Client::Proc), 0);
  Run(300 * kMillis, 5 * kMillis, false);
  // Pulled out while streaming: the device goes.
  machine.boxes[0]->Depart();
  for (int i = 0; i < 100 && DeviceCount() != 0; i++) Run(50 * kMillis, 50 * kMillis, true);
  ASSERT_EQ(DeviceCount(), 0u);
  machine.boxes[0]->Arrive();
  for (int i = 0; i < 100 && DeviceCount() == 0; i++) Run(50 * kMillis, 50 * kMillis, true);
  // A new engine behind the device its clients knew (found by its UID).
  const AudioDeviceID second = Device(0);
  ASSERT_EQ(second, first);
  ASSERT_EQ(SetRate(second, 48000), 0);
  Client after;
  after.play = {0.5f};
  ASSERT_EQ(AudioDeviceAddIOProc(second, Client::Proc, &after), 0);
  ASSERT_EQ(AudioDeviceStart(second, Client::Proc), 0);
  const UInt64 heard = machine.boxes[0]->Stream().Counters().packetsHeard;
  machine.boxes[0]->Stream().KeepHeard(48000);
  Run(500 * kMillis, 5 * kMillis, false);
  const vxo::sim::BoxStreamCounters counters = machine.boxes[0]->Stream().Counters();
  AudioDeviceStop(second, Client::Proc);
  EXPECT_GT(counters.packetsHeard, heard + 3000);
  EXPECT_EQ(counters.q0, 0x0AC4A201u);
  EXPECT_EQ(counters.missingCycles, 0u);
  const std::vector<int32_t> out = machine.boxes[0]->Stream().Heard(0);
  EXPECT_GT(std::count(out.begin(), out.end(), int32_t(0x40000000)), 1000);
  std::lock_guard<std::mutex> lock(after.mutex);
  ASSERT_GE(after.input.size(), 1u);
  EXPECT_GT(after.input[0].size(), 12000u);
}

}  // namespace

namespace {

// Every input buffer of the first channel a client's procedure took, at
// its sample time (the box frame); it plays 0.5 to the first output.
struct Takes {
  std::mutex mutex;
  struct Take {
    SInt64 frame;
    std::vector<float> samples;
  };
  std::vector<Take> takes;
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inTime,
                       AudioBufferList* out, const AudioTimeStamp*, void* data) {
    auto* t = static_cast<Takes*>(data);
    if (out != nullptr && out->mNumberBuffers > 0) {
      auto* s = static_cast<float*>(out->mBuffers[0].mData);
      std::fill(s, s + out->mBuffers[0].mDataByteSize / 4, 0.5f);
    }
    if (in == nullptr || in->mNumberBuffers == 0) return 0;
    std::lock_guard<std::mutex> lock(t->mutex);
    const auto* s = static_cast<const float*>(in->mBuffers[0].mData);
    t->takes.push_back({SInt64(inTime->mSampleTime), std::vector<float>(s, s + in->mBuffers[0].mDataByteSize / 4)});
    return 0;
  }
  // What was read: silence until the stream's first frames came in, then
  // the box's tone at each frame.
  struct Verdict {
    size_t frames = 0, silent = 0;  // silent: read before the first tone sample
    long wrong = 0;                 // neither
    SInt64 firstWrong = -1;
  };
  Verdict Check() {
    std::lock_guard<std::mutex> lock(mutex);
    Verdict v;
    bool begun = false;
    for (const Take& t : takes) {
      for (size_t i = 0; i < t.samples.size(); i++) {
        const SInt64 frame = t.frame + SInt64(i);
        const double expected = Tone(1, 1000, UInt64(frame), 48000);
        v.frames++;
        if (std::fabs(t.samples[i] - expected) <= 1.5 / 8388608.0) {
          begun |= expected != 0;
        } else if (!begun && t.samples[i] == 0) {
          v.silent++;
        } else if (v.wrong++ == 0) {
          v.firstWrong = frame;
        }
      }
    }
    return v;
  }
};

struct RestartCase {
  const char* name;
  bool busReset;  // paused and resumed under a running client, else stopped and started by it
};

class RestartTest : public StreamingTest, public testing::WithParamInterface<RestartCase> {};

INSTANTIATE_TEST_SUITE_P(Ways, RestartTest,
                         testing::Values(RestartCase{"StopAndStart", false}, RestartCase{"BusReset", true}),
                         [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// Each new stream of the same device reads as the first one does: silence
// until its first frames come in, then every sample the box's at its
// frame, never the last stream's samples; a client started again, or
// running on through a pause and resume, is heard by the box.
TEST_P(RestartTest, EachStreamReadsTheBoxFromItsFirstFrames) {
  Start("TRV-8:1234:tone=1000/-6");
  const AudioDeviceID device = Device(0);
  ASSERT_NE(device, 0u);
  ASSERT_EQ(SetRate(device, 48000), 0);
  UInt32 frames = 256;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames), 0);
  Takes first;
  ASSERT_EQ(AudioDeviceAddIOProc(device, Takes::Proc, &first), 0);
  ASSERT_EQ(AudioDeviceStart(device, Takes::Proc), 0);
  Run(600 * kMillis, 5 * kMillis, false);
  for (int round = 1; round <= 3; round++) {
    SCOPED_TRACE(round);
    Takes takes;
    if (GetParam().busReset) {
      {
        std::lock_guard<std::mutex> lock(first.mutex);
        first.takes.clear();
      }
      machine.bus->ResetBus();
      Run(50 * kMillis, 5 * kMillis, false);  // the restart timer runs on the device's work loop
      std::lock_guard<std::mutex> lock(first.mutex);
      first.takes.clear();  // what was read while the engine was paused or about to resume
    } else {
      AudioDeviceStop(device, Takes::Proc);
      AudioDeviceRemoveIOProc(device, Takes::Proc);
      Run(50 * kMillis, 5 * kMillis, false);
      ASSERT_EQ(AudioDeviceAddIOProc(device, Takes::Proc, &takes), 0);
      ASSERT_EQ(AudioDeviceStart(device, Takes::Proc), 0);
    }
    machine.boxes[0]->Stream().KeepHeard(48000);  // the new stream's packets only
    Run(600 * kMillis, 5 * kMillis, false);
    const Takes::Verdict v = GetParam().busReset ? first.Check() : takes.Check();
    EXPECT_EQ(v.wrong, 0) << "first wrong sample at box frame " << v.firstWrong << " of " << v.frames;
    EXPECT_GT(v.frames, 24000u);
    EXPECT_LT(v.silent, 4096u);
    // The new stream's packets carry what the client plays: after a resume
    // too, where the client's cycles ran on through the pause.
    EXPECT_EQ(machine.boxes[0]->Stream().Counters().q0, 0x0AC4A201u);
    const std::vector<int32_t> heard = machine.boxes[0]->Stream().Heard(0);
    EXPECT_GT(std::count(heard.begin(), heard.end(), int32_t(0x40000000)), 12000);
  }
  AudioDeviceStop(device, Takes::Proc);
}

}  // namespace
