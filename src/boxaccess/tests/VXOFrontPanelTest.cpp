// The front-panel block through the simulated bus: unit conversions of the
// panel words, intensities and the meter-bar table, the ring image, and a
// HID sequence made on the emulated panel giving its events in order.
#include <cstring>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOFrontPanel.h"
#include "sim/box/Box.h"

namespace {

// Each test starts a simulated machine, calls the public panel functions for box 0, and then reads
// the box's memory directly to see which words arrived. Checking both sides catches a setter and
// getter that agree on the same wrong encoding. The HID test works the other way: the emulated
// panel makes the input and polling must return it as events. Within a test the steps build on one
// another, so later checks rely on the panel and mode state left by earlier ones.
constexpr UInt32 kB = 0x9000;  // the emulated box's panel block

// Copies the quad's bit pattern into a float; a plain conversion from UInt32 would change the
// value instead of reinterpreting its bits.
Float32 FloatAt(const vxo::sim::Box& box, UInt32 quad) {
  UInt32 bits = box.Quad(quad);
  Float32 f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST_F(LibraryTest, PanelWordsInTheirUnits) {
  Start("TRV-8:1");
  auto& box = *machine.boxes[0];
  struct {
    // Steps are written to the nearest half dB: 1.3 doubles to 2.6, rounds to 3 and is halved to
    // 1.5, while -0.8 goes through -1.6 and -2 to -1.0.
    Float32 dB, written;
  } const steps[] = {{1.3f, 1.5f}, {1.2f, 1.0f}, {-0.8f, -1.0f}, {3.0f, 3.0f}};
  for (auto& s : steps) {
    ASSERT_EQ(VXOBoxSetFPNormalStep(0, s.dB), 0);
    EXPECT_EQ(FloatAt(box, kB + 75), s.written) << s.dB;
    ASSERT_EQ(VXOBoxSetFPPushInStep(0, s.dB), 0);
    EXPECT_EQ(FloatAt(box, kB + 74), s.written) << s.dB;
  }
  Float32 step = 0;
  EXPECT_EQ(VXOBoxGetFPNormalStep(0, &step), 0);
  EXPECT_EQ(step, 3.0f);

  EXPECT_EQ(VXOBoxSetClipPersistTime(0, 1.0), 0);
  // One count stands for 819 microseconds, so 1 s gives 1221 counts and reads back as 1221 *
  // 0.000819 = 0.999999 s.
  EXPECT_EQ(box.Quad(kB + 16), 1221u);
  Float64 seconds = 0;
  EXPECT_EQ(VXOBoxGetClipPersistTime(0, &seconds), 0);
  EXPECT_NEAR(seconds, 0.999999, 1e-9);
  // Times outside the word's range saturate rather than wrap: a negative one becomes 0, and 1e9 s,
  // about 1.2e12 counts, becomes the largest 32-bit value.
  EXPECT_EQ(VXOBoxSetGainDisplayPersistTime(0, -2.0), 0);
  EXPECT_EQ(box.Quad(kB + 17), 0u);
  EXPECT_EQ(VXOBoxSetGainDisplayPersistTime(0, 1e9), 0);
  EXPECT_EQ(box.Quad(kB + 17), 0xFFFFFFFFu);

  EXPECT_EQ(VXOBoxSetInputClipThreshold(0, -3.0f), 0);
  // The threshold is stored as a power ratio, 10^(-3/10) = 0.501187; an amplitude ratio would be
  // 0.7079.
  EXPECT_NEAR(FloatAt(box, kB + 18), 0.501187f, 1e-6);
  EXPECT_EQ(VXOBoxSetOutputClipThreshold(0, -6.0f), 0);
  Float32 dB = 0;
  EXPECT_EQ(VXOBoxGetOutputClipThreshold(0, &dB), 0);
  EXPECT_NEAR(dB, -6.0f, 1e-5);

  EXPECT_EQ(VXOBoxSetFPBrightness(0, 9), 0);
  EXPECT_EQ(box.Quad(kB + 7), 9u);
  EXPECT_EQ(VXOBoxSetFPMonitorLinks(0, 0xFFFF), 0);
  // Only the low nine link bits reach the box.
  EXPECT_EQ(box.Quad(kB + 37), 0x1FFu);
  EXPECT_EQ(VXOBoxSetFPMonitorChannelOffset(0, 3, -2.5f), 0);
  EXPECT_EQ(FloatAt(box, kB + 41), -2.5f);
  EXPECT_EQ(VXOBoxSetFPMonitorChannelOffset(0, 9, 1.5f), 0);  // 5.0.37 has ten offsets
  // The offsets are not one consecutive run: channel 3 is at word 41, but channel 9 is at word 92.
  EXPECT_EQ(FloatAt(box, kB + 92), 1.5f);
  EXPECT_EQ(VXOBoxSetFPMonitorChannelOffset(0, 10, 1.5f), kVXOErrInvalidParameter);

  UInt32 flags[16], back[16] = {};
  // Every flag gets a different value, so a swapped or repeated entry would fail the comparison
  // below.
  for (UInt32 i = 0; i < 16; i++) flags[i] = 0x100 + i;
  EXPECT_EQ(VXOBoxSetLinkFlags(0, flags), 0);
  EXPECT_EQ(box.Quad(kB + 36), 0x10Fu);
  EXPECT_EQ(VXOBoxGetLinkFlags(0, back), 0);
  EXPECT_EQ(std::memcmp(flags, back, sizeof flags), 0);

  EXPECT_EQ(VXOSendFrontPanelMonitorGain(0, 0.5f), 0);
  // This gain is given as a linear factor and stored in dB: 20 * log10(0.5) = -6.0206.
  EXPECT_NEAR(FloatAt(box, kB + 72), -6.0206f, 1e-4);
  EXPECT_EQ(VXOSendFrontPanelMonitorMuteDim(0, 1, 1), 0);
  EXPECT_EQ(box.Quad(kB + 11), 3u);
  // Starting at 9, a value neither switch takes here, shows that the getter really writes both
  // results.
  UInt32 mute = 9, dim = 9;
  EXPECT_EQ(VXOGetFrontPanelMonitorMuteDim(0, &mute, &dim), 0);
  EXPECT_EQ(mute, 1u);
  EXPECT_EQ(dim, 1u);
}

TEST_F(LibraryTest, IntensitiesAndTheMeterBarTable) {
  Start("TRV-8:1");
  auto& box = *machine.boxes[0];
  ASSERT_EQ(VXOBoxSetFPIntensities(0, 1.0f, 0.5f), 0);
  // Levels become 4-bit codes, rounded down: 1.0 gives 15 and 0.5 gives 7 (from 7.5). 240 and 112
  // are those codes shifted into the high nibble.
  const UInt32 codes[5] = {240, 7, 112, 3, 15};
  for (UInt32 i = 0; i < 5; i++) EXPECT_EQ(box.Quad(kB + 76 + i), codes[i]) << i;
  // Each LED takes one byte, the lowest-numbered LED in the low byte, with the first code of its
  // pair in the high nibble.
  EXPECT_EQ(box.Quad(kB + 81), 0xD0E0F000u);  // LEDs 0-3: (0,0) (15,0) (14,0) (13,0)
  EXPECT_EQ(box.Quad(kB + 82), 0x90A0B0C0u);  // LEDs 4-7: (12,0) (11,0) (10,0) (9,0)
  EXPECT_EQ(box.Quad(kB + 83), 0xC3C37080u);  // LEDs 8-11: (8,0) (7,0) (12,3) (12,3)
  EXPECT_EQ(box.Quad(kB + 84), 0x0FC3C3C3u);  // LEDs 12-15: (12,3) x3, (0,15)
  for (UInt32 w = 85; w < 89; w++) EXPECT_EQ(box.Quad(kB + w), 0x0F0F0F0Fu);
  Float32 l1 = 0, l2 = 0;
  EXPECT_EQ(VXOBoxGetFPIntensities(0, &l1, &l2), 0);
  EXPECT_EQ(l1, 1.0f);
  EXPECT_FLOAT_EQ(l2, 7.0f / 15.0f);

  // A faint level still lights every LED the table names, at code 1.
  ASSERT_EQ(VXOBoxSetFPIntensities(0, 0.01f, 0.0f), 0);
  EXPECT_EQ(box.Quad(kB + 76), 0x10u);
  EXPECT_EQ(box.Quad(kB + 78), 0u);
  EXPECT_EQ(box.Quad(kB + 84), 0x01111111u);  // (12,3) -> 1,1; (0,15) -> 0,1
  EXPECT_EQ(box.Quad(kB + 85), 0x01010101u);
  // Levels above 1 are taken as 1, so no code spills into the next LED.
  ASSERT_EQ(VXOBoxSetFPIntensities(0, 7.0f, 2.0f), 0);
  EXPECT_EQ(box.Quad(kB + 76), 240u);
  EXPECT_EQ(box.Quad(kB + 81), 0xD0E0F000u);
}

TEST_F(LibraryTest, RingImage) {
  Start("TRV-8:1");
  auto& box = *machine.boxes[0];
  ASSERT_EQ(VXOBoxDrawRingOnFP(0, 2), 0);
  for (UInt32 i = 0; i < 32; i++) {
    // A ring covers four consecutive quads, so ring 2 is quads 8 to 11.
    EXPECT_EQ(box.Quad(0x3000140 + i), i / 4 == 2 ? 0xF0F0F0F0u : 0u) << i;
  }
  ASSERT_EQ(VXOBoxDrawRingOnFP(0, 8), 0);  // no such ring: nothing drawn
  EXPECT_EQ(box.Quad(0x3000148), 0xF0F0F0F0u);
}

TEST_F(LibraryTest, HIDSequenceGivesItsEventsInOrder) {
  Start("TRV-8:1");
  auto& box = *machine.boxes[0];
  box.SetModeWords(1, 0);
  box.TurnKnob(3, 2);  // mode word 1 and word 0 changed together
  VXOHIDEvent e;
  struct Expected {
    UInt32 kind, subkind, value, word3, word2, mode1, mode2;
  };
  // A failed ASSERT in here leaves only the lambda, so the test goes on to the next poll.
  auto poll = [&](const Expected& x, const char* what) {
    ASSERT_EQ(VXOBoxPollHID(0, &e), 1u) << what;
    EXPECT_EQ(e.kind, x.kind) << what;
    EXPECT_EQ(e.subkind, x.subkind) << what;
    EXPECT_EQ(e.value, x.value) << what;
    EXPECT_EQ(e.hidWord3, x.word3) << what;
    EXPECT_EQ(e.hidWord2, x.word2) << what;
    EXPECT_EQ(e.modeWord1, x.mode1) << what;
    EXPECT_EQ(e.modeWord2, x.mode2) << what;
  };
  // One poll hands out one event, so the two changes made above need two polls, and the mode
  // change comes out ahead of the knob turn.
  poll({3, 0, 1, 0, 0, 1, 0}, "mode word 1 first");
  poll({0, 1, 3, 2, 1u << 3, 1, 0}, "then the knob turn");
  EXPECT_EQ(VXOBoxPollHID(0, &e), 0u);
  box.PushKnob(2);
  poll({0, 2, 2, 0, 1u << 11, 1, 0}, "knob push");
  box.PressButton(5);
  poll({0, 0, 5, 0, 1u << 23, 1, 0}, "button");
  box.SendHIDValue(77);
  poll({1, 0, 77, 0, 77, 1, 0}, "HID value");
  box.SetModeWords(0, 6);
  // The event already carries both new mode words, although the change of word 2 gets its own
  // event on the next poll.
  poll({3, 0, 0, 0, 0, 0, 6}, "mode word 1 back to 0");
  poll({4, 0, 6, 0, 0, 0, 6}, "mode word 2");
  box.SetPanelMuteDim(2);
  poll({5, 0, 2, 0, 2, 0, 6}, "panel dim");
  EXPECT_EQ(VXOBoxPollHID(0, &e), 0u);

  // On the speaker page (0, 6) only a kind other than 0 draws its ring.
  ASSERT_EQ(VXOBoxIndicateMonitorPath(0, 0, 5), 0);
  // Both calls return 0, so only the first quad of ring 5 (5 * 4 = 20) tells whether it was drawn.
  EXPECT_EQ(box.Quad(0x3000140 + 20), 0u);
  ASSERT_EQ(VXOBoxIndicateMonitorPath(0, 1, 5), 0);
  EXPECT_EQ(box.Quad(0x3000140 + 20), 0xF0F0F0F0u);
}

TEST_F(LibraryTest, BoxesWithoutTheNewPanelAreLeftAlone) {
  std::string trace = TempPath("fp-none-trace.txt");
  Start("4774:1", trace.c_str());
  // Counted after the start, so that start-up traffic does not enter the comparison at the end.
  const size_t before = ReadLines(trace).size();
  EXPECT_EQ(VXOBoxSetFPBrightness(0, 3), 0);
  EXPECT_EQ(VXOBoxSetFPIntensities(0, 1, 1), 0);
  EXPECT_EQ(VXOBoxDrawRingOnFP(0, 1), 0);
  UInt32 value = 42;
  EXPECT_EQ(VXOBoxGetFPBrightness(0, &value), 0);
  // The getter reports success yet leaves the caller's variable untouched, so a zero result alone
  // does not mean a value was read.
  EXPECT_EQ(value, 42u);
  VXOHIDEvent e;
  EXPECT_EQ(VXOBoxPollHID(0, &e), 0u);
  // Unlike the setters above, which return 0 without sending, the monitor calls return -1 on such
  // a box.
  EXPECT_EQ(VXOSendFrontPanelMonitorGain(0, 1), -1);
  EXPECT_EQ(VXOSendFrontPanelMonitorMuteDim(0, 1, 0), -1);
  EXPECT_EQ(ReadLines(trace).size(), before);
}

}  // namespace
