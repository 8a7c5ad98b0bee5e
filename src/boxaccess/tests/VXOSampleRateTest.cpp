// Clock sources and sample rate: the per-type lists, and direct clock and
// rate programming byte for byte in the bus trace with what the emulated
// box made of it.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOMeters.h"
#include "framework/KDXDebug.h"
#include "boxaccess/VXOSampleRate.h"
#include "platform/cf/CFString.h"
#include "sim/box/Box.h"
#include "tests/support/VXOTestSupport.h"

namespace {

TEST(VXOClockSourceTable, ListsAndBounds) {
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 0), 9u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 4), 19u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 7), 0u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 8), 19u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 10), 0u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 0xFFFFFFFF), 0u);
  for (UInt32 type = 0; type < kVXOClockSourceBoxTypes; type++) {
    const auto s = gPerBoxClockSources[type];
    if (s.count) {
      EXPECT_EQ(s.list[0], kVXOInternalClockSource) << type;
    }
  }
  char name[256] = "untouched";
  SInt32 f1 = 99, f10 = 99;
  VXOBoxTypeGetNthClockSource(nullptr, 8, 3, name, &f1, &f10);
  EXPECT_STREQ(name, "WC (176/192)");
  VXOBoxTypeGetNthClockSource(nullptr, 8, 7, name, &f1, &f10);
  EXPECT_STREQ(name, "AES 1 (1x)");
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(f10, 2);
  std::strcpy(name, "untouched");
  f1 = f10 = 99;
  VXOBoxTypeGetNthClockSource(nullptr, 0, 9, name, &f1, &f10);  // position == count
  VXOBoxTypeGetNthClockSource(nullptr, 12, 0, name, &f1, &f10);  // no such type
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(f1, 99);
  EXPECT_EQ(f10, 99);
}

TEST(VXOClockSourceTable, MiscBits) {
  struct Case {
    UInt32 index, card, bits;
  } cases[] = {
      {21, 0, 0x128000}, {10, 0, 0x830000}, {11, 0, 0x130000}, {0, 0, 0x40000},
      {5, 0, 0x38000},   {5, 1, 0x30000},   {6, 2, 0x838000},
  };
  for (const Case& c : cases) EXPECT_EQ(VXOClockSourceMiscBits(c.index, c.card), c.bits) << c.index;
}

TEST_F(LibraryTest, DirectClockSourceOnType4) {
  std::string trace = TempPath("clock-direct-trace.txt");
  Start("DKT560:3", trace.c_str());
  const size_t before = Writes(trace).size();
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 3), 0);
  auto w = Writes(trace);
  ASSERT_EQ(w.size() - before, 4u);
  for (size_t i = 0; i < before; i++) w.erase(w.begin());
  const std::vector<std::string> expected = {
      "WB 04000003 ffff:f0000b00 4 e00ac4a2 00000010 00128000 ff683ff7",
      "WQ 04000003 0000:0c000204 1 000001fe",  // quad 0x3000081: 510
      "WQ 04000003 0000:0c000208 1 00000001",  // quad 0x3000082: 1
      "WB 04000003 ffff:f0000b00 3 e00ac4a2 00000013 00000015",
  };
  EXPECT_EQ(w, expected);
  const auto c = machine.boxes[0]->Control();
  EXPECT_EQ(c.clockSource, 21u);
  EXPECT_EQ(c.miscCR & ~0xFF683FF7u, 0x128000u);
  EXPECT_EQ(c.clockWords, (std::array<uint32_t, 2>{510, 1}));
  // An external clock: direct rate changes are refused, nothing sent.
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 48000), kVXOErrExternalClockSelected);
  EXPECT_EQ(Writes(trace).size() - before, 4u);
  // Position == count does nothing.
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 19), 0);
  EXPECT_EQ(Writes(trace).size() - before, 4u);
  // No such box.
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 5, 0), 0);
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 5, 48000), 0);
}

TEST_F(LibraryTest, DirectAESSourceThenInternalOnTRV8) {
  std::string trace = TempPath("clock-direct-aes-trace.txt");
  Start("TRV-8:1", trace.c_str());
  size_t before = Writes(trace).size();
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 8), 0);  // "AES 1 (2x)"
  auto w = Writes(trace);
  ASSERT_EQ(w.size() - before, 5u);
  EXPECT_EQ(w[before], "WB 08000001 ffff:f0000b00 4 e00ac4a2 0000000e 00000000 fffffcff");
  EXPECT_EQ(w[before + 1], "WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00830000 ff683ff7");
  EXPECT_EQ(machine.boxes[0]->Control().clockSource, 10u);
  // Back to internal: the box is given the record's rate directly as well.
  {
    VXODriverLock lock;
    VXOQueryNthVXOUnit(0)->fSampleRate = 96000;
  }
  before = Writes(trace).size();
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 0), 0);
  w = Writes(trace);
  ASSERT_EQ(w.size() - before, 5u);
  EXPECT_EQ(w.back(), "WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000003");
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 3u);
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 48000), 0);
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 1u);
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 32000), kVXOErrInvalidSampleRate);
}

class AudioDeviceTest : public LibraryTest {
 protected:
  void TearDown() override {
    LibraryTest::TearDown();
    driver.reset();
    AudioHardwareUnload();
  }
  // Starts the boxes with the driver on them; the first count have their
  // audio device.
  void StartWithDriver(const char* boxes, size_t count, const std::string& trace) {
    driver = std::make_unique<LoadedDriver>();
    Start(boxes, trace.c_str());
    ASSERT_TRUE(ServeUntil(machine.boxes.size()));
    for (size_t i = 0; i < count; i++) {
      VXODriverLock lock;
      devices.push_back(VXOQueryAudioDeviceID(VXOQueryNthVXOUnit(UInt32(i))));
      ASSERT_NE(devices.back(), kAudioDeviceUnknown);
    }
  }
  // The box runs at a new rate, as if set on its front panel: the driver's
  // rate check finds it.
  void ChangeRateAtTheBox(UInt32 box, Float64 rate) {
    ASSERT_EQ(VXOSetBoxSampleRateDirectly(connection, box, rate), 0);
  }
  size_t SRChangedEvents() const {
    size_t n = 0;
    for (auto& e : model.events) n += e.kind == 2;
    return n;
  }
  bool ServeUntilSRChanged(size_t count) {
    for (vxo::test::Patience p; p.Left() && SRChangedEvents() < count;) {
      vxo::coreaudio::FlushNotifications();
      Serve();
    }
    return SRChangedEvents() >= count;
  }
  bool ServeUntilRate(UInt32 box, Float64 rate) {
    return AdvanceRateChecksUntil([&] {
      vxo::coreaudio::FlushNotifications();
      Serve();
      VXODriverLock lock;
      return VXOQueryNthVXOUnit(box) != nullptr && VXOQueryNthVXOUnit(box)->fSampleRate == rate;
    });
  }
  std::unique_ptr<LoadedDriver> driver;
  std::vector<AudioDeviceID> devices;
};

TEST_F(AudioDeviceTest, RateThroughTheDeviceAndChangesMadeOnTheBoxSide) {
  std::string trace = TempPath("clock-device-trace.txt");
  StartWithDriver("TRV-8:1,TRV-8:2:fw=1.3.0", 1, trace);
  EXPECT_EQ(VXOGetBoxSampleRate(connection, 0), 44100);
  const size_t before = Writes(trace).size();
  EXPECT_EQ(VXOSetBoxSampleRate(connection, 0, 48000), 0);
  auto w = Writes(trace);
  ASSERT_EQ(w.size() - before, 1u);
  EXPECT_EQ(w.back(), "WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000001");
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 1u);
  EXPECT_EQ(VXOGetBoxSampleRate(connection, 0), 48000);
  EXPECT_EQ(VXOGetCurrentSampleRate(), 48000);
  ASSERT_TRUE(ServeUntilSRChanged(1));
  // A rate change the driver finds on the box reaches the main thread as a
  // sample-rate-changed box event, and the record follows.
  ChangeRateAtTheBox(0, 96000);
  ASSERT_TRUE(ServeUntilRate(0, 96000));
  EXPECT_EQ(model.events.back(), (BoxEventRecord{2, machine.boxes[0]->UniqueID()}));
  // The second box's firmware cannot change isochronous channels: the
  // driver made no engine, so there is no QVAudioDeviceGUID: no device, no rate.
  {
    VXODriverLock lock;
    EXPECT_EQ(VXOQueryAudioDeviceID(VXOQueryNthVXOUnit(1)), 0u);
  }
  EXPECT_EQ(VXOGetBoxSampleRate(connection, 1), 0.0);
  EXPECT_EQ(VXOGetBoxSampleRate(connection, 7), 0.0);
}

TEST_F(AudioDeviceTest, ClockSourceThroughTheDevice) {
  std::string trace = TempPath("clock-device-csrc-trace.txt");
  StartWithDriver("DKT560:3", 1, trace);
  const size_t before = Writes(trace).size();
  EXPECT_EQ(VXOSetBoxClockSource(connection, 0, 3), 0);
  auto w = Writes(trace);
  ASSERT_EQ(w.size() - before, 3u);
  EXPECT_EQ(w[before], "WB 04000003 ffff:f0000b00 4 e00ac4a2 00000010 00128000 ff683ff7");
  EXPECT_EQ(w[before + 1], "WB 04000003 0000:0c000204 2 000001fe 00000001");
  EXPECT_EQ(w[before + 2], "WB 04000003 ffff:f0000b00 3 e00ac4a2 00000013 00000015");
  EXPECT_EQ(VXOGetBoxClockSource(connection, 0), 3u);
  EXPECT_EQ(machine.boxes[0]->Control().clockSource, 21u);
  // With an external clock, the direct rate path refuses.
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 48000), kVXOErrExternalClockSelected);
  // A position past the list is refused by the driver, nothing sent.
  EXPECT_NE(VXOSetBoxClockSource(connection, 0, 19), 0);
  EXPECT_EQ(Writes(trace).size() - before, 3u);
}


TEST_F(AudioDeviceTest, UnderAnExternalClockOnlyTheMeasuredRateIsTaken) {
  std::string trace = TempPath("clock-device-external-trace.txt");
  StartWithDriver("DKT560:3", 1, trace);
  machine.boxes[0]->SetExternalClockRate(48000);
  ASSERT_EQ(VXOSetBoxClockSource(connection, 0, 1), 0);  // word clock, 44.1/48
  // The driver finds the box on the clock's rate.
  ASSERT_TRUE(ServeUntilRate(0, 48000));
  const size_t before = Writes(trace).size();
  // The box is not commanded; another rate than the measured one is refused
  // and the device keeps the measured one.
  EXPECT_EQ(VXOSetBoxSampleRate(connection, 0, 96000), -2003);
  EXPECT_EQ(VXOGetBoxSampleRate(connection, 0), 48000);
  EXPECT_EQ(VXOSetBoxSampleRate(connection, 0, 48000), 0);
  EXPECT_EQ(Writes(trace).size(), before);
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 0u);
  // Back on the internal clock the rate is commanded again.
  ASSERT_EQ(VXOSetBoxClockSource(connection, 0, 0), 0);
  EXPECT_EQ(VXOSetBoxSampleRate(connection, 0, 96000), 0);
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 3u);
}

// The DSP-1 load takes the rate from the device, not the record's copy,
// which is 0 until a rate has been fetched.
TEST_F(AudioDeviceTest, TheBoxDSPLoadIsAtTheDevicesRate) {
  std::string trace = TempPath("clock-load-trace.txt");
  StartWithDriver("TRV-8:1", 1, trace);
  {
    VXODriverLock lock;
    VXOQueryNthVXOUnit(0)->fSampleRate = 0;
  }
  machine.boxes[0]->SetQuad(0x20D, 0x00010002);  // 65538 cycles
  EXPECT_DOUBLE_EQ(VXOBoxQueryNthDSPLoad(0, 1), 44100.0 * 65538 / 6e7);
}

// The last termination unloads the audio hardware layer: listeners
// installed on the devices are not called any more.
TEST_F(AudioDeviceTest, TerminationUnloadsTheAudioHardwareLayer) {
  StartWithDriver("TRV-8:1", 1, TempPath("clock-unload-trace.txt"));
  static int calls = 0;
  calls = 0;
  const AudioDevicePropertyListenerProc count = [](AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID,
                                                   void*) -> OSStatus {
    calls++;
    return 0;
  };
  ASSERT_EQ(AudioDeviceAddPropertyListener(devices[0], 0, true, kAudioDevicePropertyStreamFormat, count, nullptr), 0);
  ChangeRateAtTheBox(0, 48000);
  ASSERT_TRUE(AdvanceRateChecksUntil([] {
    vxo::coreaudio::FlushNotifications();
    return calls >= 1;
  }));
  VXOCloseConnection(connection);
  connection = nullptr;
  VXOAPITerminate();
  const int before = calls;
  machine.boxes[0]->SetQuad(0xD003, 651);  // the box runs at 96 kHz
  for (int i = 0; i < 12; i++) AdvanceKernel(30 * 1000000ull);
  vxo::coreaudio::FlushNotifications();
  EXPECT_EQ(calls, before);
}

// The driver identifies each box itself, also a box whose unique ID is
// foreign, and gives one that comes back after it was unplugged its device
// again.
TEST_F(AudioDeviceTest, FollowingTheBusGivesEveryBoxItsDevice) {
  driver = std::make_unique<LoadedDriver>();
  Start("TRV-8:5,4774:7:guid=0x1234,DKT560:9:card=2");
  ASSERT_TRUE(ServeUntil(3));
  const char* uids[] = {"com_quorva_driver_VandorixAudioEngine_10_6:8:5",
                        "com_quorva_driver_VandorixAudioEngine_10_6:0:7",
                        "com_quorva_driver_VandorixAudioEngine_10_6:4:9"};
  for (UInt32 i = 0; i < 3; i++) {
    VXODriverLock lock;
    const AudioDeviceID device = VXOQueryAudioDeviceID(VXOQueryNthVXOUnit(i));
    ASSERT_NE(device, 0u) << i;
    CFStringRef uid = nullptr;
    UInt32 size = sizeof uid;
    ASSERT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid), 0);
    EXPECT_EQ(vxo::cf::UTF8Of(uid), uids[i]);
    CFRelease(uid);
  }
  // The card was read: AES 2 on the AES card is chosen by the card's flags.
  EXPECT_EQ(VXOSetBoxClockSource(connection, 2, 10), 0);  // AES 2 (1x)
  EXPECT_EQ(machine.boxes[2]->Control().audioFlags7k, 1u << 24);
  EXPECT_EQ(machine.boxes[2]->Control().audioFlags, 0u);
  Unplug(0);
  ASSERT_TRUE(ServeUntil(4));
  machine.boxes[0]->Arrive();
  ASSERT_TRUE(ServeUntil(5));
  VXODriverLock lock;
  EXPECT_NE(VXOQueryAudioDeviceID(VXOQueryNthVXOUnit(2)), 0u);
  VXODriverReference* back = nullptr;
  for (UInt32 i = 0; i < 3; i++) {
    VXODriverReference* r = VXOQueryNthVXOUnit(i);
    if (r && r->fUniqueID == machine.boxes[0]->UniqueID()) back = r;
  }
  ASSERT_NE(back, nullptr);
  EXPECT_NE(VXOQueryAudioDeviceID(back), 0u);
}

}  // namespace

namespace {

struct RateFollower : VXOTimecodeRateFollower {
  void SetSampleRate(Float64 rate) override { rates.push_back(rate); }
  std::vector<Float64> rates;
};

}  // namespace

// The LTC reader and writer of a box take every rate its record takes: at
// attachment, when the console sets it and when the box changes it.
TEST_F(AudioDeviceTest, TheTimecodeReaderAndWriterFollowTheBoxRate) {
  StartWithDriver("TRV-8:1", 1, TempPath("clock-timecode-trace.txt"));
  EXPECT_EQ(VXOGetBoxSampleRate(connection, 0), 44100);
  RateFollower reader, writer;
  VXOSetBoxTimecodeReaderAndWriter(0, &reader, &writer);
  VXOSetBoxTimecodeReaderAndWriter(5, &reader, &writer);  // no such box: nothing
  EXPECT_EQ(reader.rates, std::vector<Float64>{44100});
  EXPECT_EQ(VXOSetBoxSampleRate(connection, 0, 48000), 0);
  EXPECT_EQ(reader.rates.back(), 48000);
  ASSERT_TRUE(ServeUntilSRChanged(1));
  ChangeRateAtTheBox(0, 96000);
  ASSERT_TRUE(ServeUntilRate(0, 96000));
  EXPECT_EQ(reader.rates.back(), 96000);
  EXPECT_EQ(writer.rates, reader.rates);
  VXOSetBoxTimecodeReaderAndWriter(0, nullptr, nullptr);
  EXPECT_EQ(VXOSetBoxSampleRate(connection, 0, 44100), 0);
  EXPECT_EQ(reader.rates.back(), 96000);
}

// The trace lines of the rate and meter calls, at the most verbose level.
TEST_F(AudioDeviceTest, RateAndMeterCallsWriteTheirTraceLines) {
  StartWithDriver("TRV-8:1", 1, TempPath("clock-trace-lines.txt"));
  const std::string log = TempPath("clock-trace-lines.log");
  const uint32_t level = gCurrentLoggingLevel;
  gCurrentLoggingLevel = kKDXMostVerboseLoggingLevel;
  KDXTeeLogPath(log.c_str());
  struct Call {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> lines;
  };
  const std::vector<Call> calls = {
      {"meter enable", [&] { VXOSetBoxMeterEnable(connection, 0, 1); }, {"VXOSetMeterEnable: 0x0 - 1", "VXOIsPrimaryClient"}},
      {"box rate", [&] { VXOSetBoxSampleRate(connection, 0, 48000); }, {"VXOIsPrimaryClient", "VXOSetSampleRate: 0xbb80 - bn:0"}},
      {"every box", [&] { VXOSetSampleRate(connection, 44100); },
       {"VXOIsPrimaryClient", "VXOCountVXOUnits", "VXOSetSampleRate: 0xac44 - bn:0"}},
      {"measured rate", [&] { VXOGetBoxMeasuredSampleRate(connection, 0); }, {"VXOGetMeasuredSampleRate"}},
  };
  std::vector<std::string> texts;
  for (const Call& c : calls) {
    KDXUnTeeLog();
    KDXTeeLogPath(log.c_str());  // each call's lines alone
    c.run();
    KDXUnTeeLog();
    texts.push_back(vxo::test::ReadFile(log));
  }
  gCurrentLoggingLevel = level;
  for (size_t k = 0; k < calls.size(); ++k) {
    size_t at = 0;
    for (const std::string& line : calls[k].lines) {
      const size_t found = texts[k].find(line, at);
      EXPECT_NE(found, std::string::npos) << calls[k].what << ": " << line << "\n" << texts[k];
      if (found != std::string::npos) at = found + line.size();
    }
  }
}
