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

class CountingNotifier : public KDXGraphNotifier {
 public:
  using KDXGraphNotifier::KDXGraphNotifier;
  void InputConnectionChanged() override { ++inputs; }
  void OutputConnectionChanged() override { ++outputs; }
  int inputs = 0, outputs = 0;
};

struct Macro : ::testing::Test {
  test::AttributeFactories factories;
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::GraphType mono{&group, &env, 'gmon', 1, 1};
  test::Type full{&group, &env, 'tful'};
  test::ListGroup types{&env, test::kManufacturer};
  test::ListGroup switches{&env, 'QVZ '};
  std::vector<std::unique_ptr<test::ABType>> ab;
  bool registered = [this] {
    types.Add(&mono);
    types.Add(&full);
    env.RegisterPlugInTypeGroup(&types);
    for (int32_t n = 1; n <= 8; ++n) {
      ab.push_back(std::make_unique<test::ABType>(&switches, &env, n));
      switches.Add(ab.back().get());
    }
    env.RegisterPlugInTypeGroup(&switches);
    return true;
  }();
  std::unique_ptr<VXOPlugInVirtualProcessingHost> host = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* strip = host->QueryGraph();

  static Records RecordsOf(VXOPlugInGraphBase* g) {
    Records r;
    for (int32_t k = 0; k < g->QueryNumberOfConnections(); ++k) {
      const auto* c = g->QueryNthConnection(k);
      auto index = [](VXOPlugInNode* n, int32_t pseudo) {
        return VXOPlugInNode::IsValidObject(n) ? n->QueryNodeNumber() : pseudo;
      };
      r.push_back({index(c->src, -1), c->out, index(c->dst, -2), c->in});
    }
    return r;
  }
  static test::ABPlugIn* Switch(VXOPlugInGraphBase* macro) {
    return static_cast<test::ABPlugIn*>(macro->QueryBypassNode()->QueryPlugin());
  }
};

}  // namespace

TEST_F(Macro, ANewMacroPassesItsInputsThrough) {
  VXOPlugInGraphMacro m(2, 3, 1024, nullptr);
  EXPECT_TRUE(m.QueryIsMacro());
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
  EXPECT_EQ(words, (std::vector<SInt32>{0, 3, -1, 0, -2, 0, -1, 1, -2, 1, -1, 1, -2, 2, SInt32('gExt'), 1, 0, 0}));
  VXOPlugInGraphBase base(1, 1, 4);
  QVMemoryStream e(0);
  base.WriteEmptyTo(e);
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

  CountingNotifier notifier(&m);
  VXOPlugInNode* inner = m.CreateNode(full.CreateUninstantiatedPlugIn());
  ASSERT_NE(inner->QueryUnderlyingNode(), nullptr);
  VXOPlugInNode* under = inner->QueryUnderlyingNode();
  EXPECT_TRUE(under->QueryIsUnderlyingNode());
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
  EXPECT_EQ(notifier.inputs, 2);
  m.SetMacroSource(0, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 7));
  EXPECT_EQ(under->QueryNthInputSlot(0), 7);
  EXPECT_EQ(second->QueryUnderlyingNode()->QueryNthInputSlot(0), 7);
  EXPECT_EQ(bypass->QueryNthInputSlot(m.QueryBypassSourceInput(0)), 7);
  EXPECT_EQ(m.QueryBypassSourceInput(0), 2);
  m.SetMacroSource(5, VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, 8));  // ignored

  m.SetMacroDestination(1, VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, 4));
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
  wide.QueryMacroOutputSource(1, source);  // the pass-through from input 1
  EXPECT_EQ(source.node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(source.chan, 11);
  VXOPlugInNode* inner = wide.CreateNode(mono.CreateUninstantiatedPlugIn());
  wide.Connect(inner, 0, 3);
  wide.QueryMacroOutputSource(3, source);
  EXPECT_EQ(source.node, inner->QueryUnderlyingNode());
  EXPECT_EQ(source.chan, 0);
  wide.Mute(4);
  wide.QueryMacroOutputSource(4, source);
  EXPECT_EQ(source.node, nullptr);
  EXPECT_EQ(source.chan, -1);
  wide.Disconnect(5);
  source = VXOPlugInGraphBase::NodeSourceTuple(inner, 9);
  wide.QueryMacroOutputSource(5, source);  // unconnected: left as given
  EXPECT_EQ(source.chan, 9);

  // A nested macro's node finds the top-level node at the end of its chain.
  VXOPlugInGraphMacro outer(1, 1, 1024, strip);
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
    EXPECT_EQ(m.QueryNthNode(0)->QueryPlugin()->QueryNthParameterValue(0), -12.0);
    EXPECT_EQ(m.QueryNthNode(0)->QueryPlugin()->QueryPlugInHost(), otherHost.get());
    EXPECT_EQ(m.QueryNthNode(0)->QueryUnderlyingNode()->QueryGraph(), target);
    EXPECT_EQ(m.QueryPasswordHash(), 13026498);
    EXPECT_TRUE(m.ReinstantiationFromStreamSucceeded());
  }
  // Destroyed, the macro takes its nodes and its switch out of the hosting graph.
  EXPECT_EQ(target->QueryNumberOfNodes(), 0);
}
