// The backing data's front panel on emulated boxes: the settings as they
// reach the panel block, the remote's codes in flash, the panel mirrored
// into the controls (bounded passes, NaN and unusable scales ignored), the
// knob presses handed to the monitor controller, the throttled poll, and
// box MIDI both ways through the box's CoreMIDI endpoints.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "MIDIPeer.h"
#include "SystemModelFixture.h"
#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXOBoxMIDI.h"

namespace {

using modeltest::SystemModelTest;
using vxo::sim::Box;
namespace fp = vxo::boxaccess::fp;

Float32 PanelFloat(const Box& box, UInt32 word) {
  const UInt32 bits = box.PanelWord(word);
  Float32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

struct Messages : KDXVXOBackingDataNotifier {
  using KDXVXOBackingDataNotifier::KDXVXOBackingDataNotifier;
  std::vector<std::pair<char, SInt32>> calls;
  std::vector<double> gains;
  void InputPathChanged(SInt32 i, SInt32) override { calls.push_back({'p', i}); }
  void PreampGainChanged(SInt32 i, Float64 g) override { calls.push_back({'g', i}), gains.push_back(g); }
  void OutputGainChanged(SInt32 i, Float64 g) override { calls.push_back({'o', i}), gains.push_back(g); }
  void PhantomSwitchChanged(SInt32 i, SInt32) override { calls.push_back({'f', i}); }
  size_t Count(char kind) const {
    size_t n = 0;
    for (auto& c : calls) n += c.first == kind;
    return n;
  }
};

struct IRCodes : KDXVXOIRCommandNotifier {
  using KDXVXOIRCommandNotifier::KDXVXOIRCommandNotifier;
  std::vector<UInt32> codes;
  void IRCommandRecieved(UInt32 code) override { codes.push_back(code); }
};

TEST_F(SystemModelTest, FrontPanelStepsRoundToHalfDecibelsAndBrightnessTruncates) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  const struct {
    double step;
    bool pushed;
    double stored;
  } steps[] = {{0.74, false, 0.5}, {0.75, false, 1.0}, {-0.25, true, -0.5}, {3.2, true, 3.0}};
  for (const auto& s : steps) {
    if (s.pushed) {
      EXPECT_EQ(unit->SetPushedInGainStep(s.step), 0);
      EXPECT_EQ(unit->QueryPushedInGainStep(), s.stored) << s.step;
    } else {
      EXPECT_EQ(unit->SetNormalGainStep(s.step), 0);
      EXPECT_EQ(unit->QueryNormalGainStep(), s.stored) << s.step;
      EXPECT_EQ(unit->QueryState().frontPanel.normalGainStep, s.stored);
    }
  }
  const struct {
    double value;
    UInt32 stored;
  } brightness[] = {{-3.0, 0}, {7.9, 7}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& b : brightness) {
    unit->SetBrightness(b.value);
    EXPECT_EQ(unit->QueryState().frontPanel.brightness, b.stored) << b.value;
    EXPECT_EQ(box.PanelWord(fp::kBrightness), b.stored) << b.value;
    EXPECT_EQ(unit->QueryBrightness(), b.stored);
  }
  unit->SetIRControlEnabled(true);
  EXPECT_EQ(box.PanelWord(fp::kIRMode), 0u);
  EXPECT_TRUE(unit->QueryIRControlEnabled());
  unit->SetIRControlEnabled(false);
  EXPECT_EQ(box.PanelWord(fp::kIRMode), 2u);
  EXPECT_FALSE(unit->QueryIRControlEnabled());
  unit->SetNthIRCommandCode(4, 0x1234);
  unit->SetNthIRCommandCode(10, 0x99);  // ignored
  EXPECT_EQ(box.PanelWord(fp::kIRCodes + 4), 0x1234u);
  EXPECT_EQ(unit->QueryNthIRCommandCode(4), 0x1234);
  EXPECT_EQ(unit->QueryNthIRCommandCode(10), 0);
  EXPECT_EQ(KDXVXOBackingData::QueryNumberOfIRCommands(), 10);
  EXPECT_STREQ(KDXVXOBackingData::QueryNthIRCommandName(9), "Monitor: Toggle Mute");
  EXPECT_STREQ(KDXVXOBackingData::QueryNthIRCommandName(10), "");
  EXPECT_TRUE(unit->QueryHasNewFrontPanel());
}

// A box met without a stored state gives its unit the panel's own
// settings; a panel whose steps are 0 holds none and gets the defaults,
// sent, and a box without the new panel gets them in the console alone.
TEST_F(SystemModelTest, ABoxMetWithoutAStoredStateGivesItsUnitThePanelsSettingsOrTheDefaults) {
  Start("TRV-8:1,TRV-8:2,4774:3");
  ASSERT_TRUE(ServeUntil(machine.boxes.size()));
  const struct {
    UInt32 word, value;
  } own[] = {{fp::kKnobStep, 0x3f800000},  {fp::kPushedKnobStep, 0x40000000}, {fp::kBrightness, 4},
             {fp::kInputClipThreshold, 0x3f800000}, {fp::kOutputClipThreshold, 0x3f800000}};
  for (const auto& w : own) machine.boxes[0]->SetQuad(vxo::sim::block::kFrontPanel + w.word, w.value);
  for (auto& b : machine.boxes) model->UnitAdded(connection, b->UniqueID());
  Wait(0.2);
  ASSERT_EQ(model->GetNumberOfUnits(), 3u);
  const struct {
    double normal, pushed;
    UInt32 brightness;
    double inputClip;
    SInt32 newPanel;
  } expected[] = {{1.0, 2.0, 4, 0.0, 1}, {0.5, 3.0, 7, -0.1, 1}, {0.5, 3.0, 7, -0.1, 0}};
  for (UInt32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const KDXFrontPanelSettings& fp = model->GetUnit(i)->QueryState().frontPanel;
    EXPECT_EQ(fp.valid, 1);
    EXPECT_EQ(fp.hasNewFrontPanel, expected[i].newPanel);
    EXPECT_EQ(fp.normalGainStep, expected[i].normal);
    EXPECT_EQ(fp.pushedInGainStep, expected[i].pushed);
    EXPECT_EQ(fp.brightness, expected[i].brightness);
    EXPECT_NEAR(fp.inputClipThreshold, expected[i].inputClip, 1e-6);
    if (expected[i].newPanel) {
      // The panel holds what the unit holds.
      EXPECT_EQ(PanelFloat(*machine.boxes[i], fp::kKnobStep), expected[i].normal);
      EXPECT_EQ(PanelFloat(*machine.boxes[i], fp::kPushedKnobStep), expected[i].pushed);
      EXPECT_EQ(machine.boxes[i]->PanelWord(fp::kBrightness), expected[i].brightness);
    }
  }
}

TEST_F(SystemModelTest, InfraredCodesGoToFlashAndABoxWithoutTheNewPanelGetsOnlyThem) {
  Arrive("TRV-8:1,4774:2");
  KDXVXOBackingData* unit = model->GetUnit(0);
  unit->SetIRControlEnabled(false);
  for (SInt32 n = 0; n < 10; ++n) unit->SetNthIRCommandCode(n, 100 + n);
  EXPECT_EQ(unit->SaveIRCommandCodesOnHardware(), 0);
  std::vector<uint32_t> expected{2};
  for (uint32_t n = 0; n < 10; ++n) expected.push_back(100 + n);
  EXPECT_EQ(machine.boxes[0]->FlashFile(kVXOIRCodesFlashFile), expected);

  // Defaults: the intensities reach the panel; asserting sends them all.
  unit->InitFPPrefs();
  EXPECT_EQ(unit->QueryState().frontPanel.valid, 1);
  EXPECT_EQ(unit->QueryState().frontPanel.irCodes[3], 0);
  unit->SetNthIRCommandCode(3, 7);
  unit->SetNormalGainStep(2.0);
  unit->QueryState().frontPanel.normalGainStep = 1.5;
  unit->AssertFrontPanelPrefs();
  EXPECT_EQ(unit->QueryNormalGainStep(), 1.5);
  EXPECT_EQ(machine.boxes[0]->PanelWord(fp::kIRCodes + 3), 7u);

  // No new front panel: nothing of the panel block is written.
  KDXVXOBackingData* other = model->GetUnit(1);
  other->QueryState().frontPanel.valid = 1;
  Box& box = *machine.boxes[1];
  const std::vector<uint32_t> before = [&] {
    std::vector<uint32_t> w;
    for (UInt32 i = 0; i < 104; ++i) w.push_back(box.PanelWord(i));
    return w;
  }();
  std::string trace = modeltest::TempPath("fp-trace.txt");
  other->AssertFrontPanelPrefs();
  for (UInt32 i = 0; i < 104; ++i) EXPECT_EQ(box.PanelWord(i), before[i]) << i;
  EXPECT_FALSE(other->QueryHasNewFrontPanel());
}

TEST_F(SystemModelTest, PanelGainsAreMirroredUntilTheOutputsSettle) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  Messages messages(unit);
  vxo::sim::PanelGains g;
  g.outputDB[2] = -6.0f;
  g.inputDB[1] = 10.0f;
  g.selector[1] = 1;
  g.phantomMask = 0x2;
  box.SetPanelGains(g);
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_EQ(messages.Count('o'), 1u);
  EXPECT_EQ(unit->QueryState().inputPath[1], 3);
  EXPECT_EQ(unit->GetNthInputPath(1), 3);
  EXPECT_STREQ(unit->QueryNthInputPathTypeName(3), "Mic");
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_EQ(messages.calls.front(), std::make_pair('p', 1));
  EXPECT_NE(std::find(messages.calls.begin(), messages.calls.end(), std::make_pair('f', 1)), messages.calls.end());
  VXOKnobLimitsTuple in{}, out{};
  unit->QueryNthInputKnobLimits(1, &in);
  unit->QueryNthOutputKnobLimits(2, &out);
  ASSERT_GT(in.factor3, 0.0f);
  EXPECT_NEAR(unit->GetNthPreampGain(1), std::pow(10.0, 0.5) / in.factor3, 1e-6);
  EXPECT_NEAR(unit->QueryState().outputBlocks[2].gain, std::pow(10.0, -0.3) / out.factor3, 1e-6);

  // Settled: a pass and no messages.
  messages.calls.clear();
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  messages.calls.clear();
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_TRUE(messages.calls.empty());

  // A NaN from the box is no change and stores nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  UInt32 bits;
  std::memcpy(&bits, &nan, sizeof bits);
  box.SetQuad(vxo::sim::block::kFrontPanel + fp::kGains + 17 + 2, bits);
  box.SetQuad(vxo::sim::block::kFrontPanel + fp::kGains + 9 + 1, bits);
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_TRUE(std::isfinite(unit->QueryState().outputBlocks[2].gain));
  EXPECT_TRUE(std::isfinite(unit->GetNthPreampGain(1)));
}

// The panel changes on every read: the refresh still ends, after its
// third pass, with the gain of the last.
TEST_F(SystemModelTest, AnOutputKnobTurnedWithoutPauseEndsTheRefreshAfterThreePasses) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  Messages messages(unit);
  box.TurnOutputKnobWhileRead(2, -1.0f, 10);
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_EQ(messages.Count('o'), 3u);
  EXPECT_EQ(messages.calls.size(), 3u);
  VXOKnobLimitsTuple out{};
  unit->QueryNthOutputKnobLimits(2, &out);
  ASSERT_GT(out.factor3, 0.0f);
  EXPECT_NEAR(unit->QueryState().outputBlocks[2].gain, std::pow(10.0, -3.0 / 20.0) / out.factor3, 1e-6);
  EXPECT_EQ(PanelFloat(box, fp::kGains + 17 + 2), -3.0f);
  // The next refresh takes up where the knob is now.
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_EQ(messages.Count('o'), 6u);
  EXPECT_NEAR(unit->QueryState().outputBlocks[2].gain, std::pow(10.0, -6.0 / 20.0) / out.factor3, 1e-6);
}

TEST_F(SystemModelTest, AnInputPathOutsideTheTableGetsNoPanelGain) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  unit->QueryState().inputPath[0] = 40;  // selector 7 keeps it: no type there
  const double before = unit->GetNthPreampGain(0);
  vxo::sim::PanelGains g;
  g.selector[0] = 7;
  g.inputDB[0] = 12.0f;
  box.SetPanelGains(g);
  EXPECT_EQ(unit->RefreshFromFrontPanel(false), 0);
  EXPECT_EQ(unit->GetNthPreampGain(0), before);
  EXPECT_TRUE(std::isfinite(unit->GetNthPreampGain(0)));
}

TEST_F(SystemModelTest, PollingIsThrottledAndTakesOneEventAtATime) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  VXOModelMonitorController* monitor = unit->QueryMonitorController();
  modeltest::MonitorFrontPanelState state;
  ASSERT_TRUE(modeltest::QueryMonitorFrontPanelState(monitor, &state));
  ASSERT_TRUE(modeltest::AddMonitorSourcesAndPaths(monitor, 8, 8));  // for the knobs to choose from
  IRCodes ir(unit);
  unit->PollBoxData();  // takes the time stamp
  // Knob 3 pressed in bank 6, command mode 0: source 3, ring 3.
  box.SetModeWords(0, 6);
  vxo::clock::Advance(34000000);
  unit->PollBoxData();  // the bank change
  box.PressButton(3);
  box.RaiseIRCode(0xA5);
  vxo::clock::Advance(10000000);
  unit->PollBoxData();  // within 33 ms: nothing read
  EXPECT_EQ(monitor->QueryCurrentInputPath(), 0);
  vxo::clock::Advance(24000000);
  unit->PollBoxData();
  EXPECT_EQ(monitor->QueryCurrentInputPath(), 3);
  EXPECT_TRUE(ir.codes.empty());  // one event a poll
  vxo::clock::Advance(34000000);
  unit->PollBoxData();
  EXPECT_EQ(ir.codes, (std::vector<UInt32>{0xA5}));
  // Another bank: the press focusses a monitor path.
  box.SetModeWords(0, 2);
  vxo::clock::Advance(34000000);
  unit->PollBoxData();
  box.PressButton(5);
  vxo::clock::Advance(34000000);
  unit->PollBoxData();
  EXPECT_EQ(monitor->QueryCurrentOutputPath(), 5);
  EXPECT_EQ(monitor->QueryCurrentInputPath(), 3);
  // The panel's volume, mute and dim reach the controller.
  vxo::sim::PanelGains g;
  g.monitorVolume = -20.0f;
  g.mute = true;
  box.SetPanelGains(g);
  box.TurnKnob(1, 1);
  vxo::clock::Advance(34000000);
  unit->PollBoxData();
  ASSERT_TRUE(modeltest::QueryMonitorFrontPanelState(monitor, &state));
  EXPECT_EQ(state.volume, -20.0);
  EXPECT_TRUE(state.mute);
  EXPECT_FALSE(state.dim);
}

// Box MIDI input comes out of the box's virtual source in the order the
// box took it, one list a poll of at most 272 bytes.
TEST_F(SystemModelTest, BoxMIDIInputComesOutOfItsSourceInOrder) {
  modeltest::MIDIPeer peer;
  Arrive("TRV-8:1:card=2");
  Box& box = *machine.boxes[0];
  const MIDIEndpointRef source = modeltest::FindMIDIEndpoint(true, "TRV-8/000001");
  ASSERT_NE(source, 0u);
  peer.Listen(source);
  // 255 bytes under one running status give 381: more than one poll holds.
  std::vector<UInt8> fed{0x90}, expected;
  for (UInt8 i = 0; i < 127; ++i) {
    fed.insert(fed.end(), {i, UInt8(127 - i)});
    expected.insert(expected.end(), {0x90, i, UInt8(127 - i)});
  }
  box.FeedMIDI(fed);
  vxo::clock::Advance(34000000);
  model->PollAllBoxData();
  vxo::clock::Advance(34000000);
  model->PollAllBoxData();
  box.FeedMIDI({0xF8, 0xC3, 0x05});
  vxo::clock::Advance(34000000);
  model->PollAllBoxData();
  expected.insert(expected.end(), {0xF8, 0xC3, 0x05});
  EXPECT_EQ(peer.WaitFor(expected.size()), expected);
  const std::vector<size_t> sizes = peer.ListSizes();
  ASSERT_GE(sizes.size(), 2u);
  for (size_t size : sizes) EXPECT_LE(size, 272u);
}

// What is sent to the box's virtual destination reaches the box's MIDI out
// from the MIDI thread, in order, one byte every 325 us of the clock.
// Disposing a destination waits for its read procedure: nothing of a
// disposed unit's destination reaches the box afterwards.
TEST_F(SystemModelTest, MIDISentToTheDestinationReachesTheBoxWithItsPauses) {
  modeltest::MIDIPeer peer;
  Arrive("TRV-8:1:card=2");
  Box& box = *machine.boxes[0];
  auto waitForOut = [&](size_t n) {
    while (box.MIDIOut().size() < n) std::this_thread::yield();
    return box.MIDIOut();
  };
  const MIDIEndpointRef destination = modeltest::FindMIDIEndpoint(false, "TRV-8/000001");
  ASSERT_NE(destination, 0u);
  peer.Send(destination, {{0x90, 60, 100}, {0x90, 62, 90}});  // the second status is running
  peer.Send(destination, {{0xB0, 7, 64}});
  const auto out = waitForOut(8);
  std::vector<UInt8> bytes;
  for (const auto& b : out) bytes.push_back(b.byte);
  EXPECT_EQ(bytes, (std::vector<UInt8>{0x90, 60, 100, 62, 90, 0xB0, 7, 64}));
  for (size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i].time - out[i - 1].time, 325000u) << i;

  auto* other = new KDXVXOBackingData(false);
  other->SetUniqueID(box.UniqueID());
  other->SetCurrentBoxID(0);
  other->InitMIDI();
  const MIDIEndpointRef second = modeltest::FindMIDIEndpoint(false, "OFFLINE TRV-8/000001");
  ASSERT_NE(second, 0u);
  std::vector<std::vector<UInt8>> clocks(100, std::vector<UInt8>{0xF8});
  peer.Send(second, clocks);
  delete other;  // while its read procedure may still be writing
  const size_t afterDispose = box.MIDIOut().size();
  peer.Send(destination, {{0xFE}});
  const auto last = waitForOut(afterDispose + 1);
  EXPECT_EQ(last.size(), afterDispose + 1);
  EXPECT_EQ(last.back().byte, 0xFE);
}

}  // namespace
