// The Core Audio driver over devices of the tests' own: device choice and
// its preference, the failures without a device, buffer sizes, channel
// names, and I/O cycles (the routing matrix, play-through, the output
// stream and the real mixer) both through crafted buffer lists and on the
// layer's own I/O thread on the virtual clock.
#include "analyser/KDXCoreAudioDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analyser/tests/AnalyserTestSupport.h"
#include "tests/support/VXOTestSupport.h"
#include "analyser/KDXCoreAudioDriverDialog.h"
#include "analyser/KDXRealMixer.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Resources.h"
#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "platform/core/Clock.h"

namespace {

// A device: inputs and outputs, the input streams' layout and names, the
// buffer range 14..4096 and the rates it can run at.
class Box : public vxo::coreaudio::DeviceBackend {
 public:
  Box(std::string uid, UInt32 inputs, UInt32 outputs) : fUID(std::move(uid)), fIn(inputs), fOut(outputs) {}
  std::string UID() const override { return fUID; }
  std::string Name() const override { return "Box " + fUID; }
  UInt32 Channels(Boolean isInput) const override { return isInput ? fIn : fOut; }
  // Only inputs have a layout. It stays empty unless a test fills it in, so most devices here give
  // channel counts without any stream division.
  std::vector<UInt32> StreamLayout(Boolean isInput) const override { return isInput ? layout : std::vector<UInt32>{}; }
  std::string StreamName(Boolean isInput, UInt32 stream) const override {
    // Streams count from 0. One past the end of the list has the empty name, the same answer as a
    // stream named "".
    return isInput && stream < streamNames.size() ? streamNames[stream] : "";
  }
  std::string ChannelName(Boolean isInput, UInt32 channel) const override {
    // Channels count from 1, unlike streams, hence the minus one: channel 2 reads channelNames[1].
    return isInput && channel <= channelNames.size() ? channelNames[channel - 1] : "";
  }
  std::vector<AudioValueRange> NominalRates() const override { return rates; }
  AudioValueRange BufferFrameSizeRange() const override { return {14, 4096}; }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    // The format describes one channel of 32 bits, 4 bytes to the frame, whatever fIn and fOut
    // say. Only the rate varies.
    std::lock_guard g(lock);
    *f = {rate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription& f) override {
    std::lock_guard g(lock);
    // The rate is the one field kept from the format; a test reads it back to see what reached the
    // device.
    rate = f.mSampleRate;
    return 0;
  }
  OSStatus GetClockSource(UInt32* s) override {
    *s = 0;
    return 0;
  }
  OSStatus SetClockSource(UInt32) override { return 0; }

  std::vector<UInt32> layout;
  std::vector<std::string> streamNames, channelNames;
  // One continuous range, so 48000 is possible without being listed and 192000 is not. A test that
  // needs more replaces it before the driver or dialog looks.
  std::vector<AudioValueRange> rates = {{44100, 96000}};
  mutable std::mutex lock;
  Float64 rate = 48000;

 private:
  std::string fUID;
  UInt32 fIn, fOut;
};

// What the driver's callback was given last.
struct Delivered {
  // Interleaved samples of the latest callback only. The lock is needed because the callback can
  // run on the device's I/O thread while the test reads.
  std::vector<float> frames;
  long calls = 0;
  long userLong = 0;
  std::mutex lock;
};
Delivered gDelivered;

void Callback(SPB* spb, Ptr data, short, long bytes) {
  std::lock_guard g(gDelivered.lock);
  const auto* f = reinterpret_cast<const float*>(data);
  // The byte count becomes a sample count at 4 bytes to a float. Assigning replaces the previous
  // block, so its size shows the length of the last cycle alone.
  gDelivered.frames.assign(f, f + bytes / 4);
  gDelivered.calls++;
  gDelivered.userLong = spb->userLong;
}

// A mixer source that sounds a constant at full gain from the first cycle.
class Constant : public KDXRealChannel {
 public:
  Constant(long frames, float value) : KDXRealChannel(frames, 2), fValue(value) {
    // The previous gain is set along with the current one, so both already agree when the first
    // cycle is mixed. Index 0 is the output the routing test expects in the left channel.
    fGains[0] = fPreviousGains[0] = 1.0f;
  }
  int RenderBuffer(long) override {
    // The whole buffer is refilled at each call and the argument is ignored, so the value never
    // depends on the position.
    for (long k = 0; k < fSize; k++) fBuffer[k] = fValue;
    return 1;
  }
  float fValue;
};

// Every test gets a fresh preference store, a virtual clock and its own devices. Drivers are
// locals of the test bodies and so are destroyed before TearDown removes the hub and the devices
// under them.
class CoreAudioDriverTest : public testing::Test {
 public:
  void SetUp() override {
    // Time now moves only when a test advances it, which makes the number of I/O cycles
    // predictable. TearDown gives the real clock back last.
    vxo::clock::UseVirtualClock(true);
    // The delivery record is global, so the previous test's frames and call count have to be
    // cleared here.
    std::lock_guard g(gDelivered.lock);
    gDelivered.frames.clear();
    gDelivered.calls = 0;
  }
  void TearDown() override {
    delete hub;
    hub = nullptr;
    for (AudioDeviceID d : devices) vxo::coreaudio::WithdrawDevice(d);
    delete app;
    vxo::clock::UseVirtualClock(false);
  }
  std::shared_ptr<Box> Publish(const std::string& uid, UInt32 inputs, UInt32 outputs) {
    auto box = std::make_shared<Box>(uid, inputs, outputs);
    boxes.push_back(box);
    // The index in devices matches the index in boxes, so boxes[0] is the backend behind
    // devices[0]. The box is shared with the layer, which lets a test look at it after publishing.
    devices.push_back(vxo::coreaudio::PublishDevice(box));
    return box;
  }
  // The audio hub with an input ring of this many analyser channels.
  void MakeHub(long channels) {
    hub = new analyser_test::Hub();
    hub->io->SetRingBuffers(new KDXRingBuffer(kRealSample, 4L, channels, 0), nullptr);
    // -1 routes silence. Every entry of both matrices is cleared, so a test sets only the routes
    // it is about.
    for (long a = 0; a < kKDXMatrixSize; a++) hub->io->QueryRoutingMatrix()[a] = -1;
    for (long a = 0; a < kKDXMatrixSize; a++) hub->io->QueryOutputRoutingMatrix()[a] = -1;
  }

  vxo::test::FreshHome home{"coreaudio"};
  // Declared after home, because members are built in that order and the application must find the
  // fresh home in place. TearDown deletes it while home still exists.
  KDXApplication* app = new KDXApplication('zKlz', 'SSnp', "Core Audio Test Prefs", "Core Audio Test");
  std::vector<std::shared_ptr<Box>> boxes;
  std::vector<AudioDeviceID> devices;
  analyser_test::Hub* hub = nullptr;
};

UInt32 StoredDevice() {
  // The value doubles as the default, so 0xDEAD comes back when no device was ever stored. It
  // can't be mistaken for the small indices the tests expect.
  UInt32 v = 0xDEAD;
  QueryPreferenceDefault('cAud', v, v, 'devn');
  return v;
}

TEST_F(CoreAudioDriverTest, WithoutADeviceEveryOperationReportsNoDevice) {
  KDXCoreAudioDriver driver;
  EXPECT_EQ(driver.QueryIsDeviceAvailable(), 0);
  EXPECT_EQ(driver.QueryIsDeviceInstalled(), 0);
  EXPECT_EQ(driver.OpenDevice(), kKDXNoAudioDeviceErr);
  // The calls are wrapped in closures so that one loop can check the error after each and name the
  // one that failed.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Start", [&] { driver.Start(1); }},
      {"Stop", [&] { driver.Stop(); }},
      {"SetSampleRate", [&] { driver.SetSampleRate(48000); }},
      {"CloseDevice", [&] { driver.CloseDevice(); }},
  };
  for (auto& [name, call] : calls) {
    call();
    EXPECT_EQ(driver.QueryLastError(), kKDXNoAudioDeviceErr) << name;
  }
  // A driver that found no device must not write the preference either; the default is still what
  // comes back.
  EXPECT_EQ(StoredDevice(), 0xDEADu);
}

TEST_F(CoreAudioDriverTest, TheRememberedDeviceFallsBackToTheFirst) {
  for (int i = 0; i < 3; i++) Publish("d" + std::to_string(i), 2, 2);
  {
    KDXCoreAudioDriver driver;
    EXPECT_EQ(driver.QueryIsDeviceAvailable(), 1);
    EXPECT_EQ(driver.QuerySelectedDevice(), 0u);
    EXPECT_EQ(StoredDevice(), 0u);
    EXPECT_EQ(driver.QuerySearchContext()->QueryCount(), 3);
    EXPECT_STREQ(driver.QuerySearchContext()->QueryTuple(1)->fDeviceName, "Box d1");
  }
  // Written behind the driver's back, as an earlier run would have left it. The next driver must
  // take index 2 from it and not index 0.
  UpdatePreference('cAud', UInt32(2), 'devn');
  {
    KDXCoreAudioDriver driver;
    EXPECT_EQ(driver.QuerySelectedDevice(), 2u);
    ASSERT_EQ(driver.OpenDevice(), noErr);
    KDXString name;
    EXPECT_EQ(std::string(driver.QuerySignalSourceName(1, name)), "CoreAudio: Box d2");
  }
  // Without this the remembered 2 would still be valid among the forty devices, and the choice
  // made without a preference would not be exercised.
  KDXQueryApplicationPrefs()->DeletePreference('cAud', 'devn');
  for (int i = 3; i < 40; i++) Publish("d" + std::to_string(i), 2, 2);
  KDXCoreAudioDriver driver;
  // With three devices and no preference the choice was 0; with forty it is 32. The choice is
  // stored as well, so it becomes the preference of the next driver.
  EXPECT_EQ(driver.QuerySelectedDevice(), 32u);
  EXPECT_EQ(StoredDevice(), 32u);
}

TEST_F(CoreAudioDriverTest, BufferSizesAreClampedToPowersOfTwoAndRemembered) {
  Publish("one", 2, 8);
  KDXCoreAudioDriver driver;
  ASSERT_EQ(driver.OpenDevice(), noErr);
  EXPECT_EQ(driver.QueryFramesPerBuffer(), 512);
  // 100 goes down to 64 and 5000 down to 4096, but 20 goes up to 32, the smallest size used,
  // although the device would take 14.
  for (auto [requested, frames] : {std::pair{100L, 64L}, {20L, 32L}, {5000L, 4096L}, {512L, 512L}}) {
    driver.SetBufferSize(requested);
    EXPECT_EQ(driver.QueryFramesPerBuffer(), frames) << requested;
    SInt32 stored = 0;
    QueryPreferenceDefault('SfBp', stored, stored, 0);
    // The preference holds the size as requested, not as clamped: after a request for 100 it reads
    // 100 while the driver runs at 64.
    EXPECT_EQ(stored, requested);
  }
  // The remembered size is the next opening's.
  driver.SetBufferSize(100);
  driver.CloseDevice();
  KDXCoreAudioDriver again;
  ASSERT_EQ(again.OpenDevice(), noErr);
  EXPECT_EQ(again.QueryFramesPerBuffer(), 64);

  // Rates: set on the device when open, read back from it.
  again.SetSampleRate(96000);
  EXPECT_EQ(again.QueryLastError(), noErr);
  EXPECT_EQ(again.QuerySampleRate(), 96000.0f);
  EXPECT_EQ(boxes[0]->rate, 96000.0);
  // 48000 lies inside the device's single range of 44100 to 96000, and 192000 lies above it.
  EXPECT_TRUE(again.QueryCurrentTuple()->CoreAudioCanSampleRate(48000));
  EXPECT_FALSE(again.QueryCurrentTuple()->CoreAudioCanSampleRate(192000));
}

TEST_F(CoreAudioDriverTest, ChannelsAreNamedByTheDeviceOrTheirStreams) {
  struct Case {
    std::vector<UInt32> layout;
    std::vector<std::string> streams, channels;
    std::vector<std::string> names;
  };
  // A channel's own name wins over its stream's. A named stream of several channels numbers them,
  // and a named stream of one gives its bare name. Channels left without a name are "In" with a
  // count of their own: in the {1, 2} layout the device's second channel is "In 1", because "Solo"
  // does not count.
  const std::vector<Case> cases = {
      {{2}, {"Mic"}, {}, {"Mic 1", "Mic 2"}},
      {{2}, {""}, {}, {"In 1", "In 2"}},
      {{1, 2}, {"Solo", ""}, {}, {"Solo", "In 1", "In 2"}},
      {{1, 1}, {"", ""}, {}, {"In 1", "In 2"}},
      {{2}, {"Mic"}, {"", "Right Side"}, {"Mic 1", "Right Side"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    UInt32 inputs = 0;
    for (UInt32 n : c.layout) inputs += n;
    // The box is published without the fixture's Publish, since its layout and names must be set
    // before a driver sees it.
    auto box = std::make_shared<Box>("named" + std::to_string(i++), inputs, 8);
    box->layout = c.layout;
    box->streamNames = c.streams;
    box->channelNames = c.channels;
    const AudioDeviceID id = vxo::coreaudio::PublishDevice(box);
    {
      KDXCoreAudioDriver driver;
      ASSERT_EQ(driver.OpenDevice(), noErr);
      ASSERT_EQ(driver.QueryInputChannels(), long(inputs));
      EXPECT_EQ(driver.QueryOutputChannels(), 8);
      for (size_t k = 0; k < c.names.size(); k++) EXPECT_STREQ(driver.QueryChannelName(long(k + 1)), c.names[k].c_str());
      // After the inputs the output stream's two channels; beyond them nothing.
      EXPECT_EQ(driver.QueryChannelsPerFrame(), long(inputs) + 2);
      // The number counts within the output stream: with two inputs, channel 4 is "Internal 2" and
      // channel 5 is already past the end.
      EXPECT_STREQ(driver.QueryChannelName(long(inputs) + 2), "Internal 2");
      EXPECT_STREQ(driver.QueryChannelName(long(inputs) + 3), "n/c");
      EXPECT_STREQ(driver.QueryChannelName(0), "n/c");
      EXPECT_STREQ(driver.QueryChannelName(-4), "n/c");
      EXPECT_STREQ(CoreAudioOutputChanNames[7], "Out 8");
    }
    // The driver's scope has ended by now. Withdrawing here rather than in TearDown leaves each
    // case with a single device, which the new driver then picks.
    vxo::coreaudio::WithdrawDevice(id);
  }
}

// One cycle through the I/O procedure with buffer lists of the test's own.
struct Lists {
  // The lists are byte vectors because an AudioBufferList ends in an array whose length is known
  // only at run time.
  Lists(std::vector<UInt32> inLayout, UInt32 outputs, long frames) : out(AudioBufferListSize(outputs)) {
    in.resize(AudioBufferListSize(UInt32(inLayout.size())));
    auto* il = reinterpret_cast<AudioBufferList*>(in.data());
    il->mNumberBuffers = UInt32(inLayout.size());
    for (size_t s = 0; s < inLayout.size(); s++) {
      inData.emplace_back(size_t(frames) * inLayout[s]);
      // The pointer stays good when inData grows, because moving the inner vector keeps its
      // storage. The size is in bytes: 256 frames of 8 channels give 256 * 8 * 4 = 8192.
      il->mBuffers[s] = {inLayout[s], UInt32(frames * inLayout[s] * 4), inData.back().data()};
    }
    auto* ol = reinterpret_cast<AudioBufferList*>(out.data());
    ol->mNumberBuffers = outputs;
    for (UInt32 s = 0; s < outputs; s++) {
      // The 7 is a marker: an output still holding it was not touched, while one holding 0 was
      // silenced on purpose.
      outData.emplace_back(size_t(frames), 7.0f);  // what the layer handed over
      // Each output is a one-channel buffer, so outData[0] is output 1.
      ol->mBuffers[s] = {1, UInt32(frames * 4), outData.back().data()};
    }
  }
  void Cycle() {
    // No time stamps and no client data are passed, so nothing in the call says which driver is
    // meant. A driver must have been opened before a cycle is run.
    KDXCoreAudioDriver::sAudioDeviceIOProc(0, nullptr, reinterpret_cast<AudioBufferList*>(in.data()), nullptr,
                                           reinterpret_cast<AudioBufferList*>(out.data()), nullptr, nullptr);
  }
  std::vector<UInt8> in, out;
  std::vector<std::vector<float>> inData, outData;
};

TEST_F(CoreAudioDriverTest, ACycleRoutesInputsTheOutputStreamAndTheMixer) {
  Publish("io", 2, 8);
  constexpr long A = 6;
  MakeHub(A);
  KDXCoreAudioDriver driver;
  ASSERT_EQ(driver.OpenDevice(), noErr);
  driver.SetBufferSize(64);
  driver.SetCallback(Callback);
  // Starting hands over the 77 that the callback later finds in userLong. Stopping at once keeps
  // the I/O thread from adding calls to the exact counts below.
  driver.Start(77);
  driver.Stop();  // the cycles below are the test's own
  const long F = 64;
  Lists lists({1, 1}, 8, F);
  for (long k = 0; k < F; k++) {
    lists.inData[0][k] = 0.25f;
    lists.inData[1][k] = -0.5f;
  }
  long* routing = hub->io->QueryRoutingMatrix();
  // n = 2: input 2, input 1, silence, output-stream left, a missing input, right.
  const long sources[A] = {1, 0, -1, 2, 40, 3};
  for (long a = 0; a < A; a++) routing[a] = sources[a];

  // Frames are interleaved, so frame 5 of channel 3 is element 5 * 6 + 3 = 33. The lambda takes
  // the lock itself and must not be called with it held; at() throws if a block is too short.
  auto frame = [&](long k, long a) {
    std::lock_guard g(gDelivered.lock);
    return gDelivered.frames.at(size_t(k * A + a));
  };
  lists.Cycle();
  ASSERT_EQ(gDelivered.calls, 1);
  EXPECT_EQ(gDelivered.userLong, 77);
  EXPECT_EQ(gDelivered.frames.size(), size_t(F * A));
  // The last four are silent for different reasons: -1 asks for silence, 40 names no source, and
  // the left and right of the output stream have nothing to play yet.
  const float want[A] = {-0.5f, 0.25f, 0, 0, 0, 0};
  for (long a = 0; a < A; a++) EXPECT_EQ(frame(5, a), want[a]) << a;
  // Without play-through the through outputs are silenced, the others left.
  EXPECT_EQ(lists.outData[0][3], 0.0f);
  EXPECT_EQ(lists.outData[1][3], 0.0f);
  EXPECT_EQ(lists.outData[2][3], 7.0f);

  // Play-through copies inputs 1 and 2 to outputs 1 and 2 only.
  driver.SetPlayThrough(1);
  lists.Cycle();
  EXPECT_EQ(lists.outData[0][9], 0.25f);
  EXPECT_EQ(lists.outData[1][9], -0.5f);
  for (int o = 2; o < 8; o++) EXPECT_EQ(lists.outData[o][9], 7.0f) << o;
  driver.SetPlayThrough(0);

  // The output stream plays: its left and right × 1/32768, for as many
  // frames as it holds, silence after; it advances by the cycle.
  std::vector<SInt16> mix(2 * 40);
  // Scaled by 1/32768, the left 16384 becomes 0.5 and the right -8192 becomes -0.25.
  for (int k = 0; k < 40; k++) mix[2 * k] = 16384, mix[2 * k + 1] = -8192;
  driver.SetCurrentMixBuffer({40, 0, mix.data()});
  // Output 1 gets the left channel (outputs are counted as far as the inputs).
  hub->io->QueryOutputRoutingMatrix()[0] = 2;
  // Output 5 asks for the left channel too, but the device has only two inputs, so this entry is
  // not looked at and outData[4] keeps its 7.
  hub->io->QueryOutputRoutingMatrix()[4] = 2;
  lists.Cycle();
  EXPECT_EQ(frame(0, 3), 0.5f);
  EXPECT_EQ(frame(0, 5), -0.25f);
  EXPECT_EQ(frame(39, 3), 0.5f);
  EXPECT_EQ(frame(40, 3), 0.0f);
  EXPECT_EQ(lists.outData[0][0], 0.5f);
  EXPECT_EQ(lists.outData[0][50], 0.0f);
  EXPECT_EQ(lists.outData[4][0], 7.0f);
  // The position moves by the full 64 frames although the stream held 40. It is then past the end,
  // so the next cycle gets nothing from the stream.
  EXPECT_EQ(driver.QueryCurrentMixBuffer().position, F);

  // With the real mixer sounding its channel 0 joins the left channel.
  gRealMixer = new KDXRealMixer(2, F);
  // The source lives on the stack, so the mixer can't own it and has to be deleted while the
  // source still exists. The global pointer is cleared afterwards so that no later cycle reaches a
  // dead mixer.
  Constant source(F, 0.125f);
  gRealMixer->AddChannel(&source);
  lists.Cycle();
  EXPECT_EQ(frame(2, 3), 0.125f);  // the stream is exhausted: the mixer alone
  EXPECT_EQ(frame(2, 2), 0.0f);    // -1 stays silent
  delete gRealMixer;
  gRealMixer = nullptr;

  // Slicing: no callback.
  driver.SetSlicingState(1);
  lists.Cycle();
  // Four cycles ran before slicing was switched on; the fifth, just above, must not add a call.
  EXPECT_EQ(gDelivered.calls, 4);
  driver.SetSlicingState(0);
  driver.CloseDevice();
}

TEST_F(CoreAudioDriverTest, ACycleLargerThanTheWorkBufferIsCutAndMissingInputsAreSilent) {
  Publish("short", 16, 8);
  constexpr long A = 16;
  MakeHub(A);
  KDXCoreAudioDriver driver;
  ASSERT_EQ(driver.OpenDevice(), noErr);
  driver.SetBufferSize(64);
  driver.SetCallback(Callback);
  // The driver counts 16 inputs; the cycle brings 8.
  ASSERT_EQ(driver.QueryInputChannels(), 16);
  for (long a = 0; a < A; a++) hub->io->QueryRoutingMatrix()[a] = a;
  // A single stream carries all eight channels, and its 256 frames are four times the 64 the
  // driver was set to.
  Lists lists({8}, 8, 256);  // another program's buffer size
  for (long k = 0; k < 256; k++)
    for (int c = 0; c < 8; c++) lists.inData[0][size_t(k * 8 + c)] = float(c + 1);
  lists.Cycle();
  std::lock_guard g(gDelivered.lock);
  // Of the 256 frames 64 arrive, each widened to the ring's 16 channels: 1024 samples. The checks
  // below use frame 63, the last one kept.
  ASSERT_EQ(gDelivered.frames.size(), size_t(64 * A));
  for (long a = 0; a < 8; a++) EXPECT_EQ(gDelivered.frames[size_t(63 * A + a)], float(a + 1));
  for (long a = 8; a < A; a++) EXPECT_EQ(gDelivered.frames[size_t(63 * A + a)], 0.0f) << a;
}

TEST_F(CoreAudioDriverTest, RunningOnTheDevicesIOThreadDeliversItsInputs) {
  auto box = Publish("live", 2, 8);
  MakeHub(2);
  KDXCoreAudioDriver driver;
  ASSERT_EQ(driver.OpenDevice(), noErr);
  driver.SetBufferSize(256);
  // The two inputs are crossed, so that a driver ignoring the matrix would fail.
  hub->io->QueryRoutingMatrix()[0] = 1;
  hub->io->QueryRoutingMatrix()[1] = 0;
  driver.SetCallback(Callback);
  std::vector<float> ramp(48000);
  // The ramp climbs by 0.001 a sample and starts again every 1000 samples.
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = float(i % 1000) / 1000.0f;
  driver.Start(5);
  EXPECT_EQ(driver.QueryLastError(), noErr);
  AudioTimeStamp now{};
  ASSERT_EQ(AudioDeviceGetCurrentTime(devices[0], &now), 0);
  // The samples are placed at the device's present time, so the cycles run by the next advance
  // pick them up.
  vxo::coreaudio::FeedInputChannel(devices[0], 0, ramp, UInt64(now.mSampleTime));
  vxo::clock::Advance(vxo::clock::kNanosPerSecond / 10);
  ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  {
    std::lock_guard g(gDelivered.lock);
    // A tenth of a second at 48000 is 4800 frames, or about 18 cycles of 256, so ten leaves room
    // for the start.
    EXPECT_GE(gDelivered.calls, 10);
    ASSERT_EQ(gDelivered.frames.size(), size_t(256 * 2));
    // Analyser channel 1 carries input 1's ramp, channel 0 input 2's silence.
    EXPECT_EQ(gDelivered.frames[0], 0.0f);
    // Elements 1 and 3 are channel 1 in two successive frames, so they differ by one step of the
    // ramp.
    EXPECT_NEAR(gDelivered.frames[3] - gDelivered.frames[1], 0.001f, 1e-6f);
  }
  // An overload is counted by the listener.
  const int before = KDXCoreAudioDriverTuple::sOverloads;
  vxo::coreaudio::InjectOverload(devices[0]);
  vxo::clock::Advance(vxo::clock::kNanosPerSecond / 50);
  ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  // Listeners are notified apart from the I/O cycles, so waiting for the cycles is not enough; the
  // queue has to be emptied before the count is read.
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(KDXCoreAudioDriverTuple::sOverloads, before + 1);
  // A rate changed elsewhere reaches the tuple.
  const Float64 rate = 96000;
  // Set through the Core Audio call and not through the driver, so the tuple can learn of it only
  // from its listener.
  AudioDeviceSetProperty(devices[0], nullptr, 0, true, kAudioDevicePropertyNominalSampleRate, sizeof rate, &rate);
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(driver.QueryCurrentTuple()->fNominalRate, 96000.0);
  driver.Stop();
  const long calls = gDelivered.calls;
  // Another 4800 frames of time pass; with the driver stopped they must bring no callback.
  vxo::clock::Advance(vxo::clock::kNanosPerSecond / 10);
  ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  EXPECT_EQ(gDelivered.calls, calls);
  EXPECT_EQ(driver.CloseDevice(), noErr);
}

}  // namespace

namespace {

// The dialog on the headless desktop, driven by injected clicks and drags.
class DeviceDialogTest : public CoreAudioDriverTest {
 public:
  void SetUp() override {
    CoreAudioDriverTest::SetUp();
    setenv("VXO_DISPLAY", "headless", 1);
    // The resources are found from the source root if it is given, otherwise from the current
    // directory.
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    ASSERT_GE(vxo::OpenResourceFile((std::string(root ? root : ".") + "/resources/Analyser.rsrc.txt").c_str()), 0);
    // The record of opened windows outlasts a test, so it is emptied before the dialog under test
    // appears.
    vxo::answers::ClearOpenings();
  }
  // The centre of an item in screen coordinates: its rectangle is relative to the window's
  // content, whose origin is added. dv shifts the point down, or up if negative. Point takes the
  // vertical first.
  static Point Global(KDXDialogWindow& d, short item, short dv = 0) {
    Rect r, content;
    d.GetItemRect(item, r);
    GetWindowBounds(d.GetWindowRef(), kWindowContentRgn, &content);
    return Point{SInt16((r.top + r.bottom) / 2 + content.top + dv), SInt16((r.left + r.right) / 2 + content.left)};
  }
  static void Click(Point at) {
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  // A popup opens over its current item; each 18 pixels of travel is the
  // next, past separators (8 pixels) as many as are given.
  static void Choose(KDXDialogWindow& d, short item, short from, short to, short separators = 0) {
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, Global(d, item), 0});
    // From item 1 to item 8 past one separator is six items and a separator: 6 * 18 + 8 = 116
    // pixels down. From 5 to 3 with none it is 36 pixels up.
    const short travel = SInt16((to - from - separators) * 18 + (to > from ? 8 : -8) * separators);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, Global(d, item, travel), 0});
  }
  // Asks the device itself, so a test sees what was really set and not what the dialog shows.
  UInt32 Frames(AudioDeviceID d) {
    UInt32 frames = 0, size = sizeof frames;
    AudioDeviceGetProperty(d, 0, true, kAudioDevicePropertyBufferFrameSize, &size, &frames);
    return frames;
  }
};

TEST_F(DeviceDialogTest, ItemsFollowTheDeviceAndChoicesReachItAtOnce) {
  // The items double from 32 frames: item 3 is 128, item 5 is 512 and item 8 is 4096. A size in
  // between takes the next item up, so 100 shows as 128, whereas the driver's own clamping makes
  // it 64.
  for (auto [frames, item] : {std::pair{512ul, 5}, {100ul, 3}, {32ul, 1}, {20ul, 1}, {5000ul, 8}})
    EXPECT_EQ(KDXCoreAudioDriverDialog::BufferSizeItem(frames), item) << frames;
  Publish("first", 2, 2);
  auto second = Publish("second", 2, 8);
  second->rates = {{44100, 192000}};
  KDXCoreAudioSearchContext context;
  context.EnumerateDrivers();

  KDXCoreAudioDriverDialog dialog(&context, 0, 512, false);
  EXPECT_EQ(dialog.QueryPopupValue(9), 5);
  EXPECT_EQ(dialog.QueryPopupValue(5), 1);
  MenuRef rates = dialog.QueryRateMenu();
  ASSERT_NE(rates, nullptr);
  EXPECT_FALSE(IsMenuItemEnabled(rates, 11));  // 192000
  EXPECT_TRUE(IsMenuItemEnabled(rates, 4));    // 44100
  Str255 current;
  GetMenuItemText(rates, 1, current);
  // A Str255 keeps its length in byte 0 and the text from byte 1. The first item of the menu shows
  // the rate the device is running at.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(current + 1), current[0]), "48000");

  // The second device can run at 192000; a buffer of 128 frames; OK.
  Choose(dialog, 5, 1, 2);
  // Events are only queued here and are handled in this order by PoseModal. The device popup comes
  // first, so the size and the rate go to the second device.
  Choose(dialog, 9, 5, 3);
  Choose(dialog, 8, 1, 8, 1);  // past the rate menu's separator
  Click(Global(dialog, 1));
  EXPECT_EQ(dialog.PoseModal(), 0);
  EXPECT_TRUE(dialog.QueryOKChosen());
  EXPECT_EQ(dialog.QuerySelectedDevice(), 1);
  EXPECT_TRUE(IsMenuItemEnabled(rates, 11));
  EXPECT_EQ(dialog.QueryChosenBufferSize(), 128ul);
  EXPECT_EQ(Frames(devices[1]), 128u);
  EXPECT_EQ(dialog.QueryChosenRate(), 96000.0f);
  EXPECT_EQ(second->rate, 96000.0);
  ASSERT_FALSE(vxo::answers::Openings().empty());
  EXPECT_NE(vxo::answers::Openings().back().find("Audio Device"), std::string::npos);
}

TEST_F(DeviceDialogTest, CancelPutsTheDeviceBackAndKeepsTheRememberedOne) {
  Publish("first", 2, 2);
  Publish("second", 2, 2);
  KDXCoreAudioSearchContext context;
  context.EnumerateDrivers();
  // Taken before the dialog exists, since it sets the device as soon as a popup changes.
  const UInt32 before = Frames(devices[0]);
  KDXCoreAudioDriverDialog dialog(&context, 0, 512, false);
  // 96000 (item 8 of the rate menu) and 64 frames are set at once...
  Choose(dialog, 8, 1, 8, 1);  // past the rate menu's separator
  Choose(dialog, 9, 5, 2);
  // Switching to the second device after changing the first makes Cancel restore a device that is
  // no longer the selected one.
  Choose(dialog, 5, 1, 2);
  Click(Global(dialog, 2));
  vxo::events::InjectEvent(EventRecord{nullEvent, 0, 0, Point{0, 0}, 0});
  // ...and undone by Cancel.
  EXPECT_EQ(dialog.PoseModal(), 1);
  EXPECT_FALSE(dialog.QueryOKChosen());
  EXPECT_EQ(dialog.QuerySelectedDevice(), 0);
  // -1 and 0xFFFFFFFF mean that no rate and no size were chosen, so a caller must not apply them.
  EXPECT_EQ(dialog.QueryChosenRate(), -1.0f);
  EXPECT_EQ(dialog.QueryChosenBufferSize(), 0xFFFFFFFFul);
  EXPECT_EQ(boxes[0]->rate, 48000.0);
  EXPECT_EQ(Frames(devices[0]), before);
}

TEST_F(DeviceDialogTest, TheDriverAsksForAnotherDeviceWhenItsOwnIsGone) {
  Publish("first", 2, 2);
  Publish("second", 4, 2);
  UpdatePreference('cAud', UInt32(0), 'devn');
  KDXCoreAudioDriver driver;
  // Withdrawn after the driver has listed the devices, so its selected device disappears between
  // construction and opening.
  vxo::coreaudio::WithdrawDevice(devices[0]);
  // The user picks the second device and presses OK.
  KDXSetCoreAudioDialogRunner([](KDXCoreAudioSearchContext* c, long selected, long frames) {
    KDXCoreAudioDriverDialog d(c, selected, (unsigned long)frames, false);
    Choose(d, 5, 1, 2);
    Click(Global(d, 1));
    d.PoseModal();
    return KDXCoreAudioDialogChoice{d.QuerySelectedDevice(), d.QueryChosenRate(), d.QueryChosenBufferSize(),
                                    d.QueryOKChosen()};
  });
  EXPECT_EQ(driver.OpenDevice(), noErr);
  EXPECT_EQ(driver.QuerySelectedDevice(), 1u);
  EXPECT_EQ(StoredDevice(), 1u);
  // Only the second device has four inputs, so this shows that the driver opened it and did not
  // merely store its index.
  EXPECT_EQ(driver.QueryInputChannels(), 4);
  driver.CloseDevice();
  // Choosing the lost one again: no device.
  KDXSetCoreAudioDialogRunner([](KDXCoreAudioSearchContext*, long selected, long) {
    return KDXCoreAudioDialogChoice{selected, -1.0f, 0xFFFFFFFF, 0};
  });
  vxo::coreaudio::WithdrawDevice(devices[1]);
  EXPECT_EQ(driver.OpenDevice(), kKDXNoAudioDeviceErr);
  // The runner is set for the whole process, so it is taken out again before other tests open a
  // driver.
  KDXSetCoreAudioDialogRunner(nullptr);
}

}  // namespace
