// Hardware mixer controls through the simulated bus: the code-17 tuples
// byte for byte in the trace for both layouts, mute and solo logic, linked
// pairs, the patchbay, the TRV2 process-bus fix, and geometry or indices
// outside the mirror's tables refused before anything is stored or sent.
#include <cmath>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOMixer.h"
#include "sim/box/Box.h"

namespace {

std::string Hex(UInt32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", unsigned(v));
  return b;
}

// The trace line of a code-17 frame carrying the tuples.
std::string MixerFrame(std::vector<UInt32> tuples, const char* uid = "08000001") {
  std::string s = "WB " + std::string(uid) + " ffff:f0000b00 " + std::to_string(3 + tuples.size()) + " e00ac4a2 00000011 " +
                  Hex(UInt32(tuples.size() / 2));
  for (UInt32 w : tuples) s += " " + Hex(w);
  return s;
}

constexpr UInt32 W = 74;  // TRV-8 words a bus

}  // namespace

TEST_F(LibraryTest, WideCrosspointGainsAndPans) {
  std::string trace = TempPath("mixer-wide-trace.txt");
  Start("TRV-8:1", trace.c_str());
  // Channel 18 of bus 0 starts unmuted (its own return pair).
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 0, 18, 1.0), 0);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 0, 18, 0.0), 0);
  // Channel 3 starts muted: its gain is kept but 0 goes out.
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 2, 3, 1.0), 0);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 2, 3, 0), 0);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 2, 3, 0), 0);  // unchanged: nothing
  // Pan 0.5 on bus pair 1, channel 22 (bus 2's own return, so audible).
  EXPECT_EQ(VXOSetWideStereoCrossPointGain(connection, 0, 1, 22, 1.0, 0.5), 0);
  const UInt32 half = (UInt32(std::trunc(std::cos(M_PI / 4) * 16777216.0)) >> 4) + 1;
  const UInt32 halfRight = (UInt32(std::trunc(std::sin(M_PI / 4) * 16777216.0)) >> 4) + 1;
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0], MixerFrame({0 * W + 37, 0x100001}));
  EXPECT_EQ(frames[0], "WB 08000001 ffff:f0000b00 5 e00ac4a2 00000011 00000001 00000025 00100001");
  EXPECT_EQ(frames[1], MixerFrame({37, 0}));
  EXPECT_EQ(frames[2], MixerFrame({2 * W + 7, 0}));
  EXPECT_EQ(frames[3], MixerFrame({2 * W + 7, 0x100001}));
  EXPECT_EQ(frames[4], MixerFrame({2 * W + 45, half, 3 * W + 45, halfRight}));
  const auto control = machine.boxes[0]->Control();
  EXPECT_EQ(control.crosspoints.at(2 * W + 7), 0x100001u);
  EXPECT_EQ(control.crosspoints.at(3 * W + 45), halfRight);
}

TEST_F(LibraryTest, LinkedPairsStraightAndSwapped) {
  std::string trace = TempPath("mixer-pair-trace.txt");
  Start("TRV-8:1", trace.c_str());
  ASSERT_EQ(VXOSetStereoMixerMute(connection, 0, 0, 4, 0), 0);
  ASSERT_EQ(VXOSetStereoMixerMute(connection, 0, 0, 5, 0), 0);
  EXPECT_EQ(VXOSetWideStereoCrossPointGain(connection, 0, 0, 5, 1.0, -2.0), 0);  // swapped
  EXPECT_EQ(VXOSetWideStereoCrossPointGain(connection, 0, 0, 4, 1.0, -1.0), 0);  // straight
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], MixerFrame({9, 0, W + 9, 0}));  // unmuted with gain 0
  EXPECT_EQ(frames[2], MixerFrame({9, 0, 11, 0x100001, W + 9, 0x100001, W + 11, 0}));
  EXPECT_EQ(frames[3], MixerFrame({9, 0x100001, 11, 0, W + 9, 0, W + 11, 0x100001}));
}

TEST_F(LibraryTest, SoloResendsTheBusThenOneCrosspoint) {
  std::string trace = TempPath("mixer-solo-trace.txt");
  Start("TRV-8:1", trace.c_str());
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 0, 18, 1.0), 0);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 0, 3, 0), 0);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 0, 3, 1.0), 0);
  ASSERT_EQ(FrameLines(trace).size(), 3u);
  // Solo on channel 3: all 36 channels of the bus, only 3 audible.
  EXPECT_EQ(VXOSetMixerSolo(connection, 0, 0, 3, 1), 0);
  std::vector<UInt32> all;
  for (UInt32 c = 0; c < 36; c++) all.insert(all.end(), {2 * c + 1, c == 3 ? 0x100001u : 0u});
  // Channel 4 next: the bus already has a solo, one tuple.
  EXPECT_EQ(VXOSetMixerSolo(connection, 0, 0, 4, 1), 0);
  EXPECT_EQ(VXOSetMixerSolo(connection, 0, 0, 4, 1), 0);  // unchanged: nothing
  // Releasing both brings channel 18 back.
  EXPECT_EQ(VXOSetMixerSolo(connection, 0, 0, 4, 0), 0);
  EXPECT_EQ(VXOSetMixerSolo(connection, 0, 0, 3, 0), 0);
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[3], MixerFrame(all));
  EXPECT_EQ(frames[4], MixerFrame({9, 0}));  // 4 is muted
  EXPECT_EQ(frames[5], MixerFrame({9, 0}));
  std::vector<UInt32> back;
  for (UInt32 c = 0; c < 36; c++) back.insert(back.end(), {2 * c + 1, c == 3 || c == 18 ? 0x100001u : 0u});
  EXPECT_EQ(frames[6], MixerFrame(back));
  EXPECT_EQ(machine.boxes[0]->Control().crosspoints.at(37), 0x100001u);
  // A stereo solo makes both busses' lists, sent together (72 tuples: two frames).
  EXPECT_EQ(VXOSetStereoMixerSolo(connection, 0, 1, 0, 1), 0);
  frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_EQ(frames[7].rfind("WB 08000001 ffff:f0000b00 127 e00ac4a2 00000011 0000003e " + Hex(2 * W + 1), 0), 0u);
  EXPECT_EQ(frames[8].rfind("WB 08000001 ffff:f0000b00 23 e00ac4a2 00000011 0000000a ", 0), 0u);
}

TEST_F(LibraryTest, BusMastersInBothLayouts) {
  std::string trace = TempPath("mixer-master-trace.txt");
  Start("TRV-8:1:fw=1.2.0", trace.c_str());  // serial layout
  EXPECT_EQ(VXOSetBusMute(connection, 0, 2, 1), 0);
  EXPECT_EQ(VXOSetBusMute(connection, 0, 2, 1), 0);  // unchanged: nothing
  EXPECT_EQ(VXOSetBusMute(connection, 0, 2, 0), 0);
  EXPECT_EQ(VXOSetStereoBusMasterGain(connection, 0, 3, 0.5), 0);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 1, 2, 1), 0);   // already muted: nothing
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 1, 2, 0), 0);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 1, 8, 0.5), 0);  // FireWire input
  EXPECT_EQ(VXOSetSerialStereoCrossPointGain(connection, 0, 0, 7, 1.0, 0.0), 0);
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], "WB 08000001 ffff:f0000b00 5 e00ac4a2 00000011 00000001 0000003e 00000001");
  EXPECT_EQ(frames[1], MixerFrame({62, 0x10001}));
  EXPECT_EQ(frames[2], MixerFrame({6 * 21 + 20, 0x8001, 7 * 21 + 20, 0x8001}));
  EXPECT_EQ(frames[3], MixerFrame({21 + 5, 0x10001}));
  // Bus 1's FireWire input hears return channel 18, muted on bus 1.
  EXPECT_EQ(frames[4], MixerFrame({21 + 18, 1}));
  // Pan 0 on channel 7 (muted on bus 0): both busses carry 1.
  EXPECT_EQ(frames[5], MixerFrame({15, 1, 21 + 15, 1}));
  // The serial stereo setter is refused with a serial channel of 8.
  EXPECT_EQ(VXOSetSerialStereoCrossPointGain(connection, 0, 0, 8, 1.0, 0.0), kVXOErrInvalidParameter);

  TearDown();
  trace = TempPath("mixer-master-wide-trace.txt");
  Start("TRV-8:1", trace.c_str());
  EXPECT_EQ(VXOSetBusMasterGain(connection, 0, 2, 1.0), 0);
  EXPECT_EQ(VXOSetStereoBusMute(connection, 0, 1, 1), 0);
  frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], MixerFrame({3 * W - 1, 0x100001}));
  EXPECT_EQ(frames[1], MixerFrame({3 * W - 1, 0, 4 * W - 1, 0}));
}

TEST_F(LibraryTest, PatchbayRoutesAndRefusedIndices) {
  std::string trace = TempPath("mixer-route-trace.txt");
  Start("TRV-8:1", trace.c_str());
  EXPECT_EQ(VXOSetOuptutPatchbayRoute(connection, 0, 19, 40), 0);
  EXPECT_EQ(machine.boxes[0]->Control().router.at(19), 40u);
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], "WB 08000001 ffff:f0000b00 4 e00ac4a2 00000012 00000013 00000028");
  {
    VXODriverLock lock;
    EXPECT_EQ(VXOQueryNthVXOUnit(0)->fSnapshot.mixer.fPatchbayRoutes[19], 40u);
  }
  // Indices the box does not have: refused, nothing stored or sent.
  EXPECT_EQ(VXOSetOuptutPatchbayRoute(connection, 0, 20, 1), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 16, 0, 1.0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 0, 36, 1.0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, UInt32(-1), 0, 1.0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetStereoMixerSolo(connection, 0, 8, 0, 1), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 0, 54, 0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetBusMute(connection, 0, 16, 1), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetWideStereoCrossPointGain(connection, 0, 0, 36, 1.0, -1.0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetBusMute(connection, 0 + 5, 0, 1), -1);  // no such box
  EXPECT_EQ(FrameLines(trace).size(), 1u);
}

// Held sends change the mirror only; after the release a mute works from
// the held gain. Holds nest.
TEST_F(LibraryTest, HeldMixerSendsOnlyChangeTheMirror) {
  std::string trace = TempPath("mixer-held-trace.txt");
  Start("TRV-8:1", trace.c_str());
  EXPECT_EQ(VXOHoldMixerSends(connection, 0), 0);
  EXPECT_EQ(VXOHoldMixerSends(connection, 0), 0);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 2, 3, 1.0), 0);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 2, 3, 0), 0);
  EXPECT_EQ(VXOSetStereoMixerSolo(connection, 0, 1, 3, 1), 0);
  EXPECT_EQ(VXOSetStereoMixerSolo(connection, 0, 1, 3, 0), 0);
  EXPECT_EQ(VXOReleaseMixerSends(connection, 0), 0);
  EXPECT_EQ(VXOSetBusMute(connection, 0, 2, 1), 0);  // still held once
  EXPECT_EQ(VXOReleaseMixerSends(connection, 0), 0);
  EXPECT_EQ(VXOReleaseMixerSends(connection, 0), 0);  // no hold left: nothing
  EXPECT_TRUE(FrameLines(trace).empty());
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 2, 3, 1), 0);
  EXPECT_EQ(VXOSetMixerMute(connection, 0, 2, 3, 0), 0);
  const auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], MixerFrame({2 * W + 7, 0}));
  EXPECT_EQ(frames[1], MixerFrame({2 * W + 7, 0x100001}));
  EXPECT_EQ(VXOHoldMixerSends(connection, 5), -1);  // no such box
}

// Geometry the box reports beyond the mirror's tables: busses and channels
// stop at 16 and 52, and a solo resends 52 crosspoints, not 200.
TEST_F(LibraryTest, BoxGeometryIsBoundedByTheMirror) {
  std::string trace = TempPath("mixer-geometry-trace.txt");
  auto m = vxo::sim::BuildSimMachine("TRV-8:1", trace.c_str());
  m.boxes[0]->SetQuad(0xD00F, 200);
  m.boxes[0]->SetQuad(0xD010, 40);
  m.boxes[0]->SetQuad(0xD00E, 500);
  Start(std::move(m));
  EXPECT_EQ(VXOQueryMixerNumBusses(connection, 0), 40u);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 20, 0, 1.0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetWideCrossPointGain(connection, 0, 0, 60, 1.0), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSetMixerSolo(connection, 0, 15, 51, 1), 0);
  auto frames = FrameLines(trace);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rfind("WB 08000001 ffff:f0000b00 107 e00ac4a2 00000011 00000034 " + Hex(15 * 500 + 1), 0),
            0u);
}

TEST_F(LibraryTest, TRV2ProcessBusReturnsAreZeroed) {
  std::string trace = TempPath("mixer-trv2-trace.txt");
  auto m = vxo::sim::BuildSimMachine("TRV2:1", trace.c_str());
  m.boxes[0]->SetQuad(0xD00D, 1);
  Start(std::move(m));
  auto frames = FrameLines(trace);
  ASSERT_FALSE(frames.empty());
  const UInt32 w = 26;
  EXPECT_EQ(frames[0], MixerFrame({37, 0, 39, 0, w + 37, 0, w + 39, 0, 2 * w + 41, 0, 2 * w + 43, 0, 3 * w + 41, 0,
                                   3 * w + 43, 0, 4 * w + 45, 0, 4 * w + 47, 0, 5 * w + 45, 0, 5 * w + 47, 0},
                                  "02000001"));
}
