// Meters and status through the simulated bus: meter words set on the
// emulated box and converted as fixed point, integers, peak hold and the
// output area; the back-off after a failed read; status words and their
// fallbacks; the measured rate.
#include <cstring>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOMeters.h"
#include "sim/box/Box.h"

namespace {

constexpr Float32 kUntouched = -123.0f;

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST_F(LibraryTest, MeterWordsConvertAsTheBoxFormatSays) {
  // Box 0: peak hold, fixed point, 18/20 meters, output area (5.0.37).
  // Box 1: peak hold, integer words, 8/8 (1.1.3). Box 2: neither (1.1.2).
  Start("TRV-8:1,TRV-8:2:fw=1.1.3,TRV-8:3:fw=1.1.2");
  struct Case {
    UInt32 box;
    bool area;  // word in the output meter area
    UInt32 word;
    SInt32 value;
    bool output;
    UInt32 entry;
    bool peak;
    Float32 expected;
  } const cases[] = {
      {0, false, 6, 0x40000000, false, 3, false, 0.5f},
      {0, false, 7, 0x20000000, false, 3, true, 0.25f},
      {0, false, 8, -0x40000000, false, 4, false, -0.5f},
      {0, false, 36, 0x7FFFFFFF, true, 0, false, 1.0f},  // output 0 after 18 inputs of 2 words
      {0, false, 75, 0x08000000, true, 19, true, 0.0625f},
      {0, true, 2, 8388607 / 2, true, 21, false, 0.25f},  // (w / 8388607)^2
      {0, true, 3, -8388607, true, 21, true, 1.0f},
      {1, false, 4, 1000, false, 2, false, 1000.0f},
      {1, false, 5, 7, false, 2, true, 7.0f},
      {1, false, 16, -3, true, 0, false, -3.0f},
      {2, false, 2, 5, false, 2, false, 5.0f},
      {2, false, 8, 9, true, 0, false, 9.0f},
  };
  for (const Case& c : cases) {
    auto& box = machine.boxes[c.box];
    if (c.area) {
      box->SetOutputAreaWord(c.word, c.value);
    } else {
      box->SetMeterWord(c.word, c.value);
    }
  }
  for (UInt32 b = 0; b < 3; b++) ASSERT_EQ(VXOBoxRefreshHWMeterData(b), 0);
  VXOMeterEntry in[3][18], out[3][36];
  for (auto& row : in)
    for (auto& e : row) e = {kUntouched, 0xAAAA, kUntouched, 0xBBBB};
  for (auto& row : out)
    for (auto& e : row) e = {kUntouched, 0xAAAA, kUntouched, 0xBBBB};
  for (UInt32 b = 0; b < 3; b++) VXOBoxQueryMeters(b, 18, 36, in[b], out[b]);
  for (const Case& c : cases) {
    const VXOMeterEntry& e = c.output ? out[c.box][c.entry] : in[c.box][c.entry];
    EXPECT_NEAR(c.peak ? e.peak : e.level, c.expected, 1e-6) << "box " << c.box << " word " << c.word;
    EXPECT_EQ(e.callerWord1, 0xAAAAu);
    EXPECT_EQ(e.callerWord2, 0xBBBBu);
  }
  // Without peak hold the peak is not written; 8-meter boxes without
  // process busses leave inputs 8-17 and outputs 8-19 alone; outputs past
  // the area are not written either.
  EXPECT_EQ(in[2][2].peak, kUntouched);
  EXPECT_NE(in[1][7].level, kUntouched);
  for (UInt32 i = 8; i < 18; i++) EXPECT_EQ(in[1][i].level, kUntouched) << i;
  for (UInt32 j = 8; j < 36; j++) EXPECT_EQ(out[1][j].level, kUntouched) << j;
  EXPECT_NE(out[0][35].level, kUntouched);
  // Nothing without arrays.
  VXOBoxQueryMeters(0, 18, 36, nullptr, out[0]);
}

TEST_F(LibraryTest, FailedMeterReadBacksOff) {
  std::string trace = TempPath("meter-backoff-trace.txt");
  Start("TRV-8:1", trace.c_str());
  auto& box = machine.boxes[0];
  const size_t probe = CountPrefix(ReadLines(trace), "RB");
  ASSERT_EQ(VXOBoxRefreshHWMeterData(0), 0);
  const size_t reads = CountPrefix(ReadLines(trace), "RB");
  EXPECT_EQ(reads - probe, 56u);  // 112 words in reads of 2
  box->InjectError(vxo::sim::kBusResponseAddressError, 1, vxo::sim::InjectOn::kReads);
  EXPECT_NE(VXOBoxRefreshHWMeterData(0), 0);
  const size_t failed = CountPrefix(ReadLines(trace), "RB");
  EXPECT_EQ(failed, reads + 1);
  vxo::clock::Advance(4294967295ull - 1000);
  EXPECT_EQ(VXOBoxRefreshHWMeterData(0), 0);
  EXPECT_EQ(CountPrefix(ReadLines(trace), "RB"), failed);
  vxo::clock::Advance(1000);
  box->SetMeterWord(0, 0x40000000);
  EXPECT_EQ(VXOBoxRefreshHWMeterData(0), 0);
  EXPECT_EQ(CountPrefix(ReadLines(trace), "RB"), failed + 56);
  VXOMeterEntry in[1] = {}, out[1] = {};
  VXOBoxQueryMeters(0, 1, 1, in, out);
  EXPECT_FLOAT_EQ(in[0].level, 0.5f);
}

TEST_F(LibraryTest, ConsoleDrivesTheBoxMeters) {
  Start("TRV-8:1");
  Float32 values[kVXOHWMeterSetCount] = {};
  values[0] = 0.5f;
  values[1] = -1.0f;
  values[2] = 2.5f;
  values[75] = 1.0f;
  EXPECT_EQ(VXOSetHWMeterData(values), 0);
  auto& box = machine.boxes[0];
  EXPECT_EQ(box->Quad(0x8000), 0x40000000u);
  EXPECT_EQ(box->Quad(0x8001), 0u);
  EXPECT_EQ(box->Quad(0x8002), 0xFFFFFFFFu);
  EXPECT_EQ(box->Quad(0x8000 + 75), 0x80000000u);
  EXPECT_EQ(VXOSetBoxHWMeterData(3, values), -1);
}

TEST_F(LibraryTest, StatusWordsAndFallbacks) {
  Start("TRV-8:1,TRV-8:2:fw=1.4.22");
  auto& box = machine.boxes[0];
  // Clock unlocked, digital input locked, high power, card inputs 1 and 3 unlocked.
  box->SetQuad(0xD012, 0x2 | 0x4 | (1u << 5) | (1u << 9));
  box->SetQuad(0xD011, 0x2);
  VXORefreshSystemStatus(connection, 0);
  EXPECT_EQ(VXOBoxLocked(connection, 0), 0u);
  EXPECT_EQ(VXOBoxDILocked(connection, 0), 1u);
  EXPECT_EQ(VXOBoxIsInHighPowerMode(connection, 0), 1u);
  EXPECT_EQ(VXOBoxButtonState(connection, 0), 2u);
  UInt32 locked[4] = {9, 9, 9, 9};
  VXOBoxDILocked7k(connection, 0, locked);
  EXPECT_EQ(std::vector<UInt32>(locked, locked + 4), (std::vector<UInt32>{1, 0, 1, 0}));
  EXPECT_EQ(VXOBoxSetCansMuteButtonState(connection, 0, 1), 0);
  EXPECT_EQ(box->Quad(0xD011), 3u);
  EXPECT_EQ(VXOBoxSetCansDimButtonState(connection, 0, 0), 0);
  EXPECT_EQ(box->Quad(0xD011), 1u);

  // 1.4.22 has no status words: the fallbacks, and nothing written.
  machine.boxes[1]->SetQuad(0xD012, 0x6);
  VXORefreshSystemStatus(connection, 1);
  EXPECT_EQ(VXOBoxLocked(connection, 1), 1u);
  EXPECT_EQ(VXOBoxDILocked(connection, 1), 0u);
  EXPECT_EQ(VXOBoxIsInHighPowerMode(connection, 1), 0u);
  EXPECT_EQ(VXOBoxButtonState(connection, 1), 0u);
  EXPECT_EQ(VXOBoxSetCansMuteButtonState(connection, 1, 1), kVXOErrInvalidFirmwareCommand);
  EXPECT_EQ(machine.boxes[1]->Quad(0xD011), 0u);
  EXPECT_EQ(VXOBoxSetCansDimButtonState(connection, 7, 1), -1);
}

TEST_F(LibraryTest, MeasuredRateAndDSPLoad) {
  Start("TRV-8:1");
  auto& box = machine.boxes[0];
  {
    VXODriverLock lock;
    ASSERT_EQ(VXOSendSampleRateCommand(VXOQueryNthVXOUnit(0), 96000), 0);
    VXOQueryNthVXOUnit(0)->fSampleRate = 48000;  // a stale copy: the load asks the device
  }
  EXPECT_NEAR(VXOGetBoxMeasuredSampleRate(connection, 0), 96000.0, 0.5);
  EXPECT_NEAR(VXOGetBoxMeasuredSampleRate(connection, 4), 1.536e10 / 1305, 1e-6);
  box->SetQuad(0xD013, 0);
  EXPECT_EQ(VXOGetBoxMeasuredSampleRate(connection, 0), 0.0);
  const Float32 cycles = 4.0f;
  UInt32 bits;
  std::memcpy(&bits, &cycles, 4);
  box->SetQuad(0xD006, bits);
  EXPECT_DOUBLE_EQ(VXOBoxQueryNthDSPLoad(0, 0), 0.75);
  box->SetQuad(0x20D, 0x00010002);  // 65538 cycles
  EXPECT_DOUBLE_EQ(VXOBoxQueryNthDSPLoad(0, 1), 0.0);  // no audio device, no rate
  EXPECT_EQ(VXOBoxQueryNthDSPLoad(3, 0), 0.0);
}

}  // namespace
