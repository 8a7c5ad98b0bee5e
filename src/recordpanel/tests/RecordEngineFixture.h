// The record engine's world: emulated boxes at 48 kHz with the audio
// driver's devices, a take folder and its mirror, an engine, and the
// virtual clock run in steps the devices and the disk thread follow
// (the tests and the benchmark share it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "RecordPanelTestSupport.h"
#include "boxaccess/VXOSampleRate.h"
#include "recordpanel/KDXCARecordEngine.h"
#include "recordpanel/VXORecorderNeighbours.h"

namespace recordtest {

class RecordEngineFixture : public modeltest::SystemModelTest {
 public:
  void SetUp() override {
    SystemModelTest::SetUp();
    gLastTakeNum = 1;
    root = std::make_unique<vxo::test::TempFolder>("rec");
    // Short names: an FSSpec names at most 63 characters.
    takesPath = *root / "takes";
    mirrorPath = *root / "mirror";
    vxo::test::MakeFolders(takesPath);
    vxo::test::MakeFolders(mirrorPath);
  }
  void TearDown() override {
    if (HasFailure()) root->Keep();
    engine.reset();
    VXOSetRecorderSyncClock(nullptr);
    SystemModelTest::TearDown();
  }

  // The boxes arrive with the driver's audio devices.
  void Boxes(const char* list, UInt32 rate = 48000) {
    driver = std::make_unique<LoadedDriver>();
    Arrive(list);
    for (UInt32 u = 0; u < model->GetNumberOfUnits(); u++) {
      AudioDeviceID device = 0;
      for (vxo::test::Patience p; p.Left() && device == 0;) {
        device = VXOQueryAudioDeviceID((unsigned long)model->GetUnit(u)->QueryCurrentBoxID());
        if (device == 0) Wait(0.05);
      }
      ASSERT_NE(device, 0u) << "unit " << u;
      devices.push_back(device);
    }
    for (UInt32 u = 0; u < model->GetNumberOfUnits(); u++) SetRate(u, rate);
  }

  // The box's rate, set as the console sets it, once its device follows.
  void SetRate(UInt32 unit, UInt32 rate) {
    ASSERT_EQ(VXOSetBoxSampleRate(connection, UInt32(model->GetUnit(unit)->QueryCurrentBoxID()), rate), 0);
    ASSERT_TRUE(AdvanceRateChecksUntil([&] {
      Float64 r = 0;
      UInt32 size = sizeof r;
      AudioDeviceGetProperty(devices[unit], 0, true, kAudioDevicePropertyNominalSampleRate, &size, &r);
      return r == rate;
    }));
  }

  // A new engine with the tracks enabled (and named "Box<d> In<c>").
  void Engine(const std::vector<long>& tracks, bool named = true) {
    engine = std::make_unique<KDXCARecordEngine>();
    for (long t : tracks) {
      engine->SetTrackEnable(t, true);
      if (named) {
        KDXString name(("Box" + std::to_string(t / 19) + " In" + std::to_string(t % 19)).c_str());
        engine->SetTrackName(t, &name);
      }
    }
    FSSpec folder = vxo::test::SpecOf(takesPath);
    engine->SetTargetDirectory(folder);
    FSSpec other = vxo::test::SpecOf(mirrorPath);
    engine->SetMirrorDirectory(other);
  }

  // Runs the clock for seconds, in steps the devices and the disk thread
  // follow; between steps, during is told the seconds so far.
  void Run(double seconds, const std::function<void(double)>& during = {}) {
    const double step = 0.1;
    for (double t = 0; t < seconds - 1e-9; t += step) {
      if (during) during(t);
      AdvanceKernel(uint64_t(step * vxo::clock::kNanosPerSecond));
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
      // What the cycles posted (an overload, say) reaches its listeners
      // before the test looks, however late their thread runs.
      vxo::coreaudio::FlushNotifications();
      // The disk thread drains what it is behind by; asleep on the clock
      // meanwhile, it wakes when the clock moves on a little.
      UInt64 written = engine->QueryFramesWritten();
      int still = 0;
      for (vxo::test::Patience p; p.Left();) {
        const SInt64 behind = engine->QueryLiveFrames() - SInt64(engine->QueryFramesWritten());
        if (behind < 65536 || !engine->QueryIsRunning() || diskHeld) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (engine->QueryFramesWritten() != written) {
          written = engine->QueryFramesWritten(), still = 0;
        } else if (++still == 20) {
          AdvanceKernel(5 * 1000000ull), still = 0;
        }
      }
    }
  }

  void Record(double seconds, const std::function<void(double)>& during = {}) {
    engine->StartRecording();
    ASSERT_TRUE(engine->QueryIsRunning());
    Run(seconds, during);
    engine->StopRecording();
    EXPECT_FALSE(engine->QueryIsRunning());
  }

  std::string Take(const std::string& name) const { return takesPath + "/" + name; }
  std::string Log(const std::string& take) const { return vxo::test::ReadFile(take + "/Recording.log"); }
  // The box frame of a track file's first frame.
  UInt64 FirstFrame(long device) const { return UInt64(engine->QueryStartSampleTime(device)); }

  std::unique_ptr<vxo::test::TempFolder> root;
  std::string takesPath, mirrorPath;
  std::unique_ptr<KDXCARecordEngine> engine;
  std::vector<AudioDeviceID> devices;
  bool diskHeld = false;
};

}  // namespace recordtest
