// EuCon on the mixer window of an emulated TRV-8 with its card: switched on,
// the controller publishes its node to the stand-in library of the bundle,
// which plays the surface; its events arrive on the library's thread and
// act on the mixer window on the main thread. Virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../../mixer/tests/MixerWindowFixture.h"
#include "SurfaceTestSupport.h"
#include "console/VXOGlobalTransport.h"
#include "control/ExUtils.h"
#include "control/KDXEuConController.h"
#include "control/VXOChannelStripThreadSwitcher.h"
#include "control/VXOEuConChannelStrip.h"
#include "control/VXOEuConMonitorController.h"
#include "control/VXOEuConTransport.h"
#include "framework/KDXPreferences.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSendRef.h"
#include "monitor/VXOMonitorController.h"
#include "platform/eucon/EuCon.h"

namespace {

using surfacetest::DispatchUntil;

// Processors in the node: the strips follow the system processor.
constexpr int kMonitor = 0, kTransport = 1, kFirstStrip = 3;  // 2: the system section

std::string Say(const std::string& line) { return vxo::eucon::SurfaceCommand(line); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The words of a "get" answer: ok VALUE INDEX COUNT "LABEL".
struct State {
  double value = NAN;
  int index = -1, count = -1;
  std::string label;
};
State Get(int processor, int control, int member, int primitive) {
  std::istringstream in(Say("get " + std::to_string(processor) + " " + std::to_string(control) + " " +
                            std::to_string(member) + " " + std::to_string(primitive)));
  State s;
  std::string ok;
  in >> ok >> s.value >> s.index >> s.count >> std::ws;
  std::getline(in, s.label);
  return s;
}

// The member id of a container's nth member, from the tree.
int Member(int processor, int control, int nth = 0) {
  std::istringstream tree(Say("tree"));
  const std::string prefix = "member " + std::to_string(processor) + " " + std::to_string(control) + " ";
  for (std::string line; std::getline(tree, line);)
    if (line.rfind(prefix, 0) == 0 && nth-- == 0) return std::atoi(line.c_str() + prefix.size());
  return -2;
}

class CountingTransport : public VXOGlobalTransport {
 public:
  void Play() override { playing = !playing, ++plays; }
  void Stop() override { playing = false, ++stops; }
  bool QueryIsPlaying() const override { return playing; }
  bool playing = false;
  int plays = 0, stops = 0;
};

class EuConTest : public mixertest::MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    vxo::eucon::SetLibraryPathForTesting("");
    Arrive("TRV-8:1:card=1");
  }
  void TearDown() override {
    SwitchEuCon(false);
    gCurrentMixerTarget = 0;
    vxo::eucon::SetLibraryPathForTesting("");
    MixerWindowTest::TearDown();
  }
  // As the preferences sheet's OK does.
  void SwitchEuCon(bool on) {
    UpdatePreference('ECON', on, 'ena ');
    gEnableEuConSupport = on;
    KDXEuConController::UpdateSharedController();
  }
  KDXEuConController* Controller() { return KDXEuConController::SharedController(); }
  VXOAbstractChannelStrip* Strip(long n) { return Pane(n)->QueryTargetStrip(); }
  // Until the posted hand-offs are served and the condition holds.
  template <class Done>
  bool Serve(Done done) {
    return DispatchUntil(done);
  }
};

TEST_F(EuConTest, SwitchedOnTheNodeIsBuiltAtOnceWithItsProcessorsAndControls) {
  EXPECT_FALSE(Controller()->QueryIsActive());
  EXPECT_EQ(Controller()->QueryMonitorController(), nullptr);
  EXPECT_EQ(Controller()->QueryTransportController(), nullptr);
  SwitchEuCon(true);
  ASSERT_TRUE(Controller()->QueryIsActive());
  const std::string tree = Say("tree");
  const char* const lines[] = {
      "node pid=\"com.quorva.VXOConsole\" syncs=1 a1=\"VXO Console\"\n",
      "processor 0 pid=\"\" a17=2 a27=6\n",
      "processor 1 pid=\"\" a17=5 a27=3\n",
      "processor 2 pid=\"\" a17=7 a27=7 a48=1\n",
      // monitor: knob, mute, dim, sources
      "control 0 0 knob a35=1\n", "control 0 1 switch a35=4\n", "control 0 2 switch a35=5\n",
      "control 0 4 switcharray a5=\"MC Source\" a35=3 a56=1\n",
      // transport
      "control 1 2 switch a35=1\n", "control 1 0 switch a35=3\n", "control 1 1 switch a35=2\n",
      "control 1 3 switch a35=4\n", "control 1 4 switch a35=5\n", "control 1 6 switch a35=14\n",
      "control 1 7 switch a35=8\n", "control 1 5 switch a35=6\nprimitive 1 5 -1 0 type=0 count=2 index=0 value=0 switchmode=1",
      "control 1 8 textdisplay a35=10\n",
      "control 2 0 switch a35=20\nprimitive 2 0 -1 0 type=0 count=2 index=0 value=0 switchmode=2",
      // a strip: focus switches, fader on the shared table, displays, meter, knob sets
      "processor 3 pid=\"1\" a17=0 a27=2 a44=\"Audio\" a47=0",
      "control 3 9 switch a35=35\n", "control 3 10 switch a35=38\n", "control 3 0 fader a35=6\n",
      "primitive 3 0 -1 0 type=1 count=1024", "control 3 1 switch a35=12\n", "control 3 2 switch a35=9\n",
      "control 3 3 textdisplay a35=1\n", "control 3 4 textdisplay a35=4\n", "control 3 5 textdisplay a35=5\n",
      "control 3 6 multimeter a35=63 a54=", "control 3 8 knobcellarray a35=27\n",
      "control 3 7 knobcellarray a35=25\n",
  };
  for (const char* line : lines) EXPECT_TRUE(Has(tree, line)) << line << "\n" << tree;
  // The transport's switches in the order they are built.
  size_t at = 0;
  for (const char* id : {"2", "0", "1", "3", "4", "6", "7", "5"}) {
    const size_t next = tree.find("control 1 " + std::string(id) + " switch", at);
    EXPECT_NE(next, std::string::npos) << id;
    at = next == std::string::npos ? at : next;
  }
  EXPECT_EQ(Get(kFirstStrip, 5, -1, 0).label, "\"Mono\"");

  // A strip per mixer strip; the fourth shows "4" and is persisted as "4".
  const long strips = Row()->QueryNumberOfStrips();
  ASSERT_GT(strips, 4);
  EXPECT_EQ(Controller()->QueryNumberOfStrips(), strips);
  EXPECT_TRUE(Has(tree, "processor " + std::to_string(kFirstStrip + strips - 1) + " "));
  EXPECT_FALSE(Has(tree, "processor " + std::to_string(kFirstStrip + strips) + " "));
  EXPECT_TRUE(Has(tree, "processor 6 pid=\"4\" a17=0 a27=2 a44=\"Audio\" a47=3"));
  EXPECT_EQ(Get(6, 4, -1, 0).label, "\"4\"");
  KDXString name("");
  Pane(0)->QueryStripName(name);
  EXPECT_EQ(Get(kFirstStrip, 3, -1, 0).label, "\"" + std::string(name.GetStorage()) + "\"");

  // Off again: no node, and the library holds none.
  SwitchEuCon(false);
  EXPECT_FALSE(Controller()->QueryIsActive());
  EXPECT_EQ(Say("tree"), "error status -4");
}

// Read back from the library and recomputed by a program of its own.
TEST_F(EuConTest, TheSharedFaderTableMatchesItsRecomputation) {
  SwitchEuCon(true);
  const std::string rows = Say("table VXOEuControlFader");
  struct Row {
    int index;
    const char* line;
  };
  for (const Row& r : {Row{0, "row 0 -144.5 \"Mute\" \"Mute\" \"Mute\"\n"},
                       Row{6, "row 6 -100 \"-100\" \"-100.00\" \"-100.00 dB\"\n"},
                       Row{340, "row 340 -22.313 \"-22.3\" \"-22.31\" \"-22.31 dB\"\n"},
                       Row{728, "row 728 0 \"0.00\" \"0.00\" \"0.00 dB\"\n"},
                       Row{733, "row 733 0.25 \"+0.25\" \"+0.25\" \"+0.25 dB\"\n"},
                       Row{992, "row 992 12 \"+12.0\" \"+12.00\" \"+12.00 dB\"\n"},
                       Row{1023, "row 1023 12 \"+12.0\" \"+12.00\" \"+12.00 dB\"\nok"}})
    EXPECT_TRUE(Has(rows, r.line)) << r.index;
  vxo::test::TempFolder folder("fader-table");
  const std::string file = folder.Path() + "/rows.txt";
  ASSERT_TRUE(vxo::test::WriteFile(file, rows));
  const std::string command =
      "/usr/bin/python3 " + vxo::test::SourceRoot() + "/src/control/tests/fader_table.py " + file;
  EXPECT_EQ(std::system(command.c_str()), 0);

  // A fader built without the table still offers 512 values, -100 to +12 dB.
  class Bare : public EuProcessor {
    void OnPrimitiveCallback(int32_t, int32_t, int32_t, int32_t, int32_t, EuPrimitiveControl&, int32_t,
                             EuPrimitiveValueRecord*) override {}
  } bare;
  EuControlFader fader;
  ExUtils::InitFader(fader, 0, &bare, nullptr);
  EXPECT_EQ(fader.GetPrimitive(0)->GetValueCount(), 512);
  double first = 0, last = 0;
  EXPECT_EQ(fader.GetPrimitive(0)->GetValueAt(0, first), 0);
  EXPECT_EQ(fader.GetPrimitive(0)->GetValueAt(511, last), 0);
  EXPECT_EQ(first, -100.0);
  EXPECT_EQ(last, 12.0);
}

TEST_F(EuConTest, SurfaceStripEventsActOnTheMixerOnTheMainThread) {
  SwitchEuCon(true);
  const int s0 = kFirstStrip;
  // The fader's first six values are "Mute": -144.5 dB.
  EXPECT_EQ(Say("set 3 0 -1 0 3"), "ok");
  ASSERT_TRUE(Serve([&] { return std::fabs(Strip(0)->QueryFaderGain() - std::pow(10.0, -7.225)) < 1e-12; }))
      << Strip(0)->QueryFaderGain();
  EXPECT_EQ(Say("set 3 0 -1 0 728"), "ok");  // 0 dB
  ASSERT_TRUE(Serve([&] { return std::fabs(Strip(0)->QueryFaderGain() - 1.0) < 1e-12; }));
  EXPECT_NEAR(Get(s0, 0, -1, 0).value, 0.0, 1e-9);

  // The pan knob: labels asked at an index, a turn, and its push toggles phase.
  const int pan = Member(s0, 8);
  ASSERT_GE(pan, 0);
  const std::string at = "3 8 " + std::to_string(pan) + " 0 ";
  EXPECT_EQ(Say("label " + at + "100"), "ok answered 0.5 \"-0-\" \"-0-\" \"-0-\"");
  EXPECT_EQ(Say("label " + at + "50"), "ok answered 0.25 \"L50.0\" \"L50.0\" \"L50.0\"");
  ASSERT_TRUE(Serve([&] { return std::fabs(Strip(0)->QueryPan_LR() - 0.25) < 1e-9; }));
  EXPECT_EQ(Say("label " + at + "201"), "ok unanswered");  // beyond the knob's values
  EXPECT_EQ(Say("set " + at + "150"), "ok");
  ASSERT_TRUE(Serve([&] { return std::fabs(Strip(0)->QueryPan_LR() - 0.75) < 1e-9; }));
  const bool phase = Strip(0)->QueryPhaseInvertEnabled();
  EXPECT_EQ(Say("set 3 8 " + std::to_string(pan) + " 8 1"), "ok");
  ASSERT_TRUE(Serve([&] { return Strip(0)->QueryPhaseInvertEnabled() != phase; }));

  // Mute, solo and record enable.
  EXPECT_EQ(Say("set 3 0 -1 7 1"), "ok");
  ASSERT_TRUE(Serve([&] { return Strip(0)->QueryMute(); }));
  EXPECT_EQ(Get(s0, 0, -1, 8).index, 1);  // the mute indicator
  EXPECT_EQ(Say("set 3 2 -1 0 1"), "ok");
  ASSERT_TRUE(Serve([&] { return Strip(0)->QuerySolo(); }));

  // An index outside the primitive's table is refused before it is read.
  const double gain = Strip(0)->QueryFaderGain();
  EXPECT_EQ(Say("set 3 0 -1 0 1024"), "ok");
  EXPECT_EQ(Say("set 3 0 -1 7 -1"), "ok");
  EXPECT_EQ(Say("set 3 2 -1 0 0"), "ok");  // a good one behind them, handled in order
  ASSERT_TRUE(Serve([&] { return !Strip(0)->QuerySolo(); }));
  EXPECT_EQ(Strip(0)->QueryFaderGain(), gain);
  EXPECT_TRUE(Strip(0)->QueryMute());
}

TEST_F(EuConTest, TheConsoleMirrorsItsStripsAndMetersOntoTheSurface) {
  SwitchEuCon(true);
  VXOEuConChannelStrip* s = Controller()->QueryNthStrip(0);
  ASSERT_NE(s, nullptr);
  window->SetMixFader(0, 0, 0, 0.5);
  EXPECT_NEAR(Get(kFirstStrip, 0, -1, 0).value, 20 * std::log10(0.5), 1e-6);
  window->SetMute(0, 0, 0, false);
  EXPECT_EQ(Get(kFirstStrip, 0, -1, 7).value, 0);
  window->SetSolo(0, 0, 0, true);
  EXPECT_EQ(Get(kFirstStrip, 2, -1, 1).index, 1);
  // A gain of 0 shows "Mute", never minus infinity.
  Controller()->SetFaderGain(0, 0, 0.0);
  const State mute = Get(kFirstStrip, 0, -1, 0);
  EXPECT_EQ(mute.value, -144.5);
  EXPECT_EQ(mute.label, "\"Mute\"");
  // The send window is not followed: nothing changes.
  Controller()->SetFaderGain(1, 0, 1.0);
  Controller()->SetMute(1, 0, 1.0);
  EXPECT_EQ(Get(kFirstStrip, 0, -1, 0).value, -144.5);
  EXPECT_EQ(Get(kFirstStrip, 0, -1, 7).value, 0);
  // A position beyond the strips is ignored.
  Controller()->SetFaderGain(0, 1000, 1.0);
  // While the surface's fader is touched, console gains leave it alone.
  EXPECT_EQ(Say("set 3 0 -1 1 1"), "ok");
  Controller()->SetFaderGain(0, 0, 1.0);
  EXPECT_EQ(Get(kFirstStrip, 0, -1, 0).value, -144.5);
  EXPECT_EQ(Say("set 3 0 -1 1 0"), "ok");
  Controller()->SetFaderGain(0, 0, 1.0);
  EXPECT_NEAR(Get(kFirstStrip, 0, -1, 0).value, 0.0, 1e-9);

  // Meters every 0.1 s; silence shows as the floor.
  EXPECT_EQ(Get(kFirstStrip, 6, -1, 0).value, 0);
  Wait(0.15);
  const State floor = Get(kFirstStrip, 6, -1, 0);
  const double level = Row()->QueryMeter(0, 0, 0, 0);
  if (level > 0) EXPECT_NEAR(floor.value, 10 * std::log10(level), 1e-3);
  else EXPECT_EQ(floor.value, KDXEuConController::kMeterFloorDB);
}

TEST_F(EuConTest, AStripAddedToTheMixerRebuildsTheStripsFromZero) {
  SwitchEuCon(true);
  const long before = Controller()->QueryNumberOfStrips();
  Row()->CreateNewStripAt(0, kMixerChannelStrip, nullptr);
  Row()->ArrangeStrips();
  EXPECT_EQ(Controller()->QueryNumberOfStrips(), before + 1);
  for (long n = 0; n < Controller()->QueryNumberOfStrips(); ++n)
    EXPECT_EQ(Controller()->QueryNthStrip(n)->QueryPosition(), n);
  EXPECT_EQ(Get(6, 4, -1, 0).label, "\"4\"");
}

TEST_F(EuConTest, TrimKnobsAreBuiltOnlyFromAUsableRange) {
  SwitchEuCon(true);
  VXOEuConChannelStrip* s = Controller()->QueryNthStrip(0);
  ASSERT_NE(s, nullptr);
  // 0 dB to 60 dB in half-dB steps.
  s->SetTrimParameters(true, 1.0, 1000.0, 10.0);
  ASSERT_TRUE(s->QueryTrimShown());
  const int trim = Member(kFirstStrip, 7);
  State t = Get(kFirstStrip, 7, trim, 0);
  EXPECT_EQ(t.count, 121);
  EXPECT_EQ(t.index, 40);  // 20 dB
  s->DawSetGain(0.0);  // the trim table's bottom, never minus infinity
  EXPECT_EQ(Get(kFirstStrip, 7, trim, 0).value, 0.0);
  EXPECT_EQ(Say("set 3 7 " + std::to_string(trim) + " 0 120"), "ok");  // 60 dB reaches the strip's trim
  struct Case {
    double minimum, maximum;
  };
  for (const Case& c : {Case{0, 1}, Case{-1, 1}, Case{1, INFINITY}, Case{NAN, 1}, Case{2, 1}}) {
    s->SetTrimParameters(true, 1.0, 1000.0, 1.0);
    s->SetTrimParameters(true, c.minimum, c.maximum, 1.0);
    EXPECT_FALSE(s->QueryTrimShown()) << c.minimum << " " << c.maximum;
    EXPECT_EQ(Member(kFirstStrip, 7), -2);
  }
  s->SetTrimParameters(false, 1.0, 1000.0, 1.0);
  EXPECT_FALSE(s->QueryTrimShown());
}

TEST_F(EuConTest, ChannelStripMessagesOfAnotherLengthAreIgnored) {
  SwitchEuCon(true);
  VXOChannelStripThreadSwitcher* sw = GetGlobalChannelStripThreadSwitcher();
  EXPECT_STREQ(sw->QueryName().GetStorage(), "SharedChannelStripTS");
  const double gain = Strip(0)->QueryFaderGain();
  UInt8 bytes[16] = {};
  const double half = 0.5;
  std::memcpy(bytes + 4, &half, 8);
  sw->SendMessage(VXOChannelStripThreadSwitcher::kFader, 11, bytes);
  sw->SendMessage(VXOChannelStripThreadSwitcher::kFader, 16, bytes);
  EXPECT_EQ(Strip(0)->QueryFaderGain(), gain);
  sw->SendMessage(VXOChannelStripThreadSwitcher::kFader, 12, bytes);
  EXPECT_EQ(Strip(0)->QueryFaderGain(), 0.5);
}

TEST_F(EuConTest, TheMonitorTransportAndSystemSectionsHandTheirPressesOver) {
  SwitchEuCon(true);
  VXOMonitorController mc(nullptr);
  mc.AddNewOutputPath(KDXString("Main"), kVXOPathStereo, 1);
  for (const char* source : {"Mix", "Phones", "Cue"}) mc.AddNewInputPath(KDXString(source), kVXOPathStereo);
  gCurrentTargetMC = &mc;
  VXOEuConMonitorController* room = Controller()->QueryMonitorController();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(QueryEuConMonitorSection(), room);
  room->RefreshControlRoomSources();
  EXPECT_TRUE(Has(Say("tree"), "switch pid=\"\" a5=\"Phones\"\n"));
  ASSERT_EQ(room->QueryNumberOfSources(), 3);
  // The second source lights alone.
  const int second = Member(kMonitor, 4, 1);
  EXPECT_EQ(Say("set 0 4 " + std::to_string(second) + " 0 1"), "ok");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(kMonitor, 4, Member(kMonitor, 4, i), 0).value, i == 1 ? 1 : 0) << i;
  EXPECT_EQ(Say("set 0 4 99999 0 1"), "error no such member");
  // The knob's top gives the knob law's top.
  EXPECT_EQ(Say("set 0 0 -1 0 100"), "ok");
  ASSERT_TRUE(Serve([&] { return mc.QueryGlobalVolume() == 30.0; })) << mc.QueryGlobalVolume();
  EXPECT_EQ(Say("set 0 1 -1 0 1"), "ok");
  ASSERT_TRUE(Serve([&] { return mc.QueryMonitorMute(); }));
  gCurrentTargetMC = nullptr;

  CountingTransport transport;
  SetGlobalTransportForTesting(&transport);
  EXPECT_EQ(Say("set 1 1 -1 0 1"), "ok");
  EXPECT_EQ(Say("set 1 1 -1 0 1"), "ok");
  ASSERT_TRUE(Serve([&] { return transport.plays == 2; }));
  EXPECT_FALSE(transport.playing);  // play twice toggles back
  EXPECT_EQ(Say("set 1 2 -1 0 1"), "ok");
  ASSERT_TRUE(Serve([&] { return transport.stops == 1; }));
  Controller()->QueryTransportController()->SetStop(true);
  Controller()->QueryTransportController()->SetPlay(false);
  EXPECT_EQ(Get(kTransport, 2, -1, 0).value, 1);
  EXPECT_EQ(Get(kTransport, 1, -1, 0).value, 0);
  SetGlobalTransportForTesting(nullptr);

  // The system switch brings the surface back to the main mixer.
  gCurrentMixerTarget = 1;
  EXPECT_EQ(Say("set 2 0 -1 0 1"), "ok");
  ASSERT_TRUE(Serve([] { return gCurrentMixerTarget == 0; }));
}

// The strips' sends focus shows the send window; pressed again there it
// steps to the next bus with sends; the mix focus comes back.
TEST_F(EuConTest, TheSendsFocusFollowsTheSendWindowAndStepsItsBus) {
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  VXOMixerBus* first = mixer->QueryNthBus(0);
  VXOMixerBus* second = mixer->NewBus(KDXString("Second"), kVXOPathStereo, 0, -1);
  VXOSendRef toFirst(mixer->QueryNthStrip(1), 4), toSecond(mixer->QueryNthStrip(2), 4);
  toFirst.SetTargetBus(first);
  toSecond.SetTargetBus(second);
  KDXMixerPaneWindow* sends = KDXTargetSendWindow(first);
  ASSERT_NE(sends, nullptr);
  sends->Hide();
  SwitchEuCon(true);
  EXPECT_EQ(Say("set 3 9 -1 0 1"), "ok");
  ASSERT_TRUE(Serve([&] { return gCurrentMixerTarget == 1; }));
  EXPECT_TRUE(sends->IsVisible());
  EXPECT_EQ(sends->QuerySendTargetBus(), first);
  EXPECT_EQ(Controller()->QueryNumberOfStrips(), sends->QueryMixerPane()->QueryNumberOfStrips());
  // Mirrors now come from the send window only.
  Controller()->SetMute(1, 0, 0.0);
  Controller()->SetMute(0, 0, 1.0);
  EXPECT_EQ(Get(kFirstStrip, 0, -1, 7).value, 0);
  EXPECT_EQ(Say("set 1 7 -1 0 1"), "ok");  // the transport's sends switch: a second request
  ASSERT_TRUE(Serve([&] { return sends->QuerySendTargetBus() == second; }));
  EXPECT_EQ(gCurrentMixerTarget, 1);
  EXPECT_EQ(Say("set 3 10 -1 0 1"), "ok");  // the mix focus
  ASSERT_TRUE(Serve([] { return gCurrentMixerTarget == 0; }));
  EXPECT_EQ(Controller()->QueryNumberOfStrips(), Row()->QueryNumberOfStrips());
  SwitchEuCon(false);
  delete sends;  // before its sends go
}

// A library that is missing, or lacks entries and refuses to start.
TEST_F(EuConTest, WithoutAUsableLibraryTheControllerStaysInactive) {
  for (const char* path : {"/nonexistent/libEuCon2.so", VXO_EUCON_PARTIAL}) {
    vxo::eucon::SetLibraryPathForTesting(path);
    SwitchEuCon(true);
    EXPECT_FALSE(Controller()->QueryIsActive()) << path;
    EXPECT_NE(Controller()->QueryStatus(), 0) << path;
    EXPECT_EQ(Controller()->QueryMonitorController(), nullptr);
    EXPECT_EQ(Controller()->QueryTransportController(), nullptr);
    // Every operation does nothing.
    Controller()->RefreshModel(0);
    Controller()->RefreshStrip(0, 0);
    Controller()->SetFaderGain(0, 0, 1.0);
    Controller()->RefreshMeters();
    Controller()->SetCurrentTarget(0);
    EXPECT_EQ(Controller()->QueryNumberOfStrips(), 0);
    SwitchEuCon(false);
  }
}

}  // namespace
