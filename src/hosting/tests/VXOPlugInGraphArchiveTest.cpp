// The object-archive form of a host with its graph, in both of the
// archiver's forms: the run table at 129 words or its real length, the
// node's attribute block in hex, the host's own fields and the checks that
// keep a bad read from changing a host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GraphTestPlugIns.h"
#include "HostingTestSupport.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace {

// Turns a factory name found in an archive into a new object of that class. An unknown name
// returns false and leaves made as it was.
bool Lookup(const char* name, QVMadeObject& made) {
  const std::string n = name;
  if (n == "VXOPlugInProcessingHost_Factory") made = QVMake(VXOPlugInProcessingHost_Factory());
  else if (n == "VXOPlugInGraph_Factory") made = QVMake(VXOPlugInGraph_Factory());
  else if (n == "VXOPlugInGraphBase_Factory") made = QVMake(VXOPlugInGraphBase_Factory());
  else if (n == "VXOPlugInGraphMacro_Factory") made = QVMake(VXOPlugInGraphMacro_Factory());
  else if (n == "VXOPlugInNode_Factory") made = QVMake(VXOPlugInNode_Factory());
  else if (n == "VXOGraphSourceNameRef_Factory") made = QVMake(VXOGraphSourceNameRef_Factory());
  else return false;
  return true;
}

struct GraphArchive : ::testing::Test {
  // The lookup is set by a free function, not on an archiver, so TearDown clears it to keep it
  // from reaching into other tests.
  void SetUp() override { QVSetFactoryLookup(Lookup); }
  void TearDown() override { QVSetFactoryLookup(nullptr); }

  test::AttributeFactories factories;
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::GraphType mono{&group, &env, 'gmon', 1, 1};
  test::GraphType sink{&group, &env, 'gsnk', 1, 0};
  test::Type full{&group, &env, 'tful'};
  // The types above are made with group as their parent but are added to this list, and it is this
  // list that gets registered.
  test::ListGroup types{&env, test::kManufacturer};
  // Members are initialised in order of declaration, so this lambda registers the types before
  // host is built below. The bool itself carries no information; it gives the code a place to run.
  bool registered = [this] {
    for (VXOPlugInType* t : std::vector<VXOPlugInType*>{&mono, &sink, &full}) types.Add(t);
    env.RegisterPlugInTypeGroup(&types);
    return true;
  }();
  std::unique_ptr<VXOPlugInVirtualProcessingHost> host = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* graph = host->QueryGraph();

  VXOPlugInNode* Add(VXOPlugInType* type) {
    VXOPlugInNode* node = graph->CreateNode(type->CreateUninstantiatedPlugIn());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(node->Instantiate(), kVXONoError);
    return node;
  }
  // Writes the host as the archive's one object. The environment goes in as an external reference
  // under a name, so a reader has to supply an environment under the same name before it reads the
  // host. The length is passed to the string explicitly because binary bytes may include zeros.
  std::string Write(bool binary, VXOPlugInProcessingHost* h) {
    QVMemoryStream out(0);
    {
      // The archiver lives in its own block, so it is finished and destroyed before the stream's
      // bytes are taken.
      QVArchiver a(binary, &out, false, nullptr);
      a.ArchiveExternalReference("env", &env);
      a.ArchiveObject("host", h, true);
    }
    return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
  }
  // A new host made from the archive, or into an existing one.
  VXOPlugInProcessingHost* Read(std::string bytes, VXOPlugInProcessingHost* into = nullptr) {
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    // The first argument is false for both forms, although the tests read binary archives through
    // here too: when reading, the form is taken from the bytes.
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveExternalReference("env", &env);
    VXOPlugInProcessingHost* h = into;
    try {
      // The last argument asks for a new object when there is none to read into. h is passed by
      // reference and may already point to a partly read host when an exception leaves this call,
      // which is why the handler deletes it. If nothing was made yet, h is still null and the
      // delete does nothing.
      a.ArchiveObject("host", h, into == nullptr);
    } catch (...) {
      // A host that failed its read is as it was made.
      if (into == nullptr) delete h;
      throw;
    }
    return h;
  }
  // Takes the count attribute of the array with this key out of the text form. It answers "none"
  // when there is no such array, so a failed comparison shows what was missing.
  static std::string Count(const std::string& text, const char* key) {
    std::smatch m;
    const std::regex r(std::string("<a k='") + key + "' count='([0-9]+)'");
    return std::regex_search(text, m, r) ? m[1].str() : "none";
  }
};

}  // namespace

TEST_F(GraphArchive, AHostAndItsGraphComeBackWithTheirTables) {
  VXOPlugInNode* a = Add(&mono);
  VXOPlugInNode* b = Add(&full);
  VXOPlugInNode* c = Add(&mono);
  // The overloads of Connect cover graph input to node, node to node, node to graph output, and
  // input straight to output. Here input 0 runs through a, b and c to output 3, leaving b by its
  // second output, and input 4 goes directly to output 5. That makes the three nodes and five
  // connections checked below.
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, b, 0);
  graph->Connect(b, 1, c, 0);
  graph->Connect(c, 0, 3);
  graph->Connect(4, 5);
  graph->SetStaticOutputSourceNameRef(3, new VXOGraphSourceNameRef());
  graph->QueryStaticOutputSourceNameRef(3)->SetChannelIndex(6);
  b->QueryPlugin()->UpdateParameter(1, 0.5);
  graph->SetPassword("abc");
  host->SetBlockSize(64);
  host->BringOnline();
  // The table has its starting length of 129 words although just three plug-ins run, so the
  // archive must carry the unused part as well.
  ASSERT_EQ(graph->QueryRunTable().size(), 129u);

  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string bytes = Write(binary, host.get());
    // The counts can be searched for in the text form alone; the binary form is judged by what is
    // read back.
    if (!binary) {
      EXPECT_EQ(Count(bytes, "fRunTable"), "129");
      EXPECT_EQ(Count(bytes, "fStaticInputRouteTable"), "105");
      EXPECT_EQ(Count(bytes, "fStaticOutputRouteTable"), "17");
    }
    std::unique_ptr<VXOPlugInProcessingHost> back(Read(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->QueryPluginEnvironment(), &env);
    EXPECT_EQ(back->QueryNumberOfInstantiatedPlugs(), 3);
    EXPECT_EQ(back->QueryBlockSize(), 64);
    EXPECT_TRUE(back->QueryIsOnline());
    VXOPlugInGraph* g = back->QueryGraph();
    ASSERT_NE(g, nullptr);
    // The restored graph records its changes until the reader releases it.
    EXPECT_TRUE(g->QueryLocked());
    EXPECT_EQ(g->QueryRunTable(), graph->QueryRunTable());
    EXPECT_EQ(g->QueryInputRouteTable(), graph->QueryInputRouteTable());
    EXPECT_EQ(g->QueryOutputRouteTable(), graph->QueryOutputRouteTable());
    EXPECT_EQ(g->QueryAlwaysZeroSlot(), 180);
    EXPECT_EQ(g->QueryMutedSlot(), 179);
    EXPECT_EQ(g->QueryPasswordHash(), 13026498);
    EXPECT_EQ(g->QueryPlugInProcessingHost(), back.get());
    ASSERT_EQ(g->QueryNumberOfNodes(), 3);
    ASSERT_EQ(g->QueryNumberOfConnections(), 5);
    for (int32_t n = 0; n < 3; ++n) {
      VXOPlugInNode* node = g->QueryNthNode(n);
      EXPECT_EQ(node->QueryGraph(), g);
      // The instance is reachable through its node and through the host's slot, and both ways must
      // lead to the same object, not to two copies.
      EXPECT_EQ(node->QueryPlugin(), back->QueryPlugInInSlot(n));
      EXPECT_EQ(node->QueryPlugin()->QueryPlugInHost(), back.get());
      EXPECT_EQ(node->QueryNthInputSlot(0), graph->QueryNthNode(n)->QueryNthInputSlot(0));
      EXPECT_EQ(node->QueryCardinality(), graph->QueryNthNode(n)->QueryCardinality());
    }
    EXPECT_EQ(g->QueryNthNode(1)->QueryPlugin()->QueryNthParameterValue(1), 0.5);
    // Connections must point at the restored nodes, not at those of the original graph. The
    // graph's own inputs and outputs have no node, and the two pseudo-node constants stand in
    // their place.
    EXPECT_EQ(g->QueryNthConnection(1)->src, g->QueryNthNode(0));
    EXPECT_EQ(g->QueryNthConnection(0)->src, kVXOPlugInNodeInputPseudoNode);
    EXPECT_EQ(g->QueryNthConnection(3)->dst, kVXOPlugInNodeOutputPseudoNode);
    ASSERT_NE(g->QueryStaticOutputSourceNameRef(3), nullptr);
    EXPECT_EQ(g->QueryStaticOutputSourceNameRef(3)->QueryChannelIndex(), 6);
    // The direct connection from input 4 to output 5, seen in the output routes.
    EXPECT_EQ(g->QueryOutputRoute(5), 4);
    // The slot number comes from the original node a, but the question goes to the restored graph.
    // Its own first node must answer, which shows that slots were kept and their owners set anew.
    EXPECT_EQ(g->QuerySlotSource(a->QueryNthOutputSlot(0)).node, g->QueryNthNode(0));
    g->FlushChanges();
  }
}

TEST_F(GraphArchive, ARunTableGrownPastItsStartWritesItsRealLength) {
  sink.SetSink(true);
  // Gathers the 140 connections into one change, so the tables are checked once FlushChanges has
  // applied them.
  graph->AccumulateChanges();
  // k % 52 spreads the connections over graph inputs 0 to 51, so inputs are used again from k = 52
  // on. Each round adds a new sink node.
  for (int k = 0; k < 140; ++k) graph->Connect(k % 52, Add(&sink), 0);
  graph->FlushChanges();
  // Word 0 holds the number of entries and the entries follow it: 140 + 1 = 141, more than the 129
  // words the table starts with.
  ASSERT_EQ(graph->QueryRunTable().size(), 141u);
  ASSERT_EQ(graph->QueryRunTable()[0], 140);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string bytes = Write(binary, host.get());
    if (!binary) { EXPECT_EQ(Count(bytes, "fRunTable"), "141"); }
    std::unique_ptr<VXOPlugInProcessingHost> back(Read(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->QueryGraph()->QueryRunTable(), graph->QueryRunTable());
    back->QueryGraph()->FlushChanges();
  }
}

TEST_F(GraphArchive, TheAttributeBlockTravelsAsLowercaseHex) {
  VXOPlugInNode* a = Add(&full);
  // 0xfffffffe and 0xc8: bytes of 0x80 and above.
  a->QueryPlugin()->RememberCurrentPresetSelection({-2, 200, 1, 0});
  const std::string text = Write(false, host.get());
  // Words are written with the highest byte first: -2 is fffffffe, 200 is 000000c8, and then come
  // 1 and 0. A byte such as c8 treated as a signed char would be sign-extended and spoil the
  // digits. The closing tag in the pattern ties the match to the end of the block.
  EXPECT_NE(text.find("00000000fffffffe000000c80000000100000000</f>"), std::string::npos) << text;
  std::unique_ptr<VXOPlugInProcessingHost> back(Read(text));
  const KDXHierarchicalParamPopupSelection s = back->QueryGraph()->QueryNthNode(0)->QueryPlugin()->GetCurrentPresetSelection();
  EXPECT_EQ((std::vector<int32_t>{s.fCurrentCategory, s.fCurrentSetting, s.fActiveEntry, s.fNoEntry}),
            (std::vector<int32_t>{-2, 200, 1, 0}));
  back->QueryGraph()->FlushChanges();

  // Hex that is not hex, or cut in a byte, is malformed.
  const size_t at = text.find("fffffffe");
  // Both replacements are eight characters long, so the block keeps its length and just the digits
  // are tested. The first has a g among them, while the second is the same value in capitals.
  for (const char* bad : {"ffgfffff", "FFFFFFFE"}) {
    std::string changed = text;
    changed.replace(at, 8, bad);
    if (std::strcmp(bad, "FFFFFFFE") == 0) {
      // Upper case is read too.
      std::unique_ptr<VXOPlugInProcessingHost> ok(Read(changed));
      ok->QueryGraph()->FlushChanges();
      continue;
    }
    EXPECT_THROW(Read(changed), QVArchiver::malformedArchive);
  }
  std::string odd = text;
  // One digit fewer leaves an odd number of them, so the last byte has just half its digits.
  odd.erase(at, 1);
  EXPECT_THROW(Read(odd), QVArchiver::malformedArchive);
}

TEST_F(GraphArchive, AFailedHostReadLeavesTheHostUnchanged) {
  Add(&mono);
  host->SetBlockSize(32);
  const std::string text = Write(false, host.get());
  auto with = [&](const char* key, const char* value) {
    const std::regex r(std::string("(<f k='") + key + "' s='[0-9]+'>)[^<]*(</f>)");
    return std::regex_replace(text, r, std::string("$1") + value + "$2");
  };
  VXOPlugInVirtualProcessingHost target(&env);
  // Different from the 32 in the archive, so a value taken over by a failed read would show.
  target.SetBlockSize(16);
  VXOPlugInGraph* kept = target.QueryGraph();
  for (const std::string& bad : {with("fNumberOfInstantiatedPlugs", "2"), with("fBlockSize", "-1"),
                                 with("fSampleRate", "0"), with("fNumStaticOutputSlots", "9"),
                                 with("fNumInputs", "3"), text.substr(0, text.size() / 2)}) {
    // After each failure the target must have its own block size, no slots, the same graph object
    // as before, and that graph must not be left recording changes.
    EXPECT_THROW(Read(bad, &target), QVArchiver::exception);
    EXPECT_EQ(target.QueryBlockSize(), 16);
    EXPECT_EQ(target.QueryNumberOfSlots(), 0);
    EXPECT_EQ(target.QueryGraph(), kept);
    EXPECT_FALSE(kept->QueryLocked());
  }
  // Every cut of a host with a graph of two connected nodes fails cleanly:
  // nothing taken over, nothing left behind (the sanitizers watch).
  graph->Connect(0, graph->QueryNthNode(0), 0);
  graph->Connect(graph->QueryNthNode(0), 0, Add(&full), 1);
  graph->SetStaticOutputSourceNameRef(2, new VXOGraphSourceNameRef());
  for (bool binary : {true, false}) {
    const std::string whole = Write(binary, host.get());
    // The text form's host ends at its last "</o>"; the root's close is not read.
    const size_t end = binary ? whole.size() : whole.rfind("</o>") + 4;
    // Some 200 cuts a form, spread over every part of the archive.
    const size_t step = std::max<size_t>(1, end / 200);
    for (size_t n = 0; n < end; n += step) {
      // The cut at 0 is an empty archive, which must throw as well.
      EXPECT_THROW(Read(whole.substr(0, n), &target), QVArchiver::exception) << n;
      // A cut in the host's closing tag comes after every member was read and taken.
      if (n + 4 < end) { EXPECT_EQ(target.QueryGraph(), kept) << n; }
    }
  }

  // The good one is taken.
  Read(text, &target);
  EXPECT_EQ(target.QueryBlockSize(), 32);
  EXPECT_EQ(target.QueryNumberOfSlots(), 1);
  ASSERT_NE(target.QueryGraph(), nullptr);
  EXPECT_EQ(target.QueryGraph()->QueryNumberOfNodes(), 1);
  target.QueryGraph()->FlushChanges();
}

TEST_F(GraphArchive, AMacroArchivesWithItsHostingGraph) {
  test::GraphType& type = mono;
  // Registered before the macro is built, because the macro's bypass switch is an instance of a
  // type from the environment; the last checks find ab1 there.
  test::ListGroup switches{&env, 'QVZ '};
  test::ABType ab1{&switches, &env, 1};
  switches.Add(&ab1);
  env.RegisterPlugInTypeGroup(&switches);
  auto* macro = new VXOPlugInGraphMacro(1, 1, 1024, graph);
  VXOPlugInNode* inner = macro->CreateNode(type.CreateUninstantiatedPlugIn());
  ASSERT_EQ(inner->Instantiate(), kVXONoError);
  macro->Connect(0, inner, 0);
  macro->Connect(inner, 0, 0);
  QVMemoryStream out(0);
  {
    // Host and macro share one archive with the host first, because the macro refers to the host's
    // graph. Reading has to ask for them in the same order and under the same names, so this test
    // uses the archiver directly instead of the fixture's Write and Read.
    QVArchiver a(true, &out, false, nullptr);
    a.ArchiveExternalReference("env", &env);
    VXOPlugInProcessingHost* h = host.get();
    a.ArchiveObject("host", h, true);
    VXOPlugInGraphBase* m = macro;
    a.ArchiveObject("macro", m, true);
  }
  QVMemoryStream in(out.GetBuffer(false), out.GetStreamLength());
  QVArchiver a(false, &in, true, nullptr);
  a.ArchiveExternalReference("env", &env);
  VXOPlugInProcessingHost* h = nullptr;
  a.ArchiveObject("host", h, true);
  // Owned from here on, so a failed ASSERT further down does not leak the host.
  std::unique_ptr<VXOPlugInProcessingHost> back(h);
  VXOPlugInGraphBase* m = nullptr;
  a.ArchiveObject("macro", m, true);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->QueryIsMacro());
  EXPECT_STREQ(m->GetFactoryName(), "VXOPlugInGraphMacro");
  // The reference from one archived object to the other must lead to the graph just read, not to a
  // second copy of it.
  EXPECT_EQ(m->QueryHostingGraph(), back->QueryGraph());
  ASSERT_EQ(m->QueryNumberOfNodes(), 1);
  // A node of the macro stands for a node in the hosting graph. The two are different nodes in
  // different graphs, but they share one plug-in instance, and the archive must restore that
  // sharing.
  VXOPlugInNode* underlying = m->QueryNthNode(0)->QueryUnderlyingNode();
  ASSERT_NE(underlying, nullptr);
  EXPECT_EQ(underlying->QueryGraph(), back->QueryGraph());
  EXPECT_TRUE(underlying->QueryIsUnderlyingNode());
  EXPECT_EQ(underlying->QueryPlugin(), m->QueryNthNode(0)->QueryPlugin());
  // The bypass switch is a node of the hosting graph read back.
  ASSERT_TRUE(macro->QueryHasBypass());
  ASSERT_TRUE(m->QueryHasBypass());
  EXPECT_EQ(m->QueryBypassNode()->QueryGraph(), back->QueryGraph());
  // Compared with the type object itself, since a restored instance must be tied to the type
  // registered in the environment.
  EXPECT_EQ(m->QueryBypassNode()->QueryPlugin()->QueryPlugInType(), &ab1);
  back->QueryGraph()->FlushChanges();
  // Both macros go before the hosts whose graphs hold their underlying nodes; back and the
  // fixture's host are destroyed later.
  delete m;
  delete macro;
}
