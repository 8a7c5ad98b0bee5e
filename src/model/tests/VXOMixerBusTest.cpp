// Mix busses on the 7k card of an emulated box: a new bus, its proxies
// following the hosts of its strips, type and colour changes with their
// undo steps, the master strip's gains on the card, output routing in the
// card graph's connections (source names, record enable, FireWire
// returns), the source cache, unique solo, and the archive record in both
// forms. Virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "StripCardFixture.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXORecordPanelTracks.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSlotManager.h"

namespace striptest {
namespace {

using Pin = std::pair<VXOPlugInNode*, int32_t>;

std::string Text(const KDXString& s) { return s.GetStorage() ? s.GetStorage() : ""; }
std::string Name(VXOGraphSourceNameRef& r) {
  KDXString s;
  return Text(r.QueryBaseName(s));
}

class MixerBusTest : public StripCardTest {
 protected:
  VXOPlugInGraphBase* CardGraph() { return unit->QueryUbergraphHost()->QueryGraph(); }
  // The static outputs of the card graph that the proxy's mixer feeds, in
  // output order (the system model's monitor bus feeds others).
  std::vector<std::pair<int32_t, Pin>> IntoOutputs(VXOMixerProxy* proxy) {
    std::vector<std::pair<int32_t, Pin>> out;
    VXOPlugInGraphBase* graph = CardGraph();
    for (int32_t n = 0; n < graph->QueryNumberOfConnections(); n++) {
      const VXOPlugInGraphBase::NodeConnectionTuple* t = graph->QueryNthConnection(n);
      if (t->dst == kVXOPlugInNodeOutputPseudoNode && t->src == proxy->QueryMixerPluginGraphNode())
        out.push_back({t->in, {t->src, t->out}});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
  }
  std::string OutputSource(int32_t output) {
    VXOGraphSourceNameRef* ref = CardGraph()->QueryStaticOutputSourceNameRef(output);
    return ref != nullptr ? Name(*ref) : "none";
  }
  size_t UndoDepth() { return model->QueryUndoManager()->QueryUndoDepth(); }
  // The arrival's factory default mixer routes the box's inputs to the
  // card's outputs; routing tests start from an empty card graph.
  void StartEmpty() {
    model->ClearMixerConfig();
    mixer = model->QueryMixerModel();
  }
  // A bus with one strip on box input first, mapped: it has its proxy.
  VXOMixerBus* MappedBus(const char* name, VXOPathConfigurationType type, SInt32 first = 0) {
    VXOMixerBus* bus = mixer->NewBus(KDXString(name), type, 0, -1);
    NewStrip(first, 1, bus);
    return bus;
  }
};

std::string UUIDText(VXOMixerBus* bus) {
  UInt8 u[16];
  bus->QueryUUID(u);
  char text[33];
  for (int i = 0; i < 16; i++) std::snprintf(text + 2 * i, 3, "%02x", u[i]);
  return text;
}

TEST_F(MixerBusTest, ANewStereoBus) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Stereo"), kVXOPathStereo, 0, -1);
  EXPECT_EQ(bus->QueryWidth(), 2);
  RGBColor c;
  bus->QueryStripColor(c);
  EXPECT_EQ(c.red, 0xA000);
  EXPECT_EQ(c.green, 0xA000);
  EXPECT_EQ(c.blue, 0xA000);
  EXPECT_EQ(bus->QueryAssignedOutputPath(), -1);
  EXPECT_EQ(bus->QueryNumberOfProxies(), 0);
  EXPECT_EQ(bus->QueryMixerProxy(), nullptr);
  EXPECT_EQ(bus->QueryBusMode(), 0);
  EXPECT_FALSE(bus->QueryIsAssignedToMonitorController());
  ASSERT_NE(bus->QueryMasterStrip(), nullptr);
  EXPECT_EQ(bus->QueryMasterStrip()->QueryStripWidth(), 2);
  EXPECT_EQ(bus->QueryMasterStrip()->QueryTargetBus(), bus);
  EXPECT_EQ(bus->QueryMasterStrip()->QueryFaderGain(), 1.0);
  EXPECT_EQ(bus->QueryNumOutputPaths(), 0);
  KDXString name;
  for (auto query : {&VXOMixerBus::QueryNthOutputPathName, &VXOMixerBus::QueryNthOutputPathHWName,
                     &VXOMixerBus::QueryNthOutputPathSourceName}) {
    (bus->*query)(0, name);
    EXPECT_EQ(Text(name), "N/A");
  }
  EXPECT_TRUE(VXOMixerBus::IsValidObject(bus));
  EXPECT_EQ(VXOMixerBus::ObjectFromId(bus), bus);
  EXPECT_EQ(VXOMixerBus::QueryStrip(bus), bus->QueryMasterStrip());

  // Python's uuid module reads the identifier as a random (version 4) one,
  // and two busses differ.
  VXOMixerBus* other = mixer->NewBus(KDXString("Other"), kVXOPathStereo, 0, -1);
  EXPECT_NE(UUIDText(bus), UUIDText(other));
  const std::string command =
      "/usr/bin/python3 -c \"import uuid,sys;u=uuid.UUID(hex=sys.argv[1]);"
      "print(u.version, u.variant==uuid.RFC_4122)\" " +
      UUIDText(bus) + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char said[64] = {};
  ASSERT_NE(std::fgets(said, sizeof said, p), nullptr);
  pclose(p);
  EXPECT_STREQ(said, "4 True\n");
}

TEST_F(MixerBusTest, ProxiesFollowTheStripsAndTheTypeReachesTheCard) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* s = NewStrip(0, 1, bus);
  ASSERT_EQ(bus->QueryNumberOfProxies(), 1);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(bus->QueryProxyForHost(unit->QueryUbergraphHost()), proxy);
  EXPECT_EQ(s->QueryTargetMixerProxy(), proxy);
  EXPECT_EQ(bus->QueryOutputHost(), unit->QueryUbergraphHost());
  EXPECT_EQ(bus->QueryBox(), unit);
  EXPECT_TRUE(bus->QueryDoesOuputOnUnit(unit));
  EXPECT_EQ(bus->QueryMasterStrip()->QueryTargetMixerProxy(), proxy);
  EXPECT_EQ(VXOChannelRef(bus, 0, 0).QueryHost(), unit->QueryUbergraphHost());
  // Mapping again changes nothing.
  mixer->UpdateModelMapping();
  EXPECT_EQ(bus->QueryMixerProxy(), proxy);

  // Stereo to 5.1: the card's mixer takes the width, the master widens.
  const size_t undo = UndoDepth();
  bus->SetBusType(kVXOPath51);
  EXPECT_EQ(bus->QueryWidth(), 6);
  EXPECT_EQ(proxy->QueryBusWidth(), 6);
  EXPECT_EQ(bus->QueryMasterStrip()->QueryStripWidth(), 6);
  EXPECT_EQ(UndoDepth(), undo + 1);
  std::vector<Words> sizes;
  for (const vxo::sim::DSPParameterPacket& pk : test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin()))
    if (pk.Block() == 3) sizes.push_back(pk.words);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), (Words{3, 1, 6}));
  // The same type again does nothing and records nothing.
  const size_t packets = test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin()).size();
  bus->SetBusType(kVXOPath51);
  bus->SetBusType(42);  // no such type
  EXPECT_EQ(UndoDepth(), undo + 1);
  EXPECT_EQ(test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin()).size(), packets);
  EXPECT_EQ(bus->QueryWidth(), 6);

  // The same colour records nothing; another records a step.
  RGBColor grey{0xA000, 0xA000, 0xA000}, red{0xFFFF, 0, 0};
  bus->SetStripColor(grey);
  EXPECT_EQ(UndoDepth(), undo + 1);
  bus->SetStripColor(red);
  EXPECT_EQ(UndoDepth(), undo + 2);
  KDXString text;
  model->QueryUndoManager()->QueryUndoDescription(text);
  EXPECT_EQ(Text(text), "Set Strip Color");

  // The last strip goes: so does the proxy, and the master forgets it.
  mixer->RemoveStrip(s);
  bus->UpdateModelMapping();
  EXPECT_EQ(bus->QueryNumberOfProxies(), 0);
  EXPECT_EQ(bus->QueryMixerProxy(), nullptr);
  EXPECT_EQ(bus->QueryMasterStrip()->QueryTargetMixerProxy(), nullptr);
  EXPECT_EQ(bus->QueryOutputHost(), nullptr);
}

TEST_F(MixerBusTest, TheMasterStripSetsTheMasterGainsOnTheCard) {
  VXOMixerBus* bus = MappedBus("Main", kVXOPathStereo);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  VXOMasterStrip* master = bus->QueryMasterStrip();
  // Signing in wrote unity into the masters of both channels (parameters
  // 48 and 97, words 97 and 195).
  const std::vector<Words> sent = Sent(proxy);
  const Words unity{0, 2, 97, Bits(1.0f), 195, Bits(1.0f)};
  EXPECT_NE(std::find(sent.begin(), sent.end(), unity), sent.end());
  EXPECT_EQ(master->QueryOwningGraph(), proxy->QueryOwningGraph());

  master->SetMute(1.0);
  EXPECT_EQ(Sent(proxy).back(), (Words{0, 2, 97, Bits(0.0f), 195, Bits(0.0f)}));
  const size_t before = Sent(proxy).size();
  master->SetPhaseInvertEnabled(1.0);  // the same master gains: nothing new
  master->SetPan(0.1, 0.2);
  EXPECT_EQ(Sent(proxy).size(), before);
  master->SetMute(0.0);
  master->SetFaderGain(0.5);
  EXPECT_EQ(Sent(proxy).back(), (Words{0, 2, 97, Bits(0.5f), 195, Bits(0.5f)}));

  // A wider bus re-feeds the master's slots from the mixer's outputs and
  // writes the masters of the new channels.
  bus->SetBusType(kVXOPathQuad);
  EXPECT_EQ(master->QueryStripWidth(), 4);
  for (long c = 0; c < 4; c++) {
    const VXOPlugInGraphBase::NodeSourceTuple pin = master->QueryInserts()->QueryNthSourceFromSlots(c);
    EXPECT_EQ(pin.node, proxy->QueryMixerPluginGraphNode());
    EXPECT_EQ(pin.chan, c);
  }
  EXPECT_EQ(Sent(proxy).back(), (Words{0, 2, 293, Bits(0.5f), 391, Bits(0.5f)}));
  for (long c = 0; c < 4; c++) EXPECT_EQ(proxy->QueryMixerPlugin()->QueryNthParameterValue(int32_t(49 * c + 48)), 0.5);

  // Short channel names of the bus's format only.
  struct Case {
    VXOPathConfigurationType type;
    long channel;
    const char* expected;
  } cases[] = {
      {kVXOPath51, 5, "Main LFE"},           {kVXOPath71, 1, "Main Lc"},
      {kVXOPathMono, 0, "Main L"},           {kVXOPathLCRS, 3, "Main S"},
      {kVXOPathStereo, 2, "Main - Invalid"}, {kVXOPath51, 7, "Main - Invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    bus->SetBusType(c.type);
    KDXString name;
    master->QuerySourceName(name, c.channel);
    EXPECT_EQ(Text(name), c.expected);
  }
}

// A stand-in for the Record Panel's table of tracks, as its widget installs one.
std::map<std::pair<uint32_t, int32_t>, bool>* gTrackTable = nullptr;
void SetTableTrack(uint32_t box, int32_t track, bool on) { (*gTrackTable)[{box, track}] = on; }
bool QueryTableTrack(uint32_t box, int32_t track) {
  auto it = gTrackTable->find({box, track});
  return it != gTrackTable->end() && it->second;
}

TEST_F(MixerBusTest, OutputRoutingInTheCardGraph) {
  StartEmpty();
  std::map<std::pair<uint32_t, int32_t>, bool> table;
  gTrackTable = &table;
  VXOSetRecordPanelTrackHook(SetTableTrack, QueryTableTrack);
  struct Unhook {
    ~Unhook() { VXOSetRecordPanelTrackHook(nullptr, nullptr); }
  } unhook;
  VXOResetRecordPanelTracks();
  VXOMixerBus* bus = MappedBus("Mix A", kVXOPathStereo);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  VXOMasterStrip* master = bus->QueryMasterStrip();
  VXOPlugInGraphBase* graph = CardGraph();
  ASSERT_EQ(proxy->QueryOwningGraph(), graph);
  EXPECT_EQ(bus->QueryNumOutputPaths(), graph->QueryNumStaticOutputs() - 1);
  const Pin left{proxy->QueryMixerPluginGraphNode(), 0}, right{proxy->QueryMixerPluginGraphNode(), 1};

  bus->AssignBusToNthOutputPath(4);
  EXPECT_EQ(IntoOutputs(proxy), (std::vector<std::pair<int32_t, Pin>>{{4, left}, {5, right}}));
  EXPECT_EQ(OutputSource(4), "Mix A L");
  EXPECT_EQ(OutputSource(5), "Mix A R");
  EXPECT_FALSE(graph->QueryRecordEnable(4));
  KDXString names;
  bus->QueryNthOutputPathSourceName(4, names);
  // Joined without the first word both names share.
  EXPECT_EQ(Text(names), "Mix A L/A R");

  // Record enable follows the master's parameter 16, on the graph and on
  // the Record Panel's tracks of the box.
  master->SetRecordEnable(1.0);
  EXPECT_TRUE(graph->QueryRecordEnable(4));
  EXPECT_TRUE(graph->QueryRecordEnable(5));
  EXPECT_TRUE(VXOQueryRecordPanelTrackEnable(unit->QueryUniqueID(), 5));
  EXPECT_EQ(master->QueryRecordEnableStateForAssignedTracks(), 1);

  // A mult at 8 adds 8 and 9, record-enabled as the master is; one undo
  // step each time, the same mult again re-routes nothing.
  const size_t undo = UndoDepth();
  bus->SetMultToNthOutputPath(8, true);
  EXPECT_EQ(IntoOutputs(proxy), (std::vector<std::pair<int32_t, Pin>>{{4, left}, {5, right}, {8, left}, {9, right}}));
  EXPECT_TRUE(graph->QueryRecordEnable(9));
  const int32_t connections = graph->QueryNumberOfConnections();
  bus->SetMultToNthOutputPath(8, true);
  EXPECT_EQ(UndoDepth(), undo + 2);
  EXPECT_EQ(graph->QueryNumberOfConnections(), connections);
  EXPECT_FALSE(bus->QueryOutputPathAssignedToSomethingElse(8));
  EXPECT_FALSE(bus->QueryOutputPathAssignedToSomethingElse(4));

  // Mixed when one of the bus's returns is off.
  graph->SetRecordEnable(9, false);
  EXPECT_EQ(master->QueryRecordEnableStateForAssignedTracks(), 2);
  master->SetRecordEnable(0.0);
  EXPECT_FALSE(graph->QueryRecordEnable(4));
  EXPECT_FALSE(VXOQueryRecordPanelTrackEnable(unit->QueryUniqueID(), 5));
  EXPECT_EQ(master->QueryRecordEnableStateForAssignedTracks(), 0);

  // Card outputs 0 to 17 are FireWire returns.
  bus->SetMultToNthOutputPath(8, false);
  EXPECT_EQ(IntoOutputs(proxy), (std::vector<std::pair<int32_t, Pin>>{{4, left}, {5, right}}));
  EXPECT_EQ(OutputSource(8), "none");
  bus->AssignBusToNthOutputPath(0);
  EXPECT_TRUE(bus->QueryIsRoutedToFireWire());
  bus->AssignBusToNthOutputPath(20);
  EXPECT_EQ(IntoOutputs(proxy), (std::vector<std::pair<int32_t, Pin>>{{20, left}, {21, right}}));
  EXPECT_FALSE(bus->QueryIsRoutedToFireWire());
  // Else the master strip's own direct outputs answer.
  master->AssignBusToNthOutputPath(2, 0);
  EXPECT_TRUE(bus->QueryIsRoutedToFireWire());
  master->AssignBusToNthOutputPath(-1, 0);
  EXPECT_FALSE(bus->QueryIsRoutedToFireWire());

  // Another bus on 20 and 21: those outputs are taken by something else.
  VXOMixerBus* other = MappedBus("Mix B", kVXOPathStereo, 1);
  EXPECT_TRUE(other->QueryOutputPathAssignedToSomethingElse(20));
  EXPECT_TRUE(other->QueryOutputPathAssignedToSomethingElse(21));
  EXPECT_FALSE(other->QueryOutputPathAssignedToSomethingElse(22));

  // A path beyond the outputs is stored but routes nothing.
  bus->AssignBusToNthOutputPath(bus->QueryNumOutputPaths());
  EXPECT_EQ(bus->QueryAssignedOutputPath(), bus->QueryNumOutputPaths());
  EXPECT_EQ(IntoOutputs(proxy), (std::vector<std::pair<int32_t, Pin>>{}));

  // Channel 2 of a stereo bus is invalid; a bus that is gone names nothing.
  auto* lone = new VXOMixerBus(KDXString("Mix C"), kVXOPathStereo);
  VXOBusSourceNameRef beyond(bus, 2), gone(lone, 1);
  EXPECT_EQ(Name(beyond), "Mix A - Invalid");
  EXPECT_EQ(Name(gone), "Mix C R");
  std::unique_ptr<VXOGraphSourceNameRef> copy(gone.clone());
  delete lone;
  EXPECT_EQ(Name(gone), "Invalid Bus Reference");
  EXPECT_EQ(Name(*copy), "Invalid Bus Reference");
  EXPECT_EQ(gone.QueryOrder(), -1);
  EXPECT_FALSE(VXOMixerBus::IsValidObject(lone));
  EXPECT_EQ(VXOMixerBus::QueryStrip(lone), nullptr);
}

TEST_F(MixerBusTest, TheSourceCacheListsMonoThenBusWideRunsThenTheOtherBusses) {
  VXOMixerBus* a = mixer->NewBus(KDXString("A"), kVXOPathStereo, 0, -1);
  VXOMixerBus* b = mixer->NewBus(KDXString("B"), kVXOPathMono, 0, -1);
  VXOMixerBus* c = mixer->NewBus(KDXString("C"), kVXOPathStereo, 0, -1);
  a->UpdateSourceCache();
  const SInt32 inputs = unit->QueryNumberOfInputPaths();
  ASSERT_GE(inputs, 4);
  std::vector<VXOChannelRef> expected;
  for (SInt32 i = 0; i < inputs; i++) expected.emplace_back(unit, 1, i, 1);
  for (SInt32 i = 0; i + 2 <= inputs; i++) expected.emplace_back(unit, 1, i, 2);
  // The other busses in mixer order: the system model's monitor bus first.
  ASSERT_EQ(mixer->QueryNumberOfBusses(), 4);
  for (long n = 0; n < mixer->QueryNumberOfBusses(); n++)
    if (mixer->QueryNthBus(n) != a) expected.emplace_back(mixer->QueryNthBus(n), 0, 0);
  ASSERT_EQ(a->QueryNumberOfAvailableSources(), long(expected.size()));
  for (size_t n = 0; n < expected.size(); n++) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(*a->QueryNthAvailableSource(long(n)) == expected[n]);
    EXPECT_EQ(a->QueryNthAvailableSource(long(n))->QueryRefWidth(), expected[n].QueryRefWidth());
  }
  EXPECT_EQ(a->QueryNthAvailableSource(-1), nullptr);
  EXPECT_EQ(a->QueryNthAvailableSource(long(expected.size())), nullptr);
  EXPECT_EQ(a->QuerySourceNumberForRef(VXOChannelRef(unit, 1, 2, 2)), inputs + 2);
  EXPECT_EQ(a->QuerySourceNumberForRef(VXOChannelRef(c, 1, 0)), long(expected.size()) - 1);
  EXPECT_EQ(a->QuerySourceNumberForRef(VXOChannelRef(a, 1, 0)), -1);
  // A mono bus has no second pass.
  b->UpdateSourceCache();
  EXPECT_EQ(b->QueryNumberOfAvailableSources(), inputs + 3);
  // Every source fits the bus's host.
  EXPECT_TRUE(a->QuerySourceCanBeAssigned(VXOChannelRef(unit, 1, 0, 1)));
}

TEST_F(MixerBusTest, UniqueSoloLeavesOneWithoutABusWideRecompute) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* one = NewStrip(0, 1, bus);
  VXOAbstractChannelStrip* two = NewStrip(1, 1, bus);
  VXOAbstractChannelStrip* three = NewStrip(2, 1, bus);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  for (auto* s : {one, two, three}) {
    s->SetFaderGain(1.0);
    s->SetSolo(1.0);
  }
  ASSERT_TRUE(bus->QueryIsSoloing());

  // Each strip that changes writes its own crosspoints once; a bus-wide
  // recompute (the bus stopping and starting to solo) would write all three
  // twice more.
  Heard heard(env, proxy->QueryMixerPlugin());
  bus->SetUniqueSolo(two);
  EXPECT_EQ(one->QuerySolo(), 0.0);
  EXPECT_EQ(two->QuerySolo(), 1.0);
  EXPECT_EQ(three->QuerySolo(), 0.0);
  EXPECT_TRUE(bus->QueryIsSoloing());
  EXPECT_EQ(heard.calls.size(), 4u);
  // The others are silenced, the soloed one open.
  EXPECT_EQ(Gains(one), (std::vector<double>{0.0, 0.0}));
  EXPECT_NE(Gains(two), (std::vector<double>{0.0, 0.0}));

  // Mutes and solos of every strip, one batch: one packet on the card.
  const size_t packets = Sent(proxy).size();
  bus->SetAllSolos(false);
  EXPECT_FALSE(bus->QueryIsSoloing());
  bus->SetAllMutes(true);
  for (auto* s : {one, two, three}) EXPECT_EQ(s->QueryMute(), 1.0);
  EXPECT_LE(Sent(proxy).size(), packets + 2);
}

TEST_F(MixerBusTest, ChangesOnSeveralBussesReleaseEachGraphOnce) {
  VXOMixerBus* a = MappedBus("A", kVXOPathStereo, 0);
  VXOMixerBus* b = MappedBus("B", kVXOPathStereo, 1);
  VXOHostSet hosts;
  a->AccumulateChanges(&hosts);
  b->AccumulateChanges(&hosts);
  EXPECT_EQ(hosts, (VXOHostSet{unit->QueryUbergraphHost()}));
  EXPECT_TRUE(CardGraph()->QueryLocked());
  FlushChangesToSet(&hosts);
  EXPECT_TRUE(hosts.empty());
  EXPECT_FALSE(CardGraph()->QueryLocked());
  // The operations that make sense on no bus do nothing for none.
  VXOAccumulateCrosspointChanges(nullptr);
  VXOFlushCrosspointChanges(nullptr);
  VXOAccumulateChanges(nullptr, &hosts);
  EXPECT_TRUE(hosts.empty());
  FlushChangesToSet(nullptr);
}

TEST_F(MixerBusTest, NamesMonitorAssignmentAndRoutingRecordTheirUndoSteps) {
  StartEmpty();
  VXOMixerBus* bus = MappedBus("Mix A", kVXOPathStereo);
  KDXUndoManager* undo = model->QueryUndoManager();
  auto description = [&] {
    KDXString text;
    undo->QueryUndoDescription(text);
    return Text(text);
  };
  const size_t steps = UndoDepth();
  bus->SetBusName(KDXString("Drums"));
  EXPECT_EQ(UndoDepth(), steps + 1);
  EXPECT_EQ(description(), "Change Bus Name");
  KDXString name;
  bus->QueryMasterStrip()->QueryName(name);
  EXPECT_EQ(Text(name), "Drums");
  // Renaming through a channel reference is the same operation.
  VXOChannelRef(bus, 0, 0).SetUserName(KDXString("Room"));
  bus->QueryBusName(name);
  EXPECT_EQ(Text(name), "Room");
  EXPECT_EQ(OutputSource(4), "none");

  bus->AssignBusToNthOutputPath(4);
  EXPECT_EQ(description(), "Set Bus Output");
  bus->AssignBusToNthOutputPath(4);  // unchanged: no step
  const size_t afterOutput = UndoDepth();
  bus->SetMultToNthOutputPath(8, true);
  EXPECT_EQ(description(), "Add Output Mult to Bus");
  bus->SetMultToNthOutputPath(8, true);
  EXPECT_EQ(description(), "Remove Output Mult from Bus");
  EXPECT_EQ(UndoDepth(), afterOutput + 2);

  bus->SetAssignedToMonitorController(true);
  EXPECT_TRUE(bus->QueryIsAssignedToMonitorController());
  EXPECT_EQ(description(), "Add Bus to Monitor Controller");
  const size_t assigned = UndoDepth();
  bus->SetAssignedToMonitorController(true);
  EXPECT_EQ(UndoDepth(), assigned);
  // The routing stays as it was through the monitor controllers' refresh.
  EXPECT_EQ(OutputSource(4), "Room L");
  EXPECT_EQ(OutputSource(9), "Room R");

  // What a deleted bus records so that undo restores its routing: the
  // monitor, each mult, the output, in one group of the caller's.
  undo->BeginUndoGroup();
  bus->AddUndoCommandsForRouting();
  undo->EndUndoGroup();
  EXPECT_EQ(UndoDepth(), assigned + 1);
  EXPECT_EQ(description(), "Set Bus Output");

  // Record enable of every strip of the bus; the bus's meters.
  bus->SetAllRecordEnable(true);
  for (long n = 0; n < mixer->QueryNumberOfStrips(); n++)
    if (mixer->QueryNthStrip(n)->QueryTargetBus() == bus) {
      EXPECT_EQ(mixer->QueryNthStrip(n)->QueryParameter(VXOAbstractChannelStrip::kRecordEnable), 1.0);
    }
  bus->RefreshBusMeters();
  EXPECT_EQ(bus->QueryNthBusMeter(0), bus->QueryMixerProxy()->QueryMixerPlugin()->QueryNthMeter(0));
}

// ---- the archive record

// A bus written as an old version would have been.
struct OldBus : VXOMixerBus {
  using VXOMixerBus::VXOMixerBus;
  long GetArchiveVersionNumber() const override { return 0; }
};

class MixerBusArchiveTest : public MixerBusTest {
 protected:
  // The bus under "bus", with the mixer as the caller's object on both
  // sides. With DSP layout data the archive holds the plug-in environment
  // and the card host first, as the box snapshot does.
  std::string Write(VXOMixerBus* bus, bool binary, bool layout) {
    QVArchiver::Attributes attributes;
    if (layout) SetArchiverDictionaryIncludesDSPLayoutData(attributes);
    QVMemoryStream out(0);
    {
      QVArchiver a(binary, &out, false, layout ? &attributes : nullptr);
      a.ArchiveExternalReference("mixer", mixer);
      if (layout) {
        Register(a);
        VXOPlugInProcessingHost* host = unit->QueryUbergraphHost();
        a.ArchiveObject("host", host, true);
      }
      a.ArchiveObject("bus", bus, true);
    }
    return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
  }
  VXOMixerBus* Read(const std::string& bytes) {
    std::string copy = bytes;
    QVMemoryStream in(copy.data(), long(copy.size()));
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveExternalReference("mixer", mixer);
    if (QueryArchiveIncluesDSPLayoutData(&a)) {
      Register(a);
      a.ArchiveObject("host", readHost, true);
    }
    VXOMixerBus* bus = nullptr;
    try {
      a.ArchiveObject("bus", bus, true);
    } catch (...) {
      delete bus;  // what a failed read made is its reader's
      throw;
    }
    return bus;
  }
  void Register(QVArchiver& a) {
    a.ArchiveExternalReference("fPlugInEnvironment", env);
    VXOPlugInType* type = env->FindPlugInType(VXOMixerProxy::kMixerManufacturer, VXOMixerProxy::kMixerType);
    a.ArchiveExternalReference("rip", type->QueryImplementation(9));
    a.ArchiveExternalReference("box", static_cast<VXOHostBoxData*>(unit));
  }
  void TearDown() override {
    // The host read with the layout outlives the bus read with it.
    delete readHost;
    MixerBusTest::TearDown();
  }
  modeltest::FactoryLookup lookup;
  VXOPlugInProcessingHost* readHost = nullptr;
};

TEST_F(MixerBusArchiveTest, AVersionThreeBusRoundTripsInBothForms) {
  VXOMixerBus* bus = MappedBus("Mix A", kVXOPath51);
  bus->AssignBusToNthOutputPath(4);
  bus->SetMultToNthOutputPath(12, true);
  bus->SetMultToNthOutputPath(20, true);
  bus->SetBusMode(3);
  bus->SetStripColor(RGBColor{0x1000, 0x2000, 0x3000});
  bus->QueryMasterStrip()->SetFaderGain(0.75);
  VXOAbstractChannelStrip* strip = mixer->QueryNthStrip(mixer->QueryNumberOfStrips() - 1);
  ASSERT_EQ(strip->QueryTargetBus(), bus);
  for (bool binary : {true, false})
    for (bool layout : {true, false}) {
      SCOPED_TRACE(std::string(binary ? "binary" : "text") + (layout ? " with layout" : ""));
      std::unique_ptr<VXOMixerBus> read(Read(Write(bus, binary, layout)));
      ASSERT_NE(read, nullptr);
      KDXString name;
      read->QueryBusName(name);
      EXPECT_EQ(Text(name), "Mix A");
      EXPECT_EQ(read->QueryBusType(), kVXOPath51);
      EXPECT_EQ(read->QueryWidth(), 6);
      EXPECT_EQ(read->QueryBusMode(), 3);
      EXPECT_EQ(read->QueryOwner(), mixer);
      EXPECT_EQ(read->QueryAssignedOutputPath(), 4);
      EXPECT_EQ(read->QueryMults(), (std::set<SInt32>{12, 20}));
      EXPECT_EQ(UUIDText(read.get()), UUIDText(bus));
      RGBColor c;
      read->QueryStripColor(c);
      EXPECT_EQ(c.blue, 0x3000);
      ASSERT_NE(read->QueryMasterStrip(), nullptr);
      EXPECT_EQ(read->QueryMasterStrip()->QueryTargetBus(), read.get());
      EXPECT_EQ(read->QueryMasterStrip()->QueryFaderGain(), 0.75);
      EXPECT_EQ(read->QueryMasterStrip()->QueryStripWidth(), 6);
      KDXString masterName;
      read->QueryMasterStrip()->QueryName(masterName);
      EXPECT_EQ(Text(masterName), "Mix A");
      if (layout) {
        // The proxies come back under their host, the output mixer among them.
        ASSERT_NE(readHost, nullptr);
        ASSERT_EQ(read->QueryNumberOfProxies(), 1);
        VXOMixerProxy* proxy = read->QueryProxyForHost(readHost);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(read->QueryMixerProxy(), proxy);
        EXPECT_EQ(proxy->QueryBusWidth(), 6);
        EXPECT_TRUE(proxy->QueryIsInputAssigned(0));
        EXPECT_EQ(read->QueryMasterStrip()->QueryTargetMixerProxy(), proxy);
        read.reset();
        delete readHost;
        readHost = nullptr;
      } else {
        // Without layout data the proxies are not stored; mapping after the
        // read makes the proxy anew.
        EXPECT_EQ(read->QueryNumberOfProxies(), 0);
        strip->SetTargetBus(read.get());
        read->UpdateModelMapping();
        ASSERT_EQ(read->QueryNumberOfProxies(), 1);
        EXPECT_NE(read->QueryMixerProxy()->QueryMixerPlugin(), nullptr);
        EXPECT_EQ(read->QueryMixerProxy()->QueryBusWidth(), 6);
        strip->SetTargetBus(bus);
        bus->UpdateModelMapping();
      }
    }
}

TEST_F(MixerBusArchiveTest, AVersionZeroRecordRaisesPathsAboveFifteenByTwo) {
  struct Case {
    long path;
    SInt32 expected;
  } cases[] = {{16, 18}, {15, 15}, {-1, -1}, {0, 0}, {30, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OldBus old(KDXString("Old"), kVXOPathStereo);
    old.SetOwner(mixer);
    old.AssignBusToNthOutputPath(c.path);
    old.SetMultToNthOutputPath(c.path < 0 ? 3 : c.path, true);
    for (bool binary : {true, false}) {
      std::unique_ptr<VXOMixerBus> read(Read(Write(&old, binary, false)));
      EXPECT_EQ(read->QueryAssignedOutputPath(), c.expected);
      EXPECT_EQ(read->QueryMults(), (std::set<SInt32>{c.path < 0 ? 3 : c.expected}));
      // Version 0 keeps the identifier the bus was made with.
      EXPECT_NE(UUIDText(read.get()), UUIDText(&old));
      EXPECT_STREQ(read->GetFactoryName(), "VXOMixerBus");
    }
  }
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(MixerBusArchiveTest, ATypeOutsideTheFormatsOrACountBeyondTheBytesIsMalformed) {
  VXOMixerBus bus(KDXString("Bad"), kVXOPathStereo);
  bus.SetOwner(mixer);
  bus.SetMultToNthOutputPath(7, true);
  const std::string text = Write(&bus, false, false);
  ASSERT_NE(text.find("<f k='mBusType' s='4'>1</f>"), std::string::npos) << text;
  // The width always follows the type, whatever the record says.
  std::unique_ptr<VXOMixerBus> wide(
      Read(Replace(text, "<f k='mBusWidth' s='4'>2</f>", "<f k='mBusWidth' s='4'>9</f>")));
  EXPECT_EQ(wide->QueryWidth(), 2);
  for (const char* type : {"8", "-1", "1000"})
    EXPECT_THROW(
        Read(Replace(text, "<f k='mBusType' s='4'>1</f>", std::string("<f k='mBusType' s='4'>") + type + "</f>")),
        QVArchiver::malformedArchive)
        << type;
  EXPECT_THROW(Read(Replace(text, "<f k='numMults' s='4'>1</f>", "<f k='numMults' s='4'>100000000</f>")),
               QVArchiver::malformedArchive);
  EXPECT_THROW(Read(Replace(text, "<f k='numMults' s='4'>1</f>", "<f k='numMults' s='4'>-1</f>")),
               QVArchiver::malformedArchive);

  // The proxy count of a layout archive too; the output mixer already read
  // goes with the bus.
  VXOMixerBus* mapped = MappedBus("Mix A", kVXOPathStereo);
  const std::string layout = Write(mapped, false, true);
  EXPECT_THROW(
      Read(Replace(layout, "<f k='numberOfPlugins' s='4'>1</f>", "<f k='numberOfPlugins' s='4'>400000000</f>")),
      QVArchiver::malformedArchive);
}

}  // namespace
}  // namespace striptest
