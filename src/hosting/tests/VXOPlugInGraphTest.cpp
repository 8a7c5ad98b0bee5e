/*
 * Drives a plug-in graph attached to a virtual host and checks both the graph's own state and the
 * tables a compile hands to that host. The usual path is: a type makes an instance, the graph
 * wraps it in a node, the node is instantiated on the host, connections are made, and the
 * resulting run order, routes, latencies and update count are compared. Edits outside a batch
 * compile at once, while those between AccumulateChanges and the matching last FlushChanges
 * compile together. The larger random tests compare the compile with a calculation made in the
 * test or with the graph's node-by-node analyses. The fixture shares one host and one set of types
 * within a test, so type flags and host slots carry over between the graphs built there.
 */
#include "hosting/VXOPlugInGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>

#include "GraphTestPlugIns.h"
#include "hosting/KDXGraphNotifier.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace {

using Table = std::vector<int32_t>;

// Counts callbacks by kind without passing them on to the base class. Only the totals matter, so a
// test can tell one batched notification from several.
class CountingNotifier : public KDXGraphNotifier {
 public:
  using KDXGraphNotifier::KDXGraphNotifier;
  void GraphChanged() override { ++changed; }
  void InputConnectionChanged() override { ++inputs; }
  void OutputConnectionChanged() override { ++outputs; }
  int changed = 0, inputs = 0, outputs = 0;
};

// Makes the release of a name reference visible: the destructor bumps a counter that belongs to
// the test. That counter must outlive the object, so tests declare it before any instance kept on
// the stack.
class CountedName : public VXOGraphSourceNameRef {
 public:
  explicit CountedName(int* deaths) : fDeaths(deaths) {}
  ~CountedName() override { ++*fDeaths; }
  int* fDeaths;
};

// A virtual host (52 static inputs, 8 static outputs, 128 dynamic slots)
// recording the tables its graph hands it.
struct Graph : ::testing::Test {
  // Members are built in declaration order and destroyed in reverse. The environment therefore
  // exists before the types that take its address, and the host declared further down goes away
  // while the environment and types are still alive.
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  // The last two arguments are the input and output counts, so twoToOne has two inputs and one
  // output, sink has no output and osc has no input. The tests rely on these counts when they
  // predict which slots a new node takes.
  test::GraphType mono{&group, &env, 'gmon', 1, 1};
  test::GraphType twoToOne{&group, &env, 'g2t1', 2, 1};
  test::GraphType stereo{&group, &env, 'gst2', 2, 2};
  test::GraphType sink{&group, &env, 'gsnk', 1, 0};
  test::GraphType osc{&group, &env, 'gosc', 0, 1};
  test::GraphType ducker{&group, &env, 'gdck', 3, 1};
  // The stream form finds the types again through the environment.
  test::ListGroup types{&env, test::kManufacturer};
  // A member initializer is used so that registration happens at a fixed point, after the type
  // list exists and before the host is created. The boolean has no other use than to give the
  // lambda a place to run.
  bool registered = [this] {
    for (test::GraphType* t : {&mono, &twoToOne, &stereo, &sink, &osc, &ducker}) types.Add(t);
    env.RegisterPlugInTypeGroup(&types);
    return true;
  }();
  // The host owns the graph; the raw pointer below is only a borrowed view and is valid as long as
  // the host is.
  std::unique_ptr<VXOPlugInVirtualProcessingHost> host = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* graph = host->QueryGraph();

  // A node for a new instance of the type, placed on the host unless asked not to.
  VXOPlugInNode* Add(test::GraphType& type, int32_t latency = 0, bool instantiate = true) {
    // The latency is set on the instance before the node exists, so the first compile that
    // includes the node already sees it. An instantiation error is reported as a test failure, but
    // the node is still returned.
    test::GraphPlugIn* p = type.Make();
    p->fLatency = latency;
    VXOPlugInNode* node = graph->CreateNode(p);
    if (instantiate) {
      EXPECT_EQ(node->Instantiate(), kVXONoError);
    }
    return node;
  }
  // Needs an instantiated node, because the slot number is read through the instance data without
  // a null check. This is the number found in run order tables and is separate from the node
  // number and from the graph's signal slots.
  static int32_t HostSlot(VXOPlugInNode* node) { return node->QueryPlugin()->QueryInstanceData()->fInstanceNumber; }
  // The downcast holds because the fixture's types make GraphPlugIn instances.
  static test::GraphPlugIn* Plug(VXOPlugInNode* node) { return static_cast<test::GraphPlugIn*>(node->QueryPlugin()); }
};

}  // namespace

TEST_F(Graph, SlotNumberingOfABoxGraph) {
  // Static inputs take slots 0 to 51 and the 128 dynamic slots follow, so 52 + 128 = 180 is the
  // first slot past both. The bit bucket comes next at 181, and the muted slot is the last dynamic
  // one, 179.
  EXPECT_EQ(graph->QueryAlwaysZeroSlot(), 180);
  EXPECT_EQ(graph->QueryBitBucketSlot(), 181);
  EXPECT_EQ(graph->QueryMutedSlot(), 179);
  // The static inputs and the muted slot are taken from the start, which leaves 52 to 178 for node
  // outputs. The always-zero slot is also where an unconnected static output is routed.
  for (int32_t s = 0; s < 52; ++s) EXPECT_TRUE(graph->QueryIsSlotAllocated(s)) << s;
  for (int32_t s = 52; s < 179; ++s) EXPECT_FALSE(graph->QueryIsSlotAllocated(s)) << s;
  EXPECT_TRUE(graph->QueryIsSlotAllocated(179));
  for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(graph->QueryOutputRoute(d), 180);
  EXPECT_EQ(graph->QuerySlotSource(7).node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(graph->QuerySlotSource(7).chan, 7);

  // Two inputs on the always-zero slot, the output on the lowest free slot.
  VXOPlugInNode* a = Add(twoToOne);
  EXPECT_EQ(a->QueryNthInputSlot(0), 180);
  EXPECT_EQ(a->QueryNthInputSlot(1), 180);
  EXPECT_EQ(a->QueryNthOutputSlot(0), 52);
  // The plug-in has been told the same slots as the node holds, including the always-zero slot for
  // inputs that nothing feeds.
  EXPECT_EQ(Plug(a)->QueryNthInputConnection(1), 180);
  EXPECT_EQ(Plug(a)->QueryNthOutputConnection(0), 52);
  VXOPlugInNode* b = Add(twoToOne);
  EXPECT_EQ(b->QueryNthOutputSlot(0), 53);
  EXPECT_EQ(HostSlot(a), 0);
  EXPECT_EQ(HostSlot(b), 1);

  // Removing a node frees its graph slot and its host slot, and renumbers.
  graph->RemoveNode(a);
  // The pointer serves only to ask whether a live node has that address. With a gone, b moves from
  // node number 1 to 0, yet its output slot and host slot stay as they were.
  EXPECT_FALSE(VXOPlugInNode::IsValidObject(a));
  EXPECT_EQ(b->QueryNodeNumber(), 0);
  EXPECT_FALSE(graph->QueryIsSlotAllocated(52));
  // Both kinds of slot are reused lowest first: the new node gets graph slot 52 and host slot 0,
  // the two that a gave back, instead of 54 and 2.
  VXOPlugInNode* c = Add(mono);
  EXPECT_EQ(c->QueryNthOutputSlot(0), 52);
  EXPECT_EQ(HostSlot(c), 0);

  // The same counts again: ConfigureIO changes nothing.
  c->ConfigureIO();
  EXPECT_EQ(c->QueryNthOutputSlot(0), 52);
  EXPECT_TRUE(graph->QueryIsSlotAllocated(52));
}

TEST_F(Graph, StaticInputOffsets) {
  // Each case sets both offsets and maps an input number to a slot. The first offset moves inputs
  // from 4 upward by 2, so 4 gives 6 while 3 stays 3. The second moves 10 to 18 but leaves 9
  // alone. Together they chain: 8 becomes 10, which then becomes 18. A result outside the 52
  // inputs gives -1.
  struct Case {
    bool trv2, dkt560;
    int32_t input, slot;
  } cases[] = {
      {false, false, 5, 5}, {true, false, 3, 3}, {true, false, 4, 6}, {true, false, 5, 7},
      {false, true, 9, 9}, {false, true, 10, 18}, {true, true, 8, 18}, {true, true, 44, -1},  // 62: not an input
      {false, false, 52, -1}, {false, false, -1, -1},
  };
  for (const Case& c : cases) {
    graph->SetTRV2Offset(c.trv2);
    graph->SetDKT560Offset(c.dkt560);
    EXPECT_EQ(graph->QueryStaticInputSlot(c.input), c.slot) << c.trv2 << c.dkt560 << " " << c.input;
  }
  // The offsets are state of the graph and stay in force for later connections, so they are set
  // again here for the part that goes through Connect.
  graph->SetDKT560Offset(false);
  graph->SetTRV2Offset(true);
  VXOPlugInNode* a = Add(mono);
  graph->Connect(5, a, 0);
  EXPECT_EQ(a->QueryNthInputSlot(0), 7);
  // The offset slot, not the requested input number, reaches both the node and the host: asking
  // for input 5 yields the entry 7, 7 after the leading count of 1.
  EXPECT_EQ(host->QueryLastInputRouteTable(), (Table{1, 7, 7}));
}

TEST_F(Graph, CompiledTablesOfSimpleGraphs) {
  graph->ClearGraph();
  // A table begins with its number of entries, so an empty one is a single 0 and not an empty
  // vector.
  EXPECT_EQ(host->QueryLastInputRouteTable(), Table{0});
  EXPECT_EQ(host->QueryLastOutputRouteTable(), Table{0});
  EXPECT_EQ(host->QueryLastRunOrderTable(), Table{0});

  graph->Connect(3, 1);
  // Input 3 is routed straight to output 1. The output table reads count, source slot, destination
  // output, giving 1, 3, 1. No node takes part, so the run order stays empty.
  EXPECT_EQ(host->QueryLastInputRouteTable(), (Table{1, 3, 3}));
  EXPECT_EQ(host->QueryLastOutputRouteTable(), (Table{1, 3, 1}));
  EXPECT_EQ(host->QueryLastRunOrderTable(), Table{0});
  // Latency -1 marks an output that nothing feeds, which differs from 0 for an output fed directly
  // by an input. The two compiles counted afterwards are those of ClearGraph and of the one valid
  // Connect.
  for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(graph->QueryOutputLatency(d), d == 1 ? 0 : -1) << d;
  EXPECT_EQ(host->QueryUpdateCount(), 2);

  // Connecting to an output that does not exist changes nothing.
  graph->Connect(3, 8);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 1);
  EXPECT_EQ(host->QueryUpdateCount(), 2);
  // Asking for a connection past the end gives null, here index 1 with a single record.
  EXPECT_EQ(graph->QueryNthConnection(1), nullptr);
}

TEST_F(Graph, ChainRunsInOrderAndAddsLatencies) {
  VXOPlugInNode* a = Add(mono, 64);
  VXOPlugInNode* b = Add(mono, 32);
  VXOPlugInNode* c = Add(mono, 7);  // unconnected
  // Without the batch, each of the three connections would compile by itself and the update count
  // checked below would be 3.
  graph->AccumulateChanges();
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, b, 0);
  graph->Connect(b, 0, 0);
  graph->FlushChanges();
  // Cardinality is the depth from the inputs: a is fed by a static input and gets 1, b is fed by a
  // and gets 2. The unconnected c keeps -1, and although it has a host slot it is missing from the
  // run order.
  EXPECT_EQ(a->QueryCardinality(), 1);
  EXPECT_EQ(b->QueryCardinality(), 2);
  EXPECT_EQ(c->QueryCardinality(), -1);
  EXPECT_FALSE(c->QueryIsRunnable());
  EXPECT_EQ(host->QueryLastRunOrderTable(), (Table{2, HostSlot(a), HostSlot(b)}));
  // Latencies add up along the path, 64 + 32 = 96. The 7 of c does not count because c is not on
  // it.
  EXPECT_EQ(graph->QueryOutputLatency(0), 96);
  EXPECT_EQ(host->QueryUpdateCount(), 1);  // one batch, one compile
  EXPECT_EQ(Plug(b)->QueryNthInputConnection(0), a->QueryNthOutputSlot(0));
}

TEST_F(Graph, SourcesSinksAndLoops) {
  // A source may start a path without any input, and a sink may end one without reaching a static
  // output. Without these flags neither node would be complete from input to output.
  osc.SetSource(true);
  sink.SetSink(true);
  VXOPlugInNode* fed = Add(sink);
  VXOPlugInNode* idle = Add(sink);  // a sink with nothing on its input
  VXOPlugInNode* o = Add(osc);
  graph->Connect(2, fed, 0);
  graph->Connect(o, 0, 4);
  EXPECT_EQ(fed->QueryCardinality(), 1);
  EXPECT_EQ(idle->QueryCardinality(), -1);
  EXPECT_EQ(o->QueryCardinality(), 0);
  EXPECT_EQ(graph->QueryOutputLatency(4), 0);
  // The source has cardinality 0 and so runs before the fed sink with cardinality 1, although the
  // sink was created first. In host slots the table is 2, 2, 0, where the first 2 is the count.
  EXPECT_EQ(host->QueryLastRunOrderTable(), (Table{2, HostSlot(o), HostSlot(fed)}));

  // A -> B -> A with input 0 into A and B out: the analysis ends.
  graph->ClearGraph();
  VXOPlugInNode* a = Add(twoToOne, 10);
  VXOPlugInNode* b = Add(mono, 5);
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, b, 0);
  graph->Connect(b, 0, a, 1);
  graph->Connect(b, 0, 0);
  // The edge back from b adds neither depth nor latency to a. Node a counts only its static input
  // and gets 1, b gets 2, and the output latency is 10 + 5 = 15, with the loop passed once.
  EXPECT_EQ(a->QueryCardinality(), 1);
  EXPECT_EQ(b->QueryCardinality(), 2);
  EXPECT_EQ(graph->QueryOutputLatency(0), 15);
}

// Random acyclic graphs: the run table holds exactly the nodes that reach an
// output and are reached from an input, in depth order (ties in node
// order), which is a topological order; each output's latency is the
// longest latency-weighted path into it. Checked against a computation of
// the test's own.
TEST_F(Graph, RandomAcyclicGraphsCompileToTopologicalOrderAndLongestPaths) {
  struct Input {
    int kind;  // 0 unconnected, 1 static input, 2 node output
    int from;
  };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    // Values come straight from the generator by remainder instead of a standard distribution,
    // whose results may differ between library implementations. A seed named in a failure message
    // therefore gives the same graph everywhere.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    graph->ClearGraph();
    const int n = 2 + pick(24);
    std::vector<VXOPlugInNode*> nodes;
    std::vector<int> latency;
    std::vector<std::array<Input, 2>> wiring(static_cast<size_t>(n));
    std::vector<Input> outputs(8);
    // Nodes and wiring go in as one batch, so the tables read afterwards come from one compile of
    // the finished graph and not from a partly wired one.
    graph->AccumulateChanges();
    for (int v = 0; v < n; ++v) {
      latency.push_back(pick(100));
      nodes.push_back(Add(twoToOne, latency.back()));
    }
    for (int v = 0; v < n; ++v) {
      for (int i = 0; i < 2; ++i) {
        const int r = pick(10);
        Input in{0, -1};
        if (r >= 2 && r < 5) in = {1, pick(52)};
        // Sources are drawn from nodes with a lower number, which rules out loops and makes node
        // order topological. Node 0 has none before it, so a draw of 5 or more leaves its input
        // unconnected.
        if (r >= 5 && v > 0) in = {2, pick(v)};
        wiring[size_t(v)][size_t(i)] = in;
        if (in.kind == 1) graph->Connect(in.from, nodes[size_t(v)], i);
        if (in.kind == 2) graph->Connect(nodes[size_t(in.from)], 0, nodes[size_t(v)], i);
      }
    }
    for (int d = 0; d < 8; ++d) {
      const int r = pick(10);
      Input in{0, -1};
      if (r < 2) in = {1, pick(52)};
      if (r >= 4) in = {2, pick(n)};
      outputs[size_t(d)] = in;
      if (in.kind == 1) graph->Connect(in.from, d);
      if (in.kind == 2) graph->Connect(nodes[size_t(in.from)], 0, d);
    }
    graph->FlushChanges();

    // Reached from an output: walk back from every output's node.
    std::vector<bool> visited(static_cast<size_t>(n), false);
    // An explicit stack walks backwards through the recorded wiring. Nodes can be pushed more than
    // once when they feed several places, and the visited test drops the repeats.
    std::vector<int> stack;
    for (const Input& o : outputs)
      if (o.kind == 2) stack.push_back(o.from);
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (visited[size_t(v)]) continue;
      visited[size_t(v)] = true;
      for (const Input& in : wiring[size_t(v)])
        if (in.kind == 2) stack.push_back(in.from);
    }
    // Depth and latency in node order, which is topological here.
    std::vector<int> depth(static_cast<size_t>(n), -1), longest(static_cast<size_t>(n), 0);
    for (int v = 0; v < n; ++v) {
      int deepest = -1, before = 0;
      for (const Input& in : wiring[size_t(v)]) {
        // A static input counts as depth 0, so a node fed only by one gets depth 1. If one input
        // is static and the other comes from a node at depth 3, the result is 4. An unreached
        // predecessor contributes -1 and so does not make its successor reachable.
        if (in.kind == 1) deepest = std::max(deepest, 0);
        if (in.kind == 2) {
          deepest = std::max(deepest, depth[size_t(in.from)]);
          before = std::max(before, longest[size_t(in.from)]);
        }
      }
      if (visited[size_t(v)] && deepest >= 0) depth[size_t(v)] = deepest + 1;
      // Latency is summed for nodes that will not run too. An output fed by a node with no inputs
      // and latency 40 reports 40, even though that node has depth -1 and is absent from the run
      // table.
      longest[size_t(v)] = before + latency[size_t(v)];
    }
    Table expected{0};
    // Depths cannot exceed n, since each level on a path needs a node of its own. Scanning nodes
    // in order within a level gives the tie order the compile must produce.
    for (int level = 1; level <= n; ++level)
      for (int v = 0; v < n; ++v)
        if (depth[size_t(v)] == level) expected.push_back(HostSlot(nodes[size_t(v)]));
    expected[0] = int32_t(expected.size() - 1);
    // A mismatch stops the test here, because the position checks below use the expected table and
    // say something about the host's table only when the two are equal.
    ASSERT_EQ(host->QueryLastRunOrderTable(), expected) << "seed " << seed;

    std::map<int32_t, size_t> position;
    for (size_t k = 1; k < expected.size(); ++k) position[expected[k]] = k;
    for (int v = 0; v < n; ++v) {
      if (position.count(HostSlot(nodes[size_t(v)])) == 0) continue;
      for (const Input& in : wiring[size_t(v)])
        if (in.kind == 2 && position.count(HostSlot(nodes[size_t(in.from)])) != 0) {
          // The order is checked a second time directly on the edges, independent of the depth
          // rule: a running source must come before the running node it feeds. Edges from nodes
          // left out of the table are skipped.
          EXPECT_LT(position[HostSlot(nodes[size_t(in.from)])], position[HostSlot(nodes[size_t(v)])]);
        }
    }
    for (int d = 0; d < 8; ++d) {
      const Input& o = outputs[size_t(d)];
      // Three cases: unconnected gives -1, a static input gives 0, and a node gives its longest
      // path, including the node's own latency.
      const int want = o.kind == 0 ? -1 : o.kind == 1 ? 0 : longest[size_t(o.from)];
      EXPECT_EQ(graph->QueryOutputLatency(d), want) << "seed " << seed << " output " << d;
    }
  }
}

TEST_F(Graph, ConnectingReplacesTheOldSourceAndRecompilesOnce) {
  VXOPlugInNode* a = Add(mono);
  VXOPlugInNode* b = Add(twoToOne);
  VXOPlugInNode* c = Add(mono);
  graph->Connect(c, 0, b, 1);
  const int32_t before = host->QueryUpdateCount();
  // Drops what b heard during setup, so the comparison below sees only the effect of replacing c
  // by a.
  Plug(b)->fInputsHeard.clear();
  graph->Connect(a, 0, b, 1);
  EXPECT_EQ(host->QueryUpdateCount(), before + 1);
  ASSERT_EQ(graph->QueryNumberOfConnections(), 1);
  const auto* record = graph->QueryNthConnection(0);
  EXPECT_EQ(record->src, a);
  EXPECT_EQ(record->dst, b);
  EXPECT_EQ(record->in, 1);
  // The plug-in hears one change, straight to the new slot. A passage through the always-zero slot
  // would show up as an additional pair in this list.
  EXPECT_EQ(Plug(b)->fInputsHeard, (std::vector<std::pair<int32_t, int32_t>>{{1, a->QueryNthOutputSlot(0)}}));

  // One output feeding three destinations: all go back to the always-zero slot.
  graph->Connect(a, 0, b, 0);
  graph->Connect(a, 0, c, 0);
  graph->Connect(a, 0, 6);
  graph->DisconnectAllInputsFedByNode(a, 0);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 0);
  EXPECT_EQ(b->QueryNthInputSlot(0), 180);
  EXPECT_EQ(b->QueryNthInputSlot(1), 180);
  EXPECT_EQ(c->QueryNthInputSlot(0), 180);
  EXPECT_FALSE(graph->QueryIsStaticOutputConnected(6));

  // A removed node is no endpoint any more, and its records went with it.
  graph->Connect(c, 0, 2);
  graph->RemoveNode(c);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 0);
  EXPECT_FALSE(graph->QueryIsStaticOutputConnected(2));
  graph->Connect(c, 0, 3);
  // The tuple form of Connect has to reject the removed node just as the plain form does, hence
  // both are tried.
  graph->Connect(VXOPlugInGraphBase::NodeSourceTuple(c, 0), VXOPlugInGraphBase::NodeDestinationTuple(b, 0));
  EXPECT_EQ(graph->QueryNumberOfConnections(), 0);
  graph->RemoveNode(c);  // not in the graph: only a notification
  EXPECT_EQ(graph->QueryNumberOfNodes(), 2);
}

TEST_F(Graph, MuteKeepsTheOutputInTheTableFromTheMutedSlot) {
  graph->Connect(2, 5);
  int deaths = 0;
  graph->SetStaticOutputSourceNameRef(5, new CountedName(&deaths));
  graph->Mute(5);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 0);
  EXPECT_TRUE(graph->QueryIsStaticOutputConnected(5));
  // Muting removes the connection record but keeps output 5 in the route table, now fed from slot
  // 179. The output thus still counts as connected and the host goes on writing to it. The name of
  // the old source is released in the same step.
  EXPECT_EQ(host->QueryLastOutputRouteTable(), (Table{1, 179, 5}));
  const int32_t compiles = host->QueryUpdateCount();
  // Muted outputs become unconnected in the graph without a compile, so the host keeps its
  // previous table until the next one.
  graph->DisconnectMutedOutputs();
  EXPECT_FALSE(graph->QueryIsStaticOutputConnected(5));
  EXPECT_EQ(host->QueryUpdateCount(), compiles);
  // Only output 5 was ever in use, so the lowest free output is 0.
  EXPECT_EQ(graph->QueryNextUnallocatedStaticOutput(), 0);
}

TEST_F(Graph, SourceNameReferences) {
  int deaths = 0;
  auto* name = new CountedName(&deaths);
  graph->SetStaticOutputSourceNameRef(1, name);
  // Setting the same object must not release it first, or the stored pointer would be left
  // dangling. Replacing it with null does release it.
  graph->SetStaticOutputSourceNameRef(1, name);  // the same again: kept
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(graph->QueryStaticOutputSourceNameRef(1), name);
  graph->SetStaticOutputSourceNameRef(1, nullptr);
  EXPECT_EQ(deaths, 1);
  // This one lives on the stack, so the graph must not take ownership of it. It goes out of scope
  // before the counter it refers to, since the counter was declared earlier.
  CountedName outside(&deaths);
  graph->SetStaticOutputSourceNameRef(8, &outside);  // no output 8: nothing stored
  EXPECT_EQ(graph->QueryStaticOutputSourceNameRef(8), nullptr);

  // Disconnecting an output drops its name.
  graph->Connect(0, 3);
  graph->SetStaticOutputSourceNameRef(3, new CountedName(&deaths));
  graph->Disconnect(3);
  EXPECT_EQ(deaths, 2);
  KDXString s;
  // The qualified call bypasses virtual dispatch and reads the base class's default name.
  EXPECT_STREQ(outside.VXOGraphSourceNameRef::QueryBaseName(s), "Unknown");
  EXPECT_STREQ(outside.QuerySubPathName(s), "");
}

TEST_F(Graph, ChangeLockDefersCompileAndInputConnections) {
  VXOPlugInNode* a = Add(mono);
  VXOPlugInNode* b = Add(mono);
  // Clears the host's counters and tables left by setup, so that the zero count and the empty
  // table checked below show that nothing was compiled while locked.
  host->ClearRecords();
  Plug(b)->fInputsHeard.clear();
  graph->AccumulateChanges();
  graph->AccumulateChanges();
  graph->Connect(0, b, 0);
  // This replaces the connection made just before it. The pending list keeps one entry per input,
  // so input 0 is listed once and the plug-in later hears only a's slot, never the static input 0.
  graph->Connect(a, 0, b, 0);
  EXPECT_EQ(b->QueryNthInputSlot(0), a->QueryNthOutputSlot(0));  // at once in the node
  EXPECT_TRUE(Plug(b)->fInputsHeard.empty());                    // not yet in the plug-in
  ASSERT_EQ(graph->QueryPendingConnections().size(), 1u);
  EXPECT_TRUE(graph->QueryPendingGraphChanges());
  // The first flush only undoes one level of the lock. Compile and pending connections wait for
  // the second, which matches the outer AccumulateChanges.
  graph->FlushChanges();
  EXPECT_EQ(host->QueryUpdateCount(), 0);
  EXPECT_TRUE(host->QueryLastRunOrderTable().empty());
  graph->FlushChanges();
  EXPECT_EQ(host->QueryUpdateCount(), 1);
  EXPECT_EQ(Plug(b)->fInputsHeard, (std::vector<std::pair<int32_t, int32_t>>{{0, a->QueryNthOutputSlot(0)}}));
  EXPECT_TRUE(graph->QueryPendingConnections().empty());
  EXPECT_FALSE(graph->QueryPendingGraphChanges());

  // If an unmatched flush took the count below 0, the next AccumulateChanges would only bring it
  // back to 0 and would not lock.
  graph->FlushChanges();  // not locked: nothing, and the count stays at 0
  EXPECT_FALSE(graph->QueryLocked());
  EXPECT_EQ(host->QueryUpdateCount(), 1);
  EXPECT_EQ(host->QueryDeallocationNesting(), 0);

  // A node removed while locked leaves no pending connection behind.
  graph->AccumulateChanges();
  // The pending entry refers to b. If it survived the removal, the flush would pass a connection
  // to a plug-in that is already gone.
  graph->Connect(1, b, 0);
  graph->RemoveNode(b);
  EXPECT_TRUE(graph->QueryPendingConnections().empty());
  graph->FlushChanges();
}

TEST_F(Graph, NotifierSeesOneChangePerCompileAndNoneWhileLocked) {
  CountingNotifier notifier(graph);
  Add(mono);  // a new unconnected node: one change, no compile
  EXPECT_EQ(notifier.changed, 1);
  EXPECT_EQ(host->QueryUpdateCount(), 0);

  graph->Connect(0, 0);
  EXPECT_EQ(notifier.changed, 2);
  EXPECT_EQ(host->QueryUpdateCount(), 1);

  graph->AccumulateChanges();
  // Two levels show that the inner flush sends nothing. The three edits inside the lock end in one
  // further change, from 2 to 3, and one further compile, from 1 to 2.
  graph->AccumulateChanges();
  graph->Connect(1, 1);
  Add(mono);
  graph->Connect(2, 2);
  graph->FlushChanges();
  EXPECT_EQ(notifier.changed, 2);
  graph->FlushChanges();
  EXPECT_EQ(notifier.changed, 3);
  EXPECT_EQ(host->QueryUpdateCount(), 2);

  // Codes sent directly to the centre reach the connection callbacks, one for outputs and one for
  // inputs. The change count stays at 3 and nothing is compiled.
  graph->QueryNotificationCenter()->Notify(1);
  graph->QueryNotificationCenter()->Notify(2);
  graph->QueryNotificationCenter()->Notify(3);
  EXPECT_EQ(notifier.outputs, 1);
  EXPECT_EQ(notifier.inputs, 1);
  EXPECT_EQ(notifier.changed, 3);
}

TEST_F(Graph, NestedBatchesFreeNothingUntilTheLastFlush) {
  VXO065Heap heap("DM Heap", 0, 0x40, false);
  bool ok = false;
  const int32_t address = heap.allocate(4, "plug", &ok);
  ASSERT_TRUE(ok);
  graph->AccumulateChanges();
  graph->AccumulateChanges();
  EXPECT_EQ(host->QueryDeallocationNesting(), 2);
  // A block put on the host's list is still in use in the heap. It goes back only when the nesting
  // of 2 has returned to 0, so the block survives the first flush.
  host->QueryDeallocationList().push_back({&heap, address});  // a host's heap deferring a free
  graph->FlushChanges();
  EXPECT_EQ(heap.QueryUsedBlocks().size(), 1u);
  graph->FlushChanges();
  EXPECT_TRUE(heap.QueryUsedBlocks().empty());
}

TEST_F(Graph, SidechainDetection) {
  // Marks the ducker's third input, index 2, as the sidechain. A node whose inputs have no such
  // type reports -1 as the index, so callers can tell it from input 0.
  ducker.SetInputType(2, kVXOIOSideChain);
  VXOPlugInNode* d = Add(ducker);
  EXPECT_TRUE(d->QueryHasSidechainInput());
  EXPECT_EQ(d->QuerySidechainInput(), 2);
  VXOPlugInNode* m = Add(stereo);
  EXPECT_FALSE(m->QueryHasSidechainInput());
  EXPECT_EQ(m->QuerySidechainInput(), -1);
}

TEST_F(Graph, RunTableHoldsMoreNodesThanItStartsWith) {
  sink.SetSink(true);
  graph->AccumulateChanges();
  std::vector<VXOPlugInNode*> nodes;
  for (int k = 0; k < 140; ++k) {
    nodes.push_back(Add(sink));
    // The remainder keeps the input number within the 52 static inputs. Since a sink has no
    // outputs, 140 nodes fit although the graph has only 128 dynamic slots.
    graph->Connect(k % 52, nodes.back(), 0);
  }
  graph->FlushChanges();
  const Table& run = host->QueryLastRunOrderTable();
  ASSERT_EQ(run.size(), 141u);
  EXPECT_EQ(run[0], 140);
  // All nodes sit at depth 1, so the tie rule alone decides and they must appear in the order they
  // were created, after the leading count.
  for (int k = 0; k < 140; ++k) EXPECT_EQ(run[size_t(k + 1)], HostSlot(nodes[size_t(k)]));
}

TEST_F(Graph, UninstantiatedNodesAreLeftOutAndAssertStateReplacesThem) {
  VXOPlugInNode* a = Add(mono, 0, false);
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, 0);
  // The analysis works on the wiring and gives the node a depth, but without an instance there is
  // no host slot to put in the table, so the table stays empty.
  EXPECT_EQ(a->QueryCardinality(), 1);
  EXPECT_EQ(host->QueryLastRunOrderTable(), Table{0});
  EXPECT_EQ(a->Instantiate(), kVXONoError);
  EXPECT_EQ(Plug(a)->QueryNthInputConnection(0), 0);  // learns the slots it held
  graph->AssertState();  // rebuilt through the stream form: a new node and instance
  ASSERT_EQ(graph->QueryNumberOfNodes(), 1);
  // The old pointer must not be used after the rebuild, so the node is fetched again. The event
  // list shows the old instance leaving slot 0 before the new one takes it, and both connections
  // survive.
  a = graph->QueryNthNode(0);
  EXPECT_EQ(host->QueryLastRunOrderTable(), (Table{1, HostSlot(a)}));
  EXPECT_EQ(host->QueryEvents(), (std::vector<std::string>{"instantiate 0", "deinstantiate 0", "instantiate 0"}));
  EXPECT_EQ(graph->QueryNumberOfConnections(), 2);

  VXOPlugInGraphBase loose(2, 2, 4);
  test::GraphPlugIn* p = mono.Make();
  VXOPlugInNode* n = loose.CreateNode(p);
  // A graph built without a host has nowhere to place an instance, and the node reports this as an
  // error code.
  EXPECT_EQ(n->Instantiate(), -2003);  // no host, no hosting graph
}

TEST_F(Graph, GrowingTheDynamicSlotsMovesTheAlwaysZeroSlot) {
  VXOPlugInNode* a = Add(mono);
  // With two more dynamic slots the special slots move up: 52 + 130 = 182 for always-zero and 181
  // for muted. Whatever pointed at the old always-zero slot, unconnected inputs and outputs alike,
  // has to follow, or it would read a slot that a node may now write.
  graph->UpdateNumberOfDynamicSlots(130);
  EXPECT_EQ(graph->QueryAlwaysZeroSlot(), 182);
  EXPECT_EQ(graph->QueryMutedSlot(), 181);
  EXPECT_TRUE(graph->QueryIsSlotAllocated(179));  // the old muted slot stays taken
  EXPECT_EQ(graph->QueryOutputRoute(0), 182);
  EXPECT_EQ(a->QueryNthInputSlot(0), 182);
  // The old always-zero slot is now an ordinary slot for a new output.
  VXOPlugInNode* b = Add(stereo);
  // Node a holds slot 52, so the new node's first output takes the next free one, 53.
  EXPECT_EQ(b->QueryNthOutputSlot(0), 53);
  EXPECT_NE(a->QueryNthInputSlot(0), 180);
}

TEST_F(Graph, HostSideEvaluationRunsHostBasedPlugInsInOrder) {
  graph->SetBlockSize(4);
  // Set on the type before the instances are made, so that both mono nodes are processed on the
  // host side.
  mono.fHostBased = true;
  VXOPlugInNode* a = Add(mono);
  VXOPlugInNode* b = Add(mono);
  VXOPlugInNode* idle = Add(twoToOne);
  graph->Connect(1, a, 0);
  graph->Connect(a, 0, b, 0);
  graph->Connect(b, 0, 0);
  graph->Connect(1, 1);
  graph->Mute(2);
  // The arguments are frames and then channels: 4 frames with 2 input channels, and 3 output
  // channels for the three outputs used here.
  VXOBufferList* in = VXOAllocateBufferList(4, 2);
  VXOBufferList* out = VXOAllocateBufferList(4, 3);
  for (int f = 0; f < 4; ++f) in->buffers[1][f] = float(f + 1);
  // Starts with a value other than zero, so the later check proves that muting writes zeros and
  // does not merely leave the buffer alone.
  out->buffers[2][0] = 9.0f;
  EXPECT_EQ(graph->RunGraph(in, out), 101);  // the last Process result: b's
  for (int f = 0; f < 4; ++f) {
    // Each mono plug-in doubles its input, so the chain of two gives a factor of 4: input 3
    // becomes 6 after a and 12 after b. Output 1 bypasses both and is an exact copy.
    EXPECT_EQ(out->buffers[0][f], 4.0f * float(f + 1));
    EXPECT_EQ(out->buffers[1][f], float(f + 1));
  }
  EXPECT_EQ(out->buffers[2][0], 0.0f);  // muted: zeros
  EXPECT_EQ(Plug(a)->fProcessCount, 1);
  // The node without connections is not run, which shows that evaluation follows the run order and
  // not the node list.
  EXPECT_EQ(Plug(idle)->fProcessCount, 0);
  VXODeallocateBufferList(in);
  VXODeallocateBufferList(out);
}

TEST_F(Graph, StaticNamesAndFactories) {
  VXOPlugInGraphBase base(8, 8, 0);
  // Default names count from 1 while indexes count from 0, so index 4 is called Input 5.
  EXPECT_STREQ(base.QueryNthStaticInputName(4), "Input 5");
  EXPECT_STREQ(base.QueryNthStaticOutputHWName(0), "Output 1");
  const char* const names[] = {"Mic 1", "Mic 2"};
  VXOPlugInGraphBase two(2, 0, 4);
  two.SetStaticInputNames(names);
  EXPECT_STREQ(two.QueryNthStaticInputName(1), "Mic 2");
  EXPECT_STREQ(graph->QueryNthStaticInputName(0), "Input 1");
  EXPECT_STREQ(graph->GetFactoryName(), "VXOPlugInGraph");
  std::unique_ptr<VXOPlugInGraphBase> made(VXOPlugInGraphBase_Factory());
  // A graph from the factory has no inputs and no dynamic slots, so its always-zero slot is 0. The
  // bare node has no outputs either and answers -1 for one instead of a slot number.
  EXPECT_EQ(made->QueryAlwaysZeroSlot(), 0);
  std::unique_ptr<VXOPlugInNode> node(VXOPlugInNode_Factory());
  EXPECT_EQ(node->QueryNumWiredInputs(), 0);
  EXPECT_EQ(node->QueryNthOutputSlot(0), -1);
}

TEST_F(Graph, APlugInIsOwnedByEachLiveNodeThatIsNotUnderlying) {
  VXOPlugInNode* a = Add(mono);
  VXOPlugIn* p = a->QueryPlugin();
  // The second argument names a node to leave out of the search. This lets a node ask whether
  // someone other than itself still owns the plug-in.
  EXPECT_TRUE(VXOPlugInNode::IsPlugInOwned(p, nullptr));
  EXPECT_FALSE(VXOPlugInNode::IsPlugInOwned(p, a));
  {
    // A second node around the same instance makes two owners. Setting the underlying flag takes
    // this node out of the count and clearing it puts the node back.
    auto second = std::make_unique<VXOPlugInNode>(p, nullptr, 7);
    EXPECT_TRUE(VXOPlugInNode::IsPlugInOwned(p, a));
    second->SetIsUnderlyingNode(true);
    EXPECT_FALSE(VXOPlugInNode::IsPlugInOwned(p, a));
    second->SetIsUnderlyingNode(false);
    EXPECT_TRUE(VXOPlugInNode::IsPlugInOwned(p, a));
    // Needed before the scope ends: both nodes hold p, and it must remain alive for a, which is
    // used again below.
    second->ForgetPlugIn();  // goes without deleting p
    EXPECT_FALSE(VXOPlugInNode::IsPlugInOwned(p, a));
  }
  a->SetIsUnderlyingNode(true);
  EXPECT_FALSE(VXOPlugInNode::IsPlugInOwned(p, nullptr));
  a->SetIsUnderlyingNode(false);
  graph->RemoveNode(a);  // and its plug-in
  EXPECT_FALSE(VXOPlugInNode::IsPlugInOwned(p, nullptr));
}

namespace {

// A graph that can also run the analyses node by node, through each node's
// own marks (what the compile does when a node outside the graph writes a slot).
class NodeByNodeGraph : public VXOPlugInGraph {
 public:
  using VXOPlugInGraph::VXOPlugInGraph;
  void AnalyzeNodeByNode() {
    AnalyzeGraphNodeByNode();
    AnalyzeGraphLatencyNodeByNode();
  }
};

// Everything the analyses leave: each node's marks, the run order, the
// output latencies.
struct Analysis {
  // One row per node in node order: visited, complete and cardinality, followed by the same three
  // for latency. The defaulted comparison covers all three vectors, so a difference in a single
  // mark fails a test.
  std::vector<std::array<int32_t, 6>> marks;
  std::vector<int32_t> runOrder;
  std::vector<int32_t> latencies;
  bool operator==(const Analysis&) const = default;
};

// Stores node numbers instead of pointers, so the result is a plain value that stays comparable
// after the marks are overwritten by another analysis.
Analysis Left(VXOPlugInGraphBase& g) {
  Analysis a;
  for (int32_t k = 0; k < g.QueryNumberOfNodes(); ++k) {
    VXOPlugInNode* n = g.QueryNthNode(k);
    a.marks.push_back({n->QueryIsVisited(), n->QueryIsComplete(), n->QueryCardinality(), n->QueryIsVisitedLatency(),
                       n->QueryIsCompleteLatency(), n->QueryCardinalityLatency()});
  }
  for (VXOPlugInNode* n : g.QueryNodeRunOrder()) a.runOrder.push_back(n->QueryNodeNumber());
  for (int32_t d = 0; d < g.QueryNumStaticOutputs(); ++d) a.latencies.push_back(g.QueryOutputLatency(d));
  return a;
}

}  // namespace

TEST_F(Graph, TheCompileLeavesWhatTheNodeByNodeAnalysesLeaveLoopsAndAll) {
  osc.SetSource(true);
  sink.SetSink(true);
  test::GraphType* kinds[] = {&mono, &twoToOne, &stereo, &sink, &osc, &ducker};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Sits on the fixture's host but is a graph of its own. Its 400 dynamic slots are ample for at
    // most 30 nodes with at most two outputs each.
    NodeByNodeGraph g(52, 8, 400, host.get());
    const int n = 1 + pick(30);
    std::vector<VXOPlugInNode*> nodes;
    g.AccumulateChanges();
    for (int v = 0; v < n; ++v) {
      test::GraphPlugIn* p = kinds[pick(6)]->Make();
      // Now and then a latency of -1 or -2, which the walks take as marks.
      p->fLatency = pick(12) == 0 ? -1 - pick(2) : pick(50);
      nodes.push_back(g.CreateNode(p));
      nodes.back()->Instantiate();
    }
    // Mostly forward, sometimes backward (loops, a node feeding itself).
    for (int v = 0; v < n; ++v)
      for (int32_t i = 0; i < nodes[size_t(v)]->QueryNumWiredInputs(); ++i) {
        const int r = pick(12);
        if (r < 2) continue;
        if (r < 4) {
          g.Connect(pick(52), nodes[size_t(v)], i);
          continue;
        }
        // Draws 4 to 10 pick an earlier node, and 11 picks any node, including the node itself or
        // a later one. Node 0 has no earlier node, so it draws from the whole graph each time it
        // gets here.
        const int from = r < 11 && v > 0 ? pick(v) : pick(n);
        VXOPlugInNode* src = nodes[size_t(from)];
        // Nodes without outputs, such as sinks, cannot be a source. The input then stays
        // unconnected, which also keeps the draw from dividing by zero.
        if (src->QueryNumWiredOutputs() > 0) g.Connect(src, pick(src->QueryNumWiredOutputs()), nodes[size_t(v)], i);
      }
    for (int32_t d = 0; d < 8; ++d) {
      const int r = pick(10);
      VXOPlugInNode* src = nodes[size_t(pick(n))];
      if (r < 2) g.Connect(pick(52), d);
      else if (r < 8 && src->QueryNumWiredOutputs() > 0) g.Connect(src, 0, d);
    }
    g.FlushChanges();
    // Must be taken before the node-by-node analyses run, because they write to the same marks,
    // run order and latencies.
    const Analysis compiled = Left(g);
    g.AnalyzeNodeByNode();
    EXPECT_EQ(compiled, Left(g)) << "seed " << seed;
    // Each analysis on its own leaves the same.
    g.AnalyzeGraph();
    g.AnalyzeGraphLatency();
    EXPECT_EQ(compiled, Left(g)) << "seed " << seed;
    g.ClearGraph();
  }
}

// The compile keeps what it read of the wiring from one compile to the
// next. After every kind of edit, and after changes the graph is not told
// of (a latency, a type turned source or sink, an instance gone, the marks
// overwritten), compiling again leaves what the node-by-node analyses of the
// graph as it now is leave, and hands the host that run order's table.
TEST_F(Graph, EveryCompileAfterAnEditLeavesWhatTheNodeByNodeAnalysesLeave) {
  test::GraphType* kinds[] = {&mono, &twoToOne, &stereo, &sink, &osc};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // The types belong to the fixture and edits below switch these flags, so they are reset to
    // make each seed independent of the one before.
    osc.SetSource(false);
    sink.SetSink(false);
    NodeByNodeGraph g(52, 8, 400, host.get());
    auto node = [&]() { return g.QueryNthNode(pick(g.QueryNumberOfNodes())); };
    auto add = [&]() {
      test::GraphPlugIn* p = kinds[pick(5)]->Make();
      p->fLatency = pick(40);
      g.CreateNode(p)->Instantiate();
    };
    auto connectInput = [&](VXOPlugInNode* dst) {
      if (dst->QueryNumWiredInputs() == 0) return;
      const int32_t in = pick(dst->QueryNumWiredInputs());
      VXOPlugInNode* src = node();
      // Mostly forward in node order, now and then backward or a loop.
      if (pick(4) == 0) {
        g.Connect(pick(52), dst, in);
      } else if (src->QueryNumWiredOutputs() > 0 &&
                 (pick(6) == 0 || src->QueryNodeNumber() < dst->QueryNodeNumber())) {
        g.Connect(src, pick(src->QueryNumWiredOutputs()), dst, in);
      }
    };
    g.AccumulateChanges();
    for (int v = 0, n = 2 + pick(20); v < n; ++v) add();
    for (int e = 0; e < 3 * g.QueryNumberOfNodes(); ++e) connectInput(node());
    for (int32_t d = 0; d < 8; ++d)
      if (VXOPlugInNode* src = node(); src->QueryNumWiredOutputs() > 0) g.Connect(src, 0, d);
    g.FlushChanges();
    for (int step = 0; step < 60; ++step) {
      const int edit = pick(12);
      // A step removes at most one node, so adding one here is enough to have two again. It comes
      // before the compile count is read, so that the count reflects the edit alone.
      if (g.QueryNumberOfNodes() < 2) add();
      const int32_t compiles = host->QueryUpdateCount();
      VXOPlugInNode* some = node();
      switch (edit) {
        case 0: connectInput(some); break;
        case 1:
          if (some->QueryNumWiredInputs() > 0) g.Disconnect(some, pick(some->QueryNumWiredInputs()));
          break;
        case 2:
          if (some->QueryNumWiredOutputs() > 0) g.Connect(some, 0, pick(8));
          break;
        case 3: pick(2) ? g.Mute(pick(8)) : g.Disconnect(pick(8)); break;
        case 4: g.RemoveNode(some); break;
        case 5: {  // a node fed by a static input feeding one before it: no loop, not in node order
          add();
          // The new node is last in node order and is fed by at most a static input, so feeding an
          // earlier node cannot close a loop. It does force the compile to find the right order by
          // depth, since node order would be wrong.
          VXOPlugInNode* last = g.QueryNthNode(g.QueryNumberOfNodes() - 1);
          if (last->QueryNumWiredInputs() > 0) g.Connect(pick(52), last, 0);
          if (last->QueryNumWiredOutputs() > 0 && some->QueryNumWiredInputs() > 0)
            g.Connect(last, 0, some, pick(some->QueryNumWiredInputs()));
          break;
        }
        case 6:  // a batch
          g.AccumulateChanges();
          add();
          connectInput(node());
          connectInput(node());
          g.FlushChanges();
          break;
        case 7:
          // The latency is changed directly on the plug-in and the graph is only told that
          // something changed. A compile that kept the old latency with its stored wiring would
          // fail the comparison.
          Plug(some)->fLatency = pick(40);
          g.GraphChanged();
          break;
        case 8:
          pick(2) ? osc.SetSource(!osc.QueryIsSource()) : sink.SetSink(!sink.QueryIsSink());
          g.GraphChanged();
          break;
        case 9:
          some->QueryPlugin()->QueryInstanceData() != nullptr ? some->Deinstantiate() : some->Instantiate();
          g.GraphChanged();
          break;
        case 10:
          // Writes false marks and impossible depths to a node. The compile has to start from
          // fresh marks, otherwise 77 or 78 would show up in the result.
          some->SetAnalysisMarks(true, false, 77);
          some->SetLatencyMarks(false, true, 78);
          g.GraphChanged();
          break;
        default: g.GraphChanged(); break;
      }
      // An edit that changed nothing, or only added a node, compiles nothing.
      if (host->QueryUpdateCount() == compiles) g.GraphChanged();
      const Analysis compiled = Left(g);
      const Table table = host->QueryLastRunOrderTable();
      g.AnalyzeNodeByNode();
      ASSERT_EQ(compiled, Left(g)) << "seed " << seed << " step " << step << " edit " << edit;
      // Rebuilds the table from the run order left by the reference analysis. Nodes without a
      // depth or without an instance are skipped, since the host has nothing to run for them.
      Table expected{0};
      for (VXOPlugInNode* n : g.QueryNodeRunOrder())
        if (n->QueryCardinality() != -1 && n->QueryPlugin()->QueryInstanceData() != nullptr)
          expected.push_back(HostSlot(n));
      expected[0] = int32_t(expected.size() - 1);
      ASSERT_EQ(table, expected) << "seed " << seed << " step " << step << " edit " << edit;
    }
    g.ClearGraph();
  }
}
