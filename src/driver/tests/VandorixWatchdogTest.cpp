// The family's output watchdog with the driver's user client, on the
// virtual clock: a HAL client plays to an emulated box over the simulated
// bus; stalling the HAL's device stands for a client that stops writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/VXODriverLog.h"
#include "driver/VandorixAudioDevice.h"
#include "driver/VandorixAudioDriver.h"
#include "driver/VandorixAudioEngine.h"
#include "driver/VandorixAudioEngineUserClient.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOFireWireDevice.h"
#include "platform/kernel/IOKitServer.h"
#include "platform/kernel/IOLib.h"
#include "sim/box/BoxConfig.h"
#include "driver/tests/KernelLogRecorder.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using Engine = com_quorva_driver_VandorixAudioEngine_10_6;
using UserClient = com_quorva_driver_VandorixAudioEngineUserClient_10_6;
constexpr UInt64 kMillis = 1000000ull;
constexpr UInt32 kBufferFrames = 512;  // 10.7 ms at 48 kHz

// Plays 0.5 on every output.
OSStatus PlayHalf(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                  AudioBufferList* out, const AudioTimeStamp*, void*) {
  for (UInt32 b = 0; out != nullptr && b < out->mNumberBuffers; b++) {
    auto* s = static_cast<float*>(out->mBuffers[b].mData);
    std::fill(s, s + out->mBuffers[b].mDataByteSize / 4, 0.5f);
  }
  return 0;
}

class WatchdogTest : public testing::Test {
 protected:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    fLog.Start();
  }
  void TearDown() override {
    if (engine != nullptr) engine->release();
    AudioHardwareUnload();
    vxo::kernel::server::UseBus(nullptr);
    VXOAudioDriverUnload();
    fLog.Stop();
    vxo::clock::UseVirtualClock(false);
  }

  // One TRV-8 streaming at 48 kHz to a client playing 0.5, its engine found.
  void Start() {
    machine = vxo::sim::BuildSimMachine("TRV-8:1234", nullptr);
    ASSERT_TRUE(machine.error.empty()) << machine.error;
    VXOAudioDriverLoad();
    vxo::kernel::server::UseBus(machine.bus);
    UInt32 size = sizeof device;
    ASSERT_EQ(AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, &device), 0);
    const AudioStreamBasicDescription f = {48000, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof f, &f), 0);
    UInt32 frames = kBufferFrames;
    ASSERT_EQ(AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof frames,
                                     &frames),
              0);
    ASSERT_EQ(AudioDeviceAddIOProc(device, PlayHalf, nullptr), 0);
    ASSERT_EQ(AudioDeviceStart(device, PlayHalf), 0);
    engine = FindEngine();
    ASSERT_NE(engine, nullptr);
    Run(300 * kMillis);
    client = OSDynamicCast(UserClient, engine->getHALClient());
    ASSERT_NE(client, nullptr);
  }

  Engine* FindEngine() {
    const UInt64 guid = machine.boxes[0]->NodeGuid();
    Engine* found = nullptr;
    OSIterator* controllers = IORegistryEntry::getRegistryRoot()->getChildIterator();
    while (auto* controller = OSDynamicCast(IOFireWireController, controllers->getNextObject())) {
      OSIterator* devices = controller->getClientIterator();
      while (auto* d = OSDynamicCast(IOFireWireDevice, devices->getNextObject())) {
        if (d->getUniqueID() != guid || d->isInactive()) continue;
        IOService* unit = d->getClient();
        auto* driver = unit != nullptr ? OSDynamicCast(com_quorva_driver_VandorixAudioDevice_10_6, unit->getClient())
                                       : nullptr;
        if (driver != nullptr) {
          found = driver->CopyEngine();
          this->driver = driver;
        }
      }
      devices->release();
    }
    controllers->release();
    return found;
  }

  // In steps well inside the watchdog's margin (5.1 ms), so that every
  // HAL cycle due has run before the watchdog looks for it.
  void Run(UInt64 nanos) {
    for (UInt64 t = 0; t < nanos; t += 2 * kMillis) {
      vxo::kernel::server::StepThreads(2 * kMillis);
      vxo::kernel::server::SettleTimers();
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
    }
  }

  UInt64 Packetised() const {
    return UInt64(engine->fClippedFromLoop) * kVXOEngineBufferFrames + UInt32(engine->fClippedFrom);
  }
  bool Logged(const std::string& text) { return fLog.Logged(text); }
  std::string LoggedLine(const std::string& text) { return fLog.Line(text); }
  void ClearLog() { fLog.Clear(); }

  vxo::sim::SimMachine machine;
  AudioDeviceID device = 0;
  Engine* engine = nullptr;
  com_quorva_driver_VandorixAudioDevice_10_6* driver = nullptr;
  UserClient* client = nullptr;
  vxo::test::KernelLogRecorder fLog;
};

TEST_F(WatchdogTest, AClientWritingOnTimeGetsNoWatchdogOutput) {
  Start();
  ClearLog();
  Run(500 * kMillis);
  EXPECT_EQ(client->QueryWatchdogCount(), 0u);
  EXPECT_EQ(client->QueryLastWatchdogTime(), 0u);
  EXPECT_FALSE(Logged("did "));
  // The next output is expected within three buffers (the HAL writes two ahead).
  const UInt64 due = client->OwnBufferSet()->watchdogTime;
  EXPECT_GT(due, vxo::clock::Now());
  EXPECT_LT(due, vxo::clock::Now() + 3 * kBufferFrames * engine->QueryTicksPerFrame());
  AudioDeviceStop(device, PlayHalf);
}

TEST_F(WatchdogTest, AClientThatStopsWritingGetsSilenceFromTheWatchdogUntilItResumes) {
  Start();
  const UInt64 packetised = Packetised();
  const UInt64 heard = machine.boxes[0]->Stream().Counters().packetsHeard;
  machine.boxes[0]->Stream().KeepHeard(48000 / 5);
  ClearLog();
  vxo::coreaudio::StallDevice(device, true);
  Run(150 * kMillis);
  // About one watchdog output a buffer the client missed, each on time.
  EXPECT_GE(client->QueryWatchdogCount(), 12u);
  EXPECT_LE(client->QueryWatchdogCount(), 15u);
  EXPECT_FALSE(Logged("late by"));
  EXPECT_GT(Packetised(), packetised + 100 * 48);
  EXPECT_GT(machine.boxes[0]->Stream().Counters().packetsHeard, heard + 1150);
  // What the client wrote before it stopped goes out, then silence, not
  // the ring's output of a turn before.
  const std::vector<int32_t> out = machine.boxes[0]->Stream().Heard(0);
  ASSERT_GE(out.size(), 48000u / 10 * 14 / 10);
  const auto firstSilence = std::find(out.begin(), out.end(), 0);
  EXPECT_GT(firstSilence - out.begin(), 480);
  EXPECT_LT(firstSilence - out.begin(), 3 * long(kBufferFrames) + 240);
  EXPECT_EQ(std::count(firstSilence, out.end(), int32_t(0x40000000)), 0);
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().missingCycles, 0u);
  // Back, the client's first output tells how many it missed.
  const UInt32 missed = client->QueryWatchdogCount();
  vxo::coreaudio::StallDevice(device, false);
  machine.boxes[0]->Stream().KeepHeard(48000 / 5);
  Run(100 * kMillis);
  // Counted up to the client's output (the stall ends on a clock's step).
  ASSERT_FALSE(client->clientName().empty());
  const std::string done = LoggedLine("watchdogs for " + client->clientName() + " (");
  int count = 0;
  ASSERT_EQ(std::sscanf(done.c_str(), "did %d watchdogs", &count), 1) << done;
  EXPECT_GE(UInt32(count), missed);
  EXPECT_LE(UInt32(count), missed + 1);
  EXPECT_EQ(client->QueryWatchdogCount(), 0u);
  const std::vector<int32_t> back = machine.boxes[0]->Stream().Heard(0);
  EXPECT_GT(std::count(back.begin(), back.end(), int32_t(0x40000000)), 2400);
  AudioDeviceStop(device, PlayHalf);
}

TEST_F(WatchdogTest, OutputNobodyHasWrittenGoesOutAsSilenceNotTheRingsLastTurn) {
  Start();
  machine.boxes[0]->Stream().KeepHeard(48000 / 5);
  const UInt64 unwritten = driver->QueryStreamCounters().unwrittenFramesSent;
  const UInt64 stale = machine.boxes[0]->Stream().Counters().stalePackets;
  vxo::coreaudio::StallDevice(device, true);
  // No output expected: the watchdog stays away, as one running late would.
  client->OwnBufferSet()->watchdogTime = 0;
  Run(100 * kMillis);
  EXPECT_EQ(client->QueryWatchdogCount(), 0u);
  const std::vector<int32_t> out = machine.boxes[0]->Stream().Heard(0);
  ASSERT_GE(out.size(), 48000u / 10 * 9 / 10);
  const auto firstSilence = std::find(out.begin(), out.end(), 0);
  EXPECT_LT(firstSilence - out.begin(), 3 * long(kBufferFrames) + 240);
  EXPECT_EQ(std::count(firstSilence, out.end(), int32_t(0x40000000)), 0);
  EXPECT_GT(driver->QueryStreamCounters().unwrittenFramesSent, unwritten + 48 * 50);
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().stalePackets, stale);
  // Back, the client's output goes out again.
  vxo::coreaudio::StallDevice(device, false);
  machine.boxes[0]->Stream().KeepHeard(48000 / 5);
  Run(100 * kMillis);
  const std::vector<int32_t> back = machine.boxes[0]->Stream().Heard(0);
  EXPECT_GT(std::count(back.begin(), back.end(), int32_t(0x40000000)), 2400);
  AudioDeviceStop(device, PlayHalf);
}

// What a start's first cycles read lies before the stream's first packets:
// no input came in late there, at a start or a resume under the running
// client. Input that stops coming in is told.
TEST_F(WatchdogTest, AStartLogsNoInputFaultsButInputThatStopsComingInIsTold) {
  Start();
  machine.bus->ResetBus();  // paused and resumed
  Run(200 * kMillis);
  const std::vector<std::string> lines = fLog.Lines();
  auto isStart = [](const std::string& l) { return l.find("::performAudioEngineStart()") != std::string::npos; };
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isStart), 2);
  EXPECT_FALSE(Logged("Attempted to force input")) << LoggedLine("Attempted to force input");
  EXPECT_FALSE(Logged("overran input")) << LoggedLine("overran input");
  machine.boxes[0]->Stream().Attach(nullptr);
  Run(100 * kMillis);
  EXPECT_TRUE(Logged("Attempted to force input, but timed out!"));
  EXPECT_TRUE(Logged("read overran input"));
  AudioDeviceStop(device, PlayHalf);
}

TEST_F(WatchdogTest, AWatchdogDueWhileTheClientIsInsideItsOutputLeavesTheOutputToIt) {
  Start();
  // A second client of the engine, on the test's threads.
  IOAudioEngineUserClient* handler = nullptr;
  ASSERT_EQ(engine->createUserClient(nullptr, nullptr, 0, &handler), kIOReturnSuccess);
  auto* other = OSDynamicCast(UserClient, handler);
  ASSERT_NE(other, nullptr);
  IOAudioClientBufferSet* set = other->OwnBufferSet();
  const UInt32 frames = kBufferFrames;
  set->sampleFrame = client->OwnBufferSet()->nextOutputFrame + 4 * frames;
  set->frames = frames;  // no channels: it writes nothing
  other->performClientOutput(0, 0, set, 0, 0);
  const UInt64 due = set->watchdogTime;
  ASSERT_GT(due, vxo::clock::Now());
  ClearLog();
  // Its next output waits at the buffers' lock past the time expected.
  other->lockBuffers();
  std::thread output([&] {
    set->sampleFrame += frames;
    other->performClientOutput(0, 0, set, 0, 0);
  });
  for (vxo::test::Patience p; p.Left() && !other->QueryInOutput();) std::this_thread::yield();
  const bool inside = other->QueryInOutput();
  if (inside) vxo::kernel::server::StepThreads(due - vxo::clock::Now() + kMillis);
  const UInt64 seen = other->QueryLastWatchdogTime();
  const UInt32 done = other->QueryWatchdogCount();
  other->unlockBuffers();
  output.join();
  ASSERT_TRUE(inside);
  EXPECT_GE(seen, due);
  EXPECT_EQ(done, 0u);
  // Its output set the next time; missed, the watchdog outputs for it.
  const UInt64 next = set->watchdogTime;
  EXPECT_GT(next, due);
  vxo::kernel::server::StepThreads(next - vxo::clock::Now() + 2 * kMillis);
  EXPECT_EQ(other->QueryWatchdogCount(), 1u);
  set->sampleFrame += 2 * frames;
  other->performClientOutput(0, 0, set, 0, 0);
  EXPECT_TRUE(Logged("did 1 watchdogs for " + other->clientName() + " ("));
  other->stop(engine);
  other->release();
  AudioDeviceStop(device, PlayHalf);
}

}  // namespace

// A fault that lasts (a watchdog late every cycle for 10 s) is one line at
// its start, a count at most once a second, and one at its end with what
// was left to tell.
TEST(VXOLogEpisode, ALastingFaultIsALineAtItsStartACountASecondAndOneAtItsEnd) {
  VXOLogEpisode episode;
  int first = 0, counts = 0;
  UInt64 told = 1;  // the first occurrence
  const UInt64 cycle = 2 * 1000000ull;
  for (UInt64 i = 0; i < 5000; i++) {  // 10 s
    UInt32 count = 0;
    UInt64 most = 0;
    switch (episode.Occur(i * cycle, 1000 + i, &count, &most)) {
      case VXOLogEpisode::Say::kFirst: first++; break;
      case VXOLogEpisode::Say::kCount:
        counts++;
        told += count;
        EXPECT_EQ(most, 1000 + i);
        break;
      case VXOLogEpisode::Say::kNothing: break;
    }
  }
  EXPECT_EQ(first, 1);
  EXPECT_GE(counts, 9);
  EXPECT_LE(counts, 10);
  UInt32 rest = 0;
  UInt64 most = 0;
  EXPECT_TRUE(episode.End(&rest, &most));
  EXPECT_EQ(told + rest, 5000u);
  EXPECT_FALSE(episode.Active());
  EXPECT_FALSE(episode.End(&rest, &most));  // nothing more to tell
  // The next fault is a new episode.
  UInt32 count = 0;
  EXPECT_EQ(episode.Occur(20 * 1000000000ull, 5, &count, &most), VXOLogEpisode::Say::kFirst);
}
