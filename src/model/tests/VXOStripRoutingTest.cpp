// A strip's routing on the 7k card of an emulated box: its two direct
// outputs feeding the card graph's static outputs (the FireWire recording
// returns first, then the box's output paths), the names of the groups it
// can go to, the source with its undo step and its box observer, and the
// undo commands of source, bus and direct outputs with their texts and
// diagnostic lines. Virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "StripCardFixture.h"
#include "boxaccess/VXODriverReference.h"
#include "framework/KDXDebug.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "model/KDXSetStripSourceCommand.h"
#include "model/VXOChannelStripChannelRefNotifier.h"
#include "model/VXOHWChannelStrip.h"
#include "model/VXOSlotManager.h"

namespace striptest {
namespace {

using Pin = std::pair<VXOPlugInNode*, int32_t>;
using Feeds = std::map<int32_t, Pin>;

std::string Text(const KDXString& s) { return s.GetStorage() ? s.GetStorage() : ""; }

void* Tag(KDXUndoManager* undo) { return reinterpret_cast<void*>(uintptr_t(undo->CreateTag())); }

// A graph that keeps the record enable of its returns (outputs 0 to 17,
// as on the card), on a host of no box: the strips' side of recording
// returns, whatever the card's graph keeps.
class ReturnsGraph : public VXOPlugInGraph {
 public:
  explicit ReturnsGraph(VXOPlugInProcessingHost* host) : VXOPlugInGraph(52, 24, 128, host) {}
  void SetRecordEnable(int32_t output, bool on) override {
    if (on)
      fRecording.insert(output);
    else
      fRecording.erase(output);
  }
  bool QueryRecordEnable(int32_t output) override { return fRecording.count(output) != 0; }
  bool QueryIsFWOutput(int32_t n) override { return n >= 0 && n < kVXO7kCardChannels; }

 private:
  std::set<int32_t> fRecording;
};

class ReturnsHost : public VXOPlugInVirtualProcessingHost {
 public:
  explicit ReturnsHost(VXOPlugInEnvironment* env) : VXOPlugInVirtualProcessingHost(env) {
    SetGraph(new ReturnsGraph(this));
  }
};

class StripRoutingTest : public StripCardTest {
 protected:
  void SetUp() override {
    StripCardTest::SetUp();
    // The factory default mixer of the arrival routes the box's inputs to
    // the returns already; these tests start from an empty card graph.
    model->ClearMixerConfig();
    mixer = model->QueryMixerModel();
    graph = unit->QueryUbergraphHost()->QueryGraph();
    undo = model->QueryUndoManager();
    main = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  }

  // What feeds each static output of a graph.
  static Feeds Outputs(VXOPlugInGraphBase* g) {
    Feeds out;
    for (int32_t n = 0; n < g->QueryNumberOfConnections(); n++) {
      const VXOPlugInGraphBase::NodeConnectionTuple* t = g->QueryNthConnection(n);
      if (t->dst == kVXOPlugInNodeOutputPseudoNode) out[t->in] = {t->src, t->out};
    }
    return out;
  }
  Feeds Outputs() { return Outputs(graph); }
  // Every connection box input n feeds, as destination pins, sorted.
  std::vector<Pin> FedBy(SInt32 n) {
    std::vector<Pin> out;
    const Pin in = Input(n);
    for (int32_t i = 0; i < graph->QueryNumberOfConnections(); i++) {
      const VXOPlugInGraphBase::NodeConnectionTuple* t = graph->QueryNthConnection(i);
      if (t->src == in.first && t->out == in.second) out.push_back({t->dst, t->in});
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Pin Input(SInt32 n) { return {kVXOPlugInNodeInputPseudoNode, unit->QueryNthInputUbergraphSource(n)}; }
  static std::vector<int32_t> RecordEnabled(VXOPlugInGraphBase* g) {
    std::vector<int32_t> out;
    for (int32_t o = 0; o < kVXO7kCardChannels; o++)
      if (g->QueryRecordEnable(o)) out.push_back(o);
    return out;
  }
  static bool KeepsRecordEnable(VXOPlugInGraphBase* g) {
    g->SetRecordEnable(17, true);
    const bool kept = g->QueryRecordEnable(17);
    g->SetRecordEnable(17, false);
    return kept;
  }

  // A stereo strip on the graph it feeds, and what its two channels carry.
  struct Rig {
    const char* name;
    VXOPlugInGraphBase* graph;
    VXOAbstractChannelStrip* strip;
    Pin in0, in1;
  };
  // On box inputs 0 and 1 of the card, signed in to the Main bus.
  Rig CardRig() { return {"card", graph, NewStrip(0, 2, main), Input(0), Input(1)}; }
  // On the slot output of a strip fed by static inputs 0 and 1 of a graph
  // that keeps record enable.
  Rig ReturnsRig() {
    returns = std::make_unique<ReturnsHost>(env);
    VXOPlugInGraphBase* g = returns->QueryGraph();
    VXOAbstractChannelStrip* feeder = mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
    feeder->SetStripWidth(2);
    VXOSlotManager* slots = feeder->QueryInserts();
    slots->SetOwningGraph(g);
    for (long c = 0; c < 2; c++) {
      slots->SetNthAutoInputToStrip(c, nullptr);
      slots->SetNthInputToStrip(c, VXOSlotManager::Source(kVXOPlugInNodeInputPseudoNode, int32_t(c)));
    }
    VXOAbstractChannelStrip* s = mixer->NewHardwareStrip(SlotOf(feeder), nullptr);
    return {"returns", g, s, {kVXOPlugInNodeInputPseudoNode, 0}, {kVXOPlugInNodeInputPseudoNode, 1}};
  }
  static VXOChannelRef SlotOf(VXOAbstractChannelStrip* strip) {
    VXOChannelRef slot;
    slot.mType = VXOChannelRef::kStripSlotOutput;
    slot.mStripRef = strip;
    slot.mSlot = 13;
    slot.mIndex = 0;
    return slot;
  }
  void TearDown() override {
    StripCardTest::TearDown();
    returns.reset();
  }

  VXOPlugInGraphBase* graph = nullptr;
  KDXUndoManager* undo = nullptr;
  VXOMixerBus* main = nullptr;
  std::unique_ptr<ReturnsHost> returns;
};

// ---- direct outputs

// On the card the record enable is checked once its graph keeps it.
TEST_F(StripRoutingTest, DirectOutputsFeedTheirGroupsAndLeaveNothingBehind) {
  for (Rig rig : {CardRig(), ReturnsRig()}) {
    SCOPED_TRACE(rig.name);
    VXOAbstractChannelStrip* s = rig.strip;
    ASSERT_TRUE(Outputs(rig.graph).empty());
    ASSERT_EQ(s->QueryOutputGraph(), rig.graph);
    const bool recording = KeepsRecordEnable(rig.graph);
    const Pin in0 = rig.in0, in1 = rig.in1;
    struct Step {
      const char* what;
      std::function<void()> act;
      Feeds feeds;
      std::vector<int32_t> recording;
      size_t steps;  // undo steps recorded
    } steps[] = {
        {"direct output 0 on 4", [&] { s->AssignBusToNthOutputPath(4, 0); }, {{4, in0}, {5, in1}}, {}, 1},
        {"record enable on", [&] { s->SetRecordEnable(1.0); }, {{4, in0}, {5, in1}}, {4, 5}, 0},
        {"then on 8", [&] { s->AssignBusToNthOutputPath(8, 0); }, {{8, in0}, {9, in1}}, {8, 9}, 1},
        {"8 again", [&] { s->AssignBusToNthOutputPath(8, 0); }, {{8, in0}, {9, in1}}, {8, 9}, 0},
        {"direct output 1 on 6", [&] { s->AssignBusToNthOutputPath(6, 1); },
         {{6, in0}, {7, in1}, {8, in0}, {9, in1}}, {6, 7, 8, 9}, 1},
        {"narrowed to one channel", [&] { s->SetStripWidth(1); }, {{6, in0}, {8, in0}}, {6, 8}, 0},
        {"direct output 0 cleared", [&] { s->DeassignDirectOut(0); }, {{6, in0}}, {6}, 1},
        {"a direct output not 0 or 1", [&] { s->AssignBusToNthOutputPath(12, 2); }, {{6, in0}}, {6}, 0},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const size_t depth = undo->QueryUndoDepth();
      step.act();
      EXPECT_EQ(Outputs(rig.graph), step.feeds);
      if (recording) {
        EXPECT_EQ(RecordEnabled(rig.graph), step.recording);
      }
      EXPECT_EQ(undo->QueryUndoDepth() - depth, step.steps);
    }
    EXPECT_EQ(s->QueryAssignedOutputPath(0), -1);
    EXPECT_EQ(s->QueryAssignedOutputPath(1), 6);
    // A strip that goes takes its routes along.
    mixer->RemoveStrip(s);
    EXPECT_TRUE(Outputs(rig.graph).empty());
    EXPECT_TRUE(RecordEnabled(rig.graph).empty());
  }
}

// Refreshing a bus re-wires its strips; nothing box input 0 feeds moves.
TEST_F(StripRoutingTest, RefreshingAMonoBusLeavesEveryConnectionOfItsInputInPlace) {
  VXOMixerBus* mono = mixer->NewBus(KDXString("Mono"), kVXOPathMono, 0, -1);
  VXOAbstractChannelStrip* s = NewStrip(0, 1, mono);
  s->AssignBusToNthOutputPath(2, 0);
  s->AssignBusToNthOutputPath(20, 1);
  const std::vector<Pin> before = FedBy(0);
  // The mixer input and both direct outputs.
  ASSERT_EQ(before.size(), 3u);
  s->RefreshSlotConnections();
  s->ReconnectToGraph();
  mixer->UpdateModelMapping();
  EXPECT_EQ(FedBy(0), before);
  EXPECT_EQ(Outputs(), (Feeds{{2, Input(0)}, {20, Input(0)}}));
}

TEST_F(StripRoutingTest, TakingOverOutputsAndReachingTheReturns) {
  VXOAbstractChannelStrip* s = NewStrip(0, 2, main);
  VXOAbstractChannelStrip* other = NewStrip(2, 2, main);
  s->AssignBusToNthOutputPath(4, 0);
  // Its own outputs are no one else's, whatever feeds them.
  EXPECT_FALSE(s->QueryOutputPathAssignedToSomethingElse(4, 0));
  EXPECT_FALSE(s->QueryOutputPathAssignedToSomethingElse(5, 0));  // 6 is free
  // Without its own assignment the same outputs are taken.
  EXPECT_TRUE(s->QueryOutputPathAssignedToSomethingElse(4, -1));
  EXPECT_TRUE(other->QueryOutputPathAssignedToSomethingElse(4, 0));
  EXPECT_TRUE(other->QueryOutputPathAssignedToSomethingElse(5, 0));
  EXPECT_FALSE(other->QueryOutputPathAssignedToSomethingElse(6, 0));
  graph->Connect(0, 6);
  EXPECT_TRUE(s->QueryOutputPathAssignedToSomethingElse(5, 0));
  EXPECT_TRUE(other->QueryOutputPathAssignedToSomethingElse(6, 0));

  // Outputs 0 to 17 are the returns to the computer; the box's paths follow.
  EXPECT_TRUE(s->QueryIsRoutedToFireWire());
  EXPECT_FALSE(other->QueryIsRoutedToFireWire());
  other->AssignBusToNthOutputPath(kVXO7kCardChannels, 1);
  EXPECT_FALSE(other->QueryIsRoutedToFireWire());
  other->AssignBusToNthOutputPath(kVXO7kCardChannels - 1, 1);  // 17 is one, 18 not
  EXPECT_TRUE(other->QueryIsRoutedToFireWire());
}

TEST_F(StripRoutingTest, TheRecordEnableOfTheReturnsAStripFeeds) {
  for (Rig rig : {CardRig(), ReturnsRig()}) {
    SCOPED_TRACE(rig.name);
    if (!KeepsRecordEnable(rig.graph)) continue;  // the card's graph, until it keeps it
    VXOAbstractChannelStrip* s = rig.strip;
    s->AssignBusToNthOutputPath(4, 0);
    struct {
      bool four, five;
      long state;
    } cases[] = {{false, false, 0}, {true, true, 1}, {true, false, 2}, {false, true, 2}};
    for (auto& c : cases) {
      rig.graph->SetRecordEnable(4, c.four);
      rig.graph->SetRecordEnable(5, c.five);
      EXPECT_EQ(s->QueryRecordEnableStateForAssignedTracks(), c.state) << c.four << c.five;
      EXPECT_EQ(s->QueryRecordEnable(), double(c.state));
      EXPECT_EQ(s->QueryRecordEnableMixed(), c.state == 2 ? 1.0 : 0.0);
    }
    // The record enable on the strip reaches both.
    s->SetRecordEnable(1.0);
    EXPECT_EQ(RecordEnabled(rig.graph), (std::vector<int32_t>{4, 5}));
    s->SetRecordEnable(0.0);
    EXPECT_TRUE(RecordEnabled(rig.graph).empty());
    // Outputs past the returns record nothing: the stored value answers.
    s->AssignBusToNthOutputPath(kVXO7kCardChannels + 2, 0);
    for (double stored : {1.0, 0.0}) {
      s->SetRecordEnable(stored);
      EXPECT_EQ(s->QueryRecordEnableStateForAssignedTracks(), long(stored));
    }
    EXPECT_TRUE(RecordEnabled(rig.graph).empty());
    // Direct output 1's returns count too.
    s->AssignBusToNthOutputPath(2, 1);
    s->SetRecordEnable(1.0);
    EXPECT_EQ(RecordEnabled(rig.graph), (std::vector<int32_t>{2, 3}));
    rig.graph->SetRecordEnable(3, false);
    EXPECT_EQ(s->QueryRecordEnableStateForAssignedTracks(), 2);
  }
}

// ---- output groups and their names

TEST_F(StripRoutingTest, OutputGroupsAndTheirNames) {
  // A stereo strip on a graph of eight outputs: groups 0 to 6.
  VXOPlugInVirtualProcessingHost eight(env);
  ASSERT_EQ(eight.QueryGraph()->QueryNumStaticOutputs(), 8);
  VXOAbstractChannelStrip* feeder = mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
  feeder->SetStripWidth(2);
  feeder->QueryInserts()->SetOwningGraph(eight.QueryGraph());
  VXOChannelRef slot;
  slot.mType = VXOChannelRef::kStripSlotOutput;
  slot.mStripRef = feeder;
  slot.mSlot = 13;
  slot.mIndex = 0;
  VXOAbstractChannelStrip* send = mixer->NewHardwareStrip(slot, nullptr);
  ASSERT_EQ(send->QueryStripWidth(), 2);
  EXPECT_EQ(send->QueryOutputGraph(), eight.QueryGraph());
  EXPECT_EQ(send->QueryNumOutputPaths(), 7);
  KDXString name;
  send->QueryNthOutputPathName(-1, name);
  EXPECT_EQ(Text(name), "-");
  // A strip without a graph has nowhere to go.
  VXOAbstractChannelStrip* none = mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
  EXPECT_EQ(none->QueryNumOutputPaths(), 0);
  none->QueryNthOutputPathName(0, name);
  EXPECT_EQ(Text(name), "N/A");
  none->QueryNthOutputPathSourceName(-3, name);
  EXPECT_EQ(Text(name), "-");
  mixer->RemoveStrip(send);
  mixer->RemoveStrip(feeder);

  // On the card: the box's paths from output 18 on carry their user names.
  VXOAbstractChannelStrip* s = NewStrip(0, 2, main);
  EXPECT_EQ(s->QueryNumOutputPaths(), graph->QueryNumStaticOutputs() - 1);
  const SInt32 out = kVXO7kCardChannels;
  struct {
    const char *first, *second, *joined;
  } names[] = {
      {"Analog 1", "Analog 2", "Analog 1/2"},
      // The shared part ends at the first blank both share.
      {"Analog Out 1", "Analog Out 2", "Analog Out 1/Out 2"},
      {"Left", "Right", "Left/Right"},
  };
  for (auto& n : names) {
    unit->SetNthOutputPathUserName(0, KDXString(n.first));
    unit->SetNthOutputPathUserName(1, KDXString(n.second));
    s->QueryNthOutputPathName(out, name);
    EXPECT_EQ(Text(name), n.joined);
  }
  s->QueryNthOutputPathName(4, name);
  EXPECT_EQ(Text(name), std::string(graph->QueryNthStaticOutputName(4)) + "/" +
                            std::string(graph->QueryNthStaticOutputName(5)).substr(3));
  // The hardware names stay the box's, whatever the user calls the paths.
  s->QueryNthOutputPathHWName(out, name);
  EXPECT_EQ(Text(name), "Analog 1/2");

  // What feeds an output: the strip's direct output, or nothing ("nc").
  VXOAbstractChannelStrip* mono = NewStrip(3, 1, main);
  mono->QueryNthOutputPathSourceName(out + 4, name);
  EXPECT_EQ(Text(name), "nc");
  mono->AssignBusToNthOutputPath(out + 4, 1);
  KDXString input;
  unit->QueryNthInputPathUserName(3, input);
  mono->QueryNthOutputPathSourceName(out + 4, name);
  EXPECT_EQ(Text(name), Text(input));  // pre insert: no "[Post]"
  mono->AssignBusToNthOutputPath(out + 5, 0);
  mono->QueryNthOutputPathSourceName(out + 5, name);
  EXPECT_NE(Text(name).find("[Post]"), std::string::npos) << Text(name);
}

// ---- the source

TEST_F(StripRoutingTest, SettingTheSourceIsOneUndoStepAndTakesTheFirstChannelsSettings) {
  unit->SetNthPhantomSwitch(2, 1);
  unit->SetNthPreampGain(2, unit->GetNthPreampGain(2) + 4.0);
  VXOAbstractChannelStrip* s = NewStrip(0, 1, main);
  const VXOChannelRef first = s->QuerySource();
  undo->ClearStacks();

  // The current source again: nothing.
  s->SetSource(VXOChannelRef(unit, 1, 0, 1));
  EXPECT_EQ(undo->QueryUndoDepth(), 0u);
  EXPECT_EQ(s->QueryStripWidth(), 1);
  EXPECT_NE(s->QueryTargetMixerProxy(), nullptr);

  // A stereo source on inputs 2 and 3: two wide, both on input 2's values.
  s->SetSource(VXOChannelRef(unit, 1, 2, 2));
  ASSERT_EQ(undo->QueryUndoDepth(), 1u);
  KDXString text;
  undo->QueryUndoDescription(text);
  EXPECT_EQ(Text(text), "Set Strip Input");
  EXPECT_EQ(s->QueryStripWidth(), 2);
  EXPECT_EQ(s->QueryParameter(VXOAbstractChannelStrip::kInputPath), double(unit->GetNthInputPath(2)));
  EXPECT_EQ(s->QueryInputGain(), unit->GetNthPreampGain(2));
  EXPECT_EQ(s->QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 1.0);
  // It left its proxy; the bus signs it in again, on the new inputs.
  EXPECT_EQ(s->QueryTargetMixerProxy(), nullptr);
  mixer->UpdateModelMapping();
  ASSERT_NE(s->QueryTargetMixerProxy(), nullptr);
  EXPECT_EQ(s->QueryMixerChannelSource(1).chan, Input(3).second);

  undo->Undo();
  EXPECT_TRUE(s->QuerySource() == first);
  EXPECT_EQ(s->QueryStripWidth(), 1);
  ASSERT_TRUE(undo->CanRedo());
  undo->Redo();
  EXPECT_TRUE(s->QuerySource() == VXOChannelRef(unit, 1, 2, 2));

  // Above the first eight inputs the settings stay as they were.
  s->SetSource(VXOChannelRef(unit, 1, 9, 1));
  EXPECT_EQ(s->QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 1.0);
  EXPECT_EQ(s->QueryInputGain(), unit->GetNthPreampGain(2));
}

// A hardware strip applies the first channel's settings to the whole group
// on the box.
TEST_F(StripRoutingTest, AStereoSourceGivesBothBoxInputsTheFirstInputsSettings) {
  unit->SetNthInputPath(2, unit->QueryNthInputPathTypeForIndex(2, 1));
  unit->SetNthPreampGain(2, unit->GetNthPreampGain(2) + 6.0);
  unit->SetNthPhantomSwitch(2, 1);
  unit->SetNthPhantomSwitch(3, 0);
  unit->SetNthPreampGain(3, unit->GetNthPreampGain(2) - 4.0);
  ASSERT_NE(unit->GetNthPreampGain(3), unit->GetNthPreampGain(2));
  VXOHWChannelStrip s(VXOChannelRef(unit, 1, 0, 1), 1, 0, 0, false);
  s.SetSource(VXOChannelRef(unit, 1, 2, 2));
  EXPECT_EQ(s.QueryStripWidth(), 2);
  EXPECT_EQ(unit->GetNthInputPath(3), unit->GetNthInputPath(2));
  EXPECT_EQ(unit->GetNthPreampGain(3), unit->GetNthPreampGain(2));
  EXPECT_EQ(unit->GetNthPhantomSwitch(3), 1);
  EXPECT_EQ(s.QueryInputGain(), unit->GetNthPreampGain(2));
  // What the box access library sent for the box.
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(0);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->fAnalog.fPreampGain[3], r->fAnalog.fPreampGain[2]);
  EXPECT_EQ(r->fAnalog.fPhantom[3], 1u);
  // A path no position names leaves both inputs as they are.
  const SInt32 path = unit->GetNthInputPath(2);
  for (double bad : {std::nan(""), 1e300, -1e300, 4294967297.0}) {
    s.SetInputPath(bad);
    EXPECT_EQ(unit->GetNthInputPath(2), path) << bad;
    EXPECT_EQ(unit->GetNthInputPath(3), path) << bad;
  }
}

// An archived box reference can claim more channels than a strip has.
TEST_F(StripRoutingTest, ASourceWiderThanEightChannelsIsRefusedAndLogged) {
  VXOAbstractChannelStrip* s = NewStrip(0, 2, main);
  undo->ClearStacks();
  const std::string log = std::string(getenv("VXO_TEST_TMP") ? getenv("VXO_TEST_TMP") : "/tmp") + "/wide-source.log";
  KDXTeeLogPath(log.c_str());
  VXOChannelRef wide(unit, 1, 0, 9);
  s->SetSource(wide);
  KDXUnTeeLog();
  EXPECT_TRUE(s->QuerySource() == VXOChannelRef(unit, 1, 0, 2));
  EXPECT_EQ(s->QueryStripWidth(), 2);
  EXPECT_NE(s->QueryTargetMixerProxy(), nullptr);
  EXPECT_EQ(undo->QueryUndoDepth(), 0u);
  std::ifstream logged(log);
  std::stringstream text;
  text << logged.rdbuf();
  EXPECT_NE(text.str().find("a source of 9 channels is more than a strip can take; refused"), std::string::npos)
      << text.str();
  std::remove(log.c_str());

  // Read back from an archive that says nine, the source leaves the strip
  // as wide as it was.
  modeltest::FactoryLookup factories;
  VXOAbstractChannelStrip loose(1, 0, 0, false);
  loose.SetSource(VXOChannelRef(unit, 1, 0, 2));
  QVMemoryStream out(0);
  {
    QVArchiver a(false, &out, false, nullptr);
    VXOAbstractChannelStrip* p = &loose;
    a.ArchiveObject("strip", p, true);
  }
  std::string bytes(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
  const std::string two = "<f k='mWidth' s='4'>2</f>";
  const size_t at = bytes.find(two, bytes.find("mChannelRef[0]"));
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, two.size(), "<f k='mWidth' s='4'>9</f>");
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  VXOAbstractChannelStrip* read = nullptr;
  {
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveObject("strip", read, true);
  }
  std::unique_ptr<VXOAbstractChannelStrip> r(read);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->QuerySource().QueryRefWidth(), 9);
  r->RefreshStripWidth();
  r->RefreshSlotConnections();
  r->ReconnectToGraph();
  EXPECT_EQ(r->QueryStripWidth(), 2);
  EXPECT_EQ(r->QueryInserts()->QueryNumChannels(), 2);
}

// A strip that counts its refreshes from the source box.
class CountingStrip : public VXOAbstractChannelStrip {
 public:
  CountingStrip() : VXOAbstractChannelStrip(1, 0, 0, false) {}
  void RefereshInputPathFromModel() override {
    paths++;
    VXOAbstractChannelStrip::RefereshInputPathFromModel();
  }
  void RefereshPreampGainFromModel() override {
    gains++;
    VXOAbstractChannelStrip::RefereshPreampGainFromModel();
  }
  void RefereshPhantomFromModel() override {
    phantoms++;
    VXOAbstractChannelStrip::RefereshPhantomFromModel();
  }
  std::vector<int> Counts() const { return {paths, gains, phantoms}; }
  int paths = 0, gains = 0, phantoms = 0;
};

TEST_F(StripRoutingTest, TheStripFollowsItsSourceChannelsSettingsFromElsewhere) {
  CountingStrip s;
  s.SetSource(VXOChannelRef(unit, 1, 2, 1));
  const std::vector<int> start = s.Counts();
  EXPECT_EQ(start, (std::vector<int>{1, 1, 1}));  // taken when the source was set
  undo->ClearStacks();

  unit->SetNthPreampGain(2, unit->GetNthPreampGain(2) + 3.0);
  EXPECT_EQ(s.gains, 2);
  EXPECT_EQ(s.QueryInputGain(), unit->GetNthPreampGain(2));
  unit->SetNthPhantomSwitch(2, 1);
  EXPECT_EQ(s.phantoms, 2);
  EXPECT_EQ(s.QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 1.0);
  unit->SetNthInputPath(2, unit->QueryNthInputPathTypeForIndex(2, 0));
  EXPECT_EQ(s.paths, 2);
  EXPECT_EQ(s.QueryParameter(VXOAbstractChannelStrip::kInputPath), double(unit->GetNthInputPath(2)));
  // Another channel's changes are not the strip's.
  const std::vector<int> now = s.Counts();
  unit->SetNthPreampGain(5, unit->GetNthPreampGain(5) + 3.0);
  unit->SetNthPhantomSwitch(5, 1);
  unit->SetNthInputPath(5, unit->QueryNthInputPathTypeForIndex(5, 0));
  EXPECT_EQ(s.Counts(), now);
  // Shown, not applied again: no undo step.
  EXPECT_EQ(undo->QueryUndoDepth(), 0u);

  // A source that is not box channels (a bus, say) is observed as channel
  // -1 on the unit that carries it: only notices for -1 reach the strip.
  EXPECT_EQ(VXOChannelRef(main, 0, 0).QueryChannelNum(), -1);
  VXOChannelRef carried(unit, 1, 0, 1);
  carried.mIndex = -1;
  {
    CountingStrip b;
    VXOChannelStripChannelRefNotifier observer(carried, &b);
    EXPECT_EQ(observer.QueryChannel(), -1);
    EXPECT_EQ(observer.QueryUnit(), unit);
    unit->SetNthPreampGain(0, unit->GetNthPreampGain(0) + 3.0);
    unit->SetNthPhantomSwitch(0, 1);
    EXPECT_EQ(b.Counts(), (std::vector<int>{0, 0, 0}));
    unit->QueryNotificationCenter()->NotifyWithArgs(kKDXPreampGainChanged, -1, 1.0);
    unit->QueryNotificationCenter()->NotifyWithArgs(kKDXPhantomSwitchChanged, -1, 1);
    unit->QueryNotificationCenter()->NotifyWithArgs(kKDXInputPathChanged, -1, 0);
    EXPECT_EQ(b.Counts(), (std::vector<int>{1, 1, 1}));
    // The box strip's observer hears none of that.
    EXPECT_EQ(s.Counts(), now);
  }
}

// A strip read from an archive observes the box of the source it read.
TEST_F(StripRoutingTest, AStripReadBackFollowsItsSourceBox) {
  modeltest::FactoryLookup factories;
  VXOAbstractChannelStrip s(1, 0, 0, false);
  s.SetSource(VXOChannelRef(unit, 1, 2, 1));
  QVMemoryStream out(0);
  {
    QVArchiver a(true, &out, false, nullptr);
    VXOAbstractChannelStrip* p = &s;
    a.ArchiveObject("strip", p, true);
  }
  const std::string bytes(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
  QVMemoryStream in(const_cast<char*>(bytes.data()), long(bytes.size()));
  VXOAbstractChannelStrip* read = nullptr;
  {
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveObject("strip", read, true);
  }
  std::unique_ptr<VXOAbstractChannelStrip> r(read);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->QuerySource() == VXOChannelRef(unit, 1, 2, 1));
  unit->SetNthPreampGain(2, unit->GetNthPreampGain(2) + 5.0);
  EXPECT_EQ(r->QueryInputGain(), unit->GetNthPreampGain(2));
  unit->SetNthPhantomSwitch(2, 1);
  EXPECT_EQ(r->QueryParameter(VXOAbstractChannelStrip::kPhantomPower), 1.0);
}

// ---- the routing commands

TEST_F(StripRoutingTest, SourceBusAndDirectOutputChangesUndoAndRedo) {
  VXOMixerBus* other = mixer->NewBus(KDXString("Other"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* s = NewStrip(0, 1, main);
  struct Row {
    const char* text;
    std::function<void()> change;
    std::function<bool()> before, after;
  } rows[] = {
      {"Set Strip Input", [&] { s->SetSource(VXOChannelRef(unit, 1, 2, 2)); },
       [&] { return s->QuerySource() == VXOChannelRef(unit, 1, 0, 1) && s->QueryStripWidth() == 1; },
       [&] { return s->QuerySource() == VXOChannelRef(unit, 1, 2, 2) && s->QueryStripWidth() == 2; }},
      {"Assign Bus", [&] { s->SetTargetBus(other); }, [&] { return s->QueryTargetBus() == main; },
       [&] { return s->QueryTargetBus() == other; }},
      {"Set Strip Post Insert Direct Out", [&] { s->AssignBusToNthOutputPath(4, 0); },
       [&] { return s->QueryAssignedOutputPath(0) == -1 && Outputs().empty(); },
       [&] { return s->QueryAssignedOutputPath(0) == 4 && Outputs().count(4) == 1; }},
      {"Set Strip Pre Insert Direct Out", [&] { s->AssignBusToNthOutputPath(10, 1); },
       [&] { return s->QueryAssignedOutputPath(1) == -1 && Outputs().count(10) == 0; },
       [&] { return s->QueryAssignedOutputPath(1) == 10 && Outputs().count(10) == 1; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    mixer->UpdateModelMapping();
    undo->ClearStacks();
    ASSERT_TRUE(row.before());
    row.change();
    mixer->UpdateModelMapping();
    ASSERT_TRUE(row.after());
    ASSERT_EQ(undo->QueryUndoDepth(), 1u);
    KDXString text;
    undo->QueryUndoDescription(text);
    EXPECT_EQ(Text(text), row.text);
    undo->Undo();
    mixer->UpdateModelMapping();
    EXPECT_TRUE(row.before());
    undo->QueryRedoDescription(text);
    EXPECT_EQ(Text(text), row.text);
    undo->Redo();
    mixer->UpdateModelMapping();
    EXPECT_TRUE(row.after());
    // Undone again, so that the next row starts where it expects.
    undo->Undo();
    mixer->UpdateModelMapping();
  }
}

TEST_F(StripRoutingTest, TheRoutingCommandsPrintTheirLinesAndLeaveTagsAlone) {
  VXOAbstractChannelStrip* s = NewStrip(0, 1, main);
  VXOAbstractChannelStrip* feeder = NewStrip(4, 1, main);
  s->AssignBusToNthOutputPath(4, 1);
  KDXSetStripSourceCommand source(s);
  KDXSetStripTargetCommand target(s, main);
  KDXSetStripDirectOutCommand post(s, 0), pre(s, 1);
  EXPECT_EQ(post.QueryPath(), -1);
  EXPECT_EQ(pre.QueryPath(), 4);
  KDXString text;
  pre.QueryMenuDescription(text);
  EXPECT_EQ(Text(text), "Set Strip Pre Insert Direct Out");
  post.QueryRedoMenuDescription(text);
  EXPECT_EQ(Text(text), "Set Strip Post Insert Direct Out");

  char strip[32], bus[32];
  std::snprintf(strip, sizeof strip, "%p", static_cast<void*>(s));
  std::snprintf(bus, sizeof bus, "%p", static_cast<void*>(main));
  testing::internal::CaptureStderr();
  source.Print();
  target.Print();
  pre.Print();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("KDXSetStripSourceCommand object:") + strip + "\n" +
                                                        "KDXSetStripTargetCommand object:" + strip + " to:" + bus +
                                                        "\n" + "KDXSetStripDirectOutCommand object:" + strip + "\n");

  // A tag for the bus: the strip keeps its bus.
  void* busTag = Tag(undo);
  char tagText[32];
  std::snprintf(tagText, sizeof tagText, "%p", busTag);
  KDXSetStripTargetCommand lost(s, nullptr);
  lost.Retarget(nullptr, busTag);
  EXPECT_EQ(lost.QueryBus(), busTag);
  testing::internal::CaptureStderr();
  lost.Perform(undo);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Invalid target bus in KDXSetStripTargetCommand (") + tagText + ")\n");
  EXPECT_EQ(s->QueryTargetBus(), main);

  // A tag for the strip: each command writes its line and changes nothing.
  void* stripTag = Tag(undo);
  std::snprintf(tagText, sizeof tagText, "%p", stripTag);
  for (KDXCommand* c : std::initializer_list<KDXCommand*>{&source, &target, &pre}) c->Retarget(s, stripTag);
  EXPECT_EQ(source.QueryStrip(), stripTag);
  EXPECT_EQ(source.QueryDirectObject(), stripTag);
  s->AssignBusToNthOutputPath(6, 1);
  const size_t depth = undo->QueryUndoDepth();
  testing::internal::CaptureStderr();
  source.Perform(undo);
  target.Perform(undo);
  pre.Perform(undo);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Invalid target strip in KDXSetStripSourceCommand (") + tagText + ")\n" +
                "Invalid target strip in KDXSetStripTargetCommand (" + tagText + ")\n" +
                "Invalid target strip in KDXSetStripDirectOutCommand (" + tagText + ")\n");
  EXPECT_EQ(s->QueryAssignedOutputPath(1), 6);
  EXPECT_EQ(undo->QueryUndoDepth(), depth);
  // Given the strip back, they work again.
  pre.Retarget(stripTag, s);
  pre.Perform(undo);
  EXPECT_EQ(s->QueryAssignedOutputPath(1), 4);

  // A source naming a strip or a bus that was deleted is not set.
  VXOChannelRef slotSource;
  slotSource.mType = VXOChannelRef::kStripSlotOutput;
  slotSource.mStripRef = feeder;
  slotSource.mSlot = 13;
  slotSource.mIndex = 0;
  VXOAbstractChannelStrip* fed = mixer->NewHardwareStrip(slotSource, nullptr);
  VXOAbstractChannelStrip* onBus = mixer->NewHardwareStrip(VXOChannelRef(main, 0, 0), nullptr);
  KDXSetStripSourceCommand fromStrip(fed), fromBus(onBus);
  fed->SetSource(VXOChannelRef(unit, 1, 6, 1));
  onBus->SetSource(VXOChannelRef(unit, 1, 7, 1));
  void* feederTag = Tag(undo);
  void* mainTag = Tag(undo);
  fromStrip.Retarget(feeder, feederTag);
  fromBus.Retarget(main, mainTag);
  EXPECT_FALSE(fromStrip.ReferencesAreValid());
  EXPECT_FALSE(fromBus.ReferencesAreValid());
  char feederText[32], mainText[32];
  std::snprintf(feederText, sizeof feederText, "%p", feederTag);
  std::snprintf(mainText, sizeof mainText, "%p", mainTag);
  testing::internal::CaptureStderr();
  fromStrip.Perform(undo);
  fromBus.Perform(undo);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Invalid source strip ref in KDXSetStripSourceCommand (") + feederText + ")\n" +
                "Invalid source bus ref in KDXSetStripSourceCommand (" + mainText + ")\n");
  EXPECT_TRUE(fed->QuerySource() == VXOChannelRef(unit, 1, 6, 1));
  EXPECT_TRUE(onBus->QuerySource() == VXOChannelRef(unit, 1, 7, 1));
  // Back from their tags, the sources are set again.
  fromStrip.Retarget(feederTag, feeder);
  fromBus.Retarget(mainTag, main);
  fromStrip.Perform(undo);
  fromBus.Perform(undo);
  EXPECT_EQ(fed->QuerySource().mStripRef, feeder);
  EXPECT_EQ(onBus->QuerySource().QueryBus(), main);
}

}  // namespace
}  // namespace striptest
