// Gains, path types and switches on emulated boxes: the words each family
// takes (4774 potentiometer frames, TRV-8 packed words and front-panel
// image, TRV2 bit stream), the IO-gains hold, the masked flag words the
// switches leave in the box, the per-type initialisers, and channel and
// type checks that send nothing.
#include <cmath>
#include <cstring>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOGains.h"
#include "sim/box/Box.h"
#include "sim/box/BoxMemory.h"

namespace fp = vxo::boxaccess::fp;
namespace quad = vxo::boxaccess::quad;

namespace {

using vxo::sim::Box;

Float32 FromDB(double dB) { return Float32(std::pow(10.0, dB / 20.0)); }

std::vector<std::vector<uint32_t>> FramesWithCode(const Box& box, uint32_t code) {
  std::vector<std::vector<uint32_t>> out;
  for (const auto& f : box.Frames()) {
    if (f.vendor && f.Code() == code) out.push_back(f.Arguments());
  }
  return out;
}

// Input i's 5-bit code in the TRV-8 words.
uint32_t InputCode(const std::vector<uint32_t>& w, int i) {
  const uint64_t field = uint64_t(w[0] & 0xFFFFFF) << 16 | (w[1] >> 16);
  return uint32_t(field >> (5 * i)) & 0x1F;
}

// Firmware before the new front panel: analog updates go out as FCP 13.
constexpr const char* kPlainTRV8 = "TRV-8:1:fw=5.0.9";

}  // namespace

TEST(VXOGainsCodes, PotentiometerIndexAndDBCodes) {
  EXPECT_EQ(VXO4774PotIndexForGain(1.0f), 0u);
  EXPECT_EQ(VXO4774PotIndexForGain(0.5f), 0u);
  EXPECT_EQ(VXO4774PotIndexForGain(100.0f), 254u);
  EXPECT_EQ(VXO4774PotIndexForGain(1e9f), 255u);
  EXPECT_NEAR(VXO4774GainForPotIndex(254), 1 + 10220 / (45 + 2 * 10000.0 / 256), 1e-3);
  struct {
    Float32 dB;
    UInt32 code;
  } const cases[] = {{7, 206}, {47, 0xFF}, {31.5f, 255}, {0, 192}, {-96, 0}, {-100, 0}, {-34, 124}, {NAN, 0}};
  for (auto c : cases) EXPECT_EQ(VXOTRV8DBCode(c.dB), c.code) << c.dB;
  UInt32 words[6];
  ASSERT_TRUE(VXO4774IOGainsWords(true, 8, 0x7F, words));
  EXPECT_EQ(std::vector<UInt32>(words, words + 6), (std::vector<UInt32>{0x37F, 0x480, 0x480, 0x480, 0x480, 0x480}));
  EXPECT_FALSE(VXO4774IOGainsWords(true, 10, 0, words));
  EXPECT_FALSE(VXO4774IOGainsWords(false, 8, 0, words));
}

TEST_F(LibraryTest, TRV8MicInputAt47dBAndPhantom) {
  Start(kPlainTRV8);
  Box& box = *machine.boxes[0];
  ASSERT_EQ(VXOSetBoxNthInputPath(connection, 0, 5, 3), 0);  // Mic
  ASSERT_EQ(VXOSetBoxNthPreampGain(connection, 0, 5, FromDB(47)), 0);
  auto w = box.Control().ioGains;
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(InputCode(w, 5), 0x18u);
  EXPECT_EQ((w[5] >> 24) & 0xFF, 206u);  // fine 7 dB of input 5
  EXPECT_EQ(w[7], 0u);
  ASSERT_EQ(VXOSetBoxNthPhantomSwitch(connection, 0, 5, 1), 0);
  w = box.Control().ioGains;
  EXPECT_EQ(InputCode(w, 5), 0x19u);
  EXPECT_EQ(box.Control().audioFlags, 0u);  // a TRV-8 takes phantom in the words
  // A line input at +47 dB stays on coarse step 0: its fine code saturates.
  ASSERT_EQ(VXOSetBoxNthPreampGain(connection, 0, 0, FromDB(47)), 0);
  w = box.Control().ioGains;
  EXPECT_EQ(InputCode(w, 0), 0u);
  EXPECT_EQ(w[6] & 0xFF, 0xFFu);
  // Routing byte of pair 2 (inputs 4 and 5, Line and Mic): 18 << 2 | 18.
  EXPECT_EQ(w[4] & 0xFF, uint32_t(18 << 2 | 18));
  // Output 9 at -100 dB; output 0 at 0 dB.
  ASSERT_EQ(VXOSetBoxNthOutputGain(connection, 0, 9, FromDB(-100)), 0);
  ASSERT_EQ(VXOSetBoxNthOutputGain(connection, 0, 0, 1.0f), 0);
  w = box.Control().ioGains;
  EXPECT_EQ((w[1] >> 8) & 0xFF, 0u);
  EXPECT_EQ(w[3] & 0xFF, 192u);
}

// The frame on the bus, byte for byte: FCP 13 with the eight TRV-8 words,
// after the mic path and +47 dB on input 5 and the 4774 potentiometer frame.
TEST_F(LibraryTest, GainFramesInTheTrace) {
  const std::string trace = TempPath("gains-trace.txt");
  Start((std::string(kPlainTRV8) + ",4774:2").c_str(), trace.c_str());
  ASSERT_EQ(VXOSetBoxNthInputPath(connection, 0, 5, 3), 0);
  ASSERT_EQ(VXOSetBoxNthPreampGain(connection, 0, 5, FromDB(47)), 0);
  auto w = Writes(trace);
  ASSERT_FALSE(w.empty());
  // Input 5's code 0x18 in the packed field, its fine code 206 (0xce), the
  // routing byte 18 << 2 | 18 of its pair.
  EXPECT_EQ(w.back(),
            "WB 08000001 ffff:f0000b00 10 e00ac4a2 0000000d 00003000 00000000 00000000 00000000 5600005a ce005600 "
            "00560000 00000000");
  ASSERT_EQ(VXOSetBoxNthPreampGain(connection, 1, 3, 100.0f), 0);
  w = Writes(trace);
  EXPECT_EQ(w.back(), "WB 00000002 ffff:f0000b00 8 e00ac4a2 0000000d 00000480 000001fe 00000480 00000480 00000480 00000480");
}

TEST_F(LibraryTest, TwiceHeldIOGainsLockSendsOneFrameAtTheLastUnlock) {
  Start(kPlainTRV8);
  Box& box = *machine.boxes[0];
  box.ClearFrames();
  EXPECT_EQ(VXOLockIOGains(connection, 0), 1u);
  EXPECT_EQ(VXOLockIOGains(connection, 0), 2u);
  for (UInt32 i = 0; i < 8; i++) VXOSetBoxNthPreampGain(connection, 0, i, FromDB(10));
  VXOSetBoxNthPhantomSwitch(connection, 0, 2, 1);
  EXPECT_EQ(VXOUnlockIOGains(connection, 0), 1u);
  EXPECT_TRUE(FramesWithCode(box, vxo::sim::kFCPIOGains).empty());
  EXPECT_EQ(VXOUnlockIOGains(connection, 0), 0u);
  auto frames = FramesWithCode(box, vxo::sim::kFCPIOGains);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(InputCode(frames[0], 2), 1u);  // line path, phantom on
  EXPECT_EQ((frames[0][6] >> 8) & 0xFF, 212u);  // fine 10 dB of input 1
  // An unheld unlock stays at 0 and sends nothing; the gains stay live.
  EXPECT_EQ(VXOUnlockIOGains(connection, 0), 0u);
  EXPECT_EQ(FramesWithCode(box, vxo::sim::kFCPIOGains).size(), 1u);
  EXPECT_EQ(VXOSetBoxNthPreampGain(connection, 0, 0, 1.0f), 0);
  EXPECT_EQ(FramesWithCode(box, vxo::sim::kFCPIOGains).size(), 2u);
  EXPECT_EQ(VXOLockIOGains(connection, 7), 0u);
  EXPECT_EQ(VXOUnlockIOGains(connection, 7), 0u);
}

TEST_F(LibraryTest, TRV8WithNewFrontPanelGetsTheGainsImage) {
  Start("TRV-8:1");
  Box& box = *machine.boxes[0];
  box.ClearFrames();
  ASSERT_EQ(VXOSetBoxNthInputPath(connection, 0, 1, 4), 0);  // Mic S/R
  ASSERT_EQ(VXOSetBoxNthPhantomSwitch(connection, 0, 1, 1), 0);
  ASSERT_EQ(VXOSetBoxNthPreampGain(connection, 0, 1, FromDB(12.3)), 0);
  EXPECT_TRUE(FramesWithCode(box, vxo::sim::kFCPIOGains).empty());
  EXPECT_EQ(box.PanelWord(fp::kGains), 2u);       // phantom of input 1
  EXPECT_EQ(box.PanelWord(fp::kGains + 2), 2u);   // Mic S/R
  const uint32_t bits = box.PanelWord(fp::kGains + 10);
  Float32 dB;
  std::memcpy(&dB, &bits, 4);
  EXPECT_FLOAT_EQ(dB, 12.5f);  // 0.5 dB steps
  EXPECT_EQ(box.PanelWord(fp::kGainsStrobe), 1u);
}

TEST_F(LibraryTest, Box4774GainsPhantomAndPad) {
  Start("4774:1");
  Box& box = *machine.boxes[0];
  ASSERT_EQ(VXOSetBoxNthPreampGain(connection, 0, 2, 100.0f), 0);
  EXPECT_EQ(box.Control().ioGains, (std::vector<uint32_t>{0x480, 0x3FE, 0x480, 0x480, 0x480, 0x480}));
  ASSERT_EQ(VXOSetBoxNthOutputGain(connection, 0, 4, 1.0f), 0);
  EXPECT_EQ(box.Control().ioGains, (std::vector<uint32_t>{0x480, 0x480, 0x480, 0x480, 0x200, 0x480}));
  ASSERT_EQ(VXOSetBoxNthPhantomSwitch(connection, 0, 4, 1), 0);  // bit 9
  ASSERT_EQ(VXOSetBoxNthPad(connection, 0, 0, 0), 0);            // off: bit 5 set
  EXPECT_EQ(box.Control().audioFlags, (1u << 9) | (1u << 5));
  ASSERT_EQ(VXOSetBoxNthPad(connection, 0, 0, 1), 0);
  ASSERT_EQ(VXOSetBoxNthPhantomSwitch(connection, 0, 4, 0), 0);
  EXPECT_EQ(box.Control().audioFlags, 0u);
}

TEST_F(LibraryTest, TRV2GainWords) {
  Start("TRV2:1");
  Box& box = *machine.boxes[0];
  ASSERT_EQ(VXOSetBoxCansGains(connection, 0, 3, -34.5f), 0);
  {
    VXODriverLock lock;
    VXODriverReference* r = VXOQueryNthVXOUnit(0);
    EXPECT_EQ(r->fHeadphoneCode[0], 124u);
    EXPECT_EQ(r->fHeadphoneCode[1], 124u);
    EXPECT_EQ(r->fAnalog.fHeadphoneDB[1], -34.0f);
  }
  // Monitor 192/192, headphones 124/124, hard mute 1, coarse 0.
  EXPECT_EQ(box.Control().ioGains, (std::vector<uint32_t>{192, (192 >> 3) | (124 & 0x3F) << 5,
                                                          (124 >> 6) | 124 << 2 | 1 << 10, 0x180, 0, 0xFFFF}));
  ASSERT_EQ(VXOSetBoxMonitorGains(connection, 0, 2, 100), 0);  // right only, limited to 255
  EXPECT_EQ(box.Control().ioGains[0], 192u | (255u & 7) << 8);
  ASSERT_EQ(VXOSetPreampCoarseGainInDB(connection, 0, 0, 50), 0);
  ASSERT_EQ(VXOSetBoxHardMute(connection, 0, 1), 0);
  EXPECT_EQ(box.Control().ioGains[3], 7u | 8u << 3 | 0x180);
  EXPECT_EQ(box.Control().ioGains[2] >> 10, 1u);
  EXPECT_EQ(VXOSetBoxMonitorGains(connection, 0, 0, 0), -1);
  EXPECT_EQ(VXOSetPreampCoarseGainInDB(connection, 0, 1, 0), -1);
}

TEST_F(LibraryTest, DigitalIOSwitchesAndDACReset) {
  Start("4774:1");
  Box& box = *machine.boxes[0];
  ASSERT_EQ(VXOSetBoxDISource(connection, 0, 0), 0);
  ASSERT_EQ(VXOSetBoxWCOutMode(connection, 0, 5), 0);
  ASSERT_EQ(VXOSetBoxDOSource(connection, 0, 5), 0);
  ASSERT_EQ(VXOSetBoxDirectMonitorMode(connection, 0, 1), 0);
  ASSERT_EQ(VXOSetSelectDIOverAnalog(connection, 3, 1), 0);
  EXPECT_EQ(box.Control().miscCR, 1u << 31 | 1u << 2 | 5u << 11 | 1u << 1 | 1u << 7);
  EXPECT_EQ(box.Quad(quad::kDIOControl), kVXODIOControlCommit);
  EXPECT_EQ(VXOSetBoxDOSource(connection, 0, 8), -1);
  EXPECT_EQ(VXOSetSelectDIOverAnalog(connection, 4, 1), -1);
  ASSERT_EQ(VXOSetBoxDISource(connection, 0, 2), 0);
  ASSERT_EQ(VXOSetBoxDirectMonitorMode(connection, 0, 0), 0);
  EXPECT_EQ(box.Control().miscCR, 1u << 2 | 5u << 11 | 1u << 7);
  // The DAC reset leaves the lines high and the reset line low.
  box.ClearFrames();
  ASSERT_EQ(VXOResetNthBoxDACs(connection, 0), 0);
  const auto frames = box.Frames();
  ASSERT_EQ(frames.size(), 5u);
  const uint32_t codes[5] = {14, 16, 14, 16, 16};
  for (int i = 0; i < 5; i++) EXPECT_EQ(frames[i].Code(), codes[i]) << i;
  EXPECT_EQ(box.Control().audioFlags >> 28, 0xFu);
  EXPECT_EQ(box.Control().miscCR & (1u << 24), 0u);
  EXPECT_EQ(VXOResetNthBoxDACs(connection, 3), -1);
  // DI sample-rate converter: the DIO command on current firmware.
  EXPECT_EQ(VXOSetBoxDISRC(connection, 0, 1), 0);
  EXPECT_EQ(box.Control().dioMode, 2u);
  EXPECT_EQ(VXOGetBoxPowerMode(connection, 0), 0u);
  ASSERT_EQ(VXOSetBoxPowerMode(connection, 0, 1), 0);
  EXPECT_EQ(VXOGetBoxPowerMode(connection, 0), 1u);
  // The mode is recorded before the frame goes: a frame that fails still
  // leaves the getter with the mode the console asked for.
  ASSERT_TRUE(box.InjectError(vxo::sim::kBusResponseDataError, 1, vxo::sim::InjectOn::kWrites));
  EXPECT_NE(VXOSetBoxPowerMode(connection, 0, 2), 0);
  EXPECT_EQ(VXOGetBoxPowerMode(connection, 0), 2u);
}

TEST_F(LibraryTest, DACResetWithA7kCard) {
  Start("4774:1:card=1");
  Box& box = *machine.boxes[0];
  box.ClearFrames();
  ASSERT_EQ(VXOResetNthBoxDACs(connection, 0), 0);
  const auto frames = box.Frames();
  ASSERT_EQ(frames.size(), 5u);
  const uint32_t codes[5] = {14, 37, 14, 16, 37};
  for (int i = 0; i < 5; i++) EXPECT_EQ(frames[i].Code(), codes[i]) << i;
  EXPECT_EQ(box.Control().audioFlags7k & 0x4000, 0x4000u);
}

// What each initialiser leaves in the record, read through the public queries.
TEST_F(LibraryTest, BoxInitialisersByType) {
  struct Case {
    const char* boxes;
    UInt32 totalIn, totalOut;
    UInt32 outTypes0, outTypes8, inTypes0, inTypes4;
    const char* inName4;
    Float32 inMax3;  // Mic maximum gain
  } const cases[] = {
      {"4774:1", 5, 4, 2, 4, 5, 5, "Mic/Pad", FromDB(42.5)},
      {"DKT560:1", 5, 4, 2, 4, 5, 5, "Mic/Pad", FromDB(42.5)},
      {"Unknown:1", 5, 4, 2, 4, 5, 5, "Mic/Pad", FromDB(42.5)},
      {"TRV-8:1", 5, 4, 3, 4, 5, 5, "Mic S/R", FromDB(91.5)},
      {"0x24:1", 5, 4, 3, 4, 3, 5, "Mic S/R", FromDB(91.5)},   // unique ID bit 26
      {"0x28:1", 5, 4, 3, 4, 5, 3, "Mic S/R", FromDB(91.5)},   // bit 27
      {"TRV2:1", 0, 0, 0, 0, 0, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boxes);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    Start(c.boxes);
    ASSERT_EQ(VXOGetNumberOfBoxes(), 1u);
    EXPECT_EQ(VXOQueryBoxTotalNumInputPathTypes(connection, 0), c.totalIn);
    EXPECT_EQ(VXOQueryBoxTotalNumOutputPathTypes(connection, 0), c.totalOut);
    EXPECT_EQ(VXOQueryBoxNthChanNumOutputPathTypes(connection, 0, 0), c.outTypes0);
    EXPECT_EQ(VXOQueryBoxNthChanNumOutputPathTypes(connection, 0, 8), c.outTypes8);
    EXPECT_EQ(VXOQueryBoxNthChanNumInputPathTypes(connection, 0, 0), c.inTypes0);
    EXPECT_EQ(VXOQueryBoxNthChanNumInputPathTypes(connection, 0, 4), c.inTypes4);
    const char* name = VXOQueryBoxInputPathTypeName(connection, 0, 4);
    EXPECT_STREQ(name ? name : "(none)", c.inName4 ? c.inName4 : "(none)");
    VXOKnobLimitsTuple t = {};
    EXPECT_EQ(VXOQueryBoxNthInputKnobLimits(connection, 0, 3, &t), c.inMax3 > 0 ? 1u : 0u);
    EXPECT_NEAR(t.maxGain, c.inMax3, c.inMax3 * 1e-5);
    // A type past the table answers nothing.
    EXPECT_EQ(VXOQueryBoxNthOutputKnobLimits(connection, 0, c.totalOut, &t), 0u);
    EXPECT_EQ(VXOQueryBoxOutputPathTypeName(connection, 0, c.totalOut), nullptr);
    {
      VXODriverLock lock;
      const VXOAnalogControls& a = VXOQueryNthVXOUnit(0)->fAnalog;
      if (c.totalOut) {
        EXPECT_EQ(a.fOutputPathType[7], 0u);
        EXPECT_EQ(a.fOutputPathType[9], 3u);
      }
    }
    // The initialisers send nothing to the box.
    EXPECT_TRUE(machine.boxes[0]->Control().ioGains.empty());
  }
}

// Channels and types from a caller are checked before they index a table.
TEST_F(LibraryTest, OutOfRangeChannelsAndTypesSendNothing) {
  Start(kPlainTRV8);
  Box& box = *machine.boxes[0];
  box.ClearFrames();
  EXPECT_EQ(VXOSetBoxNthPreampGain(connection, 0, 8, 1), -1);
  EXPECT_EQ(VXOSetBoxNthOutputGain(connection, 0, 10, 1), -1);
  EXPECT_EQ(VXOSetBoxNthPhantomSwitch(connection, 0, 8, 1), -1);
  EXPECT_EQ(VXOSetBoxNthPad(connection, 0, 0x80000000u, 1), -1);
  EXPECT_EQ(VXOSetBoxNthInputPath(connection, 0, 8, 0), -1);
  EXPECT_EQ(VXOSetBoxNthInputPath(connection, 0, 0, 5), -1);
  EXPECT_EQ(VXOSetBoxNthOutputPath(connection, 0, 0, 4), -1);
  EXPECT_EQ(VXOSetBoxNthLowCutFreq(connection, 0, 8, 80), -1);
  EXPECT_EQ(VXOQueryBoxNthChanNumInputPathTypes(connection, 0, 8), 0u);
  EXPECT_EQ(VXOQueryBoxNthChanNumOutputPathTypes(connection, 0, 10), 0u);
  EXPECT_EQ(VXOSetBoxNthPreampGain(connection, 1, 0, 1), -1);
  EXPECT_EQ(VXOSetBoxNthPolaritySwitch(connection, 0, 0, 1), -1);
  EXPECT_EQ(VXOSetBoxNthLowCutEnable(connection, 0, 0, 1), 0);
  EXPECT_TRUE(box.Frames().empty());
}

TEST_F(LibraryTest, ReadFrontPanelGainsTakesThePanelState) {
  Start("TRV-8:1");
  Box& box = *machine.boxes[0];
  ASSERT_EQ(VXOSetBoxNthPhantomSwitch(connection, 0, 1, 1), 0);
  ASSERT_EQ(VXOSetBoxNthInputPath(connection, 0, 0, 3), 0);
  const uint32_t base = vxo::sim::block::kFrontPanel + fp::kGains;
  auto bits = [](Float32 f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  box.SetQuad(base, 1u << 4);   // phantom 1 off; the panel cannot switch 4 on
  box.SetQuad(base + 1, 7);     // a code past the table: input 0 keeps its path
  box.SetQuad(base + 3, 2);     // input 2: Mic S/R
  box.SetQuad(base + 9 + 3, bits(-6.0f));
  box.SetQuad(base + 17, bits(20.0f));  // output 0
  box.SetQuad(base + 25, bits(0.0f));
  UInt32 image[kVXOFrontPanelGainsReadWords];
  ASSERT_EQ(VXOReadFrontPanelGains(0, image), 0);
  EXPECT_EQ(image[3], 2u);
  VXODriverLock lock;
  const VXOAnalogControls& a = VXOQueryNthVXOUnit(0)->fAnalog;
  EXPECT_EQ(a.fPhantom[1], 0u);
  EXPECT_EQ(a.fPhantom[4], 0u);
  EXPECT_EQ(a.fInputPathType[0], 3u);
  EXPECT_EQ(a.fInputPathType[2], 4u);
  EXPECT_NEAR(a.fPreampGain[3], FromDB(-6), 1e-6);
  EXPECT_NEAR(a.fOutputGain[0], 10.0f, 1e-5);
  EXPECT_FLOAT_EQ(a.fFrontPanelMonitorGain, 1.0f);
}

TEST_F(LibraryTest, OlderFirmwareSwitchesGoThroughBoxMemory) {
  Start("4774:1:fw=1.3.0,4774:2:fw=2.3.0");
  Box& old = *machine.boxes[0];
  old.ClearFrames();
  EXPECT_EQ(VXOSetBoxDISRC(connection, 0, 1), 0);
  EXPECT_TRUE(old.Frames().empty());
  EXPECT_EQ(old.Quad(quad::kDIOControl), kVXODIOControlCommit);
  EXPECT_EQ(VXOReadFrontPanelGains(0, nullptr), -1);
  // The FireWire returns switch on the firmware that has it.
  UInt32 withReturns;
  {
    VXODriverLock lock;
    withReturns = VXOQueryNthVXOUnit(0)->fCapabilities.fireWireReturns ? 0 : 1;
    ASSERT_TRUE(VXOQueryNthVXOUnit(withReturns)->fCapabilities.fireWireReturns);
  }
  EXPECT_EQ(VXOSetBoxEnableFireWireReturns(connection, withReturns, 1), 0);
  EXPECT_EQ(machine.boxes[withReturns]->Quad(quad::kFireWireReturns), 1u);
  EXPECT_EQ(VXOSetBoxEnableFireWireReturns(connection, 5, 1), -1);
  EXPECT_EQ(VXOSetBoxDISRC(connection, 5, 1), 0);
  EXPECT_EQ(VXOSetBoxDISource(connection, 5, 1), 0);
}
