// Graph macros: construction, the mapping of inner edits onto the hosting
// graph, the bypass node, outside sources and destinations, and moving a
// macro to another hosting graph.
#include "hosting/VXOPlugInGraphMacro.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GraphTestPlugIns.h"
#include "HostingTestSupport.h"
#include "hosting/KDXGraphNotifier.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace {

using Records = std::vector<std::vector<int32_t>>;

// Keeps the two kinds of change in separate counters, so a test can tell which side of the macro
// an edit touched.
class CountingNotifier : public KDXGraphNotifier {
 public:
  using KDXGraphNotifier::KDXGraphNotifier;
  void InputConnectionChanged() override { ++inputs; }
  void OutputConnectionChanged() override { ++outputs; }
  int inputs = 0, outputs = 0;
};

// Members are initialised in the order they are declared, and that order matters here. The
// registration step needs the environment, the types and both groups, and the host with its strip
// graph comes after it. Destruction runs the other way, so the host goes while the types and the
// environment still exist.
struct Macro : ::testing::Test {
  test::AttributeFactories factories;
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::GraphType mono{&group, &env, 'gmon', 1, 1};
  test::Type full{&group, &env, 'tful'};
  test::ListGroup types{&env, test::kManufacturer};
  test::ListGroup switches{&env, 'QVZ '};
  std::vector<std::unique_ptr<test::ABType>> ab;
  // The flag exists for its initialiser, which runs the registration while the fixture is being
  // built. It must stay below types, switches and ab, which the lambda fills, and above host.
  bool registered = [this] {
    types.Add(&mono);
    types.Add(&full);
    env.RegisterPlugInTypeGroup(&types);
    // Switch types are made for widths 1 to 8 and no more. The tests with nine outputs depend on
    // this to get a macro that has no switch.
    for (int32_t n = 1; n <= 8; ++n) {
      ab.push_back(std::make_unique<test::ABType>(&switches, &env, n));
      switches.Add(ab.back().get());
    }
    env.RegisterPlugInTypeGroup(&switches);
    return true;
  }();
  std::unique_ptr<VXOPlugInVirtualProcessingHost> host = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* strip = host->QueryGraph();

  // Writes each connection as {source, out, destination, in}, with node numbers in place of
  // pointers, so the records taken before a move can be compared with those taken after it. The
  // graph's own inputs show as -1 and its outputs as -2: {-1, 1, -2, 2} is input 1 going straight
  // to output 2.
  static Records RecordsOf(VXOPlugInGraphBase* g) {
    Records r;
    for (int32_t k = 0; k < g->QueryNumberOfConnections(); ++k) {
      const auto* c = g->QueryNthConnection(k);
      // The pseudo nodes stand for the graph's pins and have no node number to ask for, so they
      // are sorted out before QueryNodeNumber is called.
      auto index = [](VXOPlugInNode* n, int32_t pseudo) {
        return VXOPlugInNode::IsValidObject(n) ? n->QueryNodeNumber() : pseudo;
      };
      r.push_back({index(c->src, -1), c->out, index(c->dst, -2), c->in});
    }
    return r;
  }
  // The cast is unchecked and the bypass node is used without a null test, so call this only for a
  // macro that has a switch.
  static test::ABPlugIn* Switch(VXOPlugInGraphBase* macro) {
    return static_cast<test::ABPlugIn*>(macro->QueryBypassNode()->QueryPlugin());
  }
};

}  // namespace

TEST_F(Macro, ANewMacroPassesItsInputsThrough) {
  VXOPlugInGraphMacro m(2, 3, 1024, nullptr);
  EXPECT_TRUE(m.QueryIsMacro());
  // Output j takes input j while there is one, and the last input after that. With two inputs,
  // output 2 therefore shares input 1 with output 1.
  EXPECT_EQ(RecordsOf(&m), (Records{{-1, 0, -2, 0}, {-1, 1, -2, 1}, {-1, 1, -2, 2}}));
  EXPECT_EQ(m.QueryNumberOfNodes(), 0);
  EXPECT_FALSE(m.QueryHasBypass());
  EXPECT_FALSE(m.QueryIsBypassed());
  EXPECT_EQ(m.QueryPlugInProcessingHost(), nullptr);
  VXOPlugInGraphMacro none(0, 2, 1024, nullptr);
  EXPECT_EQ(none.QueryNumberOfConnections(), 0);

  // Its empty form is the stream of that pass-through.
  QVMemoryStream s(0);
  m.WriteEmptyTo(s);
  std::vector<UInt8> bytes = test::Written(s);
  std::vector<SInt32> words;
  for (size_t i = 0; i < bytes.size(); i += 4) words.push_back(SInt32(vxo::LoadBE32(&bytes[i])));
  // In order: 0 nodes, 3 connections, three records of four words each, then the extension with
  // its tag, version 1, bypass off and no password hash. That makes 2 + 12 + 4 = 18 words.
  EXPECT_EQ(words, (std::vector<SInt32>{0, 3, -1, 0, -2, 0, -1, 1, -2, 1, -1, 1, -2, 2, SInt32('gExt'), 1, 0, 0}));
  VXOPlugInGraphBase base(1, 1, 4);
  QVMemoryStream e(0);
  base.WriteEmptyTo(e);
  // Eight bytes are two words, so the base form holds neither a pass-through record, which would
  // take four words, nor the extension.
  EXPECT_EQ(e.GetStreamLength(), 8);
}

TEST_F(Macro, InnerNodesRunInTheHostingGraphThroughTheBypassSwitch) {
  VXOPlugInGraphMacro m(2, 2, 1024, strip);
  ASSERT_TRUE(m.QueryHasBypass());
  VXOPlugInNode* bypass = m.QueryBypassNode();
  EXPECT_EQ(bypass->QueryGraph(), strip);
  EXPECT_EQ(bypass->QueryPlugin()->QueryPlugInType()->QueryPlugInTypeSignature(), OSType('abi2'));
  EXPECT_EQ(m.QueryPlugInProcessingHost(), host.get());
  // Not bypassed: the switch passes the macro's outputs.
  ASSERT_FALSE(Switch(&m)->fSets.empty());
  EXPECT_EQ(Switch(&m)->fSets.back(), (std::pair<int32_t, double>{3, 1.0}));

  // Created after the macro, so the pass-through set up by the constructor is not in its counts.
  CountingNotifier notifier(&m);
  VXOPlugInNode* inner = m.CreateNode(full.CreateUninstantiatedPlugIn());
  ASSERT_NE(inner->QueryUnderlyingNode(), nullptr);
  VXOPlugInNode* under = inner->QueryUnderlyingNode();
  EXPECT_TRUE(under->QueryIsUnderlyingNode());
  // One plug-in is shared by two nodes, one in the macro and one in the strip. This is why
  // instantiating the inner node puts the plug-in on the strip's host.
  EXPECT_EQ(under->QueryPlugin(), inner->QueryPlugin());
  EXPECT_EQ(inner->Instantiate(), kVXONoError);
  EXPECT_EQ(inner->QueryPlugin()->QueryPlugInHost(), host.get());

  m.Connect(inner, 0, 1);
  EXPECT_EQ(notifier.outputs, 2);  // the pass-through it replaces goes, the new one comes
  // The underlying node feeds the switch's input 1.
  EXPECT_EQ(bypass->QueryNthInputSlot(1), under->QueryNthOutputSlot(0));

  // Outside source of input 0: into the switch's bypass side and into every
  // inner user of input 0.
  VXOPlugInNode* second = m.CreateNode(mono.CreateUninstantiatedPlugIn());
  m.Connect(0, inner, 0);
  m.Connect(0, second, 0);
  // The two connections from input 0 make up the whole count. The pass-through removed earlier
  // also began at a macro input, but it was counted as an output change.
  EXPECT_EQ(notifier.inputs, 2);
  m.SetMacroSource(0, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 7));
  EXPECT_EQ(under->QueryNthInputSlot(0), 7);
  EXPECT_EQ(second->QueryUnderlyingNode()->QueryNthInputSlot(0), 7);
  EXPECT_EQ(bypass->QueryNthInputSlot(m.QueryBypassSourceInput(0)), 7);
  // The switch has one input per output for the macro side, followed by as many for the bypass
  // side. With two outputs the bypass side starts at input 2, so source 0 lands on 2 + 0.
  EXPECT_EQ(m.QueryBypassSourceInput(0), 2);
  m.SetMacroSource(5, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 8));  // ignored

  m.SetMacroDestination(1, VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, 4));
  // The strip output is fed by the switch and not by the inner node, so bypassing changes a
  // parameter and leaves the strip's routes alone.
  EXPECT_EQ(strip->QueryOutputRoute(4), bypass->QueryNthOutputSlot(1));
  VXOPlugInGraphBase::NodeSourceTuple source;
  m.QueryMacroOutputSource(1, source);
  EXPECT_EQ(source.node, bypass);
  EXPECT_EQ(source.chan, 1);

  // Bypass sets the switch's A/B parameter.
  m.SetIsBypassed(true);
  EXPECT_TRUE(m.QueryIsBypassed());
  EXPECT_EQ(Switch(&m)->fSets.back(), (std::pair<int32_t, double>{3, 0.0}));
  m.SetIsBypassed(false);
  EXPECT_EQ(Switch(&m)->fSets.back(), (std::pair<int32_t, double>{3, 1.0}));

  // Removing the inner node removes its underlying node.
  const int32_t before = strip->QueryNumberOfNodes();
  // The strip loses one node, since the switch and the second node's underlying node remain. From
  // here on the pointer in under must not be read through.
  m.RemoveNode(inner);
  EXPECT_EQ(strip->QueryNumberOfNodes(), before - 1);
  EXPECT_FALSE(VXOPlugInNode::IsValidObject(under));
}

TEST_F(Macro, OutputSourcesWithoutBypassNode) {
  // Nine outputs: no switch of that width.
  VXOPlugInGraphMacro wide(2, 9, 1024, strip);
  EXPECT_FALSE(wide.QueryHasBypass());
  wide.SetIsBypassed(true);  // stored, nothing to switch
  EXPECT_TRUE(wide.QueryIsBypassed());

  wide.SetMacroSource(1, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 11));
  VXOPlugInGraphBase::NodeSourceTuple source;
  // The answer is given in the strip's terms: output 1 leads back to macro input 1, whose outside
  // source is strip input 11.
  wide.QueryMacroOutputSource(1, source);  // the pass-through from input 1
  EXPECT_EQ(source.node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(source.chan, 11);
  VXOPlugInNode* inner = wide.CreateNode(mono.CreateUninstantiatedPlugIn());
  wide.Connect(inner, 0, 3);
  wide.QueryMacroOutputSource(3, source);
  // The underlying node is reported because the caller works in the hosting graph, where the inner
  // node is not a member.
  EXPECT_EQ(source.node, inner->QueryUnderlyingNode());
  EXPECT_EQ(source.chan, 0);
  wide.Mute(4);
  wide.QueryMacroOutputSource(4, source);
  // A muted output is an explicit answer, a null node with channel -1. An unconnected output
  // writes nothing, so a caller must fill the tuple beforehand to tell the two apart.
  EXPECT_EQ(source.node, nullptr);
  EXPECT_EQ(source.chan, -1);
  wide.Disconnect(5);
  // Channel 9 is a marker that no output here would report, so finding it afterwards shows the
  // tuple was not written.
  source = VXOPlugInGraphBase::NodeSourceTuple(inner, 9);
  wide.QueryMacroOutputSource(5, source);  // unconnected: left as given
  EXPECT_EQ(source.chan, 9);

  // A nested macro's node finds the top-level node at the end of its chain.
  VXOPlugInGraphMacro outer(1, 1, 1024, strip);
  // The nested macro is hosted by another macro, so its node has a node under it in outer, and
  // that one has a node in the strip. QueryBaseUnderlyingNode has to follow both steps.
  VXOPlugInGraphMacro nested(1, 1, 1024, &outer);
  VXOPlugInNode* deep = nested.CreateNode(mono.CreateUninstantiatedPlugIn());
  ASSERT_NE(deep->QueryBaseUnderlyingNode(), deep);
  EXPECT_EQ(deep->QueryBaseUnderlyingNode()->QueryGraph(), strip);
}

TEST_F(Macro, MovingToAnotherHostingGraphKeepsTheInsideAndLeavesNothingBehind) {
  auto otherHost = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* target = otherHost->QueryGraph();
  const int32_t emptyStrip = strip->QueryNumberOfNodes();
  {
    // The block ends the macro's life while both hosts are still there, so the check after it can
    // count what the destructor left in the target.
    VXOPlugInGraphMacro m(1, 1, 1024, strip);
    VXOPlugInNode* a = m.CreateNode(full.CreateUninstantiatedPlugIn());
    ASSERT_EQ(a->Instantiate(), kVXONoError);
    VXOPlugInNode* b = m.CreateNode(mono.CreateUninstantiatedPlugIn());
    m.Connect(0, a, 0);
    m.Connect(a, 1, b, 0);
    m.Connect(b, 0, 0);
    a->QueryPlugin()->UpdateParameter(0, -12.0);
    m.SetPassword("abc");
    const Records inside = RecordsOf(&m);
    EXPECT_EQ(strip->QueryNumberOfNodes(), emptyStrip + 3);  // bypass switch, a, b

    m.SetHostingGraph(target);
    EXPECT_EQ(strip->QueryNumberOfNodes(), emptyStrip);
    EXPECT_EQ(strip->QueryNumberOfConnections(), 0);
    EXPECT_EQ(target->QueryNumberOfNodes(), 3);
    ASSERT_TRUE(m.QueryHasBypass());
    EXPECT_EQ(m.QueryBypassNode()->QueryGraph(), target);
    ASSERT_EQ(m.QueryNumberOfNodes(), 2);
    EXPECT_EQ(RecordsOf(&m), inside);
    // The nodes are fetched again by number after the move, not through a and b, which were
    // obtained under the old hosting graph.
    EXPECT_EQ(m.QueryNthNode(0)->QueryPlugin()->QueryNthParameterValue(0), -12.0);
    EXPECT_EQ(m.QueryNthNode(0)->QueryPlugin()->QueryPlugInHost(), otherHost.get());
    EXPECT_EQ(m.QueryNthNode(0)->QueryUnderlyingNode()->QueryGraph(), target);
    // The bytes of "abc" form the word 0x636261, which is 6513249, and the hash is twice that. It
    // has to survive the move along with the connections and parameter values.
    EXPECT_EQ(m.QueryPasswordHash(), 13026498);
    EXPECT_TRUE(m.ReinstantiationFromStreamSucceeded());
  }
  // Destroyed, the macro takes its nodes and its switch out of the hosting graph.
  EXPECT_EQ(target->QueryNumberOfNodes(), 0);
}

TEST_F(Macro, BypassedEveryOutputCarriesItsPassThroughSource) {
  struct Shape {
    int32_t inputs, outputs;
  };
  // The shapes cover more inputs than outputs, fewer, and equally many, because the first two
  // leave a source without an output or make outputs share one.
  for (const Shape shape : {Shape{2, 1}, Shape{3, 2}, Shape{1, 2}, Shape{2, 3}, Shape{2, 2}}) {
    SCOPED_TRACE(testing::Message() << shape.inputs << " in, " << shape.outputs << " out");
    const int32_t I = shape.inputs, O = shape.outputs;
    VXOPlugInGraphMacro m(I, O, 1024, strip);
    ASSERT_TRUE(m.QueryHasBypass());
    VXOPlugInNode* bypass = m.QueryBypassNode();
    ASSERT_EQ(bypass->QueryNumWiredInputs(), 2 * O);
    // Each source gets its own strip input from 20 up, so a slot found on the switch identifies
    // the source it came from.
    for (int32_t i = 0; i < I; ++i)
      m.SetMacroSource(i, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 20 + i));
    m.SetIsBypassed(true);
    // The switch's B side: output j passes what ConnectThrough feeds it.
    for (int32_t j = 0; j < O; ++j) {
      // For 2 in and 3 out, output 2 falls back to input 1, so switch input 3 + 2 = 5 reads strip
      // input 21.
      const int32_t through = j < I ? j : I - 1;
      EXPECT_EQ(bypass->QueryNthInputSlot(O + j), strip->QueryStaticInputSlot(20 + through)) << "output " << j;
    }
    // A source without an output of its own stays off the switch.
    for (int32_t i = 0; i < I; ++i) {
      // For 3 in and 2 out, sources 0 and 1 go to switch inputs 2 and 3, and source 2 gets -1.
      EXPECT_EQ(m.QueryBypassSourceInput(i), i < O ? O + i : -1);
      if (i < O) continue;
      // Both sides are searched. The macro side still holds the pass-through, and when inputs
      // outnumber outputs that uses just the sources below O, so a spare source belongs on neither
      // side.
      for (int32_t k = 0; k < 2 * O; ++k)
        EXPECT_NE(bypass->QueryNthInputSlot(k), strip->QueryStaticInputSlot(20 + i)) << "source " << i;
    }
  }
}

TEST_F(Macro, ItsPlugInsHearOnlyHostingGraphSlots) {
  VXOPlugInGraphMacro m(1, 1, 1024, strip);
  VXOPlugIn* plugin = mono.CreateUninstantiatedPlugIn();
  VXOPlugInNode* inner = m.CreateNode(plugin);
  VXOPlugInNode* under = inner->QueryUnderlyingNode();
  ASSERT_NE(under, nullptr);
  // If the two numberings agreed here, the checks below could not tell which graph's slots the
  // plug-in was given.
  ASSERT_NE(inner->QueryNthOutputSlot(0), under->QueryNthOutputSlot(0));  // the macro numbers its own slots
  m.Connect(0, inner, 0);
  m.SetMacroSource(0, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 9));
  m.Connect(inner, 0, 0);
  // Instantiated after all the connections are made, so the plug-in must be told of wiring that
  // was there before it had an instance.
  ASSERT_EQ(inner->Instantiate(), kVXONoError);
  EXPECT_EQ(plugin->QueryNthInputConnection(0), under->QueryNthInputSlot(0));
  EXPECT_EQ(plugin->QueryNthInputConnection(0), strip->QueryStaticInputSlot(9));
  EXPECT_EQ(plugin->QueryNthOutputConnection(0), under->QueryNthOutputSlot(0));

  // Muting the macro output silences it in the hosting graph: the switch's
  // macro side loses the node's signal.
  VXOPlugInNode* bypass = m.QueryBypassNode();
  EXPECT_EQ(bypass->QueryNthInputSlot(0), under->QueryNthOutputSlot(0));
  m.Mute(0);
  // A muted switch input reads the zero slot, whereas a muted output of the strip, checked at the
  // end of this test, is routed to the separate muted slot.
  EXPECT_EQ(bypass->QueryNthInputSlot(0), strip->QueryAlwaysZeroSlot());
  EXPECT_EQ(m.QueryNumberOfConnections(), 1);  // input 0 -> node stays

  // Without a switch the hosting graph's own output is muted.
  VXOPlugInGraphMacro wide(1, 9, 1024, strip);
  ASSERT_FALSE(wide.QueryHasBypass());
  wide.SetMacroSource(0, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 0));
  wide.SetMacroDestination(2, VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, 5));
  // With a single input, each of the nine outputs passes input 0, so output 2 brings strip input 0
  // to strip output 5.
  EXPECT_EQ(strip->QueryOutputRoute(5), strip->QueryStaticInputSlot(0));
  wide.Mute(2);
  EXPECT_EQ(strip->QueryOutputRoute(5), strip->QueryMutedSlot());
}

TEST_F(Macro, MovingDropsOutsideEndpointsOnNodesOfTheOldHostingGraph) {
  auto otherHost = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* target = otherHost->QueryGraph();
  // The feeder and the sink belong to the strip itself and stay there when the macro moves, so its
  // outside endpoints would otherwise point into a graph it has left.
  VXOPlugInNode* feeder = strip->CreateNode(mono.CreateUninstantiatedPlugIn());
  VXOPlugInNode* sink = strip->CreateNode(mono.CreateUninstantiatedPlugIn());
  VXOPlugInGraphMacro m(1, 1, 1024, strip);
  VXOPlugInNode* inner = m.CreateNode(mono.CreateUninstantiatedPlugIn());
  m.Connect(0, inner, 0);
  m.Connect(inner, 0, 0);
  m.SetMacroSource(0, VXOPlugInGraphBase::NodeSourceTuple(feeder, 0));
  m.SetMacroDestination(0, VXOPlugInGraphBase::NodeDestinationTuple(sink, 0));
  const Records inside = RecordsOf(&m);

  m.SetHostingGraph(target);
  // The connections inside the macro are unchanged, as the dropped endpoints belong to the hosting
  // graph's side.
  EXPECT_EQ(RecordsOf(&m), inside);
  VXOPlugInNode* bypass = m.QueryBypassNode();
  ASSERT_NE(bypass, nullptr);
  ASSERT_EQ(bypass->QueryGraph(), target);
  // Every record of the new hosting graph is between its own nodes and pins.
  for (int32_t k = 0; k < target->QueryNumberOfConnections(); ++k) {
    const auto* c = target->QueryNthConnection(k);
    // Pins are skipped because a pseudo node has no graph to ask.
    for (VXOPlugInNode* n : {c->src, c->dst})
      if (n != kVXOPlugInNodeInputPseudoNode && n != kVXOPlugInNodeOutputPseudoNode) {
        EXPECT_EQ(n->QueryGraph(), target) << "record " << k;
      }
  }
  // The switch does not read its own outputs, and the inner node waits for
  // a source.
  for (int32_t i = 0; i < bypass->QueryNumWiredInputs(); ++i)
    EXPECT_NE(bypass->QueryNthInputSlot(i), bypass->QueryNthOutputSlot(0)) << "input " << i;
  EXPECT_EQ(m.QueryNthNode(0)->QueryUnderlyingNode()->QueryNthInputSlot(0), target->QueryAlwaysZeroSlot());
  // The owner sets the endpoints again in the new graph's terms.
  m.SetMacroSource(0, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 3));
  EXPECT_EQ(m.QueryNthNode(0)->QueryUnderlyingNode()->QueryNthInputSlot(0), target->QueryStaticInputSlot(3));
  // With one output, switch input 0 is the macro side and input 1 the bypass side, so the new
  // source has to reach input 1 as well as the inner node.
  EXPECT_EQ(bypass->QueryNthInputSlot(1), target->QueryStaticInputSlot(3));
  // A node of another graph is no endpoint in this one.
  const int32_t records = target->QueryNumberOfConnections();
  // The refused call must leave the existing source of switch input 1 in place, so both the record
  // count and the slot are compared.
  target->Connect(VXOPlugInGraphBase::NodeSourceTuple(feeder, 0), VXOPlugInGraphBase::NodeDestinationTuple(bypass, 1));
  EXPECT_EQ(target->QueryNumberOfConnections(), records);
  EXPECT_EQ(bypass->QueryNthInputSlot(1), target->QueryStaticInputSlot(3));
}
