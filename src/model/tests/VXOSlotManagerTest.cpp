// The slot manager on a two-channel strip in a virtual host's graph: what
// each slot content makes of the graph's connections, instantiation and
// its failures, width changes, moving to another graph, and the archive.
#include "model/VXOSlotManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "SlotFixture.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/tests/BoxHostFixture.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOIORef.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOStripSourceNameRef.h"

namespace {

using slottest::Destination;
using slottest::kFailing;
using slottest::kMono;
using slottest::kSidechain;
using slottest::kStereo;
using slottest::Source;

// Adds two shortcuts to the shared slot fixture, whose strip, graph, mixer and slot manager the
// tests use directly. Both serve mainly the hardware insert cases.
class VXOSlotManagerTest : public slottest::SlotTest {
 public:
  // The cast is unchecked, so the slot must already hold a hardware insert, placed with type -4.
  // On any other content the returned pointer must not be used.
  VXOIORef* IOAt(long slot) { return static_cast<VXOIORef*>(inserts->QuerySlotReference(slot)); }
  bool Fed(long output) { return graph->QueryIsStaticOutputConnected(int32_t(output)); }
};

// In the connection names, "s4.1" is pin 1 of the instance in slot 4, while "s4c1.0" is pin 0 of a
// separate instance serving row 1. A one-channel type yields the second form, a two-channel type
// the first. "in" and "out" are the graph's static inputs and outputs.
TEST_F(VXOSlotManagerTest, SlotContentsWireTheStripFromInputToOutput) {
  struct Case {
    const char* what;
    // The builder takes the fixture as an argument and captures nothing, because the loop rebuilds
    // the fixture before calling it. Pointers taken while the table is being filled would be stale
    // by then.
    std::function<void(VXOSlotManagerTest&)> build;
    std::vector<std::string> connections;
  } cases[] = {
      {"nothing in the slots", [](VXOSlotManagerTest&) {}, {"in0>out0", "in1>out1"}},
      {"a one-channel type: an instance per channel",
       [](VXOSlotManagerTest& t) { EXPECT_EQ(t.Insert(4, kMono), 0); },
       {"in0>s4.0", "in1>s4c1.0", "s4.0>out0", "s4c1.0>out1"}},
      {"a two-channel type: one instance on both rows",
       [](VXOSlotManagerTest& t) { EXPECT_EQ(t.Insert(4, kStereo), 0); },
       {"in0>s4.0", "in1>s4.1", "s4.0>out0", "s4.1>out1"}},
      {"emptying slot 5 between 4 and 6",
       [](VXOSlotManagerTest& t) {
         t.Insert(4, kStereo);
         t.Insert(5, kMono);
         t.Insert(6, kStereo);
         // A null reference empties the slot. The plug-ins on either side must then be joined
         // directly, s4 to s6, with no trace of slot 5.
         t.inserts->InsertPlugin(5, nullptr);
       },
       {"in0>s4.0", "in1>s4.1", "s4.0>s6.0", "s4.1>s6.1", "s6.0>out0", "s6.1>out1"}},
      {"a send alone in slot 7",
       [](VXOSlotManagerTest& t) { EXPECT_EQ(t.inserts->InsertPlugin(7, -3, false), 0); },
       {"in0>out0", "in1>out1"}},
      {"a hardware insert in 4 with its return, a plug-in in 5",
       [](VXOSlotManagerTest& t) {
         t.inserts->InsertPlugin(4, -4, false);
         t.Insert(5, kStereo);
         // The send takes one output per row from the given number on: 2 means row 0 goes to out2
         // and row 1 to out3. The return works likewise, so 10 brings in in10 and in11.
         t.IOAt(4)->SetSendChannelNumber(2);
         t.IOAt(4)->SetReturnChannelNumber(6, 10);
       },
       {"in0>out2", "in1>out3", "in10>s5.0", "in11>s5.1", "s5.0>out0", "s5.1>out1"}},
      {"the same insert bypassed",
       [](VXOSlotManagerTest& t) {
         t.inserts->InsertPlugin(4, -4, false);
         t.Insert(5, kStereo);
         t.IOAt(4)->SetSendChannelNumber(2);
         t.IOAt(4)->SetReturnChannelNumber(6, 10);
         // Bypass changes the return side alone. The send to out2 and out3 stays connected, while
         // slot 5 hears in0 and in1 in place of in10 and in11.
         t.IOAt(4)->SetMasterBypass(true);
       },
       {"in0>out2", "in0>s5.0", "in1>out3", "in1>s5.1", "s5.0>out0", "s5.1>out1"}},
      {"a plug-in before a send and a plug-in after it",
       [](VXOSlotManagerTest& t) {
         t.Insert(4, kStereo);
         // The send sits between two plug-ins without breaking the chain: s4 feeds s9 directly,
         // and the send adds no connection of its own here.
         t.inserts->InsertPlugin(7, -3, false);
         t.Insert(9, kStereo);
       },
       {"in0>s4.0", "in1>s4.1", "s4.0>s9.0", "s4.1>s9.1", "s9.0>out0", "s9.1>out1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp once, so the fixture is torn down first and built
    // anew for each case. The framework's own TearDown then matches the last SetUp.
    TearDown();
    SetUp();
    c.build(*this);
    EXPECT_EQ(Connections(), Sorted(c.connections));
  }
}

// A one-channel type on two rows gives two instances. A change to the first is copied to the
// second, whether it comes singly or as a batch, but a change to the second stays there.
TEST_F(VXOSlotManagerTest, MultiMonoInstancesKeepEqualParametersAndBypass) {
  ASSERT_EQ(Insert(4, kMono), 0);
  VXOPlugIn* first = PlugInAt(0, 4);
  VXOPlugIn* second = PlugInAt(1, 4);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  // Row 1 has its own instance, so it uses that instance's channel 0. With a shared two-channel
  // instance the same query gives 1.
  EXPECT_EQ(inserts->QuerySlotNodeChannel(1, 4), 0);
  first->SetParameter(3, 0.7);
  EXPECT_EQ(second->QueryNthParameterValue(3), 0.7);
  // The arrays run in parallel: parameter 4 gets 0.25 and parameter 5 gets 0.5. Reading back
  // parameter 5 on the second instance shows that the batch is copied past its first entry.
  const int32_t indices[] = {4, 5};
  const double values[] = {0.25, 0.5};
  first->SetParameters(2, indices, values);
  EXPECT_EQ(second->QueryNthParameterValue(5), 0.5);
  // The second instance changes alone.
  second->SetParameter(3, 0.1);
  EXPECT_EQ(first->QueryNthParameterValue(3), 0.7);

  inserts->SetSlotBypass(4, true);
  EXPECT_TRUE(first->QueryMasterBypass());
  EXPECT_TRUE(second->QueryMasterBypass());
  // Emptying the slot must take both instances out of the graph, not just the one on row 0, hence
  // the count of zero.
  inserts->InsertPlugin(4, nullptr);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
}

// Both rows name the same node and differ in the channel they use on it. Removal therefore has to
// free one node while clearing two rows.
TEST_F(VXOSlotManagerTest, ATwoChannelInstanceServesBothRowsAndGoesOnce) {
  ASSERT_EQ(Insert(4, kStereo), 0);
  EXPECT_EQ(inserts->QuerySlot(0, 4), inserts->QuerySlot(1, 4));
  EXPECT_EQ(inserts->QuerySlotNodeChannel(1, 4), 1);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 1);
  inserts->InsertPlugin(4, nullptr);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
  EXPECT_EQ(inserts->QuerySlot(1, 4), nullptr);
  // An empty slot reports channel -1, which keeps it apart from the valid channel 0.
  EXPECT_EQ(inserts->QuerySlotNodeChannel(1, 4), -1);
  EXPECT_EQ(Connections(), Sorted({"in0>out0", "in1>out1"}));
}

TEST_F(VXOSlotManagerTest, ASendAloneCarriesTheStripInputToItsPostFaderStrip) {
  ASSERT_EQ(inserts->InsertPlugin(7, -3, false), 0);
  auto* send = static_cast<VXOSendRef*>(inserts->QuerySlotReference(7));
  ASSERT_NE(send, nullptr);
  VXOAbstractChannelStrip* sendStrip = send->QuerySendStrip();
  ASSERT_TRUE(VXOAbstractChannelStrip::QueryIsValid(sendStrip));
  EXPECT_TRUE(sendStrip->QueryIsSend());
  EXPECT_EQ(sendStrip->QueryParameter(16), 1.0);
  EXPECT_TRUE(send->QueryIsSendPostFader());
  EXPECT_EQ(sendStrip->QueryStripWidth(), 2);
  // The slot's signal is the strip input, and so is the send strip's.
  for (int32_t c = 0; c < 2; c++) {
    SCOPED_TRACE(c);
    // With no plug-in before slot 7, the search for a source runs back to the graph's input pseudo
    // node, where row c stands for static input c.
    const Source at = inserts->FindChannelSlotSource(c, 7);
    EXPECT_EQ(at.node, kVXOPlugInNodeInputPseudoNode);
    EXPECT_EQ(at.chan, c);
    const Source heard = sendStrip->QueryInserts()->FindChannelSlotSource(c, 0);
    EXPECT_EQ(heard.node, kVXOPlugInNodeInputPseudoNode);
    EXPECT_EQ(heard.chan, c);
  }
  // A plug-in before the send: the send strip follows it.
  Insert(4, kStereo);
  // The send strip's own slots are empty, so the source found for its slot 0 is whatever reaches
  // the send. That is now the two-channel node on the source strip, found without touching the
  // send again.
  EXPECT_EQ(sendStrip->QueryInserts()->FindChannelSlotSource(1, 0).node, inserts->QuerySlot(1, 4));
  // Emptying the slot removes the send strip.
  inserts->InsertPlugin(7, nullptr);
  // After the slot is emptied, sendStrip may serve only as a pointer value for this query. It must
  // not be dereferenced any more.
  EXPECT_FALSE(VXOAbstractChannelStrip::QueryIsValid(sendStrip));
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 1);
}

// Sends and returns are as wide as the strip, here two channels, so their range check must cover
// the last channel and not just the first.
TEST_F(VXOSlotManagerTest, HardwareInsertSendsMoveAndStayInsideTheGraph) {
  ASSERT_EQ(inserts->InsertPlugin(4, -4, false), 0);
  VXOIORef* io = IOAt(4);
  io->SetSendChannelNumber(2);
  EXPECT_TRUE(Fed(2) && Fed(3));
  KDXString name;
  graph->QueryStaticOutputSourceNameRef(3)->QueryBaseName(name);
  EXPECT_STREQ(name.GetStorage(), " [IO]");  // the empty source's name, then the mark
  // Moving the send has to release the old outputs as well as claim the new ones. Outputs 2 and 3
  // would otherwise go on carrying the signal.
  io->SetSendChannelNumber(4);
  EXPECT_FALSE(Fed(2) || Fed(3));
  EXPECT_TRUE(Fed(4) && Fed(5));
  EXPECT_EQ(io->QuerySendChannelNumber(), 4);

  // The virtual host's graph has 8 static outputs and 52 inputs: a send
  // from 7 or a return from 51 would reach past them.
  io->SetSendChannelNumber(7);
  // A send from 7 needs outputs 7 and 8, and the last one is 7. The whole send is dropped,
  // including the half that would fit, and the earlier send to 4 and 5 is gone too.
  EXPECT_FALSE(Fed(4) || Fed(5) || Fed(7));
  io->SetReturnChannelNumber(3, 51);
  EXPECT_FALSE(inserts->QueryHasConnectedReturn(4));
  io->SetReturnChannelNumber(60, 10);
  EXPECT_FALSE(inserts->QueryHasConnectedReturn(4));
  // A return from 50 uses inputs 50 and 51, the last pair that fits. From 51 it would need input
  // 52, one past the end.
  io->SetReturnChannelNumber(3, 50);
  EXPECT_TRUE(inserts->QueryHasConnectedReturn(4));
  // The send from 7 is still unconnected, so in0 and in1 lead nowhere and just the return reaches
  // the strip's outputs.
  EXPECT_EQ(Connections(), Sorted({"in50>out0", "in51>out1"}));
  // The insert's send leaves the graph with it.
  io->SetSendChannelNumber(0);
  inserts->InsertPlugin(4, nullptr);
  EXPECT_EQ(Connections(), Sorted({"in0>out0", "in1>out1"}));
}

TEST_F(VXOSlotManagerTest, SidechainsFollowTheirSource) {
  ASSERT_EQ(Insert(4, kSidechain), 0);  // two inputs, one output: an instance per channel
  VXOChannelRef source;
  source.mType = VXOChannelRef::kStripSlotOutput;
  VXOAbstractChannelStrip* key = mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
  key->QueryInserts()->SetOwningGraph(graph);
  // The automatic input is cleared before input 0 is set by hand, so that the key strip hears
  // static input 20 and nothing is chosen for it.
  key->QueryInserts()->SetNthAutoInputToStrip(0, nullptr);
  key->QueryInserts()->SetNthInputToStrip(0, Source(kVXOPlugInNodeInputPseudoNode, 20));
  source.mStripRef = key;
  // Slot 13 is the last of the 14. The key strip's slots are empty, so the output of that slot is
  // simply the strip's input, in20.
  source.mSlot = 13;
  source.mIndex = 0;
  inserts->SetSidechainToSource(4, &source);
  ASSERT_NE(inserts->QuerySidechainSource(4), nullptr);
  auto has = [&](const std::string& c) {
    auto all = Connections();
    return std::find(all.begin(), all.end(), c) != all.end();
  };
  // Input 1 of each instance is its sidechain. The single source goes to both rows' instances,
  // while their input 0 remains for the strip's own signal.
  EXPECT_TRUE(has("in20>s4.1"));
  EXPECT_TRUE(has("in20>s4c1.1"));
  inserts->SetSidechainToSource(4, nullptr);
  EXPECT_FALSE(has("in20>s4.1"));
  EXPECT_FALSE(has("in20>s4c1.1"));
}

TEST_F(VXOSlotManagerTest, InstantiationResultsAndTheAlert) {
  // No such type: 2, quietly, and the slot stays empty.
  EXPECT_EQ(inserts->InsertPlugin(4, 'nope', 'nope', false), kVXONoSuchPlugIn);
  EXPECT_EQ(inserts->QuerySlotReference(4), nullptr);
  EXPECT_TRUE(vxo::answers::Openings().empty());
  // A failing one shows the alert with the code and leaves the slot empty.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  EXPECT_EQ(Insert(4, kFailing), kVXONotEnoughCycles);
  EXPECT_EQ(inserts->QuerySlotReference(4), nullptr);
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  EXPECT_NE(vxo::answers::Openings()[0].find("Could not instantiate the plug-in. An error occured while trying to "
                                              "instantiate the plug-in, and the plug-in has not been added to the "
                                              "graph."),
            std::string::npos);
  EXPECT_EQ(vxo::answers::Pending(), 0u);

  // Without a graph the reference waits; when one comes it is instantiated
  // with its stored snapshot, and the failing one is dropped and told once,
  // after the pass (so that a stored plug-in never goes unseen).
  VXOAbstractChannelStrip* waiting = NewStrip(2, nullptr);
  VXOSlotManager* later = waiting->QueryInserts();
  // The reference is built by hand so that a snapshot can be put in it before it is placed. The
  // slot must then hold this very object, as the pointer comparison below checks.
  auto* reference = new VXOPlugInRef(test::kManufacturer, kMono, false);
  VXOPlugIn* shaped = mono->CreateUninstantiatedPlugIn();
  shaped->SetParameter(2, 0.375);
  reference->SetStoredSnapshot(shaped->QueryParameterSnapshot());
  // The plug-in that shaped the snapshot is gone before the reference is placed. The value 0.375
  // can therefore come back through the stored snapshot alone.
  shaped->Delete();
  EXPECT_EQ(later->InsertPlugin(5, reference), kVXOInvalidGraph);
  // Without a graph nothing is instantiated, so even the failing type reports the missing graph
  // and not its own error. Its failure shows up when SetOwningGraph runs.
  EXPECT_EQ(later->InsertPlugin(6, test::kManufacturer, kFailing, false), kVXOInvalidGraph);
  EXPECT_EQ(later->QuerySlotReference(5), reference);
  EXPECT_EQ(later->QuerySlot(0, 5), nullptr);
  // The alert from the earlier failure is discarded, so that the count below covers the graph pass
  // alone.
  vxo::answers::ClearOpenings();
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  later->SetOwningGraph(graph);
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  EXPECT_NE(vxo::answers::Openings()[0].find("Could not instantiate the plug-in."), std::string::npos);
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  EXPECT_EQ(later->QuerySlotReference(6), nullptr);
  ASSERT_NE(later->QuerySlot(1, 5), nullptr);
  EXPECT_EQ(later->QuerySlot(1, 5)->QueryPlugin()->QueryNthParameterValue(2), 0.375);
  EXPECT_FALSE(reference->QueryIsDisabled());
  EXPECT_FALSE(later->QueryIsQuiet());
}

// Slot 2 leaves the undo depth at 0 and slot 4 raises it to 1. The same change of slot shows in
// the names, where slot 4 is the first numbered from 1.
TEST_F(VXOSlotManagerTest, OnlyUserInsertsRecordAnUndoStep) {
  KDXUndoManager* undo = model->QueryUndoManager();
  Insert(2, kStereo);
  EXPECT_EQ(undo->QueryUndoDepth(), 0u);
  Insert(4, kStereo);
  ASSERT_EQ(undo->QueryUndoDepth(), 1u);
  KDXString text;
  undo->QueryUndoDescription(text);
  EXPECT_STREQ(text.GetStorage(), "Insert Plugin");
  // Moving to another graph puts everything back without undo steps, and
  // keeps each plug-in's parameters.
  PlugInAt(0, 4)->SetParameter(1, 0.625);
  inserts->SetOwningGraph(OtherGraph());
  EXPECT_EQ(undo->QueryUndoDepth(), 1u);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
  ASSERT_NE(PlugInAt(0, 4), nullptr);
  EXPECT_EQ(PlugInAt(0, 4)->QueryNthParameterValue(1), 0.625);
  EXPECT_NE(PlugInAt(0, 2), nullptr);
  // A null graph takes the plug-ins away but keeps the references, so the slots can be filled
  // again when a graph is set.
  inserts->SetOwningGraph(nullptr);
  EXPECT_EQ(PlugInAt(0, 4), nullptr);
  EXPECT_NE(inserts->QuerySlotReference(4), nullptr);
  EXPECT_EQ(undo->QueryUndoDepth(), 1u);
}

// The macro's inner graph is hosted by the strip's graph, so its nodes count there too. They must
// follow the strip on a move and vanish from the old host.
TEST_F(VXOSlotManagerTest, AMacroLeavesTheGraphWithItsStrip) {
  ASSERT_EQ(inserts->InsertPlugin(8, -2, false), 0);
  auto* macro = static_cast<VXOGraphMacroRef*>(inserts->QuerySlotReference(8));
  VXOPlugInNode* node = macro->QueryMacroGraph()->CreateNode(stereo->CreateUninstantiatedPlugIn());
  ASSERT_EQ(node->Instantiate(), 0);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 2);  // the macro's node and its bypass switch
  VXOPlugInGraph* next = OtherGraph();
  inserts->SetOwningGraph(next);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
  EXPECT_EQ(next->QueryNumberOfNodes(), 2);
  EXPECT_EQ(macro->QueryMacroGraph()->QueryHostingGraph(), next);
  // Leaving every graph keeps the macro, running nowhere.
  inserts->SetOwningGraph(nullptr);
  EXPECT_EQ(next->QueryNumberOfNodes(), 0);
  EXPECT_EQ(macro->QueryMacroGraph()->QueryHostingGraph(), nullptr);
  // The macro's own count is 1, as the bypass switch belongs to the hosting graph. That one node
  // survives without a host, and hosting it again gives 2 once more.
  EXPECT_EQ(macro->QueryMacroGraph()->QueryNumberOfNodes(), 1);
  inserts->SetOwningGraph(graph);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 2);
}

TEST_F(VXOSlotManagerTest, AMixerGoesWithStripsWhoseSendsRemoveTheirOwn) {
  // A mixer of its own lets the test choose the moment of destruction. One source strip with two
  // sends makes three strips.
  auto local = std::make_unique<VXOAbstractMixer>();
  VXOAbstractChannelStrip* source = local->NewHardwareStrip(VXOChannelRef(), nullptr);
  source->QueryInserts()->InsertPlugin(7, -3, false);
  source->QueryInserts()->InsertPlugin(9, -3, false);
  ASSERT_EQ(local->QueryNumberOfStrips(), 3);
  // Strip 1 is a send strip still referred to by a slot of the source strip. Removing it directly
  // leaves that reference without its target, the state the final reset has to cope with.
  local->RemoveStrip(local->QueryNthStrip(1));  // one send strip goes first
  EXPECT_EQ(local->QueryNumberOfStrips(), 2);
  local.reset();  // the source strip's sends find their strips gone or going
}

TEST_F(VXOSlotManagerTest, WidthChangesAddAndDropPerChannelInstances) {
  Insert(4, kMono);
  Insert(6, kStereo);
  PlugInAt(0, 4)->SetParameter(3, 0.25);
  // At width 3 the one-channel type needs three instances and the two-channel type two, since one
  // covers rows 0 and 1 and another row 2: five nodes. The new instance on row 2 must start with
  // the value already set on row 0.
  strip->SetStripWidth(3);
  ASSERT_NE(PlugInAt(2, 4), nullptr);
  EXPECT_EQ(PlugInAt(2, 4)->QueryNthParameterValue(3), 0.25);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 5);  // three one-channel instances, two two-channel ones
  // At width 1 one instance of each type is left. Row 0 of the two-channel type still uses channel
  // 0, although channel 1 no longer has a row.
  strip->SetStripWidth(1);
  EXPECT_EQ(graph->QueryNumberOfNodes(), 2);
  EXPECT_EQ(inserts->QueryNumChannels(), 1);
  EXPECT_EQ(inserts->QuerySlotNodeChannel(0, 6), 0);
  // The test asks for the three connections of row 0 and leaves open what else the two-channel
  // instance's spare pins carry.
  auto all = Connections();
  for (const char* c : {"in0>s4.0", "s4.0>s6.0", "s6.0>out0"})
    EXPECT_NE(std::find(all.begin(), all.end(), c), all.end()) << c;
}

TEST_F(VXOSlotManagerTest, InsertNamesFollowTheStripName) {
  Insert(2, kStereo);
  Insert(13, kStereo);
  strip->SetName(KDXString("Bass"));
  KDXString name;
  // The number in the name is the slot less 3: slot 13 gives 10, and slot 2 gives -1, which is
  // passed on as it is.
  inserts->QuerySlotReference(13)->QueryInsertName(name);
  EXPECT_STREQ(name.GetStorage(), "Bass: Insert 10");
  inserts->QuerySlotReference(2)->QueryInsertName(name);
  EXPECT_STREQ(name.GetStorage(), "Bass: Insert -1");
}

// ---- archive

// Writes the slot manager's record as an older or a damaged writer did.
// The writer names objects by address, so the references it archives live
// as long as this object, which outlives the writer.
struct OldManager {
  long channels = 2, slots = 14;
  bool snapshots = false;
  // A damaged writer's owned objects held twice: slot 13 names slot 4's
  // reference, or the second automatic input the first's.
  bool sharedSlot = false, sharedInput = false;
  std::vector<std::unique_ptr<VXOPlugInRef>> refs;
  VXOChannelRef input;
  // Writing under the slot manager's name makes the reader build a real VXOSlotManager from this
  // record.
  const char* GetFactoryName() { return "VXOSlotManager"; }
  long GetArchiveVersionNumber() { return 1; }
  // The order and the names follow the record as the manager reads it: channel count, automatic
  // inputs, slot count, slots. The loops run on the counts as given, so a count of 0 or -1 writes
  // no entries.
  void ArchiveWith(QVArchiver* a, long) {
    a->Archive("mNumChannels", channels);
    for (long c = 0; c < channels; c++) {
      // With sharedInput both channels write the address of one object, so the second entry
      // becomes a reference to the first. Otherwise the entries are null.
      VXOChannelRef* p = sharedInput ? &input : nullptr;
      a->ArchiveObject(("mAutoInputsToStrip[" + std::to_string(c) + "]").c_str(), p, true);
    }
    a->Archive("mNumSlots", slots);
    for (long s = 0; s < slots; s++) {
      VXOPlugInRef* p = nullptr;
      if (s == 4 || (s == 13 && !sharedSlot)) {
        refs.push_back(std::make_unique<VXOPlugInRef>(test::kManufacturer, kMono, false));
        p = refs.back().get();
      } else if (s == 13) {
        // With sharedSlot nothing has been added since slot 4, so the last reference is slot 4's
        // own and slot 13 names it a second time.
        p = refs.back().get();
      }
      a->ArchiveObject(std::to_string(s).c_str(), p, true);
    }
  }
};

// Reads either form through the same reader, starting from the beginning of the stream. The
// archiver fills a raw pointer, so a partly read manager has to be deleted here when reading
// throws; on success the caller owns the result.
std::unique_ptr<VXOSlotManager> ReadManager(QVMemoryStream& stream) {
  stream.SetPosition(0);
  QVArchiver reader(false, &stream, true, nullptr);
  VXOSlotManager* read = nullptr;
  try {
    reader.ArchiveObject("mInserts", read, true);
  } catch (...) {
    delete read;
    throw;
  }
  return std::unique_ptr<VXOSlotManager>(read);
}

TEST_F(VXOSlotManagerTest, ArchivesReadBackTheSlotsInBothForms) {
  Insert(4, kMono);
  PlugInAt(0, 4)->SetParameter(3, 0.5);
  Insert(6, kStereo);
  ASSERT_EQ(inserts->InsertPlugin(8, -2, false), 0);
  auto* macro = static_cast<VXOGraphMacroRef*>(inserts->QuerySlotReference(8));
  macro->SetDescription(KDXString("Crush"));
  VXOPlugInGraphMacro* inner = macro->QueryMacroGraph();
  VXOPlugInNode* node = inner->CreateNode(stereo->CreateUninstantiatedPlugIn());
  ASSERT_EQ(node->Instantiate(), 0);
  inner->Connect(0, node, 0);
  inner->Connect(node, 0, 1);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QVMemoryStream stream(0);
    {
      // The inner scope ends the writer before the stream is read back.
      QVArchiver writer(binary, &stream, false, nullptr);
      VXOSlotManager* written = inserts;
      writer.ArchiveObject("mInserts", written, true);
    }
    std::unique_ptr<VXOSlotManager> read = ReadManager(stream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->QueryNumChannels(), 2);
    EXPECT_EQ(read->QueryNumSlots(), 14);
    for (long s = 0; s < 14; s++) {
      VXOPlugInRef* a = inserts->QuerySlotReference(s);
      VXOPlugInRef* b = read->QuerySlotReference(s);
      // Both slots must be empty or both filled. The comparisons after the null check can then use
      // either pointer.
      ASSERT_EQ(a == nullptr, b == nullptr) << s;
      if (a == nullptr) continue;
      EXPECT_EQ(b->QueryRefType(), a->QueryRefType()) << s;
      EXPECT_EQ(b->QueryPluginSig(), a->QueryPluginSig()) << s;
      KDXString x, y;
      a->QueryInsertName(x);
      b->QueryInsertName(y);
      EXPECT_STREQ(y.GetStorage(), x.GetStorage()) << s;
      EXPECT_EQ(read->QuerySlot(0, s), nullptr) << s;  // instantiated when a graph comes
    }
    auto* readMacro = static_cast<VXOGraphMacroRef*>(read->QuerySlotReference(8));
    KDXString description;
    readMacro->QueryDescription(description);
    EXPECT_STREQ(description.GetStorage(), "Crush");
    ASSERT_NE(readMacro->QueryMacroGraph(), nullptr);
    EXPECT_EQ(readMacro->QueryMacroGraph()->QueryNumStaticInputs(), 2);
    EXPECT_EQ(readMacro->QueryMacroGraph()->QueryNumStaticOutputs(), 2);
    EXPECT_EQ(readMacro->QueryMacroGraph()->QueryNumberOfNodes(), 1);
    // Given a graph, the plug-ins come back with their parameters.
    read->SetOwningGraph(OtherGraph());
    ASSERT_NE(read->QuerySlot(1, 4), nullptr);
    // Row 1 is checked because its instance is made anew when the graph arrives. It must get 0.5
    // from the archive just as row 0 does.
    EXPECT_EQ(read->QuerySlot(1, 4)->QueryPlugin()->QueryNthParameterValue(3), 0.5);
    EXPECT_NE(read->QuerySlot(0, 6), nullptr);
    EXPECT_EQ(readMacro->QueryGraph(), other->QueryGraph());
    read.reset();
  }
}

TEST_F(VXOSlotManagerTest, EntriesWithoutSnapshotsReadOn) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QVMemoryStream stream(0);
    // Declared ahead of the writer's scope, so the references it creates while being written
    // outlive the writer, which tells objects apart by address.
    OldManager old;
    {
      QVArchiver writer(binary, &stream, false, nullptr);
      OldManager* p = &old;
      writer.ArchiveObject("mInserts", p, true);
    }
    std::unique_ptr<VXOSlotManager> read = ReadManager(stream);
    ASSERT_NE(read, nullptr);
    for (long s : {4L, 13L}) {
      ASSERT_NE(read->QuerySlotReference(s), nullptr) << s;
      EXPECT_EQ(read->QuerySlotReference(s)->QueryStoredSnapshot(), nullptr) << s;
    }
    EXPECT_EQ(read->QuerySlotReference(5), nullptr);
  }
}

TEST_F(VXOSlotManagerTest, CountsOutsideTheirBoundsAreMalformed) {
  struct Case {
    long channels, slots;
  } cases[] = {{0, 14}, {9, 14}, {-1, 14}, {2, 13}, {2, 15}, {2, 0}};
  for (const Case& c : cases) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.slots) + " slots");
      QVMemoryStream stream(0);
      OldManager old;
      old.channels = c.channels;
      old.slots = c.slots;
      {
        QVArchiver writer(binary, &stream, false, nullptr);
        OldManager* p = &old;
        writer.ArchiveObject("mInserts", p, true);
      }
      EXPECT_THROW(ReadManager(stream), QVArchiver::malformedArchive);
    }
  }
}

// Two owners of one object would free it twice: a reference where an owned
// object stands is refused.
TEST_F(VXOSlotManagerTest, AnOwnedObjectReferredToAgainIsMalformed) {
  for (bool slot : {true, false}) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::string(slot ? "slot" : "automatic input") + (binary ? ", binary" : ", text"));
      QVMemoryStream stream(0);
      OldManager old;
      old.sharedSlot = slot;
      // One kind of sharing is switched on per run, so a throw can be put down to that kind. The
      // default of two channels is needed for a second automatic input to exist.
      old.sharedInput = !slot;
      {
        QVArchiver writer(binary, &stream, false, nullptr);
        OldManager* p = &old;
        writer.ArchiveObject("mInserts", p, true);
      }
      EXPECT_THROW(ReadManager(stream), QVArchiver::malformedArchive);
    }
  }
}

// ---- on a box's card host whose box is not on the bus

class VXOSlotManagerOnABoxTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Start("");
    model = std::make_unique<VXOSystemModel>();
    VXOPlugInEnvironment* env = model->QueryPlugInEnvironment();
    group = std::make_unique<test::ListGroup>(env, test::kManufacturer);
    card = std::make_unique<test::ObjectFileType<9>>(group.get(), env, 'cstr', "VXOStripMono065.vxoobj");
    group->Add(card.get());
    env->RegisterPlugInTypeGroup(group.get());
    host = std::make_unique<VXOPlugIn36xProcessingHost>(env, 0x01000005, 0);
  }
  // The order matters: strips go while the graph holding their nodes still exists, then the host,
  // which was built on the model's environment, then the model. The type group and the card
  // outlive the environment they were registered with.
  void TearDown() override {
    VXOAbstractMixer* mixer = model->QueryMixerModel();
    while (mixer->QueryNumberOfStrips() > 0) mixer->RemoveStrip(mixer->QueryNthStrip(0));
    host.reset();
    model.reset();
    LibraryTest::TearDown();
  }

  std::unique_ptr<VXOSystemModel> model;
  std::unique_ptr<test::ListGroup> group;
  std::unique_ptr<test::ObjectFileType<9>> card;
  std::unique_ptr<VXOPlugIn36xProcessingHost> host;
};

// The box cannot be reached (-2003): the instances stay, as placed, and
// the slot counts as filled; without a graph the reference waits (12).
TEST_F(VXOSlotManagerOnABoxTest, AnUnreachableBoxKeepsTheInstancesAndAMissingGraphKeepsTheReference) {
  ASSERT_FALSE(host->QueryIsOnline());
  VXOAbstractChannelStrip* strip = model->QueryMixerModel()->NewHardwareStrip(VXOChannelRef(), nullptr);
  strip->SetStripWidth(2);
  VXOSlotManager* inserts = strip->QueryInserts();
  EXPECT_EQ(inserts->InsertPlugin(4, test::kManufacturer, 'cstr', false), kVXOInvalidGraph);
  EXPECT_NE(inserts->QuerySlotReference(4), nullptr);
  inserts->SetOwningGraph(host->QueryGraph());
  for (long c = 0; c < 2; c++) {
    SCOPED_TRACE(c);
    // The card type gets one instance per row, and both must be present although the box is
    // offline.
    ASSERT_NE(inserts->QuerySlot(c, 4), nullptr);
    EXPECT_EQ(inserts->QuerySlot(c, 4)->QueryPlugin()->QueryPlugInHost(), host.get());
  }
  // Inserting with the graph already set reports success too, and neither disables the reference
  // nor raises an alert. Two slots with two rows each make the four nodes counted below.
  EXPECT_EQ(inserts->InsertPlugin(5, test::kManufacturer, 'cstr', false), kVXONoError);
  EXPECT_FALSE(inserts->QuerySlotReference(5)->QueryIsDisabled());
  EXPECT_EQ(host->QueryGraph()->QueryNumberOfNodes(), 4);
  EXPECT_TRUE(vxo::answers::Openings().empty());
}

}  // namespace

namespace {
std::string UndoTextOf(KDXUndoManager* undo) {
  KDXString s;
  undo->QueryUndoDescription(s);
  // The storage may be null, and a std::string must not be built from a null pointer, so that case
  // gives an empty text.
  return s.GetStorage() ? s.GetStorage() : "";
}
}  // namespace

TEST_F(VXOSlotManagerTest, UndoingAPlugInsRemovalBringsItBackWithItsParameters) {
  KDXUndoManager* undo = model->QueryUndoManager();
  ASSERT_EQ(Insert(5, kMono), 0);
  PlugInAt(0, 5)->SetParameter(3, 0.7);
  // Clearing the stacks drops the step recorded by the insert, so that the one step left to undo
  // is the removal.
  undo->ClearStacks();
  // Insert 1 is slot 5, as this numbering starts from 0 at slot 4. Type index -1 stands for no
  // plug-in and so removes what is there.
  strip->SetNthInsertToPluginTypeIndex(1, -1);
  EXPECT_EQ(UndoTextOf(undo), "Remove Plugin");
  ASSERT_EQ(PlugInAt(0, 5), nullptr);
  undo->Undo();
  // Undo must bring back both rows' instances with the value set before the removal, not just the
  // one on row 0 where it was set.
  for (long c = 0; c < 2; c++) {
    ASSERT_NE(PlugInAt(c, 5), nullptr) << c;
    EXPECT_EQ(PlugInAt(c, 5)->QueryPlugInType()->QueryPlugInTypeSignature(), kMono);
    EXPECT_EQ(PlugInAt(c, 5)->QueryNthParameterValue(3), 0.7) << c;
  }
  undo->Redo();
  EXPECT_EQ(PlugInAt(0, 5), nullptr);
}
