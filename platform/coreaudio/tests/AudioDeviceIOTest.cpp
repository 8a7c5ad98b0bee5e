// A device's I/O on the virtual clock: procedures called once a buffer
// with their box's frames and time stamps, started with and without a
// procedure, stream usage, stop and removal, time translation, and the
// test hooks (buffer size, jumps, stalls, offsets, a fed channel).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/cf/CFString.h"
#include "platform/coreaudio/AudioHardware.h"

namespace {

constexpr UInt32 kRate = 48000;
constexpr UInt32 kInputs = 4;

// Input c at box frame f reads c * 1e-3 + (f mod 1000) * 1e-6: each sample tells where it came from.
float Marker(UInt32 channel, UInt64 frame) { return float(channel) * 1e-3f + float(frame % 1000) * 1e-6f; }

class RampBackend : public vxo::coreaudio::DeviceBackend {
 public:
  std::string UID() const override { return "ramp"; }
  UInt32 Channels(Boolean isInput) const override { return isInput ? kInputs : 2; }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    *f = {double(kRate), kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription&) override { return 0; }
  OSStatus GetClockSource(UInt32* s) override {
    *s = 0;
    return 0;
  }
  OSStatus SetClockSource(UInt32) override { return 0; }
  OSStatus StartIO() override {
    starts++;
    return 0;
  }
  void StopIO() override { stops++; }
  void ReadInput(UInt64 frame, UInt32 frames, Float32* const* channels, UInt32 count) override {
    for (UInt32 c = 0; c < count; c++)
      for (UInt32 i = 0; i < frames; i++) channels[c][i] = Marker(c, frame + i);
  }
  std::atomic<int> starts{0}, stops{0};
};

struct Call {
  Float64 sampleTime;
  UInt64 hostTime;
  UInt32 frames;
  std::vector<bool> present;   // per input buffer: data handed over
  std::vector<float> first;    // per input buffer: its first sample
};

struct Recorder {
  std::mutex lock;
  std::vector<Call> calls;
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inTime,
                       AudioBufferList*, const AudioTimeStamp*, void* client) {
    auto* self = static_cast<Recorder*>(client);
    Call c{inTime->mSampleTime, inTime->mHostTime, in->mBuffers[0].mDataByteSize / 4, {}, {}};
    for (UInt32 b = 0; b < in->mNumberBuffers; b++) {
      c.present.push_back(in->mBuffers[b].mData != nullptr);
      c.first.push_back(in->mBuffers[b].mData ? static_cast<float*>(in->mBuffers[b].mData)[0] : -1);
    }
    std::lock_guard g(self->lock);
    self->calls.push_back(c);
    return 0;
  }
  std::vector<Call> Take() {
    std::lock_guard g(lock);
    return std::exchange(calls, {});
  }
};

class DeviceIOTest : public testing::Test {
 public:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    device = vxo::coreaudio::PublishDevice(backend);
    UInt32 frames = 1024;
    ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, 4, &frames), 0);
    ASSERT_EQ(AudioDeviceAddIOProc(device, Recorder::Proc, &recorder), 0);
  }
  void TearDown() override {
    AudioDeviceRemoveIOProc(device, Recorder::Proc);
    vxo::coreaudio::WithdrawDevice(device);
    vxo::clock::UseVirtualClock(false);
  }
  // The clock moves by that many buffers of 1024 frames; the device follows.
  void Buffers(double n) {
    vxo::clock::Advance(uint64_t(n * 1024 * vxo::clock::kNanosPerSecond / kRate));
    ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  }
  std::shared_ptr<RampBackend> backend = std::make_shared<RampBackend>();
  AudioDeviceID device = 0;
  Recorder recorder;
};

TEST_F(DeviceIOTest, ProceduresRunOnceABufferWithTheirBoxsFrames) {
  ASSERT_EQ(AudioDeviceStart(device, Recorder::Proc), 0);
  Buffers(10);
  const std::vector<Call> calls = recorder.Take();
  ASSERT_GE(calls.size(), size_t(9));
  ASSERT_LE(calls.size(), size_t(11));
  for (size_t i = 0; i < calls.size(); i++) {
    const Call& c = calls[i];
    EXPECT_EQ(c.frames, 1024u);
    EXPECT_EQ(UInt64(c.sampleTime) % 1024, 0u);
    if (i > 0) { EXPECT_EQ(c.sampleTime - calls[i - 1].sampleTime, 1024.0); }
    ASSERT_EQ(c.present.size(), size_t(kInputs));
    for (UInt32 b = 0; b < kInputs; b++) EXPECT_FLOAT_EQ(c.first[b], Marker(b, UInt64(c.sampleTime)));
    // Host time and sample time are one time line.
    AudioTimeStamp in{}, out{};
    in.mHostTime = c.hostTime;
    in.mFlags = kAudioTimeStampHostTimeValid;
    out.mFlags = kAudioTimeStampSampleTimeValid;
    ASSERT_EQ(AudioDeviceTranslateTime(device, &in, &out), 0);
    EXPECT_NEAR(out.mSampleTime, c.sampleTime, 1.0);
  }
  // The nanoseconds of host time.
  EXPECT_EQ(AudioConvertHostTimeToNanos(AudioConvertNanosToHostTime(12345)), 12345u);
  EXPECT_EQ(AudioGetCurrentHostTime(), vxo::clock::Now());
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyActualSampleRate, &size, &rate), 0);
  EXPECT_EQ(rate, double(kRate));

  // Stopped, the procedure is not called again and the device's I/O ends.
  ASSERT_EQ(AudioDeviceStop(device, Recorder::Proc), 0);
  recorder.Take();
  Buffers(5);
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_EQ(backend->stops.load(), 1);
  AudioTimeStamp now{};
  EXPECT_EQ(AudioDeviceGetCurrentTime(device, &now), OSStatus(kAudioHardwareNotRunningError));
}

TEST_F(DeviceIOTest, StartedWithoutAProcedureTheDeviceRunsAndCallsNone) {
  ASSERT_EQ(AudioDeviceStart(device, nullptr), 0);
  Buffers(4);
  EXPECT_TRUE(recorder.Take().empty());
  AudioTimeStamp now{};
  ASSERT_EQ(AudioDeviceGetCurrentTime(device, &now), 0);
  EXPECT_NEAR(now.mSampleTime, double(vxo::clock::Now()) * kRate / vxo::clock::kNanosPerSecond, 1.0);
  // The procedure joins the running device; one start of the provider serves both.
  ASSERT_EQ(AudioDeviceStart(device, Recorder::Proc), 0);
  Buffers(3);
  EXPECT_FALSE(recorder.Take().empty());
  EXPECT_EQ(backend->starts.load(), 1);
  AudioDeviceStop(device, Recorder::Proc);
  AudioDeviceStop(device, nullptr);
  EXPECT_EQ(backend->stops.load(), 1);
}

TEST_F(DeviceIOTest, StreamUsageSwitchesInputsOff) {
  std::vector<UInt8> bytes(AudioStreamUsageSize(kInputs));
  auto* usage = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(bytes.data());
  usage->mIOProc = reinterpret_cast<void*>(Recorder::Proc);
  usage->mNumberStreams = kInputs;
  for (UInt32 s = 0; s < kInputs; s++) usage->mStreamIsOn[s] = s != 2;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyIOProcStreamUsage,
                                   UInt32(bytes.size()), usage), 0);
  ASSERT_EQ(AudioDeviceStart(device, Recorder::Proc), 0);
  Buffers(3);
  const std::vector<Call> calls = recorder.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].present, (std::vector<bool>{true, true, false, true}));
  // A usage for a procedure the device does not know is refused.
  usage->mIOProc = nullptr;
  EXPECT_NE(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyIOProcStreamUsage,
                                   UInt32(bytes.size()), usage), 0);
  AudioDeviceStop(device, Recorder::Proc);
}

// The hooks bend the device's time line as a real device's faults do.
TEST_F(DeviceIOTest, Hooks) {
  struct Case {
    const char* name;
    std::function<void(DeviceIOTest&)> hook;
    std::function<void(const std::vector<Call>&)> check;  // the last call before the hook first
  };
  const Case cases[] = {
      {"buffer size", [](DeviceIOTest& t) { vxo::coreaudio::SetIOBufferFrames(t.device, 2048); },
       [](const std::vector<Call>& calls) {
         ASSERT_GE(calls.size(), size_t(2));
         for (size_t i = 1; i < calls.size(); i++) EXPECT_EQ(calls[i].frames, 2048u);
       }},
      {"jump", [](DeviceIOTest& t) { vxo::coreaudio::InjectSampleTimeJump(t.device, 512); },
       [](const std::vector<Call>& calls) {
         ASSERT_GE(calls.size(), size_t(3));
         EXPECT_EQ(calls[1].sampleTime - calls[0].sampleTime, 1024.0 + 512.0);
         EXPECT_EQ(calls[2].sampleTime - calls[1].sampleTime, 1024.0);
       }},
      {"stall", [](DeviceIOTest& t) {
         vxo::coreaudio::StallDevice(t.device, true);
         t.Buffers(5);
         EXPECT_TRUE(t.recorder.Take().empty());
         vxo::coreaudio::StallDevice(t.device, false);
       },
       [](const std::vector<Call>& calls) {
         ASSERT_FALSE(calls.empty());  // on from where the clock is, the stalled cycles skipped
       }},
      {"fed channel", [](DeviceIOTest& t) {
         AudioTimeStamp now{};
         AudioDeviceGetCurrentTime(t.device, &now);
         const UInt64 next = (UInt64(now.mSampleTime) / 1024 + 1) * 1024;
         vxo::coreaudio::FeedInputChannel(t.device, 1, std::vector<Float32>(1024, 0.25f), next);
       },
       [](const std::vector<Call>& calls) {
         int fed = 0;
         for (const Call& c : calls) fed += c.first[1] == 0.25f;  // the cycle that begins at the fed frames
         EXPECT_EQ(fed, 1);
         for (const Call& c : calls) EXPECT_FLOAT_EQ(c.first[0], Marker(0, UInt64(c.sampleTime)));
       }},
  };
  ASSERT_EQ(AudioDeviceStart(device, Recorder::Proc), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffers(2);
    std::vector<Call> calls = recorder.Take();
    ASSERT_FALSE(calls.empty());
    calls.erase(calls.begin(), calls.end() - 1);
    c.hook(*this);
    Buffers(4);
    for (const Call& call : recorder.Take()) calls.push_back(call);
    c.check(calls);
    vxo::coreaudio::SetIOBufferFrames(device, 0);
  }
  AudioDeviceStop(device, Recorder::Proc);
}

}  // namespace

// A device with a stereo input stream "Mic" and eight mono outputs: its
// names, rates and buffer range, and the stream's channels interleaved in
// the procedure's one buffer.
class MicBackend : public RampBackend {
 public:
  std::string UID() const override { return "mic"; }
  std::string Name() const override { return "Mic Box"; }
  UInt32 Channels(Boolean isInput) const override { return isInput ? 2 : 8; }
  std::vector<UInt32> StreamLayout(Boolean isInput) const override {
    return isInput ? std::vector<UInt32>{2} : std::vector<UInt32>{};
  }
  std::string StreamName(Boolean isInput, UInt32 stream) const override {
    return isInput && stream == 0 ? "Mic" : "";
  }
  std::vector<AudioValueRange> NominalRates() const override { return {{44100, 48000}, {96000, 96000}}; }
  AudioValueRange BufferFrameSizeRange() const override { return {14, 4096}; }
};

struct Interleaved {
  std::mutex lock;
  UInt32 channels = 0, outputs = 0;
  float samples[4] = {};
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                       AudioBufferList* out, const AudioTimeStamp*, void* client) {
    auto* self = static_cast<Interleaved*>(client);
    std::lock_guard g(self->lock);
    self->channels = in->mBuffers[0].mNumberChannels;
    self->outputs = out->mNumberBuffers;
    std::memcpy(self->samples, in->mBuffers[0].mData, sizeof self->samples);
    return 0;
  }
};

TEST(StreamLayout, AStereoStreamHasItsNameRatesAndInterleavedChannels) {
  vxo::clock::UseVirtualClock(true);
  const AudioDeviceID device = vxo::coreaudio::PublishDevice(std::make_shared<MicBackend>());
  CFStringRef name = nullptr;
  UInt32 size = sizeof name;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioObjectPropertyName, &size, &name), 0);
  EXPECT_EQ(vxo::cf::UTF8Of(name), "Mic Box");
  CFRelease(name);

  AudioStreamID streams[4];
  size = sizeof streams;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyStreams, &size, streams), 0);
  ASSERT_EQ(size, sizeof(AudioStreamID));
  size = sizeof name;
  ASSERT_EQ(AudioStreamGetProperty(streams[0], 0, kAudioObjectPropertyName, &size, &name), 0);
  EXPECT_EQ(vxo::cf::UTF8Of(name), "Mic");
  CFRelease(name);
  EXPECT_EQ(AudioStreamGetProperty(0xFFFF, 0, kAudioObjectPropertyName, &size, &name),
            OSStatus(kAudioHardwareBadDeviceError));

  std::vector<UInt8> list(AudioBufferListSize(8));
  size = UInt32(list.size());
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyStreamConfiguration, &size, list.data()), 0);
  auto* config = reinterpret_cast<AudioBufferList*>(list.data());
  ASSERT_EQ(config->mNumberBuffers, 1u);
  EXPECT_EQ(config->mBuffers[0].mNumberChannels, 2u);
  size = UInt32(list.size());
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyStreamConfiguration, &size, list.data()), 0);
  EXPECT_EQ(config->mNumberBuffers, 8u);

  AudioValueRange ranges[10];
  size = sizeof ranges;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyAvailableNominalSampleRates, &size, ranges), 0);
  ASSERT_EQ(size, 2 * sizeof(AudioValueRange));
  EXPECT_EQ(ranges[1].mMaximum, 96000.0);
  AudioValueRange range;
  size = sizeof range;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyBufferFrameSizeRange, &size, &range), 0);
  EXPECT_EQ(range.mMinimum, 14.0);
  EXPECT_EQ(range.mMaximum, 4096.0);
  // 'fsiz' stays within the range.
  for (UInt32 frames : {8192u, 13u}) {
    EXPECT_NE(AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, 4, &frames), 0);
  }
  UInt32 frames = 256;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, 4, &frames), 0);

  Interleaved seen;
  ASSERT_EQ(AudioDeviceAddIOProc(device, Interleaved::Proc, &seen), 0);
  ASSERT_EQ(AudioDeviceStart(device, Interleaved::Proc), 0);
  vxo::clock::Advance(uint64_t(4.0 * 256 * vxo::clock::kNanosPerSecond / kRate));
  ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  AudioDeviceRemoveIOProc(device, Interleaved::Proc);
  {
    std::lock_guard g(seen.lock);
    EXPECT_EQ(seen.channels, 2u);
    EXPECT_EQ(seen.outputs, 8u);
    // Frame 0 of channels 0 and 1, then frame 1 of both.
    const float f0 = seen.samples[0] - Marker(0, 0);
    EXPECT_NEAR(seen.samples[1] - seen.samples[0], Marker(1, 0) - Marker(0, 0), 1e-7f) << f0;
    EXPECT_NEAR(seen.samples[2] - seen.samples[0], 1e-6f, 1e-7f);
  }
  vxo::coreaudio::WithdrawDevice(device);
  vxo::clock::UseVirtualClock(false);
}

namespace {

// A box whose clock runs 0.5 % slow, telling the wraps of an 8192-frame
// buffer as a driver does: the host time at which frame kBase + 8192 k
// passed, from kFirst on.
class SlowClockBackend : public RampBackend {
 public:
  static constexpr UInt64 kBase = 8192 * 1000;
  explicit SlowClockBackend(UInt64 first) : fFirst(first) {}
  bool HasOwnClock() const override { return true; }
  bool ZeroTimeStamp(UInt64* frame, UInt64* host, UInt64* seed) override {
    const UInt64 now = vxo::clock::Now();
    if (now < fFirst) return false;
    const UInt64 wraps = BoxFrames(now - fFirst) / 8192;
    *frame = kBase + wraps * 8192;
    *host = HostOf(*frame);
    *seed = 1;
    return true;
  }
  // The host time at which the box's frame passed.
  UInt64 HostOf(UInt64 frame) const {
    return fFirst + UInt64((unsigned __int128)(frame - kBase) * 1000 * vxo::clock::kNanosPerSecond / (UInt64(kRate) * 995));
  }
  static UInt64 BoxFrames(UInt64 nanos) {
    return UInt64((unsigned __int128)nanos * kRate * 995 / (1000 * vxo::clock::kNanosPerSecond));
  }

 private:
  const UInt64 fFirst;
};

// An IOProc that keeps the input time of every cycle.
struct Seen {
  std::mutex lock;
  std::vector<AudioTimeStamp> times;
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp* inTime,
                       AudioBufferList*, const AudioTimeStamp*, void* client) {
    auto* self = static_cast<Seen*>(client);
    std::lock_guard g(self->lock);
    self->times.push_back(*inTime);
    return 0;
  }
};

}  // namespace

TEST(OwnClock, CyclesFollowTheProvidersStampsFromTheFirstOn) {
  vxo::clock::UseVirtualClock(true);
  auto backend = std::make_shared<SlowClockBackend>(vxo::clock::Now() + 20 * 1000000ull);
  const AudioDeviceID device = vxo::coreaudio::PublishDevice(backend);
  UInt32 frames = 1024;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, 4, &frames), 0);
  Seen seen;
  ASSERT_EQ(AudioDeviceAddIOProc(device, Seen::Proc, &seen), 0);
  ASSERT_EQ(AudioDeviceStart(device, Seen::Proc), 0);
  // Nothing runs before the box's first stamp.
  vxo::clock::Advance(15 * 1000000ull);
  ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  EXPECT_EQ(vxo::coreaudio::DeviceCycleCount(device), 0u);
  for (int i = 0; i < 300; i++) {
    vxo::clock::Advance(10 * 1000000ull);
    ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  }
  AudioDeviceStop(device, Seen::Proc);
  std::lock_guard g(seen.lock);
  ASSERT_GT(seen.times.size(), 100u);
  EXPECT_GE(seen.times.front().mSampleTime, Float64(SlowClockBackend::kBase));
  for (size_t i = 1; i < seen.times.size(); i++) {
    const AudioTimeStamp& t = seen.times[i];
    ASSERT_EQ(t.mSampleTime - seen.times[i - 1].mSampleTime, 1024.0);
    // On the box's own time line, not the nominal rate's (3 s at 0.5 %
    // would be 15 ms apart); its pace is known from the second stamp on.
    const bool paced = t.mSampleTime >= Float64(SlowClockBackend::kBase + 16384);
    EXPECT_NEAR(double(t.mHostTime), double(backend->HostOf(UInt64(t.mSampleTime))), paced ? 1000.0 : 1000000.0) << i;
    if (paced) { EXPECT_NEAR(t.mRateScalar, 0.995, 1e-6) << i; }
  }
  AudioDeviceRemoveIOProc(device, Seen::Proc);
  vxo::coreaudio::WithdrawDevice(device);
  vxo::clock::UseVirtualClock(false);
}

namespace {

// A box that numbers its frames on host time at the nominal rate but runs
// 0.5 % slow from the start host time on, with its first stamp 30 ms after
// the start and one stamp placed 400 ms late (a round of the driver's that
// came too late to place its wrap), as an engine tells them.
class EngineLikeBackend : public RampBackend {
 public:
  explicit EngineLikeBackend(UInt64 start) : fStart(start), fStartFrame(NominalFrame(start) / 8192 * 8192) {}
  bool HasOwnClock() const override { return true; }
  bool NominalLineUntilStamped() const override { return true; }
  bool ZeroTimeStamp(UInt64* frame, UInt64* host, UInt64* seed) override {
    const UInt64 now = vxo::clock::Now();
    if (now < fStart + 30 * 1000000ull) return false;
    const UInt64 wraps = NominalFrame(now - fStart) * 995 / 1000 / 8192;
    *frame = fStartFrame + wraps * 8192;
    *host = HostOf(*frame) + (wraps == 5 ? 400 * 1000000ull : 0);
    *seed = 7;
    return true;
  }
  UInt64 HostOf(UInt64 frame) const {
    const UInt64 start = HostOfNominal(fStartFrame);
    return start + UInt64((unsigned __int128)(frame - fStartFrame) * 1000 * vxo::clock::kNanosPerSecond / (UInt64(kRate) * 995));
  }
  static UInt64 NominalFrame(UInt64 host) { return UInt64((unsigned __int128)host * kRate / vxo::clock::kNanosPerSecond); }
  static UInt64 HostOfNominal(UInt64 frame) {
    return UInt64(((unsigned __int128)frame * vxo::clock::kNanosPerSecond + kRate - 1) / kRate);
  }

 private:
  const UInt64 fStart, fStartFrame;
};

}  // namespace

// Before the first stamp the cycles run on the nominal line from the start
// (they are what would drive the box's input); then they follow the stamps
// without a break, and a stamp off the line does not move it.
TEST(OwnClock, ANominalLineRunsUntilTheFirstStampAndAStampOffTheLineIsSkipped) {
  vxo::clock::UseVirtualClock(true);
  const UInt64 start = vxo::clock::Now();
  auto backend = std::make_shared<EngineLikeBackend>(start);
  const AudioDeviceID device = vxo::coreaudio::PublishDevice(backend);
  UInt32 frames = 512;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, 4, &frames), 0);
  Seen seen;
  ASSERT_EQ(AudioDeviceAddIOProc(device, Seen::Proc, &seen), 0);
  ASSERT_EQ(AudioDeviceStart(device, Seen::Proc), 0);
  vxo::clock::Advance(25 * 1000000ull);
  ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  EXPECT_GE(vxo::coreaudio::DeviceCycleCount(device), 1u) << "no cycle before the first stamp";
  for (int i = 0; i < 150; i++) {
    vxo::clock::Advance(10 * 1000000ull);
    ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  }
  AudioDeviceStop(device, Seen::Proc);
  std::lock_guard g(seen.lock);
  ASSERT_GT(seen.times.size(), 100u);
  // The first cycle is the start's, before any stamp.
  EXPECT_EQ(UInt64(seen.times.front().mSampleTime), EngineLikeBackend::NominalFrame(start) / 512 * 512);
  for (size_t i = 1; i < seen.times.size(); i++) {
    const AudioTimeStamp& t = seen.times[i];
    ASSERT_EQ(t.mSampleTime - seen.times[i - 1].mSampleTime, 512.0) << i;
    // Once paced (two good wraps), on the box's line: the late stamp
    // would put it 400 ms off.
    if (t.mSampleTime >= Float64(EngineLikeBackend::NominalFrame(start) / 8192 * 8192 + 3 * 8192)) {
      EXPECT_NEAR(double(t.mHostTime), double(backend->HostOf(UInt64(t.mSampleTime))), 1000.0) << i;
    }
  }
  AudioDeviceRemoveIOProc(device, Seen::Proc);
  vxo::coreaudio::WithdrawDevice(device);
  vxo::clock::UseVirtualClock(false);
}

namespace {

// A box whose rate changes while it streams, as an engine tells it: each
// rate starts a new time line (a pause and resume) numbered on host time
// at that rate, stamped every 8192 frames from 20 ms after the change.
class RateChangingBackend : public RampBackend {
 public:
  explicit RateChangingBackend(UInt64 start) { Restart(44100, start); }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    std::lock_guard g(fLock);
    *f = {double(fRate), kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return 0;
  }
  bool HasOwnClock() const override { return true; }
  bool NominalLineUntilStamped() const override { return true; }
  bool ZeroTimeStamp(UInt64* frame, UInt64* host, UInt64* seed) override {
    std::lock_guard g(fLock);
    const UInt64 now = vxo::clock::Now();
    if (now < fStart + 20 * 1000000ull) return false;
    const UInt64 wraps = (Frame(now) - fStartFrame) / 8192;
    *frame = fStartFrame + wraps * 8192;
    *host = HostOf(*frame);
    *seed = fSeed;
    return true;
  }
  void Restart(UInt32 rate, UInt64 now) {
    std::lock_guard g(fLock);
    fRate = rate;
    fStart = now;
    fStartFrame = Frame(now) / 8192 * 8192;
    fSeed++;
  }
  UInt64 Frame(UInt64 host) const { return UInt64((unsigned __int128)host * fRate / vxo::clock::kNanosPerSecond); }
  UInt64 HostOf(UInt64 frame) const {
    return UInt64(((unsigned __int128)frame * vxo::clock::kNanosPerSecond + fRate - 1) / fRate);
  }

 private:
  std::mutex fLock;
  UInt32 fRate = 0;
  UInt64 fStart = 0, fStartFrame = 0, fSeed = 0;
};

// Each cycle's input time and when it ran.
struct Timed {
  std::mutex lock;
  std::vector<std::pair<AudioTimeStamp, UInt64>> cycles;
  static OSStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp* inTime,
                       AudioBufferList*, const AudioTimeStamp*, void* client) {
    auto* self = static_cast<Timed*>(client);
    std::lock_guard g(self->lock);
    self->cycles.emplace_back(*inTime, vxo::clock::Now());
    return 0;
  }
};

}  // namespace

// A rate changed while a client streams (44.1 to 48 kHz and back): from
// the cycle after the change the client follows the new rate and period,
// and its cycles stay on the box's time line (before, it kept the old pace
// and fell 8 % of the elapsed time behind).
TEST(OwnClock, ARunningClientFollowsARateChange) {
  vxo::clock::UseVirtualClock(true);
  auto backend = std::make_shared<RateChangingBackend>(vxo::clock::Now());
  const AudioDeviceID device = vxo::coreaudio::PublishDevice(backend);
  UInt32 frames = 512;
  ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, 4, &frames), 0);
  Timed timed;
  ASSERT_EQ(AudioDeviceAddIOProc(device, Timed::Proc, &timed), 0);
  ASSERT_EQ(AudioDeviceStart(device, Timed::Proc), 0);
  auto run = [&](int steps) {
    for (int i = 0; i < steps; i++) {
      vxo::clock::Advance(2 * 1000000ull);
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
    }
  };
  for (UInt32 rate : {48000u, 44100u}) {
    run(500);
    timed.lock.lock();
    timed.cycles.clear();
    timed.lock.unlock();
    backend->Restart(rate, vxo::clock::Now());
    vxo::coreaudio::NotifyPropertyChanged(device, 0, true, kAudioDevicePropertyStreamFormat);
    run(1500);  // 3 s
    Float64 actual = 0;
    UInt32 size = sizeof actual;
    ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyActualSampleRate, &size, &actual), 0);
    EXPECT_EQ(actual, Float64(rate));
    std::lock_guard g(timed.lock);
    const UInt64 period = UInt64(frames) * vxo::clock::kNanosPerSecond / rate;
    // The cycles of the new rate: a buffer apart, as many as 3 s hold.
    const size_t expected = size_t(3 * rate / frames);
    ASSERT_GE(timed.cycles.size(), expected - 3) << rate;
    ASSERT_LE(timed.cycles.size(), expected + 3) << rate;
    for (size_t i = 2; i < timed.cycles.size(); i++) {
      const auto& [t, ran] = timed.cycles[i];
      ASSERT_EQ(t.mSampleTime - timed.cycles[i - 1].first.mSampleTime, Float64(frames)) << rate << " " << i;
      // On the box's line, and run within a period of its last frame.
      EXPECT_NEAR(double(t.mHostTime), double(backend->HostOf(UInt64(t.mSampleTime))), 1000.0) << rate << " " << i;
      const UInt64 due = backend->HostOf(UInt64(t.mSampleTime) + frames);
      EXPECT_LT(ran - std::min(ran, due), period) << rate << " " << i;
    }
  }
  AudioDeviceStop(device, Timed::Proc);
  AudioDeviceRemoveIOProc(device, Timed::Proc);
  vxo::coreaudio::WithdrawDevice(device);
  vxo::clock::UseVirtualClock(false);
}
