// The graph's stream form: its layout, round trips through memory streams,
// the readers' answers to unknown types and to cut or inflated streams, and
// the edit lock's hash.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GraphTestPlugIns.h"
#include "HostingTestSupport.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace {

using Words = std::vector<SInt32>;

Words WordsOf(const std::vector<UInt8>& bytes) {
  Words w;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) w.push_back(SInt32(vxo::LoadBE32(&bytes[i])));
  return w;
}

struct GraphStream : ::testing::Test {
  test::AttributeFactories factories;
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::GraphType mono{&group, &env, 'gmon', 1, 1};
  test::GraphType stereo{&group, &env, 'gst2', 2, 2};
  test::Type full{&group, &env, 'tful'};  // with parameters
  test::ListGroup types{&env, test::kManufacturer};
  bool registered = [this] {
    for (VXOPlugInType* t : std::vector<VXOPlugInType*>{&mono, &stereo, &full}) types.Add(t);
    env.RegisterPlugInTypeGroup(&types);
    return true;
  }();
  std::unique_ptr<VXOPlugInVirtualProcessingHost> host = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* graph = host->QueryGraph();
  std::unique_ptr<VXOPlugInVirtualProcessingHost> other = std::make_unique<VXOPlugInVirtualProcessingHost>(&env);
  VXOPlugInGraph* copy = other->QueryGraph();

  VXOPlugInNode* Add(VXOPlugInGraphBase* g, VXOPlugInType* type) {
    VXOPlugInNode* node = g->CreateNode(type->CreateUninstantiatedPlugIn());
    EXPECT_EQ(node->Instantiate(), kVXONoError);
    return node;
  }
  static std::vector<UInt8> Write(VXOPlugInGraphBase* g) {
    QVMemoryStream s(0);
    EXPECT_TRUE(g->WriteTo(s));
    return test::Written(s);
  }
  bool Read(VXOPlugInGraphBase* g, std::vector<UInt8> bytes, long* left = nullptr) {
    QVMemoryStream s(bytes.data(), long(bytes.size()));
    g->ClearGraph();
    g->AccumulateChanges();
    const bool ok = g->ReadFrom(s);
    g->FlushChanges();
    if (left != nullptr) *left = s.BytesLeft();
    return ok;
  }
  static std::vector<std::vector<int32_t>> Records(VXOPlugInGraphBase* g) {
    std::vector<std::vector<int32_t>> r;
    for (int32_t k = 0; k < g->QueryNumberOfConnections(); ++k) {
      const auto* c = g->QueryNthConnection(k);
      auto index = [](VXOPlugInNode* n, int32_t pseudo) {
        return VXOPlugInNode::IsValidObject(n) ? n->QueryNodeNumber() : pseudo;
      };
      r.push_back({index(c->src, -1), c->out, index(c->dst, -2), c->in});
    }
    return r;
  }
};

}  // namespace

TEST_F(GraphStream, AnEmptyGraphWritesItsCountsAndTheExtension) {
  const std::vector<UInt8> bytes = Write(graph);
  EXPECT_EQ(WordsOf(bytes), (Words{0, 0, SInt32('gExt'), 1, 0, 0}));
  long left = -1;
  EXPECT_TRUE(Read(copy, bytes, &left));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(copy->QueryNumberOfNodes(), 0);
  EXPECT_EQ(copy->QueryNumberOfConnections(), 0);
  EXPECT_TRUE(copy->ReinstantiationFromStreamSucceeded());
  EXPECT_EQ(Write(copy), bytes);
}

TEST_F(GraphStream, ARoundTripKeepsNodesConnectionsValuesPresetsBypassAndLock) {
  VXOPlugInNode* a = Add(graph, &mono);
  VXOPlugInNode* b = Add(graph, &full);
  VXOPlugInNode* c = Add(graph, &stereo);
  graph->Connect(3, a, 0);
  graph->Connect(a, 0, b, 1);
  graph->Connect(b, 1, 2);
  graph->Connect(5, 6);
  graph->Connect(c, 0, 0);
  b->QueryPlugin()->UpdateParameter(1, 0.75);
  b->QueryPlugin()->RememberCurrentPresetSelection({3, 9, 1, 0});
  graph->SetPassword("abc");
  graph->SetIsBypassed(true);

  const std::vector<UInt8> bytes = Write(graph);
  // The hash follows "gExt", the version and the bypass word.
  const Words w = WordsOf(bytes);
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(Words(w.end() - 4, w.end()), (Words{SInt32('gExt'), 1, 1, 13026498}));

  long left = -1;
  EXPECT_TRUE(Read(copy, bytes, &left));
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(copy->ReinstantiationFromStreamSucceeded());
  EXPECT_EQ(copy->ReinstantiationFromStreamError(), 0);
  ASSERT_EQ(copy->QueryNumberOfNodes(), 3);
  const OSType signatures[] = {'gmon', 'tful', 'gst2'};
  for (int32_t n = 0; n < 3; ++n)
    EXPECT_EQ(copy->QueryNthNode(n)->QueryPlugin()->QueryPlugInType()->QueryPlugInTypeSignature(), signatures[n]);
  EXPECT_EQ(Records(copy), Records(graph));
  VXOPlugIn* back = copy->QueryNthNode(1)->QueryPlugin();
  EXPECT_EQ(back->QueryNthParameterValue(1), 0.75);
  const KDXHierarchicalParamPopupSelection s = back->GetCurrentPresetSelection();
  EXPECT_EQ((std::vector<int32_t>{s.fCurrentCategory, s.fCurrentSetting, s.fActiveEntry, s.fNoEntry}),
            (std::vector<int32_t>{3, 9, 1, 0}));
  EXPECT_TRUE(copy->QueryIsBypassed());
  EXPECT_EQ(copy->QueryPasswordHash(), 13026498);
  EXPECT_FALSE(copy->AllowUI());
  // The copy is placed and compiled on its own host (c feeds output 0 but
  // reads nothing, so it does not run).
  EXPECT_EQ(other->QueryLastRunOrderTable().front(), 2);
  EXPECT_EQ(Write(copy), bytes);
  // The selection travels only while the node is written.
  EXPECT_EQ(graph->QueryNthNode(1)->CountAttributes(), 0u);
}

TEST_F(GraphStream, AnUnknownTypeIsSkippedWithItsConnections) {
  VXOPlugInNode* a = Add(graph, &mono);
  VXOPlugInNode* b = Add(graph, &mono);
  VXOPlugInNode* c = Add(graph, &mono);
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, b, 0);
  graph->Connect(b, 0, c, 0);
  graph->Connect(a, 0, 1);
  graph->Connect(c, 0, 0);
  std::vector<UInt8> bytes = Write(graph);
  // Node 1's signature, in the second entry: after N and entry 0 (4 words
  // and its attribute block).
  const size_t entry0 = 4 + 12 + vxo::LoadBE32(&bytes[4 + 8]);
  const size_t length0 = vxo::LoadBE32(&bytes[entry0]);
  vxo::StoreBE32(&bytes[entry0 + length0 + 4], 'gzzz');
  long left = -1;
  EXPECT_TRUE(Read(copy, bytes, &left));
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(copy->ReinstantiationFromStreamSucceeded());
  EXPECT_EQ(copy->ReinstantiationFromStreamError(), 2);
  EXPECT_EQ(copy->QueryNumberOfNodes(), 2);
  // In 0 -> a, a -> out 1 and c -> out 0 stay; both records naming node 1 go.
  EXPECT_EQ(Records(copy), (std::vector<std::vector<int32_t>>{{-1, 0, 0, 0}, {0, 0, -2, 1}, {1, 0, -2, 0}}));
}

TEST_F(GraphStream, AStreamWithoutExtensionKeepsTheBypassStateAndHasNoPassword) {
  graph->Connect(2, 3);
  std::vector<UInt8> bytes = Write(graph);
  bytes.resize(bytes.size() - 16);  // "gExt", 1, bypass, hash
  copy->SetIsBypassed(true);
  copy->SetPassword("old");
  long left = -1;
  EXPECT_TRUE(Read(copy, bytes, &left));
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(copy->QueryIsBypassed());
  EXPECT_FALSE(copy->HasPassword());
  EXPECT_TRUE(copy->AllowUI());
  EXPECT_EQ(copy->QueryNumberOfConnections(), 1);
}

TEST_F(GraphStream, CutAndInflatedStreamsFailAndKeepWhatWasRead) {
  VXOPlugInNode* a = Add(graph, &full);
  graph->Connect(0, a, 0);
  graph->Connect(a, 0, 0);
  const std::vector<UInt8> bytes = Write(graph);
  // Every cut inside the nodes or connections, or inside the extension, fails.
  const size_t afterConnections = bytes.size() - 16;
  for (size_t n = 0; n < bytes.size(); ++n) {
    // An older stream is complete; fewer than four bytes after it are no
    // extension, and are left to the record's next reader.
    if (n >= afterConnections && n < afterConnections + 4) continue;
    std::vector<UInt8> part(bytes.begin(), bytes.begin() + long(n));
    EXPECT_FALSE(Read(copy, part)) << n;
    EXPECT_EQ(copy->ReinstantiationFromStreamError(), kVXOInvalidGraph) << n;
  }
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
  } cases[] = {
      {"node count", 0, 0x7fffffff},
      {"negative node count", 0, 0xffffffff},
      {"snapshot size", 12, 0x10000000},
      {"negative snapshot size", 12, 0xfffffff0},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> bad = bytes;
    vxo::StoreBE32(&bad[c.at], c.value);
    EXPECT_FALSE(Read(copy, bad)) << c.what;
  }
  // The attribute length: below its own word, or past the end.
  const size_t lengthAt = 16 + vxo::LoadBE32(&bytes[12]);
  for (UInt32 length : {0u, 3u, 0x1000000u}) {
    std::vector<UInt8> bad = bytes;
    vxo::StoreBE32(&bad[lengthAt], length);
    EXPECT_FALSE(Read(copy, bad)) << length;
    EXPECT_EQ(copy->QueryNumberOfNodes(), 1);  // the node read before stays
  }
  // A connection count beyond the records left.
  std::vector<UInt8> bad = bytes;
  vxo::StoreBE32(&bad[lengthAt + vxo::LoadBE32(&bytes[lengthAt])], 1000);
  EXPECT_FALSE(Read(copy, bad));
  EXPECT_EQ(copy->QueryNumberOfConnections(), 0);
}

TEST_F(GraphStream, PasswordHashAndCheck) {
  EXPECT_EQ(VXOPlugInGraphBase::ComputePasswordFromString("abc"), 13026498);  // 2 x 0x636261
  EXPECT_EQ(VXOPlugInGraphBase::ComputePasswordFromString(""), 0);
  // Bytes 0x80 and above count unsigned; the fifth byte starts a new word.
  EXPECT_EQ(VXOPlugInGraphBase::ComputePasswordFromString("\xff\x01\x02\x03\x04"),
            int32_t(2u * (0x030201ffu + 0x04u)));

  graph->SetPassword("");
  EXPECT_FALSE(graph->HasPassword());
  EXPECT_TRUE(graph->AllowUI());

  const uint32_t level = gCurrentLoggingLevel;
  gCurrentLoggingLevel = 5;
  test::LogCapture log;
  graph->SetPassword("Sesame-42");
  EXPECT_TRUE(graph->HasPassword());
  EXPECT_FALSE(graph->AllowUI());
  EXPECT_FALSE(graph->VerifyPassword("sesame-42"));
  EXPECT_FALSE(graph->AllowUI());
  EXPECT_TRUE(graph->VerifyPassword("Sesame-42"));
  EXPECT_TRUE(graph->AllowUI());
  EXPECT_FALSE(graph->VerifyPassword("wrong"));
  EXPECT_FALSE(graph->AllowUI());
  Read(copy, Write(graph));
  const std::string text = log.Text();
  gCurrentLoggingLevel = level;
  EXPECT_EQ(text.find("Sesame"), std::string::npos) << text;
  EXPECT_EQ(text.find("sesame"), std::string::npos);
  // A read clears the last check.
  EXPECT_FALSE(copy->AllowUI());
}
