// The control-surface controller on units of the test's own: connecting
// (queries, meter modes, learned ids, the layout of the slots that have a
// source), the units' words on the main thread, every output primitive,
// the fader calibration both ways, six-character texts, banking, the
// console target's echoes, the jog's commands and the eight keys.
#include "control/VXOGlobalControllerImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "SurfaceTestSupport.h"
#include "control/KDXMidiParser.h"
#include "framework/KDXString.h"

namespace {

using surfacetest::DispatchUntil;
using surfacetest::SurfaceTest;
using surfacetest::Unit;
using Lines = std::vector<std::string>;

// Records what the units' faders, V-Pots and master fader became.
struct Recording : VXOGlobalControllerImpl {
  Lines calls;
  // The strip number counts across the connected units, so the third fader of a unit that holds
  // strips 8 to 15 is recorded as "fader 10 ...".
  void Fader(long strip, long position) override {
    calls.push_back("fader " + std::to_string(strip) + " " + std::to_string(position));
  }
  void MasterFader(long position) override { calls.push_back("master " + std::to_string(position)); }
  void VPot(long strip, bool ccw, long steps) override {
    calls.push_back("vpot " + std::to_string(strip) + (ccw ? " ccw " : " cw ") + std::to_string(steps));
  }
};

// The bytes must form one whole message: the first of the split is returned, and at(0) throws if
// there is none.
std::string Hex(const std::vector<UInt8>& bytes) { return surfacetest::Messages(bytes).at(0); }

// A display text message of unit id at position p.
std::string Text(UInt8 id, UInt8 p, const char seven[8]) {
  // Positions run through both lines of the display, seven characters a strip: strip s begins at 7
  // * s above and at 56 + 7 * s below, so 63 is the lower text of strip 1.
  std::vector<UInt8> bytes = {0xF0, 0x00, 0x00, 0x66, id, 0x12, p};
  // The 8 in the parameter is not enforced, since the array decays to a pointer. Texts are padded
  // with blanks to seven characters because a shorter one would be read past its end.
  for (int i = 0; i < 7; ++i) bytes.push_back(UInt8(seven[i]));
  bytes.push_back(0xF7);
  return Hex(bytes);
}

// What one connection sends to a unit: two queries with fixed ids, then eight strip messages and a
// closing one under the id held for that unit, 11 messages in all.
Lines Connection(UInt8 id) {
  Lines lines = {"F0 00 00 66 14 00 F7", "F0 00 00 66 15 00 F7"};
  for (UInt8 s = 0; s < 8; ++s) lines.push_back(Hex({0xF0, 0x00, 0x00, 0x66, id, 0x20, s, 0x07, 0xF7}));
  lines.push_back(Hex({0xF0, 0x00, 0x00, 0x66, id, 0x21, 0x01, 0xF7}));
  return lines;
}
// 94 bytes, added up in the order of Connection. Unit::Next is given a byte count, so a change to
// the messages there has to be repeated here.
constexpr size_t kConnectionBytes = 7 + 7 + 8 * 9 + 8;

// The mode LEDs of the main unit: notes 40 to 45 and 51.
Lines Modes(int mode, bool mixer) {
  // Modes(2, true), for example, lights note 42 (90 2A 7F) and note 51 (90 33 7F) and sends 00 for
  // the other five.
  Lines lines;
  for (int note = 40; note <= 45; ++note) {
    char text[12];
    std::snprintf(text, sizeof text, "90 %02X %s", note, note - 40 == mode ? "7F" : "00");
    lines.push_back(text);
  }
  lines.push_back(mixer ? "90 33 7F" : "90 33 00");
  return lines;
}
constexpr size_t kModeBytes = 7 * 3;

// Unit i stands for slot i. Tests that compare output first drain what connecting sent, then check
// what their own calls add, with a marker as the end of the main unit's stream.
class ControllerTest : public SurfaceTest {
 protected:
  // Units on the given slots (the others without a source).
  void Connect(std::vector<long> slots) {
    for (long slot : slots) {
      // The slot is added to the last character of the code, its low byte, so slot 2 writes 'csc2'
      // and 'cso2'.
      UpdatePreference('midi', units[slot].SourceIndex(), UInt32('csc0') + UInt32(slot));
      UpdatePreference('midi', units[slot].DestinationIndex(), UInt32('cso0') + UInt32(slot));
    }
    // Construction already connects, so the preferences must be written before this. Tests read
    // the connection's bytes without calling ConnectControllers themselves.
    controller = std::make_unique<Recording>();
  }
  void TearDown() override {
    // The controller goes first, while the units and the base fixture's set-up that it talks to
    // still stand.
    controller.reset();
    SurfaceTest::TearDown();
  }
  // Serves the hand-offs until n calls are recorded.
  Lines Calls(size_t n) {
    // Waits for at least n calls but returns whatever has been recorded. A timeout shows up as a
    // short list in the caller's comparison.
    DispatchUntil([&] { return controller->calls.size() >= n; });
    Lines got = controller->calls;
    controller->calls.clear();
    return got;
  }
  // A marker to the main unit: what came before it on that unit came
  // from what the test did before.
  Lines UpToMarker(Unit& unit, size_t bytes) {
    // The marker is two three-byte messages, of which B0 4A 00 is the first. A stray message sent
    // before it either displaces it from its expected place or stays in the result, and the test
    // fails both ways.
    controller->UpdateAssignmentDisplay(-1);
    Lines got = unit.Next(bytes + 6);
    EXPECT_GE(got.size(), 2u);
    // EXPECT_GE does not end the function, so this keeps a timed-out, nearly empty list from being
    // indexed below zero.
    if (got.size() >= 2) {
      EXPECT_EQ(got[got.size() - 2], "B0 4A 00");
      got.resize(got.size() - 2);
    }
    return got;
  }

  Unit units[4];
  std::unique_ptr<Recording> controller;
};

TEST_F(ControllerTest, UnitsAreAskedForTheirIdsPutInMeterModeAndLearnTheirIds) {
  Connect({0, 1});
  EXPECT_EQ(controller->QueryConnectedUnits(), 2);
  const Lines first = units[0].Next(kConnectionBytes);
  EXPECT_EQ(first, Connection(0x14));
  EXPECT_EQ(units[1].Next(kConnectionBytes), Connection(0x14));
  // mido reads the meter-mode messages as whole system-exclusive messages.
  std::string argument;
  // Skips the two queries, which leaves the nine messages addressed to the unit's id. Their blanks
  // are taken out because blanks separate the script's arguments.
  for (size_t i = 2; i < first.size(); ++i) {
    std::string compact = first[i];
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    argument += compact + " ";
  }
  const std::string script = R"PY(
import sys, mido
for text in sys.argv[1:]:
    m = mido.Message.from_bytes(bytes.fromhex(text))
    print(m.type, ' '.join('%02X' % b for b in m.data))
)PY";
  Lines parsed;
  if (controltest::RunMido(script, argument, parsed)) {
    ASSERT_EQ(parsed.size(), 9u);
    EXPECT_EQ(parsed[0], "sysex 00 00 66 14 20 00 07");
    EXPECT_EQ(parsed[8], "sysex 00 00 66 14 21 01");
  }
  // The extender answers with its id; the next connection uses it.
  units[1].Send({0xF0, 0x00, 0x00, 0x66, 0x15, 0x01, 0xF7});
  // The answer is taken in without any dispatching here, so the test polls for it within a time
  // limit. The check after the loop reports a timeout.
  for (vxo::test::Patience p; p.Left() && controller->QueryHandler(1)->QueryDeviceId() != 0x15;)
    std::this_thread::yield();
  EXPECT_EQ(controller->QueryHandler(1)->QueryDeviceId(), 0x15);
  controller->ConnectControllers();
  EXPECT_EQ(units[1].Next(kConnectionBytes), Connection(0x15));
  EXPECT_EQ(units[0].Next(kConnectionBytes), Connection(0x14));
}

TEST_F(ControllerTest, WithSupportOffConnectingLetsGoAndSendsNothing) {
  Connect({0});
  units[0].Next(kConnectionBytes);
  UpdatePreference('midi', SInt32(0), 'cena');
  controller->ConnectControllers();
  EXPECT_EQ(controller->QueryConnectedUnits(), 0);
  EXPECT_EQ(controller->QueryParser(0)->QuerySource(), 0u);
  controller->UpdateAssignmentDisplay(7);  // the main unit is no longer reachable
  // The buffer keeps bytes that Next has already handed out, so a total still equal to one
  // connection proves that neither the reconnect nor the display update sent anything.
  EXPECT_EQ(units[0].got.WaitFor(0).size(), kConnectionBytes);
}

TEST_F(ControllerTest, InTheBackgroundTheUnitsAreBlankedAndLetGoUnlessAskedToStay) {
  Connect({0});
  units[0].Next(kConnectionBytes);
  Activate(false);  // staying connected is the default
  Activate(true);
  // Both activation changes connect again, and coming to the front adds the seven mode LEDs: 2 *
  // 94 + 21 = 209 bytes in 2 * 11 + 7 = 29 messages.
  EXPECT_EQ(units[0].Next(kConnectionBytes * 2 + kModeBytes).size(), Connection(0x14).size() * 2 + 7);
  controller->SetUseControlSurfaceInBackground(false);
  Activate(false);
  // Connected again first, then every strip blanked, then let go.
  const size_t blanks = 8 * (2 * 15 + 3 + 2 + 4 * 3);
  Lines got = units[0].Next(kConnectionBytes + blanks);
  ASSERT_EQ(got.size(), Connection(0x14).size() + 8 * 8);
  EXPECT_EQ(Lines(got.begin(), got.begin() + 11), Connection(0x14));
  EXPECT_EQ(Lines(got.begin() + 11, got.begin() + 19),
            (Lines{Text(0x14, 0, "       "), Text(0x14, 56, "       "), "E0 00 00", "D0 00", "90 08 00", "90 10 00",
                   "90 00 00", "90 18 00"}));
  EXPECT_EQ(controller->QueryParser(0)->QuerySource(), 0u);
  Activate(true);
  EXPECT_EQ(units[0].Next(kConnectionBytes + kModeBytes).size(), Connection(0x14).size() + 7);
  EXPECT_EQ(controller->QueryParser(0)->QuerySource(), units[0].out);
}

TEST_F(ControllerTest, WordsOfEachUnitArriveAtItsSurfaceStrips) {
  Connect({0, 1});
  // Slot 1 shows surface strips 0 to 7, slot 0 strips 8 to 15.
  units[1].Send({0xE2, 0x00, 0x40});  // third fader
  units[0].Send({0xE2, 0x00, 0x40});
  units[0].Send({0xE8, 0x7F, 0x7F});  // master fader
  units[0].Send({0xE9, 0x00, 0x40});  // no such fader: ignored
  // Bit 0x40 gives the direction and the low bits the steps, so 0x42 is two steps
  // counter-clockwise and 0x05 five clockwise.
  units[1].Send({0xB0, 0x13, 0x42});  // fourth V-Pot, counter-clockwise, 2 steps
  units[0].Send({0xB0, 0x10, 0x05});
  units[1].Send({0xE1, 0x00, 0x20});
  // The units' threads interleave; each unit's words keep their order.
  Lines got = Calls(6);
  // Sorting makes the comparison independent of the threads. It goes by text, which is why "fader
  // 10" stands before "fader 2" in the expected list.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lines{"fader 1 4096", "fader 10 8192", "fader 2 8192", "master 16383", "vpot 3 ccw 2",
                        "vpot 8 cw 5"}));
}

TEST_F(ControllerTest, UnitsOnSlotsZeroAndTwoBothGetTheirStrips) {
  Connect({0, 2});
  EXPECT_EQ(controller->QueryConnectedUnits(), 2);
  units[0].Next(kConnectionBytes);
  units[2].Next(kConnectionBytes);
  // The empty slot 1 takes up no strips: slot 2 gets 0 to 7 and slot 0 gets 8 to 15. Both units
  // therefore light their own notes 16 to 23.
  for (long s = 0; s < 16; ++s) controller->UpdateControlSurfacePhysicalChannelMute(s, true);
  Lines lit;
  for (int i = 0; i < 8; ++i) {
    char text[12];
    std::snprintf(text, sizeof text, "90 %02X 7F", 16 + i);
    lit.push_back(text);
  }
  EXPECT_EQ(units[2].Next(24), lit);
  EXPECT_EQ(UpToMarker(units[0], 24), lit);
  units[2].Send({0xE0, 0x00, 0x40});
  units[0].Send({0xE0, 0x00, 0x40});
  Lines got = Calls(2);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lines{"fader 0 8192", "fader 8 8192"}));
  EXPECT_EQ(units[1].got.WaitFor(0).size(), 0u);
}

TEST_F(ControllerTest, OutputsOfOneStrip) {
  Connect({0});
  units[0].Next(kConnectionBytes);
  using C = VXOGlobalControllerImpl;
  struct Case {
    const char* name;
    std::function<void(C&)> send;
    Lines sent;
  };
  // Fader gains are amplitudes: unity is position 12800 = 100 * 128, sent as 00 64, and +20 dB is
  // held at 16368, the +10 dB position. Meter values are powers, so 0.001 is -30 dB; the meter
  // byte has the strip in its high half and the level in its low half. "Main Mix" loses its blank,
  // then the first vowel, to fit six characters. The assignment display takes the ones digit
  // first: 12 sends '2' (32), then '1' (31).
  const Case cases[] = {
      {"unity", [](C& c) { c.UpdateControlSurfacePhysicalMixFader(1, 1.0); }, {"E1 00 64"}},
      {"+5 dB", [](C& c) { c.UpdateControlSurfacePhysicalMixFader(1, std::pow(10, 0.25)); }, {"E1 78 71"}},
      {"silence", [](C& c) { c.UpdateControlSurfacePhysicalMixFader(1, 0); }, {"E1 00 00"}},
      {"+20 dB", [](C& c) { c.UpdateControlSurfacePhysicalMixFader(1, 10); }, {"E1 70 7F"}},
      {"meter 0 dB", [](C& c) { c.UpdateControlSurfacePhysicalMeter(1, 1.0); }, {"D0 1E"}},
      {"meter -30 dB", [](C& c) { c.UpdateControlSurfacePhysicalMeter(1, 0.001); }, {"D0 17"}},
      {"meter silent", [](C& c) { c.UpdateControlSurfacePhysicalMeter(1, 0); }, {"D0 10"}},
      {"pan right", [](C& c) { c.UpdateControlSurfacePhysicalMixPan(1, 0.75, true); },
       {"B0 31 08", Text(0x14, 63, " R50   ")}},
      {"pan centre", [](C& c) { c.UpdateControlSurfacePhysicalMixPan(1, 0.5, true); },
       {"B0 31 06", Text(0x14, 63, "  -0-  ")}},
      {"pan left", [](C& c) { c.UpdateControlSurfacePhysicalMixPan(1, 0.0, true); },
       {"B0 31 01", Text(0x14, 63, " L100  ")}},
      {"no pan", [](C& c) { c.UpdateControlSurfacePhysicalMixPan(1, 0.3, false); },
       {"B0 31 00", Text(0x14, 63, "       ")}},
      {"gain ring", [](C& c) { c.UpdateControlSurfacePhysicalGainVPot(1, 0.5); }, {"B0 31 25"}},
      {"gain readout", [](C& c) { c.UpdateControlSurfacePhysicalGainReadout(1, -3.25, true); },
       {Text(0x14, 63, "-3.2   ")}},
      {"no gain", [](C& c) { c.UpdateControlSurfacePhysicalGainReadout(1, 0, false); },
       {Text(0x14, 63, "  n/a  ")}},
      {"LEDs", [](C& c) {
         // The LED notes are the strip plus 0 for record, 8 for solo and 24 for select, which
         // gives 01, 09 and 19 for strip 1.
         c.UpdateControlSurfacePhysicalChannelRecordEnable(1, true);
         c.UpdateControlSurfacePhysicalChannelSolo(1, false);
         c.UpdateControlSurfacePhysicalChannelSelect(1, true);
       },
       {"90 01 7F", "90 09 00", "90 19 7F"}},
      {"a blank, then vowels from the start",
       [](C& c) { c.UpdateControlSurfaceChannelText(0, 1, KDXString("Main Mix")); }, {Text(0x14, 7, "MinMix ")}},
      {"short enough", [](C& c) { c.UpdateControlSurfaceChannelText(1, 1, KDXString("Kick")); },
       {Text(0x14, 63, "Kick   ")}},
      {"bytes beyond 7-bit", [](C& c) { c.UpdateControlSurfaceChannelText(0, 1, KDXString("B\xC3\xA4sse")); },
       {Text(0x14, 7, "B??sse ")}},
      {"assignment display", [](C& c) { c.UpdateAssignmentDisplay(12); }, {"B0 4A 32", "B0 4B 31"}},
      {"master", [](C& c) { c.UpdateMasterFader(1.0); }, {"E8 00 64"}},
      {"off the surface", [](C& c) { c.UpdateControlSurfacePhysicalChannelMute(8, true); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send(*controller);
    size_t bytes = 0;
    // A byte is two hex digits and a blank, except that the last has no blank: "E1 00 64" is (8 +
    // 1) / 3 = 3 bytes.
    for (const std::string& line : c.sent) bytes += (line.size() + 1) / 3;
    EXPECT_EQ(UpToMarker(units[0], bytes), c.sent);
  }
}

TEST_F(ControllerTest, FaderPositionsAndGainsBothWays) {
  using C = VXOGlobalControllerImpl;
  const struct {
    // The scale is piecewise: 5 dB take 1968 positions between -10 and 0 dB but 128 just above the
    // bottom. Position 0 is -90 dB rather than silence, and 16368 and above stay at +10 dB.
    long position;
    double dB;
  } cases[] = {{12800, 0}, {0, -90}, {16383, 10}, {16368, 10}, {8864, -10}, {10832, -5}, {128, -85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_NEAR(20 * std::log10(C::GainOfFaderPosition(c.position)), c.dB, 1e-9);
  }
  // Positions are whole numbers, so the way back may differ by one. The exponents are dB / 20:
  // -0.5 is -10 dB, -4.6 is -92 and -4.25 is -85.
  EXPECT_NEAR(C::FaderPositionOfGain(std::pow(10, -0.5)), 8864, 1);
  EXPECT_EQ(C::FaderPositionOfGain(std::pow(10, -4.6)), 0);  // below -90 dB
  EXPECT_NEAR(C::FaderPositionOfGain(std::pow(10, -4.25)), 128, 1);
}

TEST_F(ControllerTest, BankingMovesByTheSurfaceAndRefreshesOnlyOnAChange) {
  Connect({0, 1});
  units[0].Next(kConnectionBytes);
  struct Case {
    UInt8 note;
    long offset;
    bool refreshed;
  };
  // Notes 46 and 47 move by the 16 strips of two units, while 48, 49, 96 and 97 move by one. At
  // offset 0 a move down changes nothing, so no mode LEDs are sent.
  const Case cases[] = {{47, 16, true}, {46, 0, true}, {46, 0, false}, {48, 0, false},
                        {49, 1, true},  {48, 0, true},      {97, 1, true},  {96, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.note));
    units[0].Send({0x90, c.note, 0x7F});
    // Where the offset is not meant to change, this condition holds at once, perhaps before the
    // note has arrived. The dispatching after it gives an unwanted change time to show.
    DispatchUntil([&] { return controller->QueryBankOffset() == c.offset; });
    vxo::carbon::DispatchPostedEvents(100);
    EXPECT_EQ(controller->QueryBankOffset(), c.offset);
    EXPECT_EQ(UpToMarker(units[0], c.refreshed ? kModeBytes : 0), c.refreshed ? Modes(2, true) : Lines{});
  }
}

TEST_F(ControllerTest, TheConsoleTargetShowsOnlyTheSelectedBoxAndBus) {
  Connect({0});
  units[0].Next(kConnectionBytes);
  units[0].Send({0x90, 51, 0x7F});
  DispatchUntil([&] { return !controller->QueryTargetIsMixer(); });
  EXPECT_EQ(UpToMarker(units[0], kModeBytes), Modes(2, false));
  controller->SelectBoxFromUI(3);
  controller->SelectMixBusFromUI(1);
  // Box 3 and bus 1 are selected, so each of the next three calls fails one condition, and the
  // marker must find nothing before it.
  controller->UpdateControlSurfaceMixFader(4, 1, 0, 1.0);  // another box
  controller->UpdateControlSurfaceMixFader(3, 0, 0, 1.0);  // another bus
  controller->UpdateControlSurfaceInputGainVPot(3, 0, 0.5);  // not in the input gains mode
  EXPECT_EQ(UpToMarker(units[0], 0), Lines{});
  controller->UpdateControlSurfaceMixFader(3, 1, 2, 1.0);
  // A box of -1 is accepted here with box 3 selected.
  controller->UpdateControlSurfaceMixChannelMute(-1, 1, 2, true);
  controller->UpdateControlSurfaceMixPan(-1, 1, 2, 0.5);
  controller->UpdateControlSurfaceMixMasterFader(3, 1, 1.0);
  // The pan accounts for two of the five messages, its ring and its 15-byte text.
  EXPECT_EQ(UpToMarker(units[0], 3 + 3 + 3 + 15 + 3),
            (Lines{"E2 00 64", "90 12 7F", "B0 32 06", Text(0x14, 70, "  -0-  "), "E8 00 64"}));
  // The mixer target's surface takes no console echoes.
  controller->ToggleTarget();
  units[0].Next(kModeBytes);
  // The same box, bus and strip numbers got through above, so it is the target alone that stops
  // this call.
  controller->UpdateControlSurfaceMixFader(-1, 1, 2, 1.0);
  EXPECT_EQ(UpToMarker(units[0], 0), Lines{});
}

TEST_F(ControllerTest, TheJogRunsOneVolumeCommandATurnAndTheKeysAreNamed) {
  struct Count : KDXCommandKey {
    int runs = 0;
    Count(UInt32 id) : KDXCommandKey(0, 0, id, KDXString("volume"), false) {}
    void HandleCommand() override { ++runs; }
  } up('mnUP'), down('mnDN');
  Connect({0});
  units[0].Send({0xB0, 0x3C, 0x05});  // five steps clockwise
  DispatchUntil([&] { return up.runs > 0; });
  units[0].Send({0xB0, 0x3C, 0x41});
  DispatchUntil([&] { return down.runs > 0; });
  // Checked after the second turn has been served, so extra runs from the first turn's five steps
  // would have been counted by now.
  EXPECT_EQ(up.runs, 1);
  EXPECT_EQ(down.runs, 1);

  const char* names[8] = {"Select Pans", "Select Input Gains", "Select Sends", "Bank Down",
                          "Bank Up",     "Shift Down",         "Shift Up",     "Toggle Legacy Mode"};
  for (int k = 0; k < 8; ++k) {
    const UInt32 id = 'CS01' + UInt32(k);
    SCOPED_TRACE(names[k]);
    // If the id is not registered, n ends at the number of keys, and the assertion stops the test
    // before the entry is queried.
    UInt32 n = 0;
    while (n < gCommandKeyServer->QueryNumberCommandKeys() && gCommandKeyServer->QueryNthCommandId(n) != id) ++n;
    ASSERT_LT(n, gCommandKeyServer->QueryNumberCommandKeys());
    KDXString name("");
    gCommandKeyServer->QueryNthEntryName(n, name);
    EXPECT_EQ(std::string(name.GetStorage()), std::string("Control Surface: ") + names[k]);
    UInt8 key = 0;
    SInt32 modifiers = 0;
    gCommandKeyServer->QueryNthKey(n, key, modifiers);
    EXPECT_EQ(key, UInt8('1' + k));
    EXPECT_EQ(modifiers, 0x1A00);
    EXPECT_TRUE(gCommandKeyServer->QueryNthEntryGlobal(n));
  }
  // With one unit connected a bank is eight strips. The modes below match the LED order: 0 is
  // input gains, 2 is pans.
  gCommandKeyServer->RunCommandKey('CS05');
  EXPECT_EQ(controller->QueryBankOffset(), 8);
  gCommandKeyServer->RunCommandKey('CS02');
  EXPECT_EQ(controller->QueryVPotMode(), 0);
  gCommandKeyServer->RunCommandKey('CS01');
  EXPECT_EQ(controller->QueryVPotMode(), 2);
}

}  // namespace
